// The sync bookkeeping of NodeRepository: what the sync engine reads and writes in the local store.
// Nothing here announces a local change; the engine reports remote changes through its own signal.

#include "node_repository.h"

#include "model/node_columns.h"
#include <QSet>

#include "database_helper.h"
#include "sqlite.h"
#include "sync_merge.h"

namespace twiglore {

namespace {

const QString kGetDirtyNodes = QStringLiteral("SELECT %1, p.sync_id AS parent_sync_id, b.revision AS base_revision "
                                              "FROM nodes n "
                                              "LEFT JOIN nodes p ON n.parent_id = p.id "
                                              "LEFT JOIN sync_bases b ON b.sync_id = n.sync_id "
                                              "WHERE n.sync_dirty = 1 "
                                              "ORDER BY n.id ASC")
                                   .arg(nodeColumnList(u"n."));
const QString kMarkSynced = QStringLiteral(
    "UPDATE nodes SET sync_dirty = 0, sync_revision = ? WHERE sync_id = ? AND updated_at = ?");
const QString kIdBySyncId = QStringLiteral("SELECT id FROM nodes WHERE sync_id = ? LIMIT 1");
const QString kLiveIdBySyncId = QStringLiteral("SELECT id FROM nodes WHERE sync_id = ? AND sync_deleted = 0 LIMIT 1");
const QString kRowBySyncId = QStringLiteral("SELECT * FROM nodes WHERE sync_id = ? LIMIT 1");
const QString kLinkBySyncId = QStringLiteral("SELECT id, parent_id FROM nodes WHERE sync_id = ? LIMIT 1");
// Every column a remote version is written with.
TWIGLORE_HANDLES_NODE_COLUMNS(17, "kInsertRemote and kUpdateRemote (store/node_repository_sync.cpp)");
const QString kInsertRemote = QStringLiteral(
    "INSERT INTO nodes (parent_id, title, content, content_text, sort_order, created_at, updated_at, "
    "is_expanded, is_code, is_task, completed, due_date, sync_id, sync_revision, sync_deleted, sync_dirty, "
    "repeat_rule) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?)");
const QString kSetRevision = QStringLiteral("UPDATE nodes SET sync_revision = ? WHERE sync_id = ?");
const QString kRevisionBySyncId = QStringLiteral("SELECT sync_revision FROM nodes WHERE sync_id = ? LIMIT 1");
const QString kDeleteAll = QStringLiteral("DELETE FROM nodes");
// Batches at least this large leave their rows to the search index's catch-up.
constexpr qsizetype kBulkBatch = 1'000;
const QString kSetParent = QStringLiteral("UPDATE nodes SET parent_id = ? WHERE id = ?");
const QString kMarkAllDirty = QStringLiteral("UPDATE nodes SET sync_dirty = 1 WHERE sync_dirty = 0");
const QString kRestageAll = QStringLiteral("UPDATE nodes SET sync_dirty = 1, sync_revision = NULL");
// Bases (see DatabaseHelper's sync_bases): what this device last agreed with the server.
const QString kBaseBySyncId = QStringLiteral("SELECT * FROM sync_bases WHERE sync_id = ? LIMIT 1");
const QString kStoreBase = QStringLiteral(
    "INSERT OR REPLACE INTO sync_bases (sync_id, revision, parent_sync_id, title, content, sort_order, "
    "is_expanded, is_code, is_task, completed, due_date, deleted, repeat_rule, known) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
const QString kForgetAllBases = QStringLiteral("DELETE FROM sync_bases");
const QString kBaseFromRow = QStringLiteral(
    "INSERT OR REPLACE INTO sync_bases (sync_id, revision, parent_sync_id, title, content, sort_order, "
    "is_expanded, is_code, is_task, completed, due_date, deleted, repeat_rule, known) "
    "SELECT n.sync_id, n.sync_revision, p.sync_id, n.title, n.content, n.sort_order, n.is_expanded, n.is_code, "
    "n.is_task, n.completed, n.due_date, n.sync_deleted, n.repeat_rule, 1 "
    "FROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id WHERE n.sync_id = ?");
const QString kParentSyncIdOf = QStringLiteral("SELECT sync_id FROM nodes WHERE id = ? LIMIT 1");
// A merged row: the merged fields, stamped now, dirty (it goes out like any edit) and at the
// revision it was merged with.
const QString kStoreMerged = QStringLiteral(
    "UPDATE nodes SET parent_id = ?, title = ?, content = ?, content_text = ?, sort_order = ?, updated_at = ?, "
    "is_expanded = ?, is_code = ?, is_task = ?, completed = ?, due_date = ?, sync_deleted = ?, sync_dirty = ?, "
    "sync_revision = ?, repeat_rule = ? WHERE sync_id = ?");
const QString kCountSynced = QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_revision IS NOT NULL");
const QString kLiftLiveChildren = QStringLiteral(
    "UPDATE nodes SET parent_id = NULL WHERE parent_id = ? AND sync_deleted = 0");
// Live rows whose parent (by sync id) is not a live row here: the link as the server holds it,
// for the version it came with, so that the row moves under that parent the moment it shows up
// or comes back (a later pull or live event, a newer edit undoing a delete elsewhere).
const QString kRememberWaiting = QStringLiteral(
    "INSERT OR REPLACE INTO sync_waiting_parents (sync_id, parent_sync_id, updated_at) VALUES (?, ?, ?)");
const QString kForgetWaiting = QStringLiteral("DELETE FROM sync_waiting_parents WHERE sync_id = ?");
const QString kRememberLifted = QStringLiteral(
    "INSERT OR REPLACE INTO sync_waiting_parents (sync_id, parent_sync_id, updated_at) "
    "SELECT sync_id, ?, updated_at FROM nodes WHERE parent_id = ? AND sync_deleted = 0");
const QString kLinkWaiting = QStringLiteral(
    "UPDATE nodes SET parent_id = p.id FROM sync_waiting_parents AS w JOIN nodes AS p "
    "ON p.sync_id = w.parent_sync_id AND p.sync_deleted = 0 "
    "WHERE nodes.sync_id = w.sync_id AND nodes.updated_at = w.updated_at AND nodes.sync_deleted = 0 "
    "AND nodes.parent_id IS NULL");
// A wait ends when the row got its parent, changed since, or went away.
const QString kForgetSettled = QStringLiteral(
    "DELETE FROM sync_waiting_parents WHERE NOT EXISTS (SELECT 1 FROM nodes AS c "
    "WHERE c.sync_id = sync_waiting_parents.sync_id AND c.updated_at = sync_waiting_parents.updated_at "
    "AND c.sync_deleted = 0 AND c.parent_id IS NULL)");
const QString kForgetAllWaiting = QStringLiteral("DELETE FROM sync_waiting_parents");
const QString kGetSetting = QStringLiteral("SELECT value FROM settings WHERE key = ? LIMIT 1");
const QString kSetSetting = QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)");

QVariant intOrNull(const std::optional<qint64> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant textOrNull(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant oneOrZero(bool value)
{
    return QVariant::fromValue<qint64>(value ? 1 : 0);
}

// The local parent for a server row. A live node whose parent was deleted meanwhile (one device
// deleted the folder while another put the node into it) goes to the top level, exactly as on a
// device that never had that parent: otherwise it would hang, invisible, under the tombstone on
// some devices and show at the top level on others. A tombstone keeps its link as sent.
std::optional<qint64> parentFor(SqliteConnection &db, const SyncNodePayload &payload)
{
    if (!payload.parentSyncId)
        return std::nullopt;
    const QVariant id = db.scalar(payload.deleted ? kIdBySyncId : kLiveIdBySyncId, {*payload.parentSyncId});
    if (!id.isValid() || id.isNull())
        return std::nullopt;
    return id.toLongLong();
}

// Notes the server's parent of a live row that has none here yet (see kRememberWaiting).
void rememberParent(SqliteConnection &db, const SyncNodePayload &payload, const std::optional<qint64> &parentId)
{
    if (!payload.deleted && payload.parentSyncId && !parentId)
        db.execute(kRememberWaiting, {payload.syncId, *payload.parentSyncId, payload.updatedAt.toUtcIso()});
    else
        db.execute(kForgetWaiting, {payload.syncId});
}

// Puts rows under parents that have arrived or come back since; returns how many moved.
qint64 linkWaitingNow(SqliteConnection &db)
{
    const qint64 linked = db.execute(kLinkWaiting);
    db.execute(kForgetSettled);
    return linked;
}

// The base keeps every synced column of a row (the sync_bases table, kStoreBase, kBaseBySyncId).
TWIGLORE_HANDLES_NODE_COLUMNS(17, "storeBase, loadBase and the sync_bases table (store/node_repository_sync.cpp)");

// Records `version` as the row's base: the version the server holds at `revision`.
void storeBase(SqliteConnection &db, const SyncNodePayload &version, const std::optional<qint64> &revision)
{
    db.execute(kStoreBase, {version.syncId, intOrNull(revision), textOrNull(version.parentSyncId), version.title, textOrNull(version.content), version.sortOrder, oneOrZero(version.isExpanded), oneOrZero(version.isCode), oneOrZero(version.isTask), oneOrZero(version.completed), storedDate(version.dueDate), oneOrZero(version.deleted), textOrNull(version.repeatRule)});
}

struct StoredBase
{
    std::optional<qint64> revision;
    /// None when only the revision is known.
    std::optional<SyncNodePayload> version;
};

std::optional<StoredBase> loadBase(SqliteConnection &db, const QString &syncId)
{
    using namespace rowvalue;
    const QList<Row> rows = db.query(kBaseBySyncId, {syncId});
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();
    StoredBase base;
    base.revision = optInt(row, QStringLiteral("revision"));
    if (!flag(row, QStringLiteral("known")))
        return base;
    SyncNodePayload v;
    v.syncId = syncId;
    v.parentSyncId = optText(row, QStringLiteral("parent_sync_id"));
    v.title = optText(row, QStringLiteral("title")).value_or(QString());
    v.content = optText(row, QStringLiteral("content"));
    v.sortOrder = optInt(row, QStringLiteral("sort_order")).value_or(0);
    v.isExpanded = flag(row, QStringLiteral("is_expanded"));
    v.isCode = flag(row, QStringLiteral("is_code"));
    v.isTask = flag(row, QStringLiteral("is_task"));
    v.completed = flag(row, QStringLiteral("completed"));
    const std::optional<QString> due = optText(row, QStringLiteral("due_date"));
    v.dueDate = due ? DateTime::parse(*due) : std::nullopt;
    v.deleted = flag(row, QStringLiteral("deleted"));
    v.repeatRule = optText(row, QStringLiteral("repeat_rule"));
    v.revision = base.revision;
    base.version = v;
    return base;
}

// The local row as a version for the merge: what it holds now, whoever wrote it (this program or
// another one that set its fields, `updated_at` and `sync_dirty`).
SyncNodePayload localVersion(SqliteConnection &db, const Row &local)
{
    using namespace rowvalue;
    SyncNodePayload v;
    v.syncId = optText(local, QStringLiteral("sync_id")).value_or(QString());
    if (const std::optional<qint64> parent = optInt(local, QStringLiteral("parent_id"))) {
        const QVariant id = db.scalar(kParentSyncIdOf, {*parent});
        if (id.isValid() && !id.isNull())
            v.parentSyncId = id.toString();
    }
    v.title = optText(local, QStringLiteral("title")).value_or(QString());
    v.content = optText(local, QStringLiteral("content"));
    v.sortOrder = optInt(local, QStringLiteral("sort_order")).value_or(0);
    v.isExpanded = flag(local, QStringLiteral("is_expanded"));
    v.isCode = flag(local, QStringLiteral("is_code"));
    v.isTask = flag(local, QStringLiteral("is_task"));
    v.completed = flag(local, QStringLiteral("completed"));
    const std::optional<QString> due = optText(local, QStringLiteral("due_date"));
    v.dueDate = due ? DateTime::parse(*due) : std::nullopt;
    v.deleted = flag(local, QStringLiteral("sync_deleted"));
    v.repeatRule = optText(local, QStringLiteral("repeat_rule"));
    const std::optional<QString> updated = optText(local, QStringLiteral("updated_at"));
    v.updatedAt = parseRequiredDate(updated ? QVariant(*updated) : QVariant());
    return v;
}

// The one place where a version from the server replaces a local row's fields and page text
// (taken as it came, or merged with local changes). `dirty`: the result still has to be pushed;
// it is then stamped `updatedAt` anew. Whatever must happen before a row's text is replaced
// (keeping the text it had) belongs here.
void replaceRowWithRemote(SqliteConnection &db, const Row &local, const SyncNodePayload &version, bool dirty,
                          const std::optional<qint64> &revision)
{
    const std::optional<qint64> parentId = parentFor(db, version);
    SyncNodePayload stamped = version;
    if (dirty)
        stamped.updatedAt = DateTime::nowUtc();
    const QString updatedAt = stamped.updatedAt.toUtcIso();
    // (The wait for a parent that has not arrived matches the row's own stamp.)
    rememberParent(db, stamped, parentId);
    // The page history keeps what the server's version (or the merge) replaces.
    keepPageBeforeRemote(db, local.value(QStringLiteral("id")).toLongLong(), version.title, version.content);
    db.execute(kStoreMerged,
               {intOrNull(parentId), version.title, textOrNull(version.content), version.content.value_or(QString()),
                version.sortOrder, updatedAt, oneOrZero(version.isExpanded), oneOrZero(version.isCode),
                oneOrZero(version.isTask), oneOrZero(version.completed), storedDate(version.dueDate),
                oneOrZero(version.deleted), oneOrZero(dirty), intOrNull(revision), textOrNull(version.repeatRule),
                version.syncId});
    // A folder deleted on another device takes along only the nodes that device knew were in it.
    // A node filed into it here meanwhile stays live, so it goes to the top level now, as it does
    // on every device that receives it later (see parentFor), instead of hiding under a tombstone.
    if (version.deleted && !rowvalue::flag(local, QStringLiteral("sync_deleted"))) {
        noteTrashedNow(db, local.value(QStringLiteral("id")).toLongLong(), TrashOrigin::OtherDevice);
        db.execute(kRememberLifted, {version.syncId, local.value(QStringLiteral("id"))});
        db.execute(kLiftLiveChildren, {local.value(QStringLiteral("id"))});
    }
}

// Applies one server row on a connection whose caller provides the transaction. A local row with
// unacknowledged changes is merged with the server's version against its base (sync_merge.h); a
// clean one takes the server's version.
bool applyRemoteNow(SqliteConnection &db, const SyncNodePayload &payload, NodeRepository::RemoteBatchResult *notes,
                    QSet<QString> *settledHere = nullptr)
{
    using namespace rowvalue;
    const std::optional<qint64> parentId = parentFor(db, payload);
    const QString updatedAt = payload.updatedAt.toUtcIso();
    const QString createdAt = payload.createdAt.toUtcIso();
    const QVariant dueDate = storedDate(payload.dueDate);
    const QString contentText = payload.content.value_or(QString());

    const QList<Row> rows = db.query(kRowBySyncId, {payload.syncId});
    if (rows.isEmpty()) {
        // A node this device never had is not created just to be deleted.
        if (payload.deleted)
            return false;
        rememberParent(db, payload, parentId);
        db.execute(kInsertRemote,
                   {intOrNull(parentId), payload.title, textOrNull(payload.content), contentText, payload.sortOrder,
                    createdAt, updatedAt, oneOrZero(payload.isExpanded), oneOrZero(payload.isCode),
                    oneOrZero(payload.isTask), oneOrZero(payload.completed), dueDate, payload.syncId,
                    intOrNull(payload.revision), textOrNull(payload.repeatRule)});
        storeBase(db, payload, payload.revision);
        return true;
    }

    const Row &local = rows.first();
    const std::optional<QString> localUpdated = optText(local, QStringLiteral("updated_at"));
    if (flag(local, QStringLiteral("sync_dirty"))) {
        // The row's parent is decided here (by the merge, or kept), not by the batch's relink.
        if (settledHere)
            settledHere->insert(payload.syncId);
        const std::optional<StoredBase> base = loadBase(db, payload.syncId);
        // The version the local change started from (or an older one, or this device's own push
        // coming back): nothing new to merge; the local change goes out at the next push.
        if (base && base->revision && payload.revision && *payload.revision <= *base->revision)
            return false;
        const SyncNodePayload mine = localVersion(db, local);
        const merge::NodeMerge merged =
            merge::mergeNode(base ? base->version : std::nullopt, mine, payload);
        if (merged.keptBoth && notes)
            notes->keptBoth.append(merged.merged.title);
        if (merged.differsFromRemote && notes)
            ++notes->mergedDirty;
        storeBase(db, payload, payload.revision);
        // Nothing to change here (the local row already is the merge): it stays dirty and goes out
        // with its new base.
        if (!merged.differsFromRemote && merge::sameFields(merged.merged, mine) && localUpdated == updatedAt)
            return false;
        replaceRowWithRemote(db, local, merged.merged, merged.differsFromRemote, payload.revision);
        return true;
    }

    rememberParent(db, payload, parentId);
    const std::optional<qint64> localRevision = optInt(local, QStringLiteral("sync_revision"));
    const std::optional<QString> localDue = optText(local, QStringLiteral("due_date"));
    const bool same = optText(local, QStringLiteral("title")) == payload.title
        && optText(local, QStringLiteral("content")) == payload.content
        && optInt(local, QStringLiteral("sort_order")).value_or(0) == payload.sortOrder
        && optInt(local, QStringLiteral("parent_id")) == parentId
        && flag(local, QStringLiteral("is_expanded")) == payload.isExpanded
        && flag(local, QStringLiteral("is_code")) == payload.isCode
        && flag(local, QStringLiteral("is_task")) == payload.isTask
        && flag(local, QStringLiteral("completed")) == payload.completed
        && flag(local, QStringLiteral("sync_deleted")) == payload.deleted
        && localDue == (payload.dueDate ? std::optional<QString>(dueDate.toString()) : std::nullopt)
        && optText(local, QStringLiteral("repeat_rule")) == payload.repeatRule
        && localUpdated == updatedAt;
    if (same) {
        if (payload.revision && localRevision != payload.revision) {
            db.execute(kSetRevision, {*payload.revision, payload.syncId});
            storeBase(db, payload, payload.revision);
        }
        return false;
    }
    storeBase(db, payload, payload.revision);
    replaceRowWithRemote(db, local, payload, false, payload.revision);
    return true;
}

// A live event can arrive after a pull already brought a later version of its row (revisions only
// grow), or after a pull saw the row deleted before this device ever had it.
bool isStale(SqliteConnection &db, const SyncNodePayload &payload, qint64 seenUpTo)
{
    if (!payload.revision)
        return false;
    const QList<Row> rows = db.query(kRevisionBySyncId, {payload.syncId});
    if (rows.isEmpty())
        return *payload.revision <= seenUpTo;
    const std::optional<qint64> local = rowvalue::optInt(rows.first(), QStringLiteral("sync_revision"));
    return local && *local > *payload.revision;
}

// Repairs the parent links of the listed rows on a connection whose caller provides the transaction.
qint64 relinkNow(SqliteConnection &db, const QList<SyncNodePayload> &payloads, const QSet<QString> &skip = {})
{
    qint64 relinked = 0;
    for (const SyncNodePayload &payload : payloads) {
        if (skip.contains(payload.syncId))
            continue;
        const QList<Row> rows = db.query(kLinkBySyncId, {payload.syncId});
        if (rows.isEmpty())
            continue;
        const qint64 id = rows.first().value(QStringLiteral("id")).toLongLong();
        const std::optional<qint64> current = rowvalue::optInt(rows.first(), QStringLiteral("parent_id"));
        const std::optional<qint64> wanted = parentFor(db, payload);
        if (current == wanted)
            continue;
        db.execute(kSetParent, {intOrNull(wanted), id});
        ++relinked;
    }
    return relinked;
}

} // namespace

QCoro::Task<QList<DirtyNode>> NodeRepository::getDirtyNodes()
{
    co_await m_helper->database();
    QList<DirtyNode> dirty;
    const QList<Row> rows = db().query(kGetDirtyNodes);
    dirty.reserve(rows.size());
    for (const Row &row : rows)
        dirty.append(DirtyNode{TreeNode::fromMap(row), rowvalue::optText(row, QStringLiteral("parent_sync_id")),
                               rowvalue::optText(row, QStringLiteral("updated_at")).value_or(QString()),
                               rowvalue::optInt(row, QStringLiteral("base_revision"))});
    co_return dirty;
}

QCoro::Task<> NodeRepository::markSynced(QString syncId, qint64 revision, QString updatedAt)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    if (conn.execute(kMarkSynced, {revision, syncId, updatedAt}) > 0)
        conn.execute(kBaseFromRow, {syncId});
    tx.commit();
}

QCoro::Task<qint64> NodeRepository::markSyncedBatch(QList<SyncMark> marks)
{
    co_await m_helper->database();
    if (marks.isEmpty())
        co_return 0;
    SqliteConnection &conn = db();
    Transaction tx(conn);
    qint64 marked = 0;
    for (const SyncMark &mark : marks) {
        const qint64 one = conn.execute(kMarkSynced, {mark.revision, mark.syncId, mark.updatedAt});
        marked += one;
        // The server now holds what was sent: that is the base, also when the row changed again
        // meanwhile (its next push names this revision).
        if (mark.sent)
            storeBase(conn, *mark.sent, mark.revision);
        else if (one > 0)
            conn.execute(kBaseFromRow, {mark.syncId});
    }
    tx.commit();
    co_return marked;
}

QCoro::Task<bool> NodeRepository::applyRemote(SyncNodePayload payload)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    const bool changed = applyRemoteNow(conn, payload, nullptr);
    linkWaitingNow(conn);
    tx.commit();
    co_return changed;
}

QCoro::Task<qint64> NodeRepository::relinkParents(QList<SyncNodePayload> payloads)
{
    if (payloads.isEmpty())
        co_return 0;
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    const qint64 relinked = relinkNow(conn, payloads);
    tx.commit();
    co_return relinked;
}

QCoro::Task<NodeRepository::RemoteBatchResult> NodeRepository::applyRemoteBatch(QList<SyncNodePayload> payloads,
                                                                                RemoteBatchOptions options)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    // A large batch (a first pull, a rebuild from the server) is indexed for search at its end
    // (on a worker) or afterwards in steps, instead of row by row inside this transaction.
    const bool bulk = options.replaceAll || payloads.size() >= kBulkBatch;
    if (options.replaceAll) {
        m_helper->emptySearchIndex();
        conn.execute(kDeleteAll);
        conn.execute(kForgetAllWaiting);
        conn.execute(kForgetAllBases);
    }
    if (bulk)
        m_helper->deferSearchIndex();
    RemoteBatchResult result;
    QList<SyncNodePayload> taken;
    taken.reserve(payloads.size());
    // Rows with local changes: their parent came out of the merge.
    QSet<QString> settledHere;
    ProgressCounter progress(options.progress, options.progressWork, payloads.size());
    for (const SyncNodePayload &payload : payloads) {
        throwIfCancelled(options.cancel);
        progress.advance();
        if (options.skipStale && isStale(conn, payload, options.seenUpTo))
            continue;
        if (applyRemoteNow(conn, payload, &result, &settledHere))
            ++result.applied;
        taken.append(payload);
    }
    if (!taken.isEmpty())
        result.relinked = relinkNow(conn, taken, settledHere) + linkWaitingNow(conn);
    for (const auto &[key, value] : options.settings)
        conn.execute(kSetSetting, {key, value});
    throwIfCancelled(options.cancel);
    if (bulk)
        m_helper->indexDeferredRows();
    tx.commit();
    progress.finish();
    if (bulk)
        m_helper->resumeSearchIndex();
    co_return result;
}

