#include "picker_tree_model.h"

#include <algorithm>

namespace twiglore {

PickerTreeModel::PickerTreeModel(QObject *parent) : QAbstractListModel(parent) {}

void PickerTreeModel::setNodes(const QList<NodePtr> &nodes, std::optional<qint64> movingNodeId,
                               std::optional<qint64> movingParentId)
{
    beginResetModel();
    m_movingNodeId = movingNodeId;
    m_movingParentId = movingParentId;
    m_childrenByParent.clear();
    for (const NodePtr &node : nodes)
        m_childrenByParent[node->parentId].push_back(node);
    m_excluded.clear();
    m_expanded.clear();
    if (m_movingNodeId) {
        // The moving node and everything below it, depth first.
        std::vector<qint64> stack{*m_movingNodeId};
        while (!stack.empty()) {
            const qint64 id = stack.back();
            stack.pop_back();
            if (!m_excluded.insert(id).second)
                continue;
            const auto it = m_childrenByParent.find(id);
            if (it == m_childrenByParent.end())
                continue;
            for (const NodePtr &child : it->second)
                if (child->id)
                    stack.push_back(*child->id);
        }
    }
    m_loaded = true;
    m_rows = visibleRows();
    endResetModel();
}

std::vector<PickerTreeModel::FlatRow> PickerTreeModel::visibleRows() const
{
    std::vector<FlatRow> rows;
    if (!m_loaded)
        return rows;
    // Iterative pre-order walk: (list, next index, depth).
    struct Frame { const std::vector<NodePtr> *list; size_t next; int depth; };
    std::vector<Frame> stack;
    std::set<qint64> seen; // a corrupt parent cycle must not loop forever
    if (const auto it = m_childrenByParent.find(std::nullopt); it != m_childrenByParent.end())
        stack.push_back({&it->second, 0, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        const NodePtr node = (*frame.list)[frame.next++];
        const int depth = frame.depth;
        const std::vector<NodePtr> *children = nullptr;
        if (node->id) {
            const auto it = m_childrenByParent.find(*node->id);
            if (it != m_childrenByParent.end() && !it->second.empty())
                children = &it->second;
        }
        rows.push_back({node, depth, children != nullptr});
        if (children && m_expanded.count(*node->id) && seen.insert(*node->id).second)
            stack.push_back({children, 0, depth + 1});
    }
    return rows;
}

bool PickerTreeModel::isDisabled(const NodePtr &node) const
{
    if (!node->id)
        return true;
    if (m_excluded.count(*node->id))
        return true;
    return m_movingNodeId && m_movingParentId && *node->id == *m_movingParentId;
}

NodePtr PickerTreeModel::visibleNode(qint64 id) const
{
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [id](const FlatRow &row) { return row.node->id == id; });
    return at == m_rows.end() ? nullptr : at->node;
}

void PickerTreeModel::toggleExpanded(qint64 id)
{
    const bool expanding = !m_expanded.erase(id);
    if (expanding)
        m_expanded.insert(id);
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [id](const FlatRow &row) { return row.node->id == id; });
    if (at == m_rows.end())
        return;
    // Only the rows below this one come or go: insert or remove just those, so the list keeps
    // its scroll position (a reset would jump back to the top).
    const int row = int(at - m_rows.begin());
    std::vector<FlatRow> next = visibleRows();
    const int delta = int(next.size()) - int(m_rows.size());
    if (delta > 0) {
        beginInsertRows(QModelIndex(), row + 1, row + delta);
        m_rows = std::move(next);
        endInsertRows();
    } else if (delta < 0) {
        beginRemoveRows(QModelIndex(), row + 1, row - delta);
        m_rows = std::move(next);
        endRemoveRows();
    } else {
        m_rows = std::move(next);
    }
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {ExpandedRole});
}

int PickerTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickerTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const FlatRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case NodeIdRole:
        return row.node->id ? QVariant(*row.node->id) : QVariant();
    case Qt::DisplayRole:
    case TitleRole:
        return row.node->title;
    case DepthRole:
        return row.depth;
    case HasChildrenRole:
        return row.hasChildren;
    case ExpandedRole:
        return row.node->id && m_expanded.count(*row.node->id) != 0;
    case DisabledRole:
        return isDisabled(row.node);
    case IsTaskRole:
        return row.node->isTask;
    }
    return {};
}

QHash<int, QByteArray> PickerTreeModel::roleNames() const
{
    return {{NodeIdRole, "nodeId"}, {TitleRole, "title"}, {DepthRole, "depth"}, {HasChildrenRole, "hasChildren"},
            {ExpandedRole, "expanded"}, {DisabledRole, "disabled"}, {IsTaskRole, "isTask"}};
}

} // namespace twiglore
