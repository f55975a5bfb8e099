#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "model/tree_node.h"

namespace twiglore {

/// The move picker's rows: the whole tree as a flat list of the visible rows, with which rows
/// are expanded and which may not be picked (the moving node with everything below it, and its
/// current parent).
class PickerTreeModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The move picker makes its rows.")

public:
    enum Role { NodeIdRole = Qt::UserRole + 1, TitleRole, DepthRole, HasChildrenRole, ExpandedRole, DisabledRole, IsTaskRole };
    Q_ENUM(Role)

    /// One visible row.
    struct FlatRow
    {
        NodePtr node;
        int depth = 0;
        bool hasChildren = false;
    };

    explicit PickerTreeModel(QObject *parent = nullptr);

    /// Shows `nodes` (every live node, any order among siblings kept), all collapsed. The
    /// subtree of `movingNodeId` and its `movingParentId` cannot be picked.
    void setNodes(const QList<NodePtr> &nodes, std::optional<qint64> movingNodeId, std::optional<qint64> movingParentId);

    /// The visible rows for the current expansion (empty before `setNodes`).
    std::vector<FlatRow> visibleRows() const;
    bool isExcluded(qint64 id) const { return m_excluded.count(id) != 0; }
    bool isDisabled(const NodePtr &node) const;
    /// The node of the visible row with this id, or null.
    NodePtr visibleNode(qint64 id) const;
    /// Shows or hides the children of one row (also of a disabled row).
    void toggleExpanded(qint64 id);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool m_loaded = false;
    std::optional<qint64> m_movingNodeId;
    std::optional<qint64> m_movingParentId;
    std::map<std::optional<qint64>, std::vector<NodePtr>> m_childrenByParent;
    std::set<qint64> m_excluded;
    std::set<qint64> m_expanded;
    std::vector<FlatRow> m_rows;
};

} // namespace twiglore
