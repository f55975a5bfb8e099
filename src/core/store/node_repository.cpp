/*
 * Reads the outline from the nodes table as nodes, paths or nested maps, and writes edits, moves,
 * imports and removals back to it. Each asynchronous method awaits the helper once, which opens
 * the file and may wait for worker helpers, and then runs its SQL through `db()` without
 * suspending again; the methods ending in "Now" leave that wait to their caller. Node reads pass
 * over rows marked `sync_deleted`, because `deleteNode` only marks a branch, while
 * `deleteAllNodes` really removes rows. Edits to a node's synced columns stamp `updated_at`, set
 * `sync_dirty` and queue `localChange`; expansion flags do none of this.
 */
#include "node_repository.h"

#include <exception>

#include <QHash>
#include <QSet>

#include "database_helper.h"
#include "model/errors.h"
#include "model/node_columns.h"
#include "model/uuid.h"
#include "node_rows.h"

namespace twiglore {

namespace {

// Reads every column, unlike the lists below: `subtreeRawNow` takes `content_text` from this row.
const QString kGetNode = QStringLiteral("SELECT * FROM nodes WHERE id = ? AND sync_deleted = 0 LIMIT 1");
// The node columns by name rather than "*": a row's page text for search (`content_text`) is
// not read into nodes, and a large read need not step over it.
const QString kGetChildren = QStringLiteral(
                                 "SELECT %1 FROM nodes WHERE parent_id = ? AND sync_deleted = 0 ORDER BY sort_order ASC, id ASC")
                                 .arg(nodeColumnList());
// Roots need a statement of their own, because `parent_id = NULL` is never true in SQL and the
// children query would find none.
const QString kGetRoots = QStringLiteral(
                              "SELECT %1 FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY sort_order ASC, id ASC")
                              .arg(nodeColumnList());
// Trashed children do not count, so a node whose children are all in the trash is not reported as
// a parent.
const QString kGetParentIds = QStringLiteral(
    "SELECT DISTINCT parent_id AS pid FROM nodes WHERE parent_id IS NOT NULL AND sync_deleted = 0");
// Which of the listed ids (a JSON array, one parameter whatever their number) have a live child:
// one look-up in the parent index per id, so the cost follows the rows asked about, not the tree.
const QString kGetParentIdsAmong = QStringLiteral(
    "SELECT j.value AS pid FROM json_each(?) AS j "
    "WHERE EXISTS (SELECT 1 FROM nodes AS c WHERE c.parent_id = j.value AND c.sync_deleted = 0)");
// NULL sorts first in SQLite, so the roots come first, then each group of siblings in display
// order. A child can still arrive before its parent: with node 3 under node 10, the children of 3
// (parent_id 3) precede 3 itself (parent_id 10). Code that builds a tree from this must link the
// nodes by id, not by arrival.
const QString kGetAll = QStringLiteral(
                            "SELECT %1 FROM nodes WHERE sync_deleted = 0 ORDER BY parent_id, sort_order ASC, id ASC")
                            .arg(nodeColumnList());
// `forEachHeading` reads these columns by position, so their order here and its indexes 0 to 4
// must change together.
const QString kGetAllHeadings = QStringLiteral(
    "SELECT id, parent_id, title, is_task, is_expanded FROM nodes WHERE sync_deleted = 0 "
    "ORDER BY parent_id, sort_order ASC, id ASC");
const QString kGetIncompleteTasks = QStringLiteral(
    "SELECT * FROM nodes WHERE is_task = 1 AND completed = 0 AND sync_deleted = 0 "
    "ORDER BY parent_id, sort_order ASC, id ASC");
// The walk up from a node to its root, nearest last; a damaged file with a parent cycle must not
// loop forever, hence the depth limit.
const QString kGetBreadcrumb = QStringLiteral("WITH RECURSIVE path(%1, depth) AS (SELECT %1, 0 FROM nodes "
                                              "WHERE id = ? AND sync_deleted = 0 "
                                              "UNION ALL "
                                              "SELECT %2, p.depth + 1 FROM nodes n JOIN path p ON n.id = p.parent_id "
                                              "WHERE n.sync_deleted = 0 AND p.depth < 100000) "
                                              "SELECT %1 FROM path ORDER BY depth DESC")
                                   .arg(nodeColumnList(), nodeColumnList(u"n."));
// The paths of many nodes in one statement: the same walk as `kGetBreadcrumb`, started from every
// id of a JSON array (one parameter, whatever the number of ids) and tagged with where it began.
const QString kGetBreadcrumbs = QStringLiteral("WITH RECURSIVE path(path_start, %1, depth) AS (SELECT id, %1, 0 FROM nodes "
                                               "WHERE id IN (SELECT value FROM json_each(?)) AND sync_deleted = 0 "
                                               "UNION ALL "
                                               "SELECT p.path_start, %2, p.depth + 1 FROM nodes n JOIN path p ON n.id = p.parent_id "
                                               "WHERE n.sync_deleted = 0 AND p.depth < 100000) "
                                               "SELECT path_start, %1 FROM path ORDER BY path_start, depth DESC")
                                    .arg(nodeColumnList(), nodeColumnList(u"n."));

// Each comparison yields 1 or 0, so the sums count rows; on an empty table SUM gives NULL, which
// COALESCE turns into 0. Dirty rows are counted whether live or deleted: a live dirty row, a live
// clean one and a deleted dirty one give live 2, deleted 1, dirty 2.
const QString kCountRows = QStringLiteral(
    "SELECT COALESCE(SUM(sync_deleted = 0), 0) AS live, COALESCE(SUM(sync_deleted = 1), 0) AS deleted, "
    "COALESCE(SUM(sync_dirty = 1), 0) AS dirty FROM nodes");

// Rows in the trash are ignored, so a position held only by a trashed row can be given out again.
const QString kMaxSortRoot = QStringLiteral(
    "SELECT MAX(sort_order) AS m FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0");
const QString kMaxSortChild = QStringLiteral(
    "SELECT MAX(sort_order) AS m FROM nodes WHERE parent_id = ? AND sync_deleted = 0");
// Every column a new node is written with.
TWIGLORE_HANDLES_NODE_COLUMNS(17, "kInsertNode and kUpdateNode (store/node_repository.cpp)");
// Sixteen columns but fourteen parameters, as a new row is always written live (0) and dirty (1).
// `insertNodeNow` and `insertImportedNow` both bind by position, so a change to the column order
// must be made in both.
const QString kInsertNode = QStringLiteral(
    "INSERT INTO nodes (parent_id, title, content, content_text, sort_order, created_at, updated_at, "
    "is_expanded, is_code, is_task, completed, due_date, sync_id, sync_deleted, sync_dirty, repeat_rule) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, ?)");
// Leaves `content_text` as it is, for callers that pass no plain text.
const QString kUpdateNode = QStringLiteral(
    "UPDATE nodes SET parent_id = ?, title = ?, content = ?, sort_order = ?, updated_at = ?, is_expanded = ?, "
    "is_code = ?, is_task = ?, completed = ?, due_date = ?, sync_dirty = 1 WHERE id = ?");
// The text parameter comes after the shared columns and before the id, so `updateNode` can build
// one value list for both statements and append the text only when it has one.
const QString kUpdateNodeWithText = QStringLiteral(
    "UPDATE nodes SET parent_id = ?, title = ?, content = ?, sort_order = ?, updated_at = ?, is_expanded = ?, "
    "is_code = ?, is_task = ?, completed = ?, due_date = ?, sync_dirty = 1, content_text = ? WHERE id = ?");
// Leaves out parent, position and expansion, so saving the fields of a node read earlier cannot
// undo a move or an expansion made since.
const QString kUpdateFields = QStringLiteral(
    "UPDATE nodes SET title = ?, content = ?, updated_at = ?, is_code = ?, is_task = ?, completed = ?, "
    "due_date = ?, sync_dirty = 1 WHERE id = ?");
const QString kUpdateFieldsWithText = QStringLiteral(
    "UPDATE nodes SET title = ?, content = ?, updated_at = ?, is_code = ?, is_task = ?, completed = ?, "
    "due_date = ?, sync_dirty = 1, content_text = ? WHERE id = ?");
// The schedule is written only by its own statement: the edits above, which may come from a node
// read without it, never touch it.
const QString kSetRepeatRule = QStringLiteral(
    "UPDATE nodes SET repeat_rule = ?, updated_at = ?, sync_dirty = 1 WHERE id = ?");
const QString kMoveNode = QStringLiteral(
    "UPDATE nodes SET parent_id = ?, sort_order = ?, updated_at = ?, sync_dirty = 1 WHERE id = ?");
// `IS` rather than `=` lets a NULL parameter match a root's NULL parent. No row is changed when
// the node lies under another parent, and `moveNodes` relies on that count.
const QString kRenumberNode = QStringLiteral(
    "UPDATE nodes SET sort_order = ?, updated_at = ?, sync_dirty = 1 WHERE id = ? AND parent_id IS ?");
// Touches neither `updated_at` nor `sync_dirty`, so opening a row does not make the node look
// edited.
const QString kSetExpanded = QStringLiteral("UPDATE nodes SET is_expanded = ? WHERE id = ?");
// The connection's flush rule (FULL, 2, as `DatabaseHelper::onConfigure` sets it), and NORMAL (1),
// under which a commit in WAL mode does not wait for the disk.
const QString kSyncRule = QStringLiteral("PRAGMA synchronous");
constexpr qint64 kNormalSync = 1;
const QString kCollapseAll = QStringLiteral("UPDATE nodes SET is_expanded = 0 WHERE is_expanded <> 0");
const QString kExpandAllParents = QStringLiteral(
    "UPDATE nodes SET is_expanded = 1 WHERE id IN (SELECT parent_id FROM nodes WHERE parent_id IS NOT NULL AND sync_deleted = 0)");
// The rows below a node (not the node itself), for the expansion of a zoomed branch.
#define TWIGLORE_BELOW(top)                                                                             \
    "WITH RECURSIVE below(id) AS (SELECT id FROM nodes WHERE parent_id = " top " AND sync_deleted = 0 " \
    "UNION SELECT n.id FROM nodes n JOIN below b ON n.parent_id = b.id WHERE n.sync_deleted = 0) "
// The UNION in the shared walk drops ids it has already found, so a parent cycle in a damaged file
// ends here too. Rows already collapsed are skipped rather than written again.
const QString kCollapseBelow = QStringLiteral(
    TWIGLORE_BELOW("?1") "UPDATE nodes SET is_expanded = 0 WHERE is_expanded <> 0 AND id IN (SELECT id FROM below)");
// The second condition keeps leaves out: only rows below the top that have a live child are marked
// as expanded.
const QString kExpandParentsBelow = QStringLiteral(
    TWIGLORE_BELOW("?1") "UPDATE nodes SET is_expanded = 1 WHERE id IN (SELECT id FROM below) AND id IN "
                         "(SELECT parent_id FROM nodes WHERE parent_id IS NOT NULL AND sync_deleted = 0)");
#undef TWIGLORE_BELOW
// The walk passes through rows that are already deleted, so live rows beneath them are reached as
// well, but the outer condition marks only live ones. Rows trashed earlier therefore keep their
// old `updated_at`, and the number of changed rows is the number newly removed. The time is bound
// first, then the id.
const QString kDeleteSubtree = QStringLiteral(
    "UPDATE nodes SET sync_deleted = 1, sync_dirty = 1, updated_at = ? WHERE sync_deleted = 0 AND id IN ("
    "WITH RECURSIVE descendants(id) AS ("
    "SELECT id FROM nodes WHERE id = ? "
    // UNION rather than UNION ALL: a damaged file with a parent cycle still terminates.
    "UNION SELECT n.id FROM nodes n JOIN descendants d ON n.parent_id = d.id) "
    "SELECT id FROM descendants)");

// An absent value becomes an invalid QVariant, which stands for NULL in a parameter list; a root's
// missing parent is passed this way.
QVariant optionalInt(const std::optional<qint64> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant optionalText(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Flags are stored as the integers 1 and 0, which the queries compare with directly (`is_task =
// 1`).
QVariant flagValue(bool value)
{
    return QVariant::fromValue<qint64>(value ? 1 : 0);
}

// Reads a map value that must be text or absent/null, as the restore and import maps carry it.
std::optional<QString> mapText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // A value of another type is refused rather than converted: a number 5 under "title" throws
    // instead of becoming the text "5".
    if (v.typeId() != QMetaType::QString)
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'String?' (key \"%2\")")
                            .arg(QString::fromLatin1(v.typeName()), key));
    return v.toString();
}

// Absent and null count as false, but only a real bool is accepted, so an integer 1 throws. The
// maps made by `subtreeRawNow` pass because it turns the stored integers into bools.
bool mapBool(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() != QMetaType::Bool)
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'bool?' (key \"%2\")")
                            .arg(QString::fromLatin1(v.typeName()), key));
    return v.toBool();
}

} // namespace

