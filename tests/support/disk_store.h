#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"

namespace twiglore::test {

/// One row of a generated tree; what a benchmark leaves out takes a plain default.
struct GeneratedNode
{
    std::optional<qint64> parent;
    QString title;
    /// The page as stored; null leaves it empty.
    QString content;
    /// The page's plain text (what search reads); null takes `content`.
    QString contentText;
    qint64 sortOrder = 0;
    /// Null takes the store's fixed time stamp.
    QString createdAt;
    bool expanded = false;
    bool task = false;
    /// An ISO time stamp, or null for none.
    QVariant dueDate;
    /// Waiting to be pushed to the server.
    bool dirty = false;
};

/// The benchmarks' store: a database file on the real disk (a folder under the working directory,
/// not /tmp, which may live in memory), so commits pay for their flushes, with a repository over
/// it. `add` writes generated rows straight through SQL, far faster than the repository; wrap
/// many in one `Transaction` on `db()`.
class DiskStore
{
public:
    DiskStore();

    DatabaseHelper &helper() { return *m_helper; }
    NodeRepository &repo() { return *m_repo; }
    SqliteConnection &db() { return m_helper->connection(); }
    /// The folder that holds the file (under the name start-up looks for).
    QString directory() const { return m_dir.path(); }

    /// Inserts one row and returns its id.
    qint64 add(const GeneratedNode &node);
    /// The id the next `add` gives (rows are numbered in order in a fresh file), for generators
    /// that vary a row by its id.
    qint64 nextId() const { return m_lastId + 1; }
    /// A subtree of `size` rows under `parent`, filled breadth first with `fanout` children a
    /// row. `make(made)` gives the `made`th row (0 is the top); its parent and sort order are
    /// set here (the top gets `sortOrder`). Returns the top's id.
    qint64 addBreadthFirst(std::optional<qint64> parent, qint64 sortOrder, int size, int fanout,
                           const std::function<GeneratedNode(int made)> &make);
    /// `count` rows waiting for sync, in one transaction: 50 roots, then each row under an earlier
    /// one picked by a fixed stride (a tree of uneven depth). Titles count on from `offset`.
    void addDirtyTree(int count, int offset = 0);
    /// Rows not deleted.
    qint64 liveRows();
    /// Folds the write-ahead log into the file, as a finished bulk write leaves it.
    void settle();
    /// Closes the file; the folder stays, so the app (or the process-wide helper) can open it.
    void close();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseHelper> m_helper;
    std::unique_ptr<NodeRepository> m_repo;
    qint64 m_lastId = 0;
};

} // namespace twiglore::test
