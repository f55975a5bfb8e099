#include "tree_node.h"

#include "errors.h"

namespace twiglore {

namespace {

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

bool flagValue(const QVariant &v, const QString &column)
{
    return intValue(v, column).value_or(0) == 1;
}

// The columns a node is read from, in the order of `NodeColumns::m_index`.
enum Column {
    Id,
    ParentId,
    Title,
    Content,
    SortOrder,
    CreatedAt,
    UpdatedAt,
    IsExpanded,
    IsCode,
    IsTask,
    Completed,
    DueDate,
    SyncId,
    SyncRevision,
    SyncDeleted,
    SyncDirty,
    RepeatRule,
    ColumnCount
};

const std::array<QString, ColumnCount> &columnNames()
{
    static const std::array<QString, ColumnCount> names{
        QStringLiteral("id"),
        QStringLiteral("parent_id"),
        QStringLiteral("title"),
        QStringLiteral("content"),
        QStringLiteral("sort_order"),
        QStringLiteral("created_at"),
        QStringLiteral("updated_at"),
        QStringLiteral("is_expanded"),
        QStringLiteral("is_code"),
        QStringLiteral("is_task"),
        QStringLiteral("completed"),
        QStringLiteral("due_date"),
        QStringLiteral("sync_id"),
        QStringLiteral("sync_revision"),
        QStringLiteral("sync_deleted"),
        QStringLiteral("sync_dirty"),
        QStringLiteral("repeat_rule"),
    };
    return names;
}

// The rules of `fromMap`, for any way of reading a column (`get(Column)` yields its value).
template <typename Get>
NodePtr buildNode(Get get)
{
    const auto &names = columnNames();
    auto node = std::make_shared<TreeNode>(textValue(get(Title), names[Title]).value_or(QStringLiteral("New Page")));
    node->id = intValue(get(Id), names[Id]);
    node->parentId = intValue(get(ParentId), names[ParentId]);
    node->content = textValue(get(Content), names[Content]);
    node->sortOrder = intValue(get(SortOrder), names[SortOrder]).value_or(0);
    node->createdAt = parseRequiredDate(get(CreatedAt));
    node->updatedAt = parseRequiredDate(get(UpdatedAt));
    node->isExpanded = flagValue(get(IsExpanded), names[IsExpanded]);
    node->isCode = flagValue(get(IsCode), names[IsCode]);
    node->isTask = flagValue(get(IsTask), names[IsTask]);
    node->completed = flagValue(get(Completed), names[Completed]);
    node->syncDeleted = flagValue(get(SyncDeleted), names[SyncDeleted]);
    node->dueDate = parseOptionalDate(get(DueDate));
    node->syncId = textValue(get(SyncId), names[SyncId]);
    node->repeatRule = textValue(get(RepeatRule), names[RepeatRule]);
    // Not kept, but a wrong kind here means a damaged row.
    intValue(get(SyncRevision), names[SyncRevision]);
    intValue(get(SyncDirty), names[SyncDirty]);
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
    for (int c = 0; c < ColumnCount; ++c)
        m_index[c] = int(names.indexOf(wanted[c]));
}

NodePtr TreeNode::fromMap(const Row &row)
{
    return buildNode([&row](Column column) { return row.value(columnNames()[column]); });
}

NodePtr TreeNode::fromColumns(const NodeColumns &columns, const std::function<QVariant(int)> &value)
{
    return buildNode([&](Column column) {
        const int index = columns.m_index[column];
        return index >= 0 ? value(index) : QVariant();
    });
}

} // namespace twiglore
