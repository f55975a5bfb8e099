// The trash: deleted subtrees stay in `nodes` with their deleted flag, and the `trash` table
// (this device's own) names each one by its top node, with when, where from and how many rows.
//
// An entry's rows are its top and the deleted rows below it, except those that are themselves
// the top of an entry deleted here (deleted earlier, on their own: they come back on their own).
// A delete from another device arrives row by row, each row noted as a top; the rows of such a
// delete whose parent is deleted too belong to the parent's entry and are folded into it.

#include "node_repository.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include "database_helper.h"
#include "model/errors.h"
#include "model/timestamps.h"
#include "sqlite.h"

namespace twiglore {

namespace {

const QString kOriginDevice = QStringLiteral("device");
const QString kOriginRemote = QStringLiteral("remote");
const QString kOriginReplace = QStringLiteral("replace");

const QString kNoteTrashed = QStringLiteral(
    "INSERT OR REPLACE INTO trash (node_id, deleted_at, origin, parent_id, sort_order, path, node_count, seq) "
    "SELECT id, ?, ?, parent_id, sort_order, NULL, NULLIF(?, 0), (SELECT COALESCE(MAX(seq), 0) + 1 FROM trash) "
    "FROM nodes WHERE id = ?");
// Entries whose top is gone from the file or live again (restored on another device, or by hand).
const QString kDropStale = QStringLiteral(
    "DELETE FROM trash WHERE NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = trash.node_id AND n.sync_deleted = 1)");
// CROSS JOIN: the trash is small, `nodes` large; without statistics the planner might walk `nodes`.
// What makes a remote entry part of its deleted parent's entry; used by the fold and by the list.
#define TWIGLORE_FOLDED_REMOTE(t, n) \
    t ".origin = 'remote' AND EXISTS (SELECT 1 FROM nodes p WHERE p.id = " n ".parent_id AND p.sync_deleted = 1)"
const QString kFoldRemote = QStringLiteral(
    "DELETE FROM trash WHERE node_id IN (SELECT t.node_id FROM trash t CROSS JOIN nodes n ON n.id = t.node_id WHERE " TWIGLORE_FOLDED_REMOTE("t", "n") ")");
const QString kUnfilled = QStringLiteral("SELECT node_id, parent_id FROM trash WHERE path IS NULL OR node_count IS NULL");
const QString kFill = QStringLiteral("UPDATE trash SET path = ?, node_count = ? WHERE node_id = ?");
const QString kListTrash = QStringLiteral(
    "SELECT t.node_id, t.deleted_at, t.origin, t.parent_id, t.path, t.node_count, n.title "
    "FROM trash t CROSS JOIN nodes n ON n.id = t.node_id WHERE n.sync_deleted = 1 "
    "AND NOT (" TWIGLORE_FOLDED_REMOTE("t", "n") ") ORDER BY t.deleted_at DESC, t.seq DESC, t.node_id DESC");
#undef TWIGLORE_FOLDED_REMOTE
const QString kEntryTop = QStringLiteral(
    "SELECT n.parent_id, n.sort_order, t.parent_id AS old_parent FROM trash t CROSS JOIN nodes n ON n.id = t.node_id "
    "WHERE t.node_id = ? AND n.sync_deleted = 1");
// An entry's rows (see the top of this file). UNION: a damaged file with a parent cycle ends.
const QString kEntryRows = QStringLiteral(
    "WITH RECURSIVE members(id) AS (SELECT id FROM nodes WHERE id = ? AND sync_deleted = 1 "
    "UNION SELECT n.id FROM nodes n JOIN members m ON n.parent_id = m.id WHERE n.sync_deleted = 1 "
    "AND NOT EXISTS (SELECT 1 FROM trash t WHERE t.node_id = n.id AND t.origin <> 'remote')) "
    "SELECT id FROM members");
const QString kCountEntryRows = QStringLiteral(
    "WITH RECURSIVE members(id) AS (SELECT id FROM nodes WHERE id = ? AND sync_deleted = 1 "
    "UNION SELECT n.id FROM nodes n JOIN members m ON n.parent_id = m.id WHERE n.sync_deleted = 1 "
    "AND NOT EXISTS (SELECT 1 FROM trash t WHERE t.node_id = n.id AND t.origin <> 'remote')) "
    "SELECT COUNT(*) FROM members");
const QString kLiveParent = QStringLiteral("SELECT COUNT(*) FROM nodes WHERE id = ? AND sync_deleted = 0");
const QString kRestoreRows = QStringLiteral(
    "UPDATE nodes SET sync_deleted = 0, sync_dirty = 1, updated_at = ? WHERE sync_deleted = 1 "
    "AND id IN (SELECT value FROM json_each(?))");
const QString kToTopLevel = QStringLiteral("UPDATE nodes SET parent_id = NULL, sort_order = ? WHERE id = ?");
const QString kForgetEntries = QStringLiteral("DELETE FROM trash WHERE node_id IN (SELECT value FROM json_each(?))");
// A tombstone the server has a revision for but not the delete yet: removing it here would let
// the next pull bring the live row back.
const QString kCountUnpushed = QStringLiteral(
    "SELECT COUNT(*) FROM nodes WHERE sync_dirty = 1 AND sync_revision IS NOT NULL "
    "AND id IN (SELECT value FROM json_each(?))");
const QString kRemoveRows = QStringLiteral("DELETE FROM nodes WHERE id IN (SELECT value FROM json_each(?))");
const QString kRemoveHistory = QStringLiteral(
    "DELETE FROM page_history WHERE node_id IN (SELECT value FROM json_each(?))");
const QString kAllEntries = QStringLiteral("SELECT node_id FROM trash ORDER BY deleted_at DESC");
const QString kExpiredEntries = QStringLiteral("SELECT node_id FROM trash WHERE deleted_at < ?");
const QString kPathTitles = QStringLiteral(
    "WITH RECURSIVE up(id, parent_id, title, depth) AS (SELECT id, parent_id, title, 0 FROM nodes WHERE id = ? "
    "UNION ALL SELECT n.id, n.parent_id, n.title, u.depth + 1 FROM nodes n JOIN up u ON n.id = u.parent_id "
    "WHERE u.depth < 100000) SELECT title FROM up ORDER BY depth DESC");

QString originKey(TrashOrigin origin)
{
    switch (origin) {
    case TrashOrigin::ThisDevice:
        return kOriginDevice;
    case TrashOrigin::OtherDevice:
        return kOriginRemote;
    case TrashOrigin::ReplaceAll:
        return kOriginReplace;
    }
    return kOriginDevice;
}

TrashOrigin originFrom(const QString &key)
{
    if (key == kOriginRemote)
        return TrashOrigin::OtherDevice;
    if (key == kOriginReplace)
        return TrashOrigin::ReplaceAll;
    return TrashOrigin::ThisDevice;
}

QString idArray(const std::vector<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::vector<qint64> entryRowsNow(SqliteConnection &db, qint64 id)
{
    std::vector<qint64> ids;
    db.forEachRow(kEntryRows, {id}, [&ids](const SqliteConnection::RowView &row) { ids.push_back(row.value(0).toLongLong()); });
    return ids;
}

QString pathNow(SqliteConnection &db, const QVariant &parentId)
{
    if (parentId.isNull())
        return QString();
    QStringList titles;
    db.forEachRow(kPathTitles, {parentId}, [&titles](const SqliteConnection::RowView &row) { titles.append(row.value(0).toString()); });
    return titles.join(QStringLiteral(" / "));
}

qint64 deleteForeverNow(SqliteConnection &db, qint64 id)
{
    const std::vector<qint64> rows = entryRowsNow(db, id);
    if (rows.empty())
        return 0;
    const QString ids = idArray(rows);
    qint64 removed = 0;
    if (db.scalar(kCountUnpushed, {ids}).toLongLong() == 0) {
        db.execute(kRemoveHistory, {ids});
        // Rows below the top go with it by the parent link's cascade, which the statement's own
        // count leaves out.
        db.execute(kRemoveRows, {ids});
        removed = qint64(rows.size());
    }
    db.execute(kForgetEntries, {ids});
    return removed;
}

} // namespace

QString trashOriginText(TrashOrigin origin)
{
    switch (origin) {
    case TrashOrigin::ThisDevice:
        return QCoreApplication::translate("Trash", "this device");
    case TrashOrigin::OtherDevice:
        return QCoreApplication::translate("Trash", "another device");
    case TrashOrigin::ReplaceAll:
        return QCoreApplication::translate("Trash", "Replace all");
    }
    return QString();
}

void noteTrashedNow(SqliteConnection &db, qint64 id, TrashOrigin origin, qint64 nodeCount)
{
    db.execute(kNoteTrashed, {nowUtcIso(), originKey(origin), nodeCount, id});
}

void settleTrashNow(SqliteConnection &db)
{
    db.execute(kDropStale);
    db.execute(kFoldRemote);
    const QList<Row> unfilled = db.query(kUnfilled);
    for (const Row &row : unfilled) {
        const qint64 id = row.value(QStringLiteral("node_id")).toLongLong();
        db.execute(kFill, {pathNow(db, row.value(QStringLiteral("parent_id"))), db.scalar(kCountEntryRows, {id}), id});
    }
}

QCoro::Task<QList<TrashEntry>> NodeRepository::getTrash(Read when)
{
    co_await readyFor(when);
    SqliteConnection &conn = db();
    if (when == Read::AfterWorkers) {
        try {
            Transaction tx(conn);
            settleTrashNow(conn);
            tx.commit();
        } catch (const DatabaseError &) {
            // A read-only file: the list below still hides what the settling would drop.
        }
    }
    QList<TrashEntry> entries;
    conn.forEachRow(kListTrash, {}, [&](const SqliteConnection::RowView &row) {
        TrashEntry entry;
        entry.id = row.value(0).toLongLong();
        entry.deletedAt = row.value(1).toString();
        entry.origin = originFrom(row.value(2).toString());
        const QVariant parent = row.value(3);
        if (!parent.isNull())
            entry.parentId = parent.toLongLong();
        const QVariant path = row.value(4);
        entry.path = path.isNull() ? pathNow(conn, parent) : path.toString();
        const QVariant count = row.value(5);
        entry.nodeCount = count.isNull() ? conn.scalar(kCountEntryRows, {entry.id}).toLongLong() : count.toLongLong();
        entry.title = row.value(6).toString();
        entries.append(entry);
    });
    co_return entries;
}

QCoro::Task<std::vector<qint64>> NodeRepository::getTrashRows(qint64 id)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    if (conn.query(kEntryTop, {id}).isEmpty())
        co_return std::vector<qint64>();
    co_return entryRowsNow(conn, id);
}

QCoro::Task<std::optional<NodeRepository::TrashRestore>> NodeRepository::restoreFromTrash(qint64 id)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    const QList<Row> top = conn.query(kEntryTop, {id});
    if (top.isEmpty())
        co_return std::nullopt;
    TrashRestore restore;
    restore.rows = entryRowsNow(conn, id);
    const QString ids = idArray(restore.rows);
    conn.execute(kRestoreRows, {nowUtcIso(), ids});
    const QVariant parent = top.first().value(QStringLiteral("parent_id"));
    if (!parent.isNull() && conn.scalar(kLiveParent, {parent}).toLongLong() > 0)
        restore.parentId = parent.toLongLong();
    else if (!parent.isNull())
        conn.execute(kToTopLevel, {nextSortOrder(conn, std::nullopt), id});
    conn.execute(kForgetEntries, {ids});
    tx.commit();
    emitLocalChange();
    co_return restore;
}

