/*
 * Fills a SQLite file with generated rows for benchmarks. Both tree builders go through `add`,
 * which writes one row by plain SQL and remembers its id, so later rows can name earlier ones as
 * parents. Only `addDirtyTree` opens a transaction itself; callers of the other two wrap their
 * own. Once `close` has run, the accessors and writers must not be used, since the connection is
 * gone.
 */
#include "disk_store.h"

#include <vector>

#include <QDir>

#include "model/uuid.h"

namespace twiglore::test {

namespace {

const QString kInsert = QStringLiteral(
    "INSERT INTO nodes (parent_id, title, content, content_text, sort_order, created_at, updated_at, "
    "is_expanded, is_task, completed, due_date, sync_id, sync_deleted, sync_dirty) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?)");
const QString kStamp = QStringLiteral("2025-01-01T00:00:00.000Z");

} // namespace

// Relies on the order in which the members are declared: the folder gives the file path, and the
// repository needs the helper.
DiskStore::DiskStore()
    : m_dir(QDir::currentPath() + QStringLiteral("/bench-store-XXXXXX")), m_helper(std::make_unique<DatabaseHelper>(m_dir.filePath(QString::fromLatin1(DatabaseHelper::kFileName)))), m_repo(std::make_unique<NodeRepository>(m_helper.get()))
{
}

qint64 DiskStore::add(const GeneratedNode &node)
{
    // Tests for null, not empty: an empty but non-null contentText is stored as it is instead of
    // being replaced by the content.
    const QString text = node.contentText.isNull() ? node.content : node.contentText;
    db().execute(kInsert, {node.parent ? QVariant::fromValue(*node.parent) : QVariant(), node.title, node.content.isNull() ? QVariant() : QVariant(node.content), text.isNull() ? QStringLiteral("") : text, node.sortOrder, node.createdAt.isNull() ? kStamp : node.createdAt, kStamp, qint64(node.expanded), qint64(node.task), node.dueDate, newUuidV4(), qint64(node.dirty)});
    m_lastId = db().lastInsertRowId();
    return m_lastId;
}

// Rows wait in `queue` until they have `fanout` children, and `head` marks the one being filled.
// With size 6 and fanout 2, rows 1 and 2 go under 0, rows 3 and 4 under 1, and row 5 under 2.
// `fanout` must be at least 1, or `head` would run past the end. A size of 0 returns 0.
qint64 DiskStore::addBreadthFirst(std::optional<qint64> parent, qint64 sortOrder, int size, int fanout,
                                  const std::function<GeneratedNode(int made)> &make)
{
    std::vector<qint64> queue;
    std::vector<int> childCount;
    size_t head = 0;
    for (int made = 0; made < size; ++made) {
        GeneratedNode node = make(made);
        node.parent = parent;
        node.sortOrder = sortOrder;
        if (made > 0) {
            while (childCount[head] == fanout)
                ++head;
            node.parent = queue[head];
            node.sortOrder = childCount[head]++;
        }
        queue.push_back(add(node));
        childCount.push_back(0);
    }
    return queue.empty() ? 0 : queue.front();
}

void DiskStore::addDirtyTree(int count, int offset)
{
    Transaction tx(db());
    std::vector<qint64> ids;
    for (int i = 0; i < count; ++i) {
        // Only the texts count on from `offset`: with offset 100, the fourth row is "Node 103" but
        // has sort order 3.
        const int n = offset + i;
        GeneratedNode node{.title = QStringLiteral("Node %1").arg(n),
                           .content = QStringLiteral("<p>Body of node %1</p>").arg(n),
                           .contentText = QStringLiteral("Body of node %1").arg(n),
                           .sortOrder = i,
                           .dirty = true};
        if (i >= 50)
            node.parent = ids[(size_t(i) * 7919) % ids.size()];
        ids.push_back(add(node));
    }
    tx.commit();
}

qint64 DiskStore::liveRows()
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0")).toLongLong();
}

void DiskStore::settle()
{
    db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void DiskStore::close()
{
    // The repository goes first because it was built on a pointer to the helper.
    m_repo.reset();
    m_helper.reset();
}

} // namespace twiglore::test
