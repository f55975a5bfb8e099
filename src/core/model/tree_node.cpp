#include "tree_node.h"

#include "errors.h"

namespace twiglore {

namespace rowvalue {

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
} // namespace

std::optional<qint64> optInt(const Row &row, const QString &column)
{
    const QVariant v = row.value(column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'int?' (column %2)")
                            .arg(kindName(v), column));
    return v.toLongLong();
}

std::optional<QString> optText(const Row &row, const QString &column)
{
    const QVariant v = row.value(column);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() != QMetaType::QString)
        throw TypeError(QStringLiteral("type '%1' is not a subtype of type 'String?' (column %2)")
                            .arg(kindName(v), column));
    return v.toString();
}

bool flag(const Row &row, const QString &column)
{
    const auto value = optInt(row, column);
    return value.value_or(0) == 1;
}

} // namespace rowvalue

NodePtr TreeNode::fromMap(const Row &row)
{
    using namespace rowvalue;
    auto node = std::make_shared<TreeNode>(optText(row, QStringLiteral("title")).value_or(QStringLiteral("New Page")));
    node->id = optInt(row, QStringLiteral("id"));
    node->parentId = optInt(row, QStringLiteral("parent_id"));
    node->content = optText(row, QStringLiteral("content"));
    node->sortOrder = optInt(row, QStringLiteral("sort_order")).value_or(0);
    node->createdAt = parseRequiredDate(row.value(QStringLiteral("created_at")));
    node->updatedAt = parseRequiredDate(row.value(QStringLiteral("updated_at")));
    node->isExpanded = flag(row, QStringLiteral("is_expanded"));
    node->isCode = flag(row, QStringLiteral("is_code"));
    node->isTask = flag(row, QStringLiteral("is_task"));
    node->completed = flag(row, QStringLiteral("completed"));
    node->syncDeleted = flag(row, QStringLiteral("sync_deleted"));
    node->dueDate = parseOptionalDate(row.value(QStringLiteral("due_date")));
    node->syncId = optText(row, QStringLiteral("sync_id"));
    // Not kept, but a wrong kind here means a damaged row.
    optInt(row, QStringLiteral("sync_revision"));
    optInt(row, QStringLiteral("sync_dirty"));
    return node;
}

} // namespace twiglore
