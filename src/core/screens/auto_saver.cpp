#include "auto_saver.h"

#include <QPointer>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"

namespace twiglore {

AutoSaver::AutoSaver(QObject *parent) : QObject(parent)
{
    m_debounce.setSingleShot(true);
    m_flashTimer.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, [this] { detachTask(save(), lcEditor, "auto-save failed:"); });
    connect(&m_flashTimer, &QTimer::timeout, this, [this] { setShowSaved(false); });
}

void AutoSaver::edited()
{
    if (m_stopped)
        return;
    ++m_edits;
    setDirty(true);
    m_debounce.start(m_delay);
}

QCoro::Task<> AutoSaver::save()
{
    if (!m_dirty || m_saving || m_stopped || !m_write)
        co_return;
    QPointer<AutoSaver> self(this);
    const quint64 editsWritten = m_edits;
    setSaving(true);
    QString failure;
    try {
        co_await m_write();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self || m_stopped)
        co_return;
    if (!failure.isEmpty()) {
        setSaving(false);
        Q_EMIT failed(failure);
        co_return;
    }
    if (m_edits == editsWritten) {
        setDirty(false);
        setShowSaved(true);
        m_flashTimer.start(m_flashDuration);
    } else if (!m_debounce.isActive()) {
        // Typed during the write, and that edit's own save came due while this one ran and was
        // dropped: the rest gets a save of its own instead of waiting for the next keystroke
        // (a crash before then would lose it).
        m_debounce.start(m_delay);
    }
    setSaving(false);
}

void AutoSaver::stop()
{
    m_stopped = true;
    m_debounce.stop();
    m_flashTimer.stop();
}

void AutoSaver::setDirty(bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    Q_EMIT stateChanged();
}

void AutoSaver::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT stateChanged();
}

void AutoSaver::setShowSaved(bool show)
{
    if (m_showSaved == show)
        return;
    m_showSaved = show;
    Q_EMIT stateChanged();
}

} // namespace twiglore