QVariant storedDate(const std::optional<DateTime> &value)
{
    return value ? QVariant(value->toUtcIso()) : QVariant();
}

// A null helper means the process-wide one, so tests can hand in a helper over a file of their
// own.
NodeRepository::NodeRepository(DatabaseHelper *helper, QObject *parent)
    : QObject(parent), m_helper(helper ? helper : &DatabaseHelper::instance())
{
}

// Asks the helper each time instead of keeping the reference, since the helper may close its
// connection and open another on the next use. This does not wait for worker helpers; the
// asynchronous methods have done so before they get here.
SqliteConnection &NodeRepository::db()
{
    return m_helper->connection();
}

// The connection that is yielded is dropped on purpose, as `db()` fetches it again; what counts is
// that the file is open and, unless `Read::Now` was asked for, that worker helpers have finished.
// A read whose result decides a write must not use `Read::Now`.
QCoro::Task<> NodeRepository::readyFor(Read when)
{
    if (when == Read::Now)
        co_await m_helper->readDatabase();
    else
        co_await m_helper->database();
}

void NodeRepository::emitLocalChange()
{
    // Once the repository is closed, changes are still written but no longer announced.
    if (m_closed)
        return;
    // Queued, so listeners run from the event loop of this object's thread and not in the middle
    // of the store operation. Code on that thread can therefore announce before its commit, as
    // `insertNodeNow` does, and listeners still find the finished state.
    QMetaObject::invokeMethod(this, &NodeRepository::localChange, Qt::QueuedConnection);
}