QCoro::Task<qint64> NodeRepository::markAllDirty()
{
    co_await m_helper->database();
    co_return db().execute(kMarkAllDirty);
}

QCoro::Task<qint64> NodeRepository::countSyncedRows()
{
    co_await m_helper->database();
    co_return db().scalar(kCountSynced).toLongLong();
}

QCoro::Task<qint64> NodeRepository::restageAll(QList<std::pair<QString, QString>> settings)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    const qint64 rows = conn.execute(kRestageAll);
    // The new server or account has seen none of these versions.
    conn.execute(kForgetAllBases);
    for (const auto &[key, value] : settings)
        conn.execute(kSetSetting, {key, value});
    tx.commit();
    co_return rows;
}

QCoro::Task<> NodeRepository::setSettings(QList<std::pair<QString, QString>> settings)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    for (const auto &[key, value] : settings)
        conn.execute(kSetSetting, {key, value});
    tx.commit();
}

QCoro::Task<std::optional<QString>> NodeRepository::getSetting(QString key)
{
    co_await m_helper->database();
    const QList<Row> rows = db().query(kGetSetting, {key});
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rowvalue::optText(rows.first(), QStringLiteral("value"));
}

QCoro::Task<> NodeRepository::setSetting(QString key, QString value)
{
    co_await m_helper->database();
    db().execute(kSetSetting, {key, value});
}

} // namespace twiglore
