#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QVariantMap>

#include "node_columns.h"
#include "timestamps.h"

namespace twiglore {

class TreeNode;
/// Node objects are shared: the tree state's index, sibling lists and screens hold the same object.
using NodePtr = std::shared_ptr<TreeNode>;
/// One result row: column name to integer (qint64), text (QString) or null (invalid QVariant).
using Row = QVariantMap;

/// Where each node column sits in the rows of one statement, worked out once from the column
/// names so that large results can be read without building a map per row (`TreeNode::fromColumns`).
/// A column the statement does not return reads as null.
class NodeColumns
{
public:
    explicit NodeColumns(const QList<QString> &names);
    /// Where `column` is in the statement's rows; -1 when it does not return it.
    int at(NodeColumn column) const { return m_index[size_t(column)]; }

private:
    friend class TreeNode;
    std::array<int, kNodeColumnCount> m_index;
};

/// One row of `nodes` in memory, plus the loaded children that the tree state keeps.
class TreeNode
{
public:
    explicit TreeNode(QString title) : title(std::move(title)) {}
    /// A node with its stamps given (a row read from the store), without asking the clock.
    TreeNode(QString title, DateTime createdAt, DateTime updatedAt)
        : title(std::move(title)), createdAt(createdAt), updatedAt(updatedAt)
    {
    }

    /// Builds a node from a result row; a column of the wrong kind throws `TypeError`.
    static NodePtr fromMap(const Row &row);
    /// The same rules for a row whose columns are read one at a time: `value(index)` yields the
    /// value of the statement's column `index` as `fromMap` expects it.
    static NodePtr fromColumns(const NodeColumns &columns, const std::function<QVariant(int index)> &value);
    static NodePtr create(const QString &title) { return std::make_shared<TreeNode>(title); }

    std::optional<qint64> id;
    std::optional<qint64> parentId;
    QString title;
    std::optional<QString> content;
    qint64 sortOrder = 0;
    DateTime createdAt = DateTime::nowLocal();
    DateTime updatedAt = DateTime::nowLocal();
    bool isExpanded = false;
    bool isCode = false;
    bool isTask = false;
    bool completed = false;
    std::optional<DateTime> dueDate;
    /// A repeating task's schedule as an RFC 5545 rule ("FREQ=WEEKLY;BYDAY=MO"), or nothing.
    std::optional<QString> repeatRule;
    std::optional<QString> syncId;
    bool syncDeleted = false;
    std::vector<NodePtr> children;
};

namespace rowvalue {
/// Integer column: the value, nothing for null, `TypeError` for any other kind.
std::optional<qint64> optInt(const Row &row, const QString &column);
/// Text column: the value, nothing for null, `TypeError` for any other kind.
std::optional<QString> optText(const Row &row, const QString &column);
/// Flag column: true exactly for the integer 1; null is false; non-integers are a `TypeError`.
bool flag(const Row &row, const QString &column);
/// The same rules for one value already read from `column`.
std::optional<qint64> optInt(const QVariant &value, const QString &column);
std::optional<QString> optText(const QVariant &value, const QString &column);
bool flag(const QVariant &value, const QString &column);
} // namespace rowvalue

} // namespace twiglore