void NodeRepository::visitNodes(const QString &sql, const QVariantList &params,
                                const std::function<void(NodePtr)> &visit)
{
    // Straight from the statement into nodes: building a map per row first costs more than the
    // query itself on large results.
    std::optional<NodeRowReader> reader;
    // The reader is set up from the first row and reused for the rest, since all rows of one
    // statement have the same columns. With no rows it is never made and `visit` is never called.
    db().forEachRow(sql, params, [&](const SqliteConnection::RowView &row) {
        if (!reader)
            reader.emplace(row);
        visit(reader->read(row));
    });
}

QList<NodePtr> NodeRepository::nodesFrom(const QString &sql, const QVariantList &params)
{
    QList<NodePtr> nodes;
    visitNodes(sql, params, [&nodes](NodePtr node) { nodes.append(std::move(node)); });
    return nodes;
}

// Yields a null pointer when the id is unknown or the node is in the trash, so callers must check
// before using it.
QCoro::Task<NodePtr> NodeRepository::getNode(qint64 id)
{
    co_await m_helper->database();
    const QList<NodePtr> nodes = nodesFrom(kGetNode, {id});
    co_return nodes.isEmpty() ? NodePtr() : nodes.first();
}

QCoro::Task<QList<NodePtr>> NodeRepository::getChildren(qint64 parentId, Read when)
{
    co_await readyFor(when);
    co_return nodesFrom(kGetChildren, {parentId});
}

