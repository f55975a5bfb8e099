#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QList>

#include "model/tree_node.h"
#include "tree/snapshots.h"

namespace twiglore {

/// The loaded part of the tree and what is known about it, without any store access: the roots in
/// sibling order, every loaded node by id, the nodes whose children have been read, and the loaded
/// nodes that have live children in the store. It answers the questions the outline asks (the
/// visible rows, sibling lists, whether a move would put a node under itself); `TreeProvider`
/// reads the store and keeps this index up to date.
class TreeIndex
{
public:
    // --- Nodes -------------------------------------------------------------------------------
    const std::vector<NodePtr> &roots() const { return m_roots; }
    std::vector<NodePtr> &roots() { return m_roots; }
    const std::unordered_map<qint64, NodePtr> &nodesById() const { return m_nodesById; }
    /// The loaded node with this id, or null.
    NodePtr nodeById(qint64 id) const;
    /// The indexed object for `node` (the one the outline shows), or `node` itself when there is none.
    NodePtr workingCopy(const NodePtr &node) const;
    /// Indexes `node` by its id (a node without id is left out); its children are not touched.
    void add(const NodePtr &node);
    /// Drops `node` and everything loaded under it from the index. Only the objects the index holds
    /// are dropped: a stale copy never evicts a live one.
    void remove(const NodePtr &node);
    /// Forgets everything.
    void clear();

    // --- Loaded children and parents ------------------------------------------------------------
    const std::unordered_set<qint64> &loadedIds() const { return m_loadedIds; }
    bool isChildrenLoaded(qint64 id) const { return m_loadedIds.count(id) != 0; }
    void setChildrenLoaded(qint64 id, bool loaded);
    const std::unordered_set<qint64> &parentIds() const { return m_parentIds; }
    /// True when the node has an id that has live children in the store.
    bool hasChildren(const NodePtr &node) const { return node && node->id && hasChildren(*node->id); }
    bool hasChildren(qint64 id) const { return m_parentIds.count(id) != 0; }
    void markParent(qint64 id) { m_parentIds.insert(id); }
    void unmarkParent(qint64 id) { m_parentIds.erase(id); }
    void setParentIds(std::unordered_set<qint64> ids) { m_parentIds = std::move(ids); }

    // --- Lists --------------------------------------------------------------------------------
    /// The list the children of `parentId` live in (no parent: the roots); null when the parent is
    /// not loaded.
    std::vector<NodePtr> *childList(const std::optional<qint64> &parentId);
    const std::vector<NodePtr> *childList(const std::optional<qint64> &parentId) const;
    /// The same, but null too when the parent's children have not been read yet.
    const std::vector<NodePtr> *loadedChildren(const std::optional<qint64> &parentId) const;
    /// The sibling right before (`offset` -1) or after (`offset` 1) `node` in its list, or null.
    NodePtr sibling(const NodePtr &node, int offset) const;
    /// Gives every node of `list` its index as position; yields the nodes whose position changed.
    static std::vector<NodePtr> renumber(std::vector<NodePtr> &list);

    // --- Rows and structure ------------------------------------------------------------------
    /// The visible rows: the roots and, under every expanded node, its loaded children.
    QList<VisibleRow> flatRows() const;
    /// Number of rows `flatRows` yields, without building them.
    int visibleRowCount() const;
    /// The rows below `top` as the outline shows them when zoomed into it: its loaded children at
    /// depth 0 (whether or not `top` itself is expanded) and under every expanded one its rows.
    QList<VisibleRow> flatRowsUnder(const NodePtr &top) const;
    /// Number of rows `flatRowsUnder(top)` yields.
    int visibleRowCountUnder(const NodePtr &top) const;
    /// `targetId` is `node` itself or lies in its loaded subtree (safe on looping links).
    static bool isInSubtree(const NodePtr &node, qint64 targetId);
    /// Moving `node` under `targetId` would put it under itself, as far as the loaded tree shows.
    bool wouldBeCycle(const NodePtr &node, qint64 targetId) const { return isInSubtree(workingCopy(node), targetId); }

private:
    std::vector<NodePtr> m_roots;
    std::unordered_map<qint64, NodePtr> m_nodesById;
    std::unordered_set<qint64> m_loadedIds;
    std::unordered_set<qint64> m_parentIds;
};

} // namespace twiglore
