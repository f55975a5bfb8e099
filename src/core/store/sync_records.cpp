/*
 * Maps each sync status to a lower-case name; a value outside the four enumerators passes the
 * switch and comes out as "idle".
 */
#include "sync_records.h"

namespace twiglore {

QString syncStatusName(SyncStatus status)
{
    switch (status) {
    case SyncStatus::Idle:
        return QStringLiteral("idle");
    case SyncStatus::Pushing:
        return QStringLiteral("pushing");
    case SyncStatus::Pulling:
        return QStringLiteral("pulling");
    case SyncStatus::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

} // namespace twiglore