QCoro::Task<QList<NodePtr>> NodeRepository::getRootNodes(Read when)
{
    co_await readyFor(when);
    co_return nodesFrom(kGetRoots);
}

QCoro::Task<std::set<qint64>> NodeRepository::getParentIds()
{
    co_await m_helper->database();
    std::set<qint64> ids;
    for (const Row &row : db().query(kGetParentIds)) {
        const QVariant pid = row.value(QStringLiteral("pid"));
        // Only ids stored as integers are taken; a damaged row with, say, text in `parent_id` is
        // passed over instead of being read as 0.
        if (pid.typeId() == QMetaType::LongLong)
            ids.insert(pid.toLongLong());
    }
    co_return ids;
}

// Yields the subset of `ids` that have a live child. An empty list returns without a query, though
// the file has been opened by then.
QCoro::Task<std::set<qint64>> NodeRepository::getParentIdsAmong(std::vector<qint64> ids, Read when)
{
    co_await readyFor(when);
    std::set<qint64> parents;
    if (ids.empty())
        co_return parents;
    QByteArray list = "[";
    for (const qint64 id : ids) {
        // The list starts as "[", one character long, so the first id gets no comma and each later
        // one does: 3 and 7 become "[3,7]".
        if (list.size() > 1)
            list += ',';
        list += QByteArray::number(id);
    }
    list += ']';
    db().forEachRow(kGetParentIdsAmong, {QString::fromLatin1(list)}, [&parents](const SqliteConnection::RowView &row) {
        parents.insert(row.value(0).toLongLong());
    });
    co_return parents;
}

QCoro::Task<QList<NodePtr>> NodeRepository::getAllNodes()
{
    co_await m_helper->database();
    co_return nodesFrom(kGetAll);
}

// Nodes are handed over while the statement is still running, so the whole table is never held at
// once. The visitor gets a reference that it should not keep beyond the call.
QCoro::Task<> NodeRepository::forEachNode(std::function<void(const TreeNode &)> visit)
{
    co_await m_helper->database();
    visitNodes(kGetAll, {}, [&visit](const NodePtr &node) { visit(*node); });
}

QCoro::Task<> NodeRepository::forEachHeading(std::function<void(const NodeHeading &)> visit)
{
    co_await m_helper->database();
    // The same rules as a whole node's read, so a damaged row fails here as it does there.
    NodeHeading heading;
    // One heading is overwritten for each row, which spares an allocation of the struct per row; a
    // visitor that wants to keep it must copy it.
    db().forEachRow(kGetAllHeadings, {}, [&](const SqliteConnection::RowView &row) {
        using namespace rowvalue;
        // A missing id reads as 0 and a missing title as "New Page".
        heading.id = optInt(row.value(0), QStringLiteral("id")).value_or(0);
        heading.parentId = optInt(row.value(1), QStringLiteral("parent_id"));
        heading.title = optText(row.value(2), QStringLiteral("title")).value_or(QStringLiteral("New Page"));
        heading.isTask = flag(row.value(3), QStringLiteral("is_task"));
        heading.isExpanded = flag(row.value(4), QStringLiteral("is_expanded"));
        visit(heading);
    });
}

// Serves the tasks list, which only shows what is stored, so it does not wait for bulk work on
// another thread.
QCoro::Task<QList<NodePtr>> NodeRepository::getIncompleteTasks()
{
    co_await readyFor(Read::Now);
    co_return nodesFrom(kGetIncompleteTasks);
}

// The path runs from the root to the node itself: for 9 under 4 under 1 the depths are 0, 1 and 2,
// and the descending sort gives 1, 4, 9. A trashed or missing ancestor ends the walk, so the path
// then starts below it. An unknown id gives an empty list.
QCoro::Task<QList<NodePtr>> NodeRepository::getBreadcrumb(qint64 id, Read when)
{
    co_await readyFor(when);
    co_return nodesFrom(kGetBreadcrumb, {id});
}

QCoro::Task<QList<QList<NodePtr>>> NodeRepository::getBreadcrumbs(QList<qint64> ids)
{
    co_await readyFor(Read::Now);
    // One path per requested id, in the order asked, so callers can match them by index.
    QList<QList<NodePtr>> paths(ids.size());
    if (ids.isEmpty())
        co_return paths;
    QStringList idTexts;
    QSet<qint64> distinct;
    // Repeats are left out of the JSON list only to keep it short. For ids 5, 8, 5 the query gets
    // "[5,8]", and the loop at the end gives the first and third places the same path.
    for (const qint64 id : std::as_const(ids)) {
        if (!distinct.contains(id)) {
            distinct.insert(id);
            idTexts << QString::number(id);
        }
    }
    QHash<qint64, QList<NodePtr>> byStart;
    std::optional<NodeRowReader> reader;
    db().forEachRow(kGetBreadcrumbs, {QLatin1Char('[') + idTexts.join(QLatin1Char(',')) + QLatin1Char(']')},
                    [&](const SqliteConnection::RowView &row) {
                        if (!reader)
                            reader.emplace(row);
                        // Column 0 is `path_start`, the id the walk began from. The rows of one
                        // start arrive root first, so appending them keeps the path in order.
                        byStart[row.integer(0)].append(reader->read(row));
                    });
    // An id that matched no live row has no entry in the hash, and `value` gives it an empty path.
    for (qsizetype i = 0; i < ids.size(); ++i)
        paths[i] = byStart.value(ids.at(i));
    co_return paths;
}

