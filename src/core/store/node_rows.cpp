#include "node_rows.h"

namespace twiglore {

namespace {

using Kind = SqliteConnection::RowView::Kind;
using enum NodeColumn;

QString nameOf(NodeColumn column)
{
    return QLatin1String(kNodeColumnNames[size_t(column)]);
}

// Each reader takes the plain case itself and leaves every other kind of value to the rules of
// `fromMap` (rowvalue), which also word the error for a value of the wrong kind.
class Fields
{
public:
    Fields(const NodeColumns &columns, const SqliteConnection::RowView &row) : m_columns(columns), m_row(row) {}

    std::optional<qint64> integer(NodeColumn column) const
    {
        const int index = m_columns.at(column);
        if (index < 0)
            return std::nullopt;
        const SqliteConnection::RowView::Cell cell = m_row.cell(index);
        switch (cell.kind) {
        case Kind::Integer:
            return cell.integer;
        case Kind::Null:
            return std::nullopt;
        default:
            return rowvalue::optInt(m_row.value(index), nameOf(column));
        }
    }

    std::optional<QString> text(NodeColumn column) const
    {
        const int index = m_columns.at(column);
        if (index < 0)
            return std::nullopt;
        const SqliteConnection::RowView::Cell cell = m_row.cell(index);
        switch (cell.kind) {
        case Kind::Text:
            return QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
        case Kind::Null:
            return std::nullopt;
        default:
            return rowvalue::optText(m_row.value(index), nameOf(column));
        }
    }

    bool flag(NodeColumn column) const { return integer(column).value_or(0) == 1; }

    /// Only text is a date; anything else (or a text that is none) is no date.
    std::optional<DateTime> date(NodeColumn column) const
    {
        const int index = m_columns.at(column);
        if (index < 0)
            return std::nullopt;
        const SqliteConnection::RowView::Cell cell = m_row.cell(index);
        if (cell.kind != Kind::Text)
            return std::nullopt;
        return parseOptionalDateUtf8(cell.text);
    }

private:
    const NodeColumns &m_columns;
    const SqliteConnection::RowView &m_row;
};

} // namespace

NodePtr NodeRowReader::read(const SqliteConnection::RowView &row) const
{
    TWIGLORE_HANDLES_NODE_COLUMNS(17, "NodeRowReader::read (store/node_rows.cpp)");
    const Fields fields(m_columns, row);
    // In the order `fromMap` reads them, so a row damaged in two places fails the same way.
    std::optional<QString> title = fields.text(Title);
    const std::optional<DateTime> created = fields.date(CreatedAt);
    const std::optional<DateTime> updated = fields.date(UpdatedAt);
    auto node = std::make_shared<TreeNode>(title ? std::move(*title) : QStringLiteral("New Page"),
                                           created ? *created : DateTime::nowLocal(),
                                           updated ? *updated : DateTime::nowLocal());
    node->id = fields.integer(Id);
    node->parentId = fields.integer(ParentId);
    node->content = fields.text(Content);
    node->sortOrder = fields.integer(SortOrder).value_or(0);
    node->isExpanded = fields.flag(IsExpanded);
    node->isCode = fields.flag(IsCode);
    node->isTask = fields.flag(IsTask);
    node->completed = fields.flag(Completed);
    node->syncDeleted = fields.flag(SyncDeleted);
    node->dueDate = fields.date(DueDate);
    node->syncId = fields.text(SyncId);
    node->repeatRule = fields.text(RepeatRule);
    // Not kept, but a wrong kind here means a damaged row.
    fields.integer(SyncRevision);
    fields.integer(SyncDirty);
    return node;
}

} // namespace twiglore
