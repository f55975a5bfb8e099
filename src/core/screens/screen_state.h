#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "dialog_host.h"
#include "qml_dialog_host.h"
#include "snackbar_messenger.h"

namespace twiglore {

/// Base of every screen's C++ state: whether the screen is still shown, the window's dialog host
/// and snackbar messenger.
///
/// A screen is shown from its creation until `close()` (its QML page calls it when it goes away)
/// or its destruction. Flows continue after an await only while it is shown:
///
///     const auto alive = liveness();
///     auto answer = co_await host()->askQuickCapture();
///     if (!answer || !alive)
///         co_return;
///
/// `liveness()` holds a guarded pointer, so the check is also safe after the object was deleted
/// (never touch members before it has passed).
///
/// Subclasses name it `twiglore::ScreenState` in full: Qt 6.4's type registrar links a QML type
/// to its base (and QML tooling then sees `close`, `dialogHost`, …) only when the base is written so.
class ScreenState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

    /// False once the screen has been closed; flows stop at their next step.
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    /// The window's dialog host (a QmlDialogHost from QML).
    Q_PROPERTY(twiglore::QmlDialogHost *dialogHost READ dialogHostObject WRITE setDialogHostObject NOTIFY dialogHostChanged)
    /// The window's snackbar messenger.
    Q_PROPERTY(twiglore::SnackbarMessenger *messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)

public:
    /// True while the screen it was taken from exists and is shown.
    class Liveness
    {
    public:
        explicit Liveness(const ScreenState *screen) : m_screen(screen) {}
        explicit operator bool() const { return m_screen && m_screen->isShown(); }

    private:
        QPointer<const ScreenState> m_screen;
    };

    explicit ScreenState(QObject *parent = nullptr) : QObject(parent) {}

    bool isShown() const { return m_shown; }
    Liveness liveness() const { return Liveness(this); }

    /// The screen went away: every flow still running stops at its next step.
    Q_INVOKABLE void close()
    {
        if (!m_shown)
            return;
        m_shown = false;
        onClosed();
        Q_EMIT shownChanged();
    }

    /// The dialog host, or null when none is set or the one set from QML is gone.
    DialogHost *host() const { return m_hostIsObject && !m_hostObject ? nullptr : m_host; }
    void setDialogHost(DialogHost *host)
    {
        m_host = host;
        m_hostIsObject = false;
    }
    QmlDialogHost *dialogHostObject() const { return m_hostObject; }
    void setDialogHostObject(QmlDialogHost *object)
    {
        if (m_hostObject == object)
            return;
        m_hostObject = object;
        m_host = object;
        m_hostIsObject = true;
        Q_EMIT dialogHostChanged();
    }

    SnackbarMessenger *messenger() const { return m_messenger; }
    void setMessenger(SnackbarMessenger *messenger)
    {
        if (m_messenger == messenger)
            return;
        m_messenger = messenger;
        Q_EMIT messengerChanged();
    }

    /// Shows `message` through SnackbarUtils::showSnackOnce on this screen's messenger.
    void showSnack(SnackMessage message) const { SnackbarUtils::showSnackOnce(m_messenger, std::move(message)); }

Q_SIGNALS:
    void shownChanged();
    void dialogHostChanged();
    void messengerChanged();

protected:
    /// Called once when the screen closes (timers stop here).
    virtual void onClosed() {}

private:
    bool m_shown = true;
    DialogHost *m_host = nullptr;
    bool m_hostIsObject = false;
    QPointer<QmlDialogHost> m_hostObject;
    QPointer<SnackbarMessenger> m_messenger;
};

} // namespace twiglore
