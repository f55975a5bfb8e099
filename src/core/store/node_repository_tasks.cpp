// The tasks page's read: every open task and the path above it, in only the columns the page
// shows. Fifty thousand open tasks in a tree of a million nodes read their whole rows and a whole
// row for every step of every path (the same parents over and over) in about a second; this reads
// each task's heading once and each node above them once.

#include "node_repository.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "database_helper.h"
#include "node_rows.h"
#include "sqlite.h"

namespace twiglore {

namespace {

// The open tasks from their own partial index alone (`idx_nodes_open_tasks`, which holds every
// column read here), in the order of `kGetIncompleteTasks`.
const QString kOpenTaskHeadings = QStringLiteral(
    "SELECT id, parent_id, title, sort_order, is_task, completed, due_date, repeat_rule FROM nodes "
    "WHERE is_task = 1 AND completed = 0 AND sync_deleted = 0 ORDER BY parent_id, sort_order ASC, id ASC");
// The listed nodes (a JSON array, one parameter whatever their number), deleted ones too: the
// walk up stops at those, as a breadcrumb's does.
const QString kNodesAmong = QStringLiteral(
    "SELECT id, parent_id, title, sync_deleted FROM nodes WHERE id IN (SELECT value FROM json_each(?))");
// The breadcrumb's own bound on a path's length.
constexpr qsizetype kMaxPath = 100000;

} // namespace

QCoro::Task<NodeRepository::OpenTasks> NodeRepository::getOpenTasksWithPaths()
{
    co_await readyFor(Read::Now);
    OpenTasks open;
    open.tasks = nodesFrom(kOpenTaskHeadings);

    // The nodes above the tasks, one level a statement (a few for most trees), each read once.
    std::unordered_map<qint64, NodePtr> above;
    std::vector<qint64> level;
    std::unordered_set<qint64> asked;
    for (const NodePtr &task : std::as_const(open.tasks)) {
        if (task->parentId && asked.insert(*task->parentId).second)
            level.push_back(*task->parentId);
    }
    while (!level.empty()) {
        QByteArray list = "[";
        for (const qint64 id : level) {
            if (list.size() > 1)
                list += ',';
            list += QByteArray::number(id);
        }
        list += ']';
        level.clear();
        visitNodes(kNodesAmong, {QString::fromLatin1(list)}, [&](NodePtr node) {
            // A damaged file's loop ends here: every id is asked for once.
            if (!node->syncDeleted && node->parentId && asked.insert(*node->parentId).second)
                level.push_back(*node->parentId);
            const qint64 id = *node->id;
            above.emplace(id, std::move(node));
        });
    }

    // Each task's path, root first, from the nodes read once: up from its parent through live
    // nodes, as far as the breadcrumb of the task would go.
    std::unordered_map<qint64, QList<NodePtr>> pathAbove;
    auto chainAbove = [&](qint64 parentId) -> const QList<NodePtr> & {
        const auto known = pathAbove.find(parentId);
        if (known != pathAbove.end())
            return known->second;
        QList<NodePtr> chain;
        std::unordered_set<qint64> seen;
        std::optional<qint64> next = parentId;
        while (next && chain.size() < kMaxPath - 1 && seen.insert(*next).second) {
            const auto it = above.find(*next);
            if (it == above.end() || it->second->syncDeleted)
                break;
            chain.append(it->second);
            next = it->second->parentId;
        }
        std::reverse(chain.begin(), chain.end());
        return pathAbove.emplace(parentId, std::move(chain)).first->second;
    };
    open.paths.reserve(open.tasks.size());
    for (const NodePtr &task : std::as_const(open.tasks)) {
        QList<NodePtr> path = task->parentId ? chainAbove(*task->parentId) : QList<NodePtr>();
        path.append(task);
        open.paths.append(std::move(path));
    }
    co_return open;
}

} // namespace twiglore