QCoro::Task<std::optional<QVariantMap>> NodeRepository::getSubtreeRaw(qint64 id)
{
    co_await m_helper->database();
    co_return subtreeRawNow(id);
}

// Builds the branch depth first as nested maps, with the keys that `insertSubtreeNow` reads back.
// Ids, sync ids and positions are not included, since a branch that is inserted again gets new
// ones. Trashed descendants are left out along with everything below them.
std::optional<QVariantMap> NodeRepository::subtreeRawNow(qint64 id)
{
    const QList<Row> rows = db().query(kGetNode, {id});
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();

    QVariantList children;
    // The child list is used only for the ids and their order; each child is then read again in
    // full by the recursive call, because this query does not carry `content_text`.
    for (const Row &child : db().query(kGetChildren, {id})) {
        if (auto map = subtreeRawNow(child.value(QStringLiteral("id")).toLongLong()))
            children.append(*map);
    }

    // A NULL column takes the fallback. For `content` and `due_date` that is again null, so a
    // missing value stays distinct from empty text.
    auto textOr = [&](const char *column, const QVariant &fallback) {
        const QVariant v = row.value(QString::fromLatin1(column));
        return v.isValid() && !v.isNull() ? v : fallback;
    };
    auto isOne = [&](const char *column) { return row.value(QString::fromLatin1(column)).toLongLong() == 1; };

    QVariantMap map;
    map.insert(QStringLiteral("title"), textOr("title", QStringLiteral("Untitled")));
    map.insert(QStringLiteral("content"), textOr("content", QVariant()));
    map.insert(QStringLiteral("content_text"), textOr("content_text", QString()));
    map.insert(QStringLiteral("is_expanded"), isOne("is_expanded"));
    map.insert(QStringLiteral("is_code"), isOne("is_code"));
    map.insert(QStringLiteral("is_task"), isOne("is_task"));
    map.insert(QStringLiteral("completed"), isOne("completed"));
    map.insert(QStringLiteral("due_date"), textOr("due_date", QVariant()));
    map.insert(QStringLiteral("created_at"), row.value(QStringLiteral("created_at")));
    map.insert(QStringLiteral("updated_at"), row.value(QStringLiteral("updated_at")));
    map.insert(QStringLiteral("children"), children);
    return map;
}

QCoro::Task<NodeRepository::RowCounts> NodeRepository::countRows()
{
    co_await m_helper->database();
    // An aggregate without GROUP BY returns exactly one row, even for an empty table, so only the
    // first is read.
    const Row row = db().query(kCountRows).value(0);
    co_return RowCounts{row.value(QStringLiteral("live")).toLongLong(), row.value(QStringLiteral("deleted")).toLongLong(),
                        row.value(QStringLiteral("dirty")).toLongLong()};
}

// Gives the position after the last live sibling: with siblings at 0, 1 and 4 the answer is 5, and
// with none MAX is NULL and the answer is 0. Gaps are not filled. Call it in the same transaction
// as the write that uses the result, or another writer could take the same position in between.
qint64 NodeRepository::nextSortOrder(SqliteConnection &db, std::optional<qint64> parentId)
{
    const QVariant m = parentId ? db.scalar(kMaxSortChild, {*parentId}) : db.scalar(kMaxSortRoot);
    return m.isValid() && !m.isNull() ? m.toLongLong() + 1 : 0;
}

QCoro::Task<qint64> NodeRepository::insertNode(NodePtr node, QString plainTextContent,
                                               std::optional<DateTime> createdAt,
                                               std::optional<DateTime> updatedAt)
{
    co_await m_helper->database();
    co_return insertNodeNow(node, plainTextContent, createdAt, updatedAt);
}

