/*
 * Keeps one optional node id as the zoom and answers from it which path and which nodes are on
 * show. Queries climb parent ids through the nodes already in memory, while loading a zoom may
 * also read the store. When the zoomed node is gone, the zoom falls back to its nearest remaining
 * ancestor, or to none. Every climb records the ids it has visited, so a cycle of parents ends it.
 */
#include "tree_provider.h"

#include <unordered_set>

#include "model/errors.h"
#include "store/node_repository.h"

// Zoom: the outline shows one node's branch as if it were the whole tree.

namespace twiglore {

NodePtr TreeProvider::zoomNode() const
{
    return m_zoomId ? nodeById(*m_zoomId) : NodePtr();
}

QList<NodePtr> TreeProvider::zoomPath() const
{
    QList<NodePtr> path;
    std::unordered_set<qint64> seen;
    for (NodePtr node = zoomNode(); node && node->id && seen.insert(*node->id).second;
         node = node->parentId ? nodeById(*node->parentId) : NodePtr())
        path.prepend(node);
    return path;
}

// The climb starts at the parent, so the zoomed node itself is not in the zoom, only its
// descendants are. An ancestor that is not loaded ends the climb with false.
bool TreeProvider::isInZoom(const NodePtr &node) const
{
    if (!m_zoomId)
        return true;
    if (!node || !node->id)
        return false;
    std::unordered_set<qint64> seen;
    for (std::optional<qint64> up = node->parentId; up && seen.insert(*up).second;) {
        if (*up == *m_zoomId)
            return true;
        const NodePtr parent = nodeById(*up);
        up = parent ? parent->parentId : std::nullopt;
    }
    return false;
}

void TreeProvider::setZoom(std::optional<qint64> id)
{
    if (m_zoomId == id)
        return;
    m_zoomId = id;
    Q_EMIT zoomChanged();
}

QCoro::Task<> TreeProvider::zoomTo(std::optional<qint64> id)
{
    // Asking again for the same id still loads it when its node is not in memory.
    if (id == m_zoomId && (!id || zoomNode()))
        co_return;
    const std::optional<qint64> before = m_zoomId;
    m_zoomId = id;
    // Named locals in the awaits (GCC 12 rule, CONTRIBUTING.md).
    if (m_isLoaded) {
        auto pendingLoad = loadZoom(NodeRepository::Read::Now);
        co_await std::move(pendingLoad);
    }
    // Compared with the zoom before the request: loadZoom starts from the new id, so it reports
    // nothing when that id loads as asked.
    if (m_zoomId != before)
        Q_EMIT zoomChanged();
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::loadZoom(NodeRepository::Read when)
{
    const std::optional<qint64> before = m_zoomId;
    std::optional<qint64> next = m_zoomId;
    std::unordered_set<qint64> seen;
    NodePtr found;
    while (next && seen.insert(*next).second) {
        found = nodeById(*next);
        if (!found) {
            // The live path to it, root first; each level's children make the next level loaded.
            auto pendingChain = m_repository->getBreadcrumb(*next, when);
            const QList<NodePtr> chain = co_await std::move(pendingChain);
            // A chain that does not run from a root down to the wanted node counts as not found.
            if (!chain.isEmpty() && !chain.first()->parentId && chain.first()->id && chain.last()->id == next) {
                NodePtr current = nodeById(*chain.first()->id);
                for (qsizetype i = 1; current && i < chain.size(); ++i) {
                    auto pendingChildren = ensureChildren(current, when);
                    co_await std::move(pendingChildren);
                    current = nodeById(*chain.at(i)->id);
                }
                found = current && current->id == next ? current : NodePtr();
            }
        }
        if (found)
            break;
        // Gone (deleted here or on another device): its parent, as the store still links it.
        auto pendingRow = m_repository->getRowAnyState(*next);
        const NodePtr row = co_await std::move(pendingRow);
        next = row ? row->parentId : std::nullopt;
    }
    if (found) {
        auto pendingChildren = ensureChildren(found, when);
        co_await std::move(pendingChildren);
        m_zoomId = found->id;
    } else {
        m_zoomId.reset();
    }
    if (m_zoomId != before)
        Q_EMIT zoomChanged();
}

// Needs the removed nodes still in memory, since their parent links lead to the survivor: with 9
// under 7 under 3, removing 9 and 7 leaves 3.
void TreeProvider::zoomOutOfRemoved(const std::function<bool(qint64)> &removed)
{
    if (!m_zoomId)
        return;
    std::optional<qint64> keep = m_zoomId;
    std::unordered_set<qint64> seen;
    while (keep && removed(*keep) && seen.insert(*keep).second) {
        const NodePtr node = nodeById(*keep);
        keep = node ? node->parentId : std::nullopt;
    }
    // Only removed ids enter the set, so finding this one there means a cycle with no survivor.
    if (keep && seen.count(*keep))
        keep.reset();
    setZoom(keep);
}

} // namespace twiglore
