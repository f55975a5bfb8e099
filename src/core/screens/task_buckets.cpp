/*
 * Sorts a flat list of open tasks by local calendar date into Overdue, Today and Future, and
 * inside each into groups that share a parent id. `build` makes one pass that files every task
 * under its bucket and parent, then orders the groups by `earliestDue` and the tasks in them by
 * due instant, both through `dueBefore`. No state outlives a call: the caller passes in `now`.
 */
#include "task_buckets.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <QCoreApplication>

namespace twiglore::taskbuckets {

namespace {

// Undated after dated; equal when both are undated.
bool dueBefore(const std::optional<DateTime> &a, const std::optional<DateTime> &b)
{
    // Testing `a` first makes two undated values compare false both ways, which the strict weak
    // ordering of `std::stable_sort` requires.
    if (!a)
        return false;
    if (!b)
        return true;
    return a->usecsSinceEpoch() < b->usecsSinceEpoch();
}

} // namespace

QString bucketName(TaskBucket bucket)
{
    switch (bucket) {
    case TaskBucket::Overdue:
        return QCoreApplication::translate("TaskBuckets", "Overdue");
    case TaskBucket::Today:
        return QCoreApplication::translate("TaskBuckets", "Today");
    case TaskBucket::Future:
        break;
    }
    return QCoreApplication::translate("TaskBuckets", "Future");
}

QString bucketKey(TaskBucket bucket)
{
    switch (bucket) {
    case TaskBucket::Overdue:
        return QStringLiteral("overdue");
    case TaskBucket::Today:
        return QStringLiteral("today");
    case TaskBucket::Future:
        break;
    }
    return QStringLiteral("future");
}

TaskBucket bucketFor(const std::optional<DateTime> &due, const QDateTime &now)
{
    if (!due)
        return TaskBucket::Future;
    // By calendar dates, not by 24-hour spans: a day may have 23 or 25 hours when the clocks change.
    const QDate today = now.toLocalTime().date();
    const QDate day = due->localDate();
    // Only the date counts: at 00:10 a task due at 23:30 the evening before is overdue, while at
    // 18:00 one due at 08:00 that morning is still Today.
    if (day < today)
        return TaskBucket::Overdue;
    if (day == today)
        return TaskBucket::Today;
    return TaskBucket::Future;
}

std::optional<DateTime> earliestDue(const QList<NodePtr> &tasks)
{
    std::optional<DateTime> earliest;
    for (const NodePtr &task : tasks) {
        if (task->dueDate && (!earliest || *task->dueDate < *earliest))
            earliest = task->dueDate;
    }
    return earliest;
}

QList<BucketModel> build(const QList<NodePtr> &tasks, const QList<QList<NodePtr>> &paths, const QDateTime &now)
{
    // Indexed by the value of `TaskBucket` (Overdue 0, Today 1, Future 2), so a further bucket
    // needs a larger array here and a place in the loop below.
    std::array<QList<ParentGroup>, 3> gathered;
    // Maps a parent id to its group's position in `gathered`. Positions stay right when an append
    // reallocates the list, where pointers would not. A missing parent id is a key too, so
    // top-level tasks share one group.
    std::array<std::unordered_map<std::optional<qint64>, qsizetype>, 3> groupIndex;
    // The same rule as `bucketFor`, with today's date taken once and each due instant's local day
    // worked out once: tens of thousands of tasks share a few hundred due dates.
    const QDate today = now.toLocalTime().date();
    std::unordered_map<qint64, TaskBucket> bucketOfDue;
    const auto bucketOf = [&](const std::optional<DateTime> &due) {
        if (!due)
            return TaskBucket::Future;
        const auto [at, isNew] = bucketOfDue.try_emplace(due->usecsSinceEpoch());
        if (isNew) {
            const QDate day = due->localDate();
            at->second = day < today ? TaskBucket::Overdue : day == today ? TaskBucket::Today
                                                                          : TaskBucket::Future;
        }
        return at->second;
    };
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const NodePtr &task = tasks[i];
        const size_t b = size_t(bucketOf(task->dueDate));
        QList<ParentGroup> &groups = gathered[b];

        // The size before the append is the position the new group will get: with two groups
        // present, a new parent stores 2 and the append below fills place 2.
        const auto [slot, isNew] = groupIndex[b].try_emplace(task->parentId, groups.size());
        if (!isNew) {
            groups[slot->second].tasks.append(task);
            continue;
        }
        // The path of the group's first task names the group.
        const QList<NodePtr> path = i < paths.size() ? paths[i] : QList<NodePtr>();
        // The path ends with the task itself, so root, A, task gives the ancestors root and A,
        // with A as parent. A path of one node, or none, leaves the parent null.
        const QList<NodePtr> ancestors = path.size() < 2 ? QList<NodePtr>() : path.first(path.size() - 1);
        groups.append({ancestors.isEmpty() ? NodePtr() : ancestors.last(), ancestors, {task}, task->parentId});
    }

    QList<BucketModel> buckets;
    for (TaskBucket bucket : {TaskBucket::Overdue, TaskBucket::Today, TaskBucket::Future}) {
        QList<ParentGroup> &groups = gathered[size_t(bucket)];
        if (groups.isEmpty())
            continue;
        // Each group's earliest date is worked out once here rather than at every comparison of
        // the sort.
        QList<std::pair<std::optional<DateTime>, ParentGroup>> keyed;
        keyed.reserve(groups.size());
        for (ParentGroup &group : groups)
            keyed.append({earliestDue(group.tasks), std::move(group)});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return dueBefore(a.first, b.first); });
        // The groups were moved out into `keyed`, so the emptied shells go before the sorted ones
        // come back.
        groups.clear();
        for (auto &entry : keyed)
            groups.append(std::move(entry.second));
        for (ParentGroup &group : groups) {
            std::stable_sort(group.tasks.begin(), group.tasks.end(),
                             [](const NodePtr &a, const NodePtr &b) { return dueBefore(a->dueDate, b->dueDate); });
        }
        buckets.append({bucket, groups});
    }
    return buckets;
}

} // namespace twiglore::taskbuckets
