// The tree state operations the undo history replays: fields, places and deleted flags written
// back exactly as a step recorded them, each in one transaction.

#include "tree_provider.h"

#include <unordered_set>

#include <QCoreApplication>

#include <algorithm>

#include "model/errors.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"

namespace twiglore {

namespace {

// Replays recorded steps against the store and the loaded tree, so that both end up showing the
// same rows. Field changes and layouts alter the indexed nodes and write them through the
// repository; removal and restoring write the deleted flags first and then bring the index into
// line. Both restore paths meet in `showRestored`, which puts the returned rows back into loaded
// lists. The operations that change what is shown finish by emitting `changed()`, after their
// store work.
const char *const kCycle = QT_TRANSLATE_NOOP("TreeProvider", "Cannot move a node into its own descendant.");
const char *const kGone = QT_TRANSLATE_NOOP("TreeProvider", "The node no longer exists.");

// Orders siblings by position, with the id breaking ties: at position 2, id 4 comes before id 9. A
// missing id counts as 0. Sorting in `applyLayout` and inserting in `showRestored` must share this
// order, because the insertion searches a list that is assumed to be sorted by it.
bool storedBefore(const NodePtr &a, const NodePtr &b)
{
    if (a->sortOrder != b->sortOrder)
        return a->sortOrder < b->sortOrder;
    return a->id.value_or(0) < b->id.value_or(0);
}

} // namespace

QCoro::Task<> TreeProvider::applyFields(qint64 id, NodeFields fields)
{
    NodePtr node = nodeById(id);
    // A node that is not loaded is edited as a detached object: the store gets the fields, the
    // index gains nothing.
    if (!node)
        node = co_await m_repository->getNode(id);
    if (!node)
        throw StateError(QCoreApplication::translate("TreeProvider", kGone));
    node->title = fields.title;
    node->isTask = fields.isTask;
    node->completed = fields.completed;
    node->dueDate = fields.dueDate;
    node->isCode = fields.isCode;
    // Must be compared before `content` is overwritten below. An absent page and an empty one
    // count as equal, so going from one to the other leaves the stored plain text alone.
    const bool pageChanged = node->content.value_or(QString()) != fields.content.value_or(QString());
    node->content = fields.content;
    SqliteConnection *db = co_await m_repository->helper().database();
    Transaction transaction(*db);
    // The page's plain text (what search reads) follows only when the page itself changed.
    if (pageChanged)
        co_await m_repository->updateNode(node, fields.content.value_or(QString()));
    else
        co_await m_repository->updateNode(node);
    transaction.commit();
    Q_EMIT changed();
}

// Works in three passes: load the target lists, check for cycles, then rearrange and write. The
// check comes before any node is touched, so a refused layout leaves the places in memory and in
// the store as they were.
QCoro::Task<> TreeProvider::applyLayout(std::vector<SiblingLayout> layouts)
{
    // Every named list is loaded first, so each listed node is the indexed object of its list.
    for (const SiblingLayout &layout : layouts) {
        if (!layout.parentId)
            continue;
        NodePtr parent = nodeById(*layout.parentId);
        if (!parent)
            parent = co_await loadPathTo(*layout.parentId);
        co_await ensureChildren(parent);
    }
    for (const SiblingLayout &layout : layouts) {
        if (!layout.parentId)
            continue;
        for (const SiblingSlot &slot : layout.entries) {
            const NodePtr node = nodeById(slot.id);
            // A node that stays under its parent cannot form a new cycle, so only real moves cost
            // a query.
            if (!node || node->parentId == layout.parentId)
                continue;
            // Asks the store, which also knows branches that are not loaded. If 8 lies below 5, a
            // layout placing 5 under 8 stops here.
            const bool cycle = co_await m_repository->isInSubtree(slot.id, *layout.parentId);
            if (cycle)
                throw StateError(QCoreApplication::translate("TreeProvider", kCycle));
        }
    }

    std::vector<std::vector<NodePtr> *> touched;
    auto touch = [&touched](std::vector<NodePtr> *list) {
        if (list && std::find(touched.begin(), touched.end(), list) == touched.end())
            touched.push_back(list);
    };
    std::vector<NodeRepository::Placement> placements;
    // The parents whose lists gain or lose rows: only they can change whether they have children.
    std::vector<qint64> parents;
    for (const SiblingLayout &layout : layouts) {
        if (layout.parentId)
            parents.push_back(*layout.parentId);
        std::vector<NodePtr> *list = m_index.childList(layout.parentId);
        if (!list)
            throw StateError(QCoreApplication::translate("TreeProvider", kGone));
        touch(list);
        for (const SiblingSlot &slot : layout.entries) {
            const NodePtr node = nodeById(slot.id);
            if (!node)
                continue;
            // Swapping the first two of three siblings at 0, 1, 2 yields two placements; the third
            // already matches and is skipped.
            if (node->parentId == layout.parentId && node->sortOrder == slot.sortOrder)
                continue;
            if (node->parentId != layout.parentId) {
                if (node->parentId)
                    parents.push_back(*node->parentId);
                std::vector<NodePtr> *old = m_index.childList(node->parentId);
                if (old) {
                    std::erase_if(*old, [&](const NodePtr &n) { return n->id == node->id; });
                    touch(old);
                }
                node->parentId = layout.parentId;
                // Appended out of order for now; the sort after the write puts it in its place.
                list->push_back(node);
            }
            node->sortOrder = slot.sortOrder;
            placements.push_back({slot.id, layout.parentId, slot.sortOrder});
        }
    }
    // One write for every row that moved.
    co_await m_repository->moveNodes(std::move(placements));
    for (std::vector<NodePtr> *list : touched)
        std::stable_sort(list->begin(), list->end(), storedBefore);
    co_await refreshParentIdsOf(std::move(parents));
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::removeRows(std::vector<qint64> rows, std::vector<qint64> tops)
{
    co_await m_repository->setRowsDeleted(rows, true);
    {
        const std::unordered_set<qint64> gone(rows.begin(), rows.end());
        // Runs while the rows are still indexed, since finding an ancestor that stays needs their
        // parent links.
        zoomOutOfRemoved([&gone](qint64 id) { return gone.count(id) != 0; });
    }
    for (const qint64 id : tops) {
        const NodePtr node = nodeById(id);
        if (!node)
            continue;
        // Only the tops sit in lists that remain; the other rows hang below them.
        if (std::vector<NodePtr> *list = m_index.childList(node->parentId))
            std::erase_if(*list, [id](const NodePtr &n) { return n->id == id; });
        m_index.remove(node);
    }
    if (m_inboxNode && m_inboxNode->id && std::find(rows.begin(), rows.end(), *m_inboxNode->id) != rows.end())
        m_inboxNode.reset();
    co_await refreshParentIds();
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::restoreRows(std::vector<qint64> rows, std::vector<qint64> tops)
{
    co_await m_repository->setRowsDeleted(rows, false);
    co_await showRestored(rows, tops);
}

QCoro::Task<NodePtr> TreeProvider::restoreFromTrash(qint64 id)
{
    const auto restored = co_await m_repository->restoreFromTrash(id);
    if (!restored)
        co_return NodePtr();
    // Locals rather than a braced list in the awaited call: GCC 12 mishandles those.
    const std::vector<qint64> tops{id};
    co_await showRestored(restored->rows, tops);
    // Under a parent whose children are not loaded the node was not indexed, so the caller gets a
    // detached copy.
    NodePtr node = nodeById(id);
    if (!node)
        node = co_await m_repository->getNode(id);
    co_return node;
}

QCoro::Task<> TreeProvider::showRestored(std::vector<qint64> rows, std::vector<qint64> tops)
{
    // The rows come back as new objects: whatever was loaded under their old ones is gone.
    for (const qint64 id : rows)
        m_index.setChildrenLoaded(id, false);
    for (const qint64 id : tops) {
        const NodePtr stored = co_await m_repository->getNode(id);
        // An id already indexed is skipped, or its row would appear twice.
        if (!stored || nodeById(id))
            continue;
        // Under a parent whose children were never loaded the row simply shows once they are.
        if (stored->parentId && !m_index.isChildrenLoaded(*stored->parentId))
            continue;
        std::vector<NodePtr> *list = m_index.childList(stored->parentId);
        if (!list)
            continue;
        // Among siblings at 0, 1 and 3, a row stored at 2 lands before the last.
        list->insert(std::upper_bound(list->begin(), list->end(), stored, storedBefore), stored);
        m_index.add(stored);
        if (stored->isExpanded)
            co_await ensureChildren(stored);
    }
    co_await refreshParentIds();
    Q_EMIT changed();
}

} // namespace twiglore
