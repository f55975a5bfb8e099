// Reads and writes the undo history needs: rows by id in any state, sibling positions, and
// flipping the deleted flag of exactly the rows a step names.

#include "node_repository.h"

#include <unordered_set>

#include "database_helper.h"
#include "sqlite.h"

namespace twiglore {

namespace {
// Looks up node rows, live or deleted, and flips their sync_deleted flag in SQLite. Each method
// awaits the helper's database first and only then uses the connection. Deletion is only a flag
// here, so a row can come back with its content, and both UPDATE statements also mark the row
// dirty and stamp it. setRowsDeleted adjusts the trash in the same transaction, and the two
// writing methods emit a local change only when an UPDATE touched a row.
const QString kGetRowAnyState = QStringLiteral("SELECT * FROM nodes WHERE id = ? LIMIT 1");
const QString kChildSlots = QStringLiteral(
    "SELECT id, sort_order FROM nodes WHERE parent_id = ? AND sync_deleted = 0 ORDER BY sort_order ASC, id ASC");
// In SQL, comparing with NULL by = is never true, so top-level rows need IS NULL and a query
// without a parameter.
const QString kRootSlots = QStringLiteral(
    "SELECT id, sort_order FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY sort_order ASC, id ASC");
// A deleted row ends its branch: live rows beneath it are not reached, and a deleted or absent
// starting row gives no ids.
const QString kLiveSubtreeIds = QStringLiteral(
    "WITH RECURSIVE descendants(id) AS (SELECT id FROM nodes WHERE id = ? AND sync_deleted = 0 "
    // UNION rather than UNION ALL: a damaged file with a parent cycle still terminates.
    "UNION SELECT n.id FROM nodes n JOIN descendants d ON n.parent_id = d.id WHERE n.sync_deleted = 0) "
    "SELECT id FROM descendants");
const QString kForgetTrashEntry = QStringLiteral("DELETE FROM trash WHERE node_id = ?");
const QString kParentOf = QStringLiteral("SELECT parent_id FROM nodes WHERE id = ?");
// The old flag in the WHERE clause leaves rows already in the wanted state alone: they keep their
// timestamp and add nothing to the changed count.
const QString kSetRowDeleted = QStringLiteral(
    "UPDATE nodes SET sync_deleted = ?, sync_dirty = 1, updated_at = ? WHERE id = ? AND sync_deleted = ?");
} // namespace

QCoro::Task<NodePtr> NodeRepository::getRowAnyState(qint64 id)
{
    co_await m_helper->database();
    const QList<NodePtr> nodes = nodesFrom(kGetRowAnyState, {id});
    co_return nodes.isEmpty() ? NodePtr() : nodes.first();
}

QCoro::Task<SiblingLayout> NodeRepository::getSiblingLayout(std::optional<qint64> parentId)
{
    co_await m_helper->database();
    SiblingLayout layout{parentId, {}};
    const QVariantList params = parentId ? QVariantList{*parentId} : QVariantList{};
    db().forEachRow(parentId ? kChildSlots : kRootSlots, params, [&layout](const SqliteConnection::RowView &row) {
        layout.entries.push_back({row.value(0).toLongLong(), row.value(1).toLongLong()});
    });
    co_return layout;
}

QCoro::Task<std::vector<qint64>> NodeRepository::getLiveSubtreeIds(qint64 id)
{
    co_await m_helper->database();
    std::vector<qint64> ids;
    db().forEachRow(kLiveSubtreeIds, {id},
                    [&ids](const SqliteConnection::RowView &row) { ids.push_back(row.value(0).toLongLong()); });
    co_return ids;
}

// The ids are taken by value because the coroutine may suspend before it reads them, when a
// reference to the caller's vector could dangle.
QCoro::Task<qint64> NodeRepository::setRowsDeleted(std::vector<qint64> ids, bool deleted)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction transaction(conn);
    const QString stamp = nowUtcIso();
    const qint64 to = deleted ? 1 : 0;
    const qint64 from = deleted ? 0 : 1;
    qint64 changed = 0;
    for (const qint64 id : ids)
        changed += conn.execute(kSetRowDeleted, {to, stamp, id, from});
    // The trash follows: rows deleted again are an entry by their topmost rows, rows made live
    // leave it.
    const std::unordered_set<qint64> named(ids.begin(), ids.end());
    for (const qint64 id : ids) {
        if (!deleted) {
            conn.execute(kForgetTrashEntry, {id});
            continue;
        }
        // Given 5, 6 and 7, where 6 lies under 5 and 7 under 6, only 5 is noted: the parents of
        // the others are named too.
        const QVariant parent = conn.scalar(kParentOf, {id});
        if (parent.isNull() || named.count(parent.toLongLong()) == 0)
            noteTrashedNow(conn, id, TrashOrigin::ThisDevice);
    }
    if (deleted)
        settleTrashNow(conn);
    transaction.commit();
    if (changed > 0)
        emitLocalChange();
    co_return changed;
}

namespace {
// A row deleted through setRowsDeleted is dirty, so requiring sync_dirty = 0 leaves out deletions
// still marked as local changes.
const QString kDeletedElsewhere =
    QStringLiteral("SELECT COUNT(*) FROM nodes WHERE id = ? AND sync_deleted = 1 AND sync_dirty = 0");
// The parent is kept only if it is live; otherwise the row moves to the top level, where it can be
// reached. A row that had no parent stays there.
const QString kRestoreDeleted = QStringLiteral(
    "UPDATE nodes SET sync_deleted = 0, sync_dirty = 1, updated_at = ?, "
    "parent_id = CASE WHEN EXISTS (SELECT 1 FROM nodes p WHERE p.id = nodes.parent_id AND p.sync_deleted = 0) "
    "THEN parent_id ELSE NULL END WHERE id = ? AND sync_deleted = 1");
} // namespace

QCoro::Task<bool> NodeRepository::isDeletedElsewhere(qint64 id)
{
    co_await m_helper->database();
    co_return db().scalar(kDeletedElsewhere, {id}).toLongLong() > 0;
}

QCoro::Task<> NodeRepository::restoreDeletedElsewhere(qint64 id)
{
    co_await m_helper->database();
    if (db().execute(kRestoreDeleted, {nowUtcIso(), id}) > 0)
        emitLocalChange();
}

} // namespace twiglore