// Appends the node after its siblings; `node->sortOrder` is ignored. The caller's node gains a
// sync id if it had none, but not its new row id, which is only returned.
qint64 NodeRepository::insertNodeNow(const NodePtr &node, const QString &plainTextContent,
                                     std::optional<DateTime> createdAt, std::optional<DateTime> updatedAt)
{
    SqliteConnection &conn = db();
    struct EmitOnExit
    {
        NodeRepository *repo;
        ~EmitOnExit() { repo->emitLocalChange(); }
    };
    // The position query and the insert run in one transaction. Inside a caller's transaction (a
    // file import, a restore) that one already keeps other writers out, and a single insert is
    // atomic by itself, so a savepoint per row would only cost time.
    std::optional<Transaction> tx;
    if (!conn.inTransaction())
        tx.emplace(conn);
    const qint64 sortOrder = nextSortOrder(conn, node->parentId);
    const DateTime now = DateTime::nowUtc();
    const QString created = createdAt.value_or(now).toUtcIso();
    // Without an update time the row takes its creation time, so a new page has two equal stamps,
    // and an imported one with only a creation date does not appear to have been edited today.
    const QString updated = updatedAt ? updatedAt->toUtcIso() : created;
    if (!node->syncId)
        node->syncId = newUuidV4();
    qint64 id;
    {
        // The announcement goes out once the insert has finished, whether it worked or not.
        EmitOnExit emitter{this};
        conn.execute(kInsertNode,
                     {optionalInt(node->parentId), node->title, optionalText(node->content), plainTextContent,
                      sortOrder, created, updated, flagValue(node->isExpanded), flagValue(node->isCode),
                      flagValue(node->isTask), flagValue(node->completed), storedDate(node->dueDate),
                      *node->syncId, optionalText(node->repeatRule)});
        // Must be read before anything else is inserted on this connection, since the next insert
        // replaces the value.
        id = conn.lastInsertRowId();
    }
    if (tx)
        tx->commit();
    return id;
}

// The lean path for bulk imports: the caller chooses the position, which saves a MAX query per
// row, and no transaction is opened and nothing is announced here. It writes the same columns as
// `insertNodeNow`.
qint64 NodeRepository::insertImportedNow(const ImportedRow &row, qint64 sortOrder)
{
    SqliteConnection &conn = db();
    // These byte arrays must stay alive until the statement has run, because the values below are
    // views into them and not copies. Latin-1 is enough, as ISO dates and UUIDs are plain ASCII.
    const QByteArray created = row.createdAt.value_or(DateTime::nowUtc()).toUtcIso().toLatin1();
    const QByteArray updated = row.updatedAt ? row.updatedAt->toUtcIso().toLatin1() : created;
    const QByteArray due = row.dueDate ? row.dueDate->toUtcIso().toLatin1() : QByteArray();
    const QByteArray syncId = newUuidV4().toLatin1();
    using Value = SqliteConnection::PlainValue;
    const auto text = [](const QByteArray &bytes) { return Value(std::string_view(bytes.constData(), bytes.size())); };
    const auto flag = [](bool value) { return Value(qint64(value ? 1 : 0)); };
    // The content is also written as the row's search text. Without content, `content` is NULL
    // while `content_text` gets an empty text.
    conn.executePlain(kInsertNode,
                      {row.parentId ? Value(*row.parentId) : Value(), row.title,
                       row.content ? Value(*row.content) : Value(), row.content.value_or(std::string_view()),
                       sortOrder, text(created), text(updated), flag(row.isExpanded), flag(row.isCode),
                       flag(row.isTask), flag(row.completed), row.dueDate ? text(due) : Value(), text(syncId),
                       row.repeat ? Value(*row.repeat) : Value()});
    return conn.lastInsertRowId();
}

QCoro::Task<qint64> NodeRepository::insertSubtree(QVariantMap map, std::optional<qint64> parentId)
{
    co_await m_helper->database();
    co_return insertSubtreeNow(map, parentId);
}

// The parent is inserted first because its children need the new id. Each child is appended after
// the one before it, so three children get positions 0, 1 and 2 in the order of the list. The top
// of the branch goes to the end of its new siblings.
qint64 NodeRepository::insertSubtreeNow(const QVariantMap &map, std::optional<qint64> parentId)
{
    auto node = TreeNode::create(mapText(map, QStringLiteral("title")).value_or(QStringLiteral("Untitled")));
    node->content = mapText(map, QStringLiteral("content"));
    node->isExpanded = mapBool(map, QStringLiteral("is_expanded"));
    node->isCode = mapBool(map, QStringLiteral("is_code"));
    node->isTask = mapBool(map, QStringLiteral("is_task"));
    node->completed = mapBool(map, QStringLiteral("completed"));
    node->dueDate = parseOptionalDate(map.value(QStringLiteral("due_date")));
    node->parentId = parentId;
    const QString plain = mapText(map, QStringLiteral("content_text")).value_or(QString());
    const qint64 id = insertNodeNow(node, plain, parseOptionalDate(map.value(QStringLiteral("created_at"))),
                                    parseOptionalDate(map.value(QStringLiteral("updated_at"))));
    const QVariant children = map.value(QStringLiteral("children"));
    // Entries of the wrong shape are skipped here, whereas a title, content or flag of the wrong
    // type throws.
    if (children.typeId() == QMetaType::QVariantList) {
        for (const QVariant &child : children.toList()) {
            if (child.typeId() == QMetaType::QVariantMap)
                insertSubtreeNow(child.toMap(), id);
        }
    }
    return id;
}

// Writes the whole node, including its parent, position and expansion, from the values it holds. A
// missing `plainTextContent` leaves the stored search text alone; an empty one clears it.
QCoro::Task<> NodeRepository::updateNode(NodePtr node, std::optional<QString> plainTextContent)
{
    if (!node || !node->id)
        throw ArgumentError(QStringLiteral("updateNode requires a node with a non-null id"));
    co_await m_helper->database();
    // The order must follow the placeholders of `kUpdateNode`, which are bound by position.
    QVariantList values{optionalInt(node->parentId), node->title, optionalText(node->content), node->sortOrder,
                        nowUtcIso(), flagValue(node->isExpanded), flagValue(node->isCode),
                        flagValue(node->isTask), flagValue(node->completed), storedDate(node->dueDate)};
    if (plainTextContent)
        values.append(*plainTextContent);
    values.append(*node->id);
    db().execute(plainTextContent ? kUpdateNodeWithText : kUpdateNode, values);
    emitLocalChange();
}

