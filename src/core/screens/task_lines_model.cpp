/*
 * Serves a flat list of finished lines to a QML view, one row per line and one role per field.
 * `setLines` swaps the whole list inside a model reset, after which the view asks `rowCount` and
 * `data` again.
 */
#include "task_lines_model.h"

namespace twiglore {

namespace {

QString kindName(TaskLine::Kind kind)
{
    switch (kind) {
    case TaskLine::Kind::Bucket:
        return QStringLiteral("bucket");
    case TaskLine::Kind::Group:
        return QStringLiteral("group");
    case TaskLine::Kind::Task:
        break;
    }
    return QStringLiteral("task");
}

} // namespace

void TaskLinesModel::setLines(QList<TaskLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int TaskLinesModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children: giving the size for a valid parent would show the whole list again
    // beneath each row.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant TaskLinesModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of other models or out of range, which `at` below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TaskLine &line = m_lines.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(line.kind);
    case BucketRole:
        return line.bucket;
    case Qt::DisplayRole:
    case TextRole:
        return line.text;
    case ItemIdRole:
        return line.id;
    case CompletedRole:
        return line.completed;
    case DueLabelRole:
        return line.dueLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskLinesModel::roleNames() const
{
    return {{KindRole, "kind"}, {BucketRole, "bucket"}, {TextRole, "text"}, {ItemIdRole, "itemId"}, {CompletedRole, "completed"}, {DueLabelRole, "dueLabel"}};
}

} // namespace twiglore
