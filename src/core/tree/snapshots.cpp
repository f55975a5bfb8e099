/*
 * Copies, compares and merges the node fields that undo steps hold, and supplies titles and labels
 * for display. TreeHistory takes copies with of(), turns two of them into a bit mask with
 * differences(), and passes that mask to take() to put back just those fields.
 */
#include "snapshots.h"

#include <QCoreApplication>

namespace twiglore {

QString DeletedSnapshot::title() const
{
    // A missing title or one of another type is not converted; both give "Untitled".
    const QVariant value = subtree.value(QStringLiteral("title"));
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("Untitled");
}

NodeFields NodeFields::of(const TreeNode &node)
{
    return {node.title, node.content, node.isTask, node.completed, node.dueDate, node.isCode};
}

int NodeFields::differences(const NodeFields &other) const
{
    // Two dates in different time zones are equal when they name the same instant; two missing
    // dates are equal as well.
    const bool sameDue = dueDate.has_value() == other.dueDate.has_value()
        && (!dueDate || dueDate->isAtSameMomentAs(*other.dueDate));
    // A changed title and due date give 1 + 8 = 9. A missing page and an empty one count as the
    // same.
    return (title != other.title ? Title : 0) | (isTask != other.isTask ? Task : 0)
        | (completed != other.completed ? Completed : 0) | (sameDue ? 0 : DueDate)
        | (isCode != other.isCode ? Code : 0) | (content.value_or(QString()) != other.content.value_or(QString()) ? Content : 0);
}

// Fields whose bit is not set keep their present value, so a mask of 0 changes nothing.
void NodeFields::take(const NodeFields &from, int fields)
{
    if (fields & Title)
        title = from.title;
    if (fields & Task)
        isTask = from.isTask;
    if (fields & Completed)
        completed = from.completed;
    if (fields & DueDate)
        dueDate = from.dueDate;
    if (fields & Code)
        isCode = from.isCode;
    if (fields & Content)
        content = from.content;
}

bool NodeFields::sameAs(const NodeFields &other, bool withContent) const
{
    // The page text is already part of differences(); `withContent` adds the stricter test that
    // tells a missing page from an empty one.
    return differences(other) == 0 && (!withContent || content == other.content);
}

QString sortModeLabel(SortMode mode)
{
    switch (mode) {
    case SortMode::titleAsc:
        return QCoreApplication::translate("SortMode", "Title A → Z");
    case SortMode::oldestFirst:
        return QCoreApplication::translate("SortMode", "Oldest first");
    case SortMode::newestFirst:
        return QCoreApplication::translate("SortMode", "Newest first");
    }
    return QString();
}

} // namespace twiglore
