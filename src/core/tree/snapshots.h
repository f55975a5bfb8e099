#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

#include "model/tree_node.h"

namespace twiglore {

/// One visible row of the outline.
struct VisibleRow
{
    /// 0 for roots.
    int depth = 0;
    /// The node has at least one live child in the store (drives the expand mark even before
    /// its children are loaded).
    bool hasChildren = false;
    NodePtr node;
};

/// The undo record of one delete: the deleted node with its live descendants, in the nested-map
/// shape that `NodeRepository::getSubtreeRaw` produces, and where it hung.
struct DeletedSnapshot
{
    QVariantMap subtree;
    /// The deleted node's parent at the time of the delete; nothing for a root.
    std::optional<qint64> parentId;

    /// The "title" entry of the subtree when it is text, else "Untitled".
    QString title() const;
};

/// The undo record of one move, taken before the move. It names the node only by id, so undoing
/// after the node was deleted does nothing.
struct MoveSnapshot
{
    qint64 nodeId = 0;
    /// The parent before the move; nothing for a root.
    std::optional<qint64> oldParentId;
    /// The position among its old siblings to return to.
    qint64 oldSortOrder = 0;
    /// For the "moved" message.
    QString title;
};

/// How `TreeProvider::sortChildren` orders a sibling list.
enum class SortMode {
    titleAsc,    ///< titles ascending, letter case ignored
    oldestFirst, ///< creation time ascending
    newestFirst, ///< creation time descending
};

/// The label of a sort mode in the sort picker: "Title A → Z", "Oldest first", "Newest first".
QString sortModeLabel(SortMode mode);

} // namespace twiglore
