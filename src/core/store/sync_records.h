#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/timestamps.h"
#include "model/tree_node.h"

namespace twiglore {

/// One node as it travels to and from the server. The local integer id never leaves the device;
/// a parent link travels as the parent's sync id. Instants are compared by their UTC text, so
/// whoever builds a payload keeps them as read (the store writes them in canonical UTC form).
/// Every synced node column (all but the row id and the store's own sync bookkeeping).
TWIGLORE_HANDLES_NODE_COLUMNS(17, "SyncNodePayload (store/sync_records.h) and its JSON (sync/supabase_sync_backend.cpp)");
struct SyncNodePayload
{
    QString syncId;
    std::optional<QString> parentSyncId;
    QString title;
    std::optional<QString> content;
    qint64 sortOrder = 0;
    bool isExpanded = false;
    bool isCode = false;
    bool isTask = false;
    bool completed = false;
    std::optional<DateTime> dueDate;
    /// A repeating task's rule text; nothing for none.
    std::optional<QString> repeatRule;
    DateTime createdAt;
    DateTime updatedAt;
    /// Tombstone: the node was deleted on the device that sent it.
    bool deleted = false;
    /// The revision the server gave this row version; always empty in payloads built for pushing.
    std::optional<qint64> revision;
    /// In a push: the server revision of the version this edit started from (the device's base),
    /// which the server must still hold for the push to be stored. Empty for a row the server
    /// never acknowledged, and in everything the server sends.
    std::optional<qint64> baseRevision;

    bool operator==(const SyncNodePayload &other) const = default;
};

/// A local row whose changes the server has not acknowledged yet (tombstones included).
struct DirtyNode
{
    NodePtr node;
    /// The parent's sync id; empty for a row at the top level.
    std::optional<QString> parentSyncId;
    /// The row's `updated_at` exactly as stored, which acknowledging the push must match.
    QString storedUpdatedAt;
    /// The revision of the row's base (the version last agreed with the server); none for a row
    /// the server never acknowledged.
    std::optional<qint64> baseRevision;
};

/// The answer of one pull: every server row above the asked watermark, in ascending revision.
struct SyncPullResult
{
    QList<SyncNodePayload> nodes;
    /// The greater of the asked watermark and the highest revision among `nodes` (rows without a
    /// revision do not count).
    qint64 maxRevision = 0;

    /// A result for `nodes` answering a pull from `sinceRevision`, with `maxRevision` worked out.
    static SyncPullResult fromNodes(QList<SyncNodePayload> nodes, qint64 sinceRevision)
    {
        qint64 max = sinceRevision;
        for (const SyncNodePayload &p : nodes) {
            if (p.revision && *p.revision > max)
                max = *p.revision;
        }
        return SyncPullResult{std::move(nodes), max};
    }
};

/// The outcome of one sync run.
struct SyncResult
{
    /// Rows the server acknowledged in this run.
    qint64 pushed = 0;
    /// Remote rows that changed the local store in this run.
    qint64 pulled = 0;
    /// The engine's last error when the run failed; empty on success.
    std::optional<QString> error;

    /// Nothing moved and nothing failed (also the answer of a run while signed out).
    bool isNoOp() const { return !error && pushed == 0 && pulled == 0; }
};

/// Acknowledgements of a push: sync id to the revision the server stored. A row missing here was
/// not acknowledged and stays dirty.
struct SyncAcks : QHash<QString, qint64>
{
    /// Rows the server kept in place of the pushed version because it already held a newer edit
    /// of them, as stored there (with their revision). The sending device applies them like pulled
    /// rows: its older edit loses there too. They are not in the map.
    QList<SyncNodePayload> superseded;
};

namespace SyncStatusType {
Q_NAMESPACE
QML_NAMED_ELEMENT(SyncStatus)
/// The sync engine's status as the cloud sync panel shows it.
enum class SyncStatus {
    Idle,
    Pushing,
    Pulling,
    Error
};
Q_ENUM_NS(SyncStatus)
} // namespace SyncStatusType
using SyncStatus = SyncStatusType::SyncStatus;

/// "idle", "pushing", "pulling" or "error".
QString syncStatusName(SyncStatus status);

} // namespace twiglore

Q_DECLARE_METATYPE(twiglore::SyncNodePayload)