// For saving an edited page: the parent, position and expansion held in `node` are not written, so
// they may be out of date.
QCoro::Task<> NodeRepository::updateNodeFields(NodePtr node, std::optional<QString> plainTextContent)
{
    if (!node || !node->id)
        throw ArgumentError(QStringLiteral("updateNode requires a node with a non-null id"));
    co_await m_helper->database();
    QVariantList values{node->title, optionalText(node->content), nowUtcIso(), flagValue(node->isCode),
                        flagValue(node->isTask), flagValue(node->completed), storedDate(node->dueDate)};
    if (plainTextContent)
        values.append(*plainTextContent);
    values.append(*node->id);
    db().execute(plainTextContent ? kUpdateFieldsWithText : kUpdateFields, values);
    emitLocalChange();
}

// Passing no rule stores NULL, which removes the schedule.
QCoro::Task<> NodeRepository::setRepeatRule(qint64 id, std::optional<QString> rule)
{
    co_await m_helper->database();
    db().execute(kSetRepeatRule, {optionalText(rule), nowUtcIso(), id});
    emitLocalChange();
}

QCoro::Task<> NodeRepository::moveNode(qint64 id, std::optional<qint64> parentId, std::optional<qint64> sortOrder)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    // A given position is written as it is and no sibling is shifted to make room. Without one the
    // node goes last; moved within its own parent it counts itself, so the last of 0 to 4 goes
    // from 4 to 5.
    const qint64 position = sortOrder ? *sortOrder : nextSortOrder(conn, parentId);
    conn.execute(kMoveNode, {optionalInt(parentId), position, nowUtcIso(), id});
    tx.commit();
    emitLocalChange();
}

QCoro::Task<> NodeRepository::moveNodes(std::vector<Placement> placements)
{
    if (placements.empty())
        co_return;
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    // All rows share one time, formatted once. The bytes must outlive the loop, because
    // `stampText` only points into them.
    const QByteArray stamp = nowUtcIso().toLatin1();
    using Value = SqliteConnection::PlainValue;
    const std::string_view stampText(stamp.constData(), size_t(stamp.size()));
    // Row 7 under parent 2, placed under 3, shows both steps: the renumbering asks for parent 3
    // and changes nothing, so the full move writes the parent and position. Had it been under 3
    // already, the first statement would have been enough.
    for (const Placement &placement : placements) {
        const Value parent = placement.parentId ? Value(*placement.parentId) : Value();
        // A row that keeps its parent (a renumbered sibling, nearly every row here) is written
        // without touching `parent_id`, which spares the parent index: a third of the cost.
        if (conn.executePlain(kRenumberNode, {placement.sortOrder, stampText, placement.id, parent}) == 0)
            conn.executePlain(kMoveNode, {parent, placement.sortOrder, stampText, placement.id});
    }
    tx.commit();
    // One announcement per row written, as `moveNode` makes (listeners count on them).
    for (size_t i = 0; i < placements.size(); ++i)
        emitLocalChange();
}

QCoro::Task<> NodeRepository::setExpanded(qint64 id, bool expanded)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    // Whether a row is open is this device's view of the outline, never synced: its commit does
    // not wait for the disk's flush (the file stays sound; a power cut may forget the flag until
    // the next write that does wait), so opening a row on a busy disk shows at once. Inside a
    // caller's transaction the caller's commit decides.
    const qint64 rule = conn.inTransaction() ? 0 : conn.scalar(kSyncRule).toLongLong();
    if (rule <= kNormalSync) {
        conn.execute(kSetExpanded, {flagValue(expanded), id});
        co_return;
    }
    conn.exec(QStringLiteral("PRAGMA synchronous = %1").arg(kNormalSync));
    std::exception_ptr failure;
    try {
        conn.execute(kSetExpanded, {flagValue(expanded), id});
    } catch (...) {
        failure = std::current_exception();
    }
    conn.exec(QStringLiteral("PRAGMA synchronous = %1").arg(rule));
    if (failure)
        std::rethrow_exception(failure);
}

// The steps build on each other: collapse everything, open all parents if asked, then open the
// listed ids, which the collapse would otherwise undo. One transaction keeps a reader from seeing
// the collapsed state in between. Ids that no longer exist match no row.
QCoro::Task<> NodeRepository::setOutlineExpansion(std::vector<qint64> expandedIds, bool allParents)
{
    co_await m_helper->database();
    Transaction tx(db());
    db().execute(kCollapseAll);
    if (allParents)
        db().execute(kExpandAllParents);
    for (const qint64 id : expandedIds)
        db().execute(kSetExpanded, {flagValue(true), id});
    tx.commit();
}

