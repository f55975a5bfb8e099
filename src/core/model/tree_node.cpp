/*
 * Builds TreeNode objects from database rows under one set of type rules, however the row is read.
 * `fromMap` and `fromColumns` each hand `buildNode` a small getter that yields a column's value,
 * and `buildNode` passes it through `intValue`, `textValue` or `flagValue`, or the date parsers.
 * Null becomes "nothing" or a default, while a value of the wrong kind throws with the column's
 * name. The `rowvalue` functions offer the same rules to other readers of rows.
 */
#include "tree_node.h"

#include "errors.h"

namespace twiglore {

namespace {

// Bool and double are not accepted, so a QVariant holding `true` is a wrong kind for a flag column
// rather than a 1.
bool isInteger(const QVariant &v)
{
    const int type = v.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
        || type == QMetaType::UInt;
}

QString kindName(const QVariant &v)
{
    return QString::fromLatin1(v.typeName() ? v.typeName() : "unknown");
}

std::optional<qint64> intValue(const QVariant &v, const QString &column)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'int?' (column %2)")
                            .arg(kindName(v), column));
    return v.toLongLong();
}

std::optional<QString> textValue(const QVariant &v, const QString &column)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'String?' (column %2)")
                            .arg(kindName(v), column));
    return v.toString();
}

// Null counts as 0 and only 1 is true, so a stored 2 reads as false; text such as "1" throws in
// `intValue`.
bool flagValue(const QVariant &v, const QString &column)
{
    return intValue(v, column).value_or(0) == 1;
}

using enum NodeColumn;

const std::array<QString, kNodeColumnCount> &columnNames()
{
    // Built once, on the first call, because rows are keyed by QString and converting the Latin-1
    // names for each row read would be wasted work.
    static const std::array<QString, kNodeColumnCount> names = [] {
        std::array<QString, kNodeColumnCount> all;
        for (int c = 0; c < kNodeColumnCount; ++c)
            all[size_t(c)] = QLatin1String(kNodeColumnNames[size_t(c)]);
        return all;
    }();
    return names;
}

const QString &nameOf(NodeColumn column)
{
    return columnNames()[size_t(column)];
}

// The rules of `fromMap`, for any way of reading a column (`get(Column)` yields its value).
template <typename Get>
NodePtr buildNode(Get get)
{
    TWIGLORE_HANDLES_NODE_COLUMNS(17, "buildNode (model/tree_node.cpp)");
    // Only a null title becomes "New Page"; an empty string stays empty. This constructor stamps
    // the node from the clock, and the row's own dates replace those stamps below.
    auto node = std::make_shared<TreeNode>(textValue(get(Title), nameOf(Title)).value_or(QStringLiteral("New Page")));
    node->id = intValue(get(Id), nameOf(Id));
    node->parentId = intValue(get(ParentId), nameOf(ParentId));
    node->content = textValue(get(Content), nameOf(Content));
    node->sortOrder = intValue(get(SortOrder), nameOf(SortOrder)).value_or(0);
    node->createdAt = parseRequiredDate(get(CreatedAt));
    node->updatedAt = parseRequiredDate(get(UpdatedAt));
    node->isExpanded = flagValue(get(IsExpanded), nameOf(IsExpanded));
    node->isCode = flagValue(get(IsCode), nameOf(IsCode));
    node->isTask = flagValue(get(IsTask), nameOf(IsTask));
    node->completed = flagValue(get(Completed), nameOf(Completed));
    node->syncDeleted = flagValue(get(SyncDeleted), nameOf(SyncDeleted));
    node->dueDate = parseOptionalDate(get(DueDate));
    node->syncId = textValue(get(SyncId), nameOf(SyncId));
    node->repeatRule = textValue(get(RepeatRule), nameOf(RepeatRule));
    // Not kept, but a wrong kind here means a damaged row.
    intValue(get(SyncRevision), nameOf(SyncRevision));
    intValue(get(SyncDirty), nameOf(SyncDirty));
    return node;
}

} // namespace

namespace rowvalue {

std::optional<qint64> optInt(const Row &row, const QString &column)
{
    return intValue(row.value(column), column);
}

std::optional<QString> optText(const Row &row, const QString &column)
{
    return textValue(row.value(column), column);
}

bool flag(const Row &row, const QString &column)
{
    return flagValue(row.value(column), column);
}

std::optional<qint64> optInt(const QVariant &value, const QString &column)
{
    return intValue(value, column);
}

std::optional<QString> optText(const QVariant &value, const QString &column)
{
    return textValue(value, column);
}

bool flag(const QVariant &value, const QString &column)
{
    return flagValue(value, column);
}

} // namespace rowvalue

NodeColumns::NodeColumns(const QList<QString> &names)
{
    const auto &wanted = columnNames();
    // `indexOf` gives the first exact match or -1. With names {"x", "y"}, a wanted "y" gets index
    // 1 and a wanted "z" gets -1.
    for (size_t c = 0; c < wanted.size(); ++c)
        m_index[c] = int(names.indexOf(wanted[c]));
}

NodePtr TreeNode::fromMap(const Row &row)
{
    // A key missing from the map yields an invalid QVariant, which the rules treat as null.
    return buildNode([&row](NodeColumn column) { return row.value(nameOf(column)); });
}

NodePtr TreeNode::fromColumns(const NodeColumns &columns, const std::function<QVariant(int)> &value)
{
    return buildNode([&](NodeColumn column) {
        const int index = columns.m_index[size_t(column)];
        // `value` is not called for a column the statement does not return, so it need not handle
        // -1.
        return index >= 0 ? value(index) : QVariant();
    });
}

} // namespace twiglore
