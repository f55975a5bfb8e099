/*
 * Turns the reports of long work into the line and fraction shown, and passes a wish to stop on
 * through a shared atomic flag.
 */
#include "long_work_status.h"

#include <QPointer>

namespace twiglore {

LongWorkStatus::LongWorkStatus(QObject *parent) : QObject(parent) {}

void LongWorkStatus::report(LongWork work, qint64 done, qint64 total)
{
    const bool active = done < total;
    // A new start or another kind of work makes cancelling possible again.
    if (active && (!m_active || m_work != work))
        m_cancelAsked = false; // new work
    m_active = active;
    m_work = work;
    m_cancellableWork = work == LongWork::Import || work == LongWork::Export || work == LongWork::ReplaceFromServer;
    m_text = active ? progressText(work, done, total) : QString();
    // 30 of 120 gives 0.25; a total of 0 gives 1.0 without dividing.
    m_fraction = total > 0 ? double(std::clamp<qint64>(done, 0, total)) / double(total) : 1.0;
    Q_EMIT changed();
}

void LongWorkStatus::cancel()
{
    if (!cancellable())
        return;
    m_cancelAsked = true;
    m_cancel->store(true);
    Q_EMIT changed();
}

ProgressListener LongWorkStatus::listener()
{
    return [self = QPointer<LongWorkStatus>(this)](LongWork work, qint64 done, qint64 total) {
        if (self)
            self->report(work, done, total);
    };
}

} // namespace twiglore