// As `setOutlineExpansion`, but the collapse and the opening of parents reach only the rows below
// `top`. The listed ids are opened wherever they lie, so the caller should pass only ids from that
// branch.
QCoro::Task<> NodeRepository::setSubtreeExpansion(qint64 top, std::vector<qint64> expandedIds, bool allParents)
{
    co_await m_helper->database();
    Transaction tx(db());
    db().execute(kCollapseBelow, {top});
    if (allParents)
        db().execute(kExpandParentsBelow, {top});
    for (const qint64 id : expandedIds)
        db().execute(kSetExpanded, {flagValue(true), id});
    tx.commit();
}

QCoro::Task<> NodeRepository::deleteNode(qint64 id)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    // The count covers the node and its live descendants: a page with two live children and one
    // trashed earlier gives 3. Zero means there was nothing live to remove, and then no trash
    // entry is made. Marking and noting share a transaction, so a branch cannot vanish without its
    // entry.
    const qint64 marked = conn.execute(kDeleteSubtree, {nowUtcIso(), id});
    if (marked > 0)
        noteTrashedNow(conn, id, TrashOrigin::ThisDevice, marked);
    tx.commit();
    emitLocalChange();
}

// --- Whole-table removal ---------------------------------------------------------------------

namespace {
// Removes the rows outright, tombstones included, so no record of the removal is left for a later
// push.
const QString kDeleteAllNodes = QStringLiteral("DELETE FROM nodes");
const QString kDeleteAllBases = QStringLiteral("DELETE FROM sync_bases");
// A row the server has seen: it has a revision or a base.
#define TWIGLORE_SEEN_BY_SERVER(row) \
    "(" row ".sync_revision IS NOT NULL OR EXISTS (SELECT 1 FROM sync_bases b WHERE b.sync_id = " row ".sync_id))"
// "Replace all": the rows go to the trash, each live top a trash entry of its own. Rows the server
// knows become tombstones that go out with the next push, so every device (and a new one) ends
// with the replacing tree instead of both; rows it never saw have nothing to tell it.
const QString kTrashLiveTops = QStringLiteral(
    "INSERT OR REPLACE INTO trash (node_id, deleted_at, origin, parent_id, sort_order, path, node_count, seq) "
    "SELECT n.id, ?, 'replace', n.parent_id, n.sort_order, CASE WHEN n.parent_id IS NULL THEN '' END, NULL, "
    "(SELECT COALESCE(MAX(seq), 0) FROM trash) + row_number() OVER (ORDER BY n.sort_order DESC, n.id DESC) "
    "FROM nodes n WHERE n.sync_deleted = 0 "
    "AND NOT EXISTS (SELECT 1 FROM nodes p WHERE p.id = n.parent_id AND p.sync_deleted = 0)");
// Sets `sync_dirty` both ways: a page never pushed goes from 1 to 0, while one with a revision or
// a base becomes 1 even if it was clean.
const QString kRetireAll = QStringLiteral(
    "UPDATE nodes SET sync_deleted = 1, sync_dirty = CASE WHEN " TWIGLORE_SEEN_BY_SERVER("nodes") " THEN 1 ELSE 0 END, "
                                                                                                  "updated_at = ? WHERE sync_deleted = 0");
// Each page Replace all takes away keeps its text in its history, unless its newest revision
// holds it already; empty pages have nothing to keep.
const QString kKeepReplacedPages = QStringLiteral(
    "INSERT INTO page_history (node_id, saved_at, reason, title, content, bytes) "
    "SELECT n.id, ?, 'replace', n.title, n.content, "
    "length(CAST(n.title AS BLOB)) + COALESCE(length(CAST(n.content AS BLOB)), 0) FROM nodes n "
    "WHERE n.sync_deleted = 0 AND COALESCE(n.content, '') <> '' AND NOT EXISTS ("
    "SELECT 1 FROM page_history h WHERE h.id = (SELECT MAX(id) FROM page_history WHERE node_id = n.id) "
    "AND h.title = n.title AND h.content IS n.content)");
#undef TWIGLORE_SEEN_BY_SERVER
} // namespace

QCoro::Task<> NodeRepository::deleteAllNodes()
{
    co_await m_helper->database();
    Transaction tx(db());
    // Comes before the delete so that the index has no rows left to maintain one by one. It
    // belongs to the same transaction, so a failure brings back rows and index together.
    m_helper->emptySearchIndex();
    db().execute(kDeleteAllNodes);
    db().execute(kDeleteAllBases);
    tx.commit();
}

QCoro::Task<> NodeRepository::replaceAllNodes()
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    // One time for all three statements, so history, trash entries and tombstones of one
    // replacement carry the same stamp.
    const QString now = DateTime::nowUtc().toUtcIso();
    // The history and trash statements both pick live rows, so they must run before `kRetireAll`;
    // after it they would find none and the old pages would go without a trace in either.
    conn.execute(kKeepReplacedPages, {now});
    // Later entries get higher numbers, and the tops are numbered from last to first: if the
    // highest `seq` is 10, roots at positions 0, 1 and 2 get 13, 12 and 11. A live node whose
    // parent is trashed or missing counts as a top too, with a NULL path where a root has an empty
    // one.
    conn.execute(kTrashLiveTops, {now});
    conn.execute(kRetireAll, {now});
    tx.commit();
}

// --- end whole-table removal -----------------------------------------------------------------

} // namespace twiglore
