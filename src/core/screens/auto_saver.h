#pragma once

#include <chrono>
#include <functional>

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

namespace twiglore {

/// Writes an editor's text a moment after the last edit, and shows "Saved" after it.
///
///  - Edits within the delay of each other make one write (the timer restarts with each edit).
///  - Only one write is in flight: a save asked for meanwhile starts no second write, and the
///    text stays unsaved for the next edit (or the editor's last write on closing).
///  - A failed write leaves the text unsaved; the next edit tries again. `failed` says why.
///  - A write that succeeded, with no edit made while it ran, makes the text clean and shows the
///    "Saved" mark for a while.
///
/// The owner says what a write is (`setWrite`): a task that writes the editor's current text and
/// throws when it cannot.
class AutoSaver : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDelay{1000};
    static constexpr std::chrono::milliseconds kDefaultFlashDuration{2000};

    using Write = std::function<QCoro::Task<>()>;

    explicit AutoSaver(QObject *parent = nullptr);

    void setWrite(Write write) { m_write = std::move(write); }
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    void setFlashDuration(std::chrono::milliseconds duration) { m_flashDuration = duration; }

    /// Some edit has not been written yet.
    bool dirty() const { return m_dirty; }
    /// A write is in flight.
    bool saving() const { return m_saving; }
    /// The "Saved" mark is visible.
    bool showSaved() const { return m_showSaved; }
    /// The delay after an edit is running.
    bool pending() const { return m_debounce.isActive(); }

    /// The text changed: it is written once the delay passes without another edit.
    void edited();
    /// Writes now when something is unsaved and no write is in flight.
    QCoro::Task<> save();
    /// The editor went away: no timer fires any more and a write in flight changes nothing here
    /// when it lands. What is still unsaved stays `dirty` for the owner's last write.
    void stop();

Q_SIGNALS:
    /// `dirty`, `saving` or `showSaved` changed.
    void stateChanged();
    /// A write failed with this text; the edit stays unsaved.
    void failed(const QString &message);

private:
    void setDirty(bool dirty);
    void setSaving(bool saving);
    void setShowSaved(bool show);

    Write m_write;
    QTimer m_debounce;
    QTimer m_flashTimer;
    std::chrono::milliseconds m_delay = kDefaultDelay;
    std::chrono::milliseconds m_flashDuration = kDefaultFlashDuration;
    bool m_dirty = false;
    bool m_saving = false;
    bool m_showSaved = false;
    bool m_stopped = false;
    /// Counts edits, so a write knows whether the text changed while it ran.
    quint64 m_edits = 0;
};

} // namespace twiglore
