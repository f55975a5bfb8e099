#pragma once

// Transient messages ("snacks") at the bottom of the window.
//
// Every screen shows its messages through `SnackbarUtils::showSnackOnce(messenger, message)`:
// it replaces whatever message is showing (the old one leaves with its exit animation, nothing
// queues up), shows the new one and closes it after its duration: 4 seconds unless the caller
// says otherwise, `SnackbarUtils::kUndoDuration` (5 s) for messages that offer "Undo".
//
//     SnackbarUtils::showSnackOnce(m_messenger, {
//         .text = u"Moved \"%1\""_s.arg(title),
//         .actionLabel = u"Undo"_s,
//         .action = [tree, snapshot] { detachTask(tree->undoMove(snapshot), ...); },
//         .duration = SnackbarUtils::kUndoDuration});
//
// There is one `SnackbarMessenger` per window (Main.qml, `window.messenger`); screen objects get it
// through their `messenger` property, QML code may call `messenger.showText(text)`.
// components/SnackbarView.qml draws it.

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

struct SnackMessage
{
    QString text;
    /// Label of the one action button; empty for none.
    QString actionLabel;
    /// Runs when the action button is pressed (the message closes first).
    std::function<void()> action;
    std::chrono::milliseconds duration{4000};
};

class SnackbarMessenger : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// Whether a message is on screen.
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    /// Text of the message on screen.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    /// Label of its action, or empty.
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    /// Increases with every message shown, so views can animate a replacement.
    Q_PROPERTY(int serial READ serial NOTIFY changed)
    /// How long the message on screen stays, in milliseconds.
    Q_PROPERTY(int duration READ duration NOTIFY changed)

public:
    explicit SnackbarMessenger(QObject *parent = nullptr);

    bool showing() const { return m_showing; }
    QString text() const { return m_message.text; }
    QString actionLabel() const { return m_message.actionLabel; }
    int serial() const { return m_serial; }
    int duration() const { return int(m_message.duration.count()); }
    /// Time left before the message on screen closes by itself, or -1 when none.
    int remainingTime() const { return m_showing ? m_timer.remainingTime() : -1; }

    /// Replaces any message with `message` (see SnackbarUtils::showSnackOnce).
    void show(SnackMessage message);

    /// For QML: a message without action.
    Q_INVOKABLE void showText(const QString &text, int durationMs = 4000);
    /// The action button was pressed: close, then run the action.
    Q_INVOKABLE void triggerAction();
    /// Closes the message on screen, if any.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    SnackMessage m_message;
    QTimer m_timer;
    bool m_showing = false;
    int m_serial = 0;
};

namespace SnackbarUtils {
inline constexpr std::chrono::milliseconds kDefaultDuration{4000};
inline constexpr std::chrono::milliseconds kUndoDuration{5000};

/// Shows `message` as the only message of `messenger`; a null messenger shows nothing.
void showSnackOnce(SnackbarMessenger *messenger, SnackMessage message);
} // namespace SnackbarUtils

} // namespace twiglore
