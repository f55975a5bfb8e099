/*
 * Keeps the loaded part of a tree in memory, as an id map beside a list of roots whose nodes hold
 * their own child lists. Lookups go through the map, while the row and count methods walk the
 * lists, so a change to one side has to be matched on the other by the caller. A separate set of
 * ids records whose children were loaded, which tells an empty list from one not yet read. Walks
 * over several levels use an explicit stack instead of recursion, so depth costs heap and not call
 * stack.
 */
#include "tree_index.h"

#include <utility>

#include <algorithm>

namespace twiglore {

namespace {

// Visits `top` and everything below it, depth first, each node once even where a damaged file
// links a node under two parents or in a loop; stops when `visit` returns false.
template <typename Visit>
void walkSubtree(const TreeNode *top, Visit visit)
{
    if (!top)
        return;
    std::vector<const TreeNode *> stack{top};
    std::unordered_set<const TreeNode *> seen;
    while (!stack.empty()) {
        const TreeNode *current = stack.back();
        stack.pop_back();
        if (!seen.insert(current).second)
            continue;
        if (!visit(current))
            return;
        // The last child pushed is popped first, so siblings are visited in reverse; a visitor
        // must not depend on their order.
        for (const NodePtr &child : current->children)
            stack.push_back(child.get());
    }
}

} // namespace

NodePtr TreeIndex::nodeById(qint64 id) const
{
    const auto it = m_nodesById.find(id);
    return it == m_nodesById.end() ? NodePtr() : it->second;
}

// Swaps a caller's copy for the indexed instance with the same id. A node without an id, or with
// one not indexed, comes back as it was passed, and null stays null.
NodePtr TreeIndex::workingCopy(const NodePtr &node) const
{
    if (node && node->id) {
        if (NodePtr indexed = nodeById(*node->id))
            return indexed;
    }
    return node;
}

// An entry already under this id is replaced. Neither the node's children nor the list it belongs
// in are touched.
void TreeIndex::add(const NodePtr &node)
{
    if (node && node->id)
        m_nodesById[*node->id] = node;
}

void TreeIndex::remove(const NodePtr &node)
{
    walkSubtree(node.get(), [&](const TreeNode *current) {
        if (current->id) {
            const auto it = m_nodesById.find(*current->id);
            // Below the top, an entry goes only if it points at this very object, so a different
            // instance indexed under the same id survives. The top itself is removed by id, even
            // when the caller passes another copy of it.
            if (it != m_nodesById.end() && (it->second.get() == current || current == node.get()))
                m_nodesById.erase(it);
        }
        return true;
    });
}

void TreeIndex::clear()
{
    std::vector<NodePtr> pending = std::exchange(m_roots, {});
    // The map has to let go of its references before the loop below, or no indexed node would
    // reach a use count of 1 and be taken apart.
    m_nodesById.clear();
    m_loadedIds.clear();
    m_parentIds.clear();
    // Taken apart one level at a time: a node that only its parent holds would otherwise destroy
    // its children in turn, one nested call per level, and a chain of many thousand expanded
    // levels would exhaust the stack. Nodes held elsewhere keep their children.
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            for (NodePtr &child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

void TreeIndex::setChildrenLoaded(qint64 id, bool loaded)
{
    if (loaded)
        m_loadedIds.insert(id);
    else
        m_loadedIds.erase(id);
}

std::vector<NodePtr> *TreeIndex::childList(const std::optional<qint64> &parentId)
{
    return const_cast<std::vector<NodePtr> *>(std::as_const(*this).childList(parentId));
}

// No id means the roots; an id that is not indexed gives null. The pointer leads into the node
// itself, so it is good only while something still holds that node.
const std::vector<NodePtr> *TreeIndex::childList(const std::optional<qint64> &parentId) const
{
    if (!parentId)
        return &m_roots;
    const NodePtr parent = nodeById(*parentId);
    return parent ? &parent->children : nullptr;
}

const std::vector<NodePtr> *TreeIndex::loadedChildren(const std::optional<qint64> &parentId) const
{
    // Null here means "not loaded yet", whereas a loaded node without children yields an empty
    // list. The roots are not subject to this check.
    if (parentId && !isChildrenLoaded(*parentId))
        return nullptr;
    return childList(parentId);
}

NodePtr TreeIndex::sibling(const NodePtr &node, int offset) const
{
    if (!node || !node->id)
        return nullptr;
    const std::vector<NodePtr> *list = childList(node->parentId);
    if (!list)
        return nullptr;
    // Matching by id instead of by pointer lets the caller pass a copy that is not the listed
    // instance.
    const auto it = std::find_if(list->begin(), list->end(), [&node](const NodePtr &n) { return n->id == node->id; });
    if (it == list->end())
        return nullptr;
    // Signed arithmetic keeps a step before the first entry negative: index 0 with offset -1 gives
    // -1 and so null. In a list of three, index 2 with offset 1 gives 3, also null.
    const auto at = (it - list->begin()) + offset;
    return at < 0 || at >= qsizetype(list->size()) ? nullptr : (*list)[size_t(at)];
}

// Makes each sort order equal to the list position and returns just the nodes that had to change.
// Orders 0, 1, 5, 3 become 0, 1, 2, 3, and only the third node is returned.
std::vector<NodePtr> TreeIndex::renumber(std::vector<NodePtr> &list)
{
    std::vector<NodePtr> changed;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->sortOrder != qint64(i)) {
            list[i]->sortOrder = qint64(i);
            changed.push_back(list[i]);
        }
    }
    return changed;
}

QList<VisibleRow> TreeIndex::flatRows() const
{
    QList<VisibleRow> rows;
    rows.reserve(qsizetype(m_nodesById.size()));
    // Explicit stack: a deep chain of expanded nodes must not exhaust the call stack.
    struct Frame
    {
        const std::vector<NodePtr> *list;
        size_t next;
        int depth;
    };
    std::vector<Frame> stack{{&m_roots, 0, 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        // The position advances before a child list is pushed, so once that list is done this
        // frame resumes at the next sibling. That yields each parent directly followed by its
        // visible descendants.
        const NodePtr &node = (*frame.list)[frame.next++];
        const int depth = frame.depth;
        rows.append(VisibleRow{depth, hasChildren(node), node});
        if (node->isExpanded && !node->children.empty())
            stack.push_back(Frame{&node->children, 0, depth + 1}); // may move `frame`; not used after
    }
    return rows;
}

// Opens lists by the same condition as `flatRows`, so the two must change together for the count
// to match the rows. The visiting order differs, which a count does not notice.
int TreeIndex::visibleRowCount() const
{
    int count = 0;
    std::vector<const std::vector<NodePtr> *> stack{&m_roots};
    while (!stack.empty()) {
        const std::vector<NodePtr> *list = stack.back();
        stack.pop_back();
        for (const NodePtr &node : *list) {
            ++count;
            if (node->isExpanded && !node->children.empty())
                stack.push_back(&node->children);
        }
    }
    return count;
}

// The top gets no row of its own: its children start at depth 0, whether or not it is expanded.
QList<VisibleRow> TreeIndex::flatRowsUnder(const NodePtr &top) const
{
    QList<VisibleRow> rows;
    if (!top)
        return rows;
    struct Frame
    {
        const std::vector<NodePtr> *list;
        size_t next;
        int depth;
    };
    // A damaged file could link the zoomed node under itself: each list is walked once.
    std::unordered_set<const std::vector<NodePtr> *> seen{&top->children};
    std::vector<Frame> stack{{&top->children, 0, 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        const NodePtr &node = (*frame.list)[frame.next++];
        const int depth = frame.depth;
        rows.append(VisibleRow{depth, hasChildren(node), node});
        // A node met again still gets a row, but its list is not opened a second time, which ends
        // a loop.
        if (node->isExpanded && !node->children.empty() && seen.insert(&node->children).second)
            stack.push_back(Frame{&node->children, 0, depth + 1}); // may move `frame`; not used after
    }
    return rows;
}

int TreeIndex::visibleRowCountUnder(const NodePtr &top) const
{
    if (!top)
        return 0;
    int count = 0;
    std::unordered_set<const std::vector<NodePtr> *> seen{&top->children};
    std::vector<const std::vector<NodePtr> *> stack{&top->children};
    while (!stack.empty()) {
        const std::vector<NodePtr> *list = stack.back();
        stack.pop_back();
        for (const NodePtr &node : *list) {
            ++count;
            if (node->isExpanded && !node->children.empty() && seen.insert(&node->children).second)
                stack.push_back(&node->children);
        }
    }
    return count;
}

// The node counts as part of its own subtree, and a null node gives false. Only children present
// in the lists are searched.
bool TreeIndex::isInSubtree(const NodePtr &node, qint64 targetId)
{
    bool found = false;
    walkSubtree(node.get(), [&](const TreeNode *current) {
        found = current->id == targetId;
        return !found;
    });
    return found;
}

} // namespace twiglore
