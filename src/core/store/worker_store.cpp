#include "worker_store.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace twiglore {

ProgressListener queuedListener(ProgressListener listener)
{
    if (!listener)
        return {};
    return [listener = std::move(listener)](LongWork work, qint64 done, qint64 total) {
        // A few hundred reports per run at most, so one queued call each is cheap.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [listener, work, done, total] { listener(work, done, total); },
            Qt::QueuedConnection);
    };
}

} // namespace twiglore
