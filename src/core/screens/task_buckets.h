#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "model/tree_node.h"

namespace twiglore {

/// Where an open task stands by its due date, in the order the tasks screen lists them.
enum class TaskBucket {
    Overdue,
    Today,
    Future
};

/// The open tasks of one parent that fall into one bucket.
struct ParentGroup
{
    /// The tasks' parent node; null for top-level tasks.
    NodePtr parent;
    /// The path from the root down to and including the parent; empty for top-level tasks.
    QList<NodePtr> ancestors;
    QList<NodePtr> tasks;
    /// The key the group was gathered under: the tasks' `parentId`.
    std::optional<qint64> parentId;
};

struct BucketModel
{
    TaskBucket bucket = TaskBucket::Future;
    QList<ParentGroup> groups;
};

namespace taskbuckets {

/// "Overdue", "Today", "Future".
QString bucketName(TaskBucket bucket);
/// "overdue", "today", "future": the same in every language (colours are chosen by it).
QString bucketKey(TaskBucket bucket);

/// The bucket of a due date, by local calendar dates: a day before the local date of `now` is
/// overdue, that date is today, a later day (or no date) is future.
TaskBucket bucketFor(const std::optional<DateTime> &due, const QDateTime &now);

/// The smallest due instant among the tasks; nothing when none has a date.
std::optional<DateTime> earliestDue(const QList<NodePtr> &tasks);

/// Sorts the open tasks into buckets and, inside each, into groups by parent. `paths[i]` is the
/// path of `tasks[i]` from its root down to and including the task. Buckets without tasks are
/// left out; groups are ordered by their earliest due date and tasks by due date, undated last,
/// keeping the order met for ties.
QList<BucketModel> build(const QList<NodePtr> &tasks, const QList<QList<NodePtr>> &paths, const QDateTime &now);

} // namespace taskbuckets
} // namespace twiglore
