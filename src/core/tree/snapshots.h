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

/// The fields of one node that the undo history puts back: everything a tree operation or an
/// editor switch changes besides its place.
struct NodeFields
{
    QString title;
    /// The page. Typing in the editor is not a history step; restoring an earlier version is.
    std::optional<QString> content;
    bool isTask = false;
    bool completed = false;
    std::optional<DateTime> dueDate;
    bool isCode = false;

    /// One bit per field, for `differences` and `take`.
    enum Field {
        Title = 1,
        Task = 2,
        Completed = 4,
        DueDate = 8,
        Code = 16,
        Content = 32
    };

    static NodeFields of(const TreeNode &node);
    /// The `Field` bits of the fields whose values differ (dates compared as instants).
    int differences(const NodeFields &other) const;
    /// Takes the fields named by `fields` (Field bits) from `from`.
    void take(const NodeFields &from, int fields);
    /// Same values in every field; `withContent` compares the page content as well.
    bool sameAs(const NodeFields &other, bool withContent) const;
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
