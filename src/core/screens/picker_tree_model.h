#pragma once

#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "store/node_repository.h"

namespace twiglore {

/// The move picker's whole tree, small enough for a million nodes: one entry per node with only
/// what a row shows, every title in one buffer, each node's children a range of the entries.
/// Built on any thread (`add` every heading in `NodeRepository::forEachHeading` order, then
/// `finish`) and handed to the model whole.
class PickerTree
{
public:
    struct Entry
    {
        qint64 id = 0;
        qsizetype titleStart = 0;
        qint32 titleLength = 0;
        /// The children, in order: `childCount` entries from `firstChild`.
        quint32 firstChild = 0;
        quint32 childCount = 0;
        bool isTask = false;
        /// The moving node or below it.
        bool excluded = false;
    };

    /// Appends the next node. Siblings arrive one after another (the read orders by parent).
    void add(const NodeRepository::NodeHeading &heading);
    /// Links every node to its children and marks the subtree of `movingNodeId` as excluded.
    void finish(std::optional<qint64> movingNodeId);

    const Entry &entry(quint32 index) const { return m_entries[index]; }
    QString title(quint32 index) const;
    /// The roots: `rootCount` entries from `firstRoot`.
    quint32 firstRoot() const { return m_firstRoot; }
    quint32 rootCount() const { return m_rootCount; }
    std::optional<qint64> movingNodeId() const { return m_movingNodeId; }

private:
    /// One sibling list as read: the parent and the range of its children.
    struct Group
    {
        std::optional<qint64> parentId;
        quint32 first = 0;
        quint32 count = 0;
    };

    std::vector<Entry> m_entries;
    QString m_titles;
    std::vector<Group> m_groups;
    quint32 m_firstRoot = 0;
    quint32 m_rootCount = 0;
    std::optional<qint64> m_movingNodeId;
};

/// The move picker's rows: the whole tree as a flat list of the visible rows, with which rows
/// are expanded and which may not be picked (the moving node with everything below it, and its
/// current parent).
class PickerTreeModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The move picker makes its rows.")

public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1,
        TitleRole,
        DepthRole,
        HasChildrenRole,
        ExpandedRole,
        DisabledRole,
        IsTaskRole
    };
    Q_ENUM(Role)

    /// One visible row, as the picker answers with it.
    struct FlatRow
    {
        qint64 id = 0;
        QString title;
        bool isTask = false;
        int depth = 0;
        bool hasChildren = false;
        bool disabled = false;
    };

    explicit PickerTreeModel(QObject *parent = nullptr);

    /// Shows `tree`, all collapsed; only the roots become rows here. When the tree has a moving
    /// node, its subtree and `movingParentId` cannot be picked.
    void setTree(PickerTree tree, std::optional<qint64> movingParentId);

    /// The visible rows for the current expansion (empty before `setTree`).
    std::vector<FlatRow> visibleRows() const;
    /// The visible row with this id, or nothing.
    std::optional<FlatRow> visibleRow(qint64 id) const;
    /// Shows or hides the children of one row (also of a disabled row). Nothing while filtered.
    void toggleExpanded(qint64 id);
    /// Shows only the nodes whose titles contain `text` (any case), one row each in tree order,
    /// for picking by name in a large tree; blank text shows the tree again as it was expanded.
    Q_INVOKABLE void setFilter(const QString &text);
    QString filter() const { return m_filter; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Visible
    {
        quint32 entry;
        int depth;
    };

    bool isDisabled(const PickerTree::Entry &entry) const;
    FlatRow flatRow(const Visible &row) const;
    /// Where the row of `id` is in `m_rows`, or -1.
    qsizetype rowOf(qint64 id) const;
    /// The rows that show below `entry` (at `depth`) when it is expanded, in order.
    std::vector<Visible> rowsBelow(quint32 entry, int depth) const;
    /// The roots with whatever is expanded below them.
    std::vector<Visible> treeRows() const;
    /// Every node reachable from the roots whose title contains `m_filter`, at depth 0.
    std::vector<Visible> matchingRows() const;

    PickerTree m_tree;
    std::optional<qint64> m_movingParentId;
    std::set<qint64> m_expanded;
    std::vector<Visible> m_rows;
    QString m_filter;
};

} // namespace twiglore