QCoro::Task<qint64> NodeRepository::deleteForever(qint64 id)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    const qint64 removed = deleteForeverNow(conn, id);
    tx.commit();
    co_return removed;
}

QCoro::Task<qint64> NodeRepository::emptyTrash()
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    settleTrashNow(conn);
    std::vector<qint64> tops;
    conn.forEachRow(kAllEntries, {}, [&tops](const SqliteConnection::RowView &row) { tops.push_back(row.value(0).toLongLong()); });
    qint64 removed = 0;
    for (const qint64 top : tops)
        removed += deleteForeverNow(conn, top);
    tx.commit();
    co_return removed;
}

QCoro::Task<qint64> NodeRepository::expireTrash(int days)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    settleTrashNow(conn);
    const QString cutoff = DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() - qint64(days) * 86400LL * 1000000LL, true).toUtcIso();
    std::vector<qint64> tops;
    conn.forEachRow(kExpiredEntries, {cutoff},
                    [&tops](const SqliteConnection::RowView &row) { tops.push_back(row.value(0).toLongLong()); });
    qint64 removed = 0;
    for (const qint64 top : tops)
        removed += deleteForeverNow(conn, top);
    tx.commit();
    co_return removed;
}

QCoro::Task<qint64> NodeRepository::cleanAtStart()
{
    const std::optional<QString> stored = co_await getSetting(QString::fromLatin1(kTrashDaysSetting));
    bool ok = false;
    const int days = stored ? stored->trimmed().toInt(&ok) : 0;
    // A missing, unreadable or non-positive value keeps the default rather than emptying the trash.
    const qint64 removed = co_await expireTrash(ok && days > 0 ? days : kTrashDays);
    co_await thinPageHistory();
    co_return removed;
}

} // namespace twiglore
