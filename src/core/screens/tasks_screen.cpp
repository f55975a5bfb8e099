#include "tasks_screen.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QThreadPool>

#include "model/async.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "store/worker_store.h"
#include "tree/recurrence.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"
#include "model/logging.h"

namespace twiglore {

namespace {

const QString kEditorPage = QStringLiteral("editor/PageEditorScreen");

QString bucketTitle(TaskBucket bucket)
{
    return taskbuckets::bucketName(bucket).toUpper();
}

qint64 groupParentId(const ParentGroup &group)
{
    return group.parent && group.parent->id ? *group.parent->id : qint64(-1);
}

QString groupPath(const ParentGroup &group)
{
    return group.ancestors.isEmpty() ? QCoreApplication::translate("TasksScreen", "(Root)")
                                     : screentext::pathLabel(group.ancestors);
}

// Frees what a load replaced on a pool thread: tens of thousands of nodes and lines take the
// window's thread a noticeable while to free.
void freeElsewhere(QList<BucketModel> buckets, QList<TaskLine> lines)
{
    QThreadPool::globalInstance()->start([buckets = std::move(buckets), lines = std::move(lines)] {});
}

// What a load hands back to the window's thread: the buckets, as a whole and as the page's lines.
struct LoadedTasks
{
    QList<BucketModel> buckets;
    QList<TaskLine> lines;
};

// The open tasks and their paths, read where `repository` lives (a worker thread), sorted into
// buckets as of `clock()`, read after the reads.
QCoro::Task<LoadedTasks> readTasks(NodeRepository *repository, std::function<QDateTime()> clock)
{
    // Both reads in one transaction: every path belongs to the same state of the file as the tasks.
    Transaction snapshot(repository->helper().connection(), Transaction::Mode::Deferred);
    LoadedTasks loaded;
    loaded.buckets = co_await TasksScreen::loadBuckets(repository, std::move(clock));
    snapshot.commit();
    loaded.lines = TasksScreen::linesOf(loaded.buckets);
    co_return loaded;
}

// `readTasks` on a worker thread with a connection of its own to `helper`'s file: at tens of
// thousands of open tasks the reads and the sorting take a few hundred milliseconds, which the
// window's thread must not spend.
QCoro::Task<LoadedTasks> readTasksOffThread(DatabaseHelper *helper, std::function<QDateTime()> clock)
{
    // Opens (creates, migrates) the file here first: the worker only connects to it.
    co_await helper->readDatabase();
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<LoadedTasks>(NodeRepository &)> work = [clock](NodeRepository &worker) {
        return readTasks(&worker, clock);
    };
    // Only reads: it neither waits for an import nor makes an edit wait for it.
    co_return co_await onReadWorker(helper, std::move(work));
}

} // namespace

TasksScreen::TasksScreen(QObject *parent)
    : ScreenState(parent), m_calendar(CalendarDay::instance()), m_lines(new TaskLinesModel(this))
{
}

void TasksScreen::setCalendar(CalendarDay *calendar)
{
    if (m_calendar == calendar)
        return;
    if (m_calendar)
        disconnect(m_calendar, nullptr, this, nullptr);
    m_calendar = calendar;
    if (m_calendar && m_started && isShown())
        connect(m_calendar, &CalendarDay::changed, this, [this] { startFlow(load(), "loading tasks failed:"); });
}

void TasksScreen::startFlow(QCoro::Task<> task, const char *what)
{
    detachTask(std::move(task), lcTasksScreen, what);
}

void TasksScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    if (m_tree && m_started)
        connect(m_tree, &TreeProvider::changed, this, [this] { startFlow(load(), "loading tasks failed:"); });
    Q_EMIT treeChanged();
}

QList<TaskLine> TasksScreen::linesOf(const QList<BucketModel> &buckets)
{
    QList<TaskLine> lines;
    qsizetype count = 0;
    for (const BucketModel &bucket : buckets) {
        count += 1 + bucket.groups.size();
        for (const ParentGroup &group : bucket.groups)
            count += group.tasks.size();
    }
    lines.reserve(count);
    // Tens of thousands of tasks share a few hundred due days and rules: each label is made once.
    std::unordered_map<qint64, QString> dayLabels;
    QHash<QString, QString> ruleLabels;
    const auto dueLabel = [&](const TreeNode &task) {
        QString label;
        if (task.dueDate) {
            const auto [at, isNew] = dayLabels.try_emplace(task.dueDate->usecsSinceEpoch());
            if (isNew)
                at->second = screentext::shortDueLabel(*task.dueDate);
            label = at->second;
        }
        if (!task.repeatRule)
            return label;
        auto rule = ruleLabels.find(*task.repeatRule);
        if (rule == ruleLabels.end())
            rule = ruleLabels.insert(*task.repeatRule, recurrence::shortLabel(*task.repeatRule));
        if (rule->isEmpty())
            return label;
        return label.isEmpty() ? *rule : label + QLatin1Char(' ') + *rule;
    };
    for (const BucketModel &bucket : buckets) {
        const QString key = taskbuckets::bucketKey(bucket.bucket);
        lines.append({TaskLine::Kind::Bucket, key, bucketTitle(bucket.bucket)});
        for (const ParentGroup &group : bucket.groups) {
            lines.append({TaskLine::Kind::Group, key, groupPath(group), groupParentId(group)});
            for (const NodePtr &task : group.tasks)
                lines.append({TaskLine::Kind::Task, key, task->title, task->id.value_or(-1), task->completed, dueLabel(*task)});
        }
    }
    return lines;
}

QCoro::Task<QList<BucketModel>> TasksScreen::loadBuckets(NodeRepository *repository, std::function<QDateTime()> clock)
{
    // Only what the page shows: a tick reads its task afresh before writing it.
    const NodeRepository::OpenTasks open = co_await repository->getOpenTasksWithPaths();
    // "Today" is taken after the reads, right before sorting.
    co_return taskbuckets::build(open.tasks, open.paths, clock());
}

QCoro::Task<> TasksScreen::load()
{
    if (!m_tree)
        co_return;
    m_reloadWanted = true;
    // A running load reads once more when its read ends, however many changes came meanwhile.
    if (m_reading)
        co_return;
    const auto alive = liveness();
    m_reading = true;
    if (!m_loading) {
        m_loading = true;
        Q_EMIT changed();
    }
    std::optional<LoadedTasks> loaded;
    std::exception_ptr failure;
    while (m_reloadWanted && m_tree) {
        m_reloadWanted = false;
        // Named before the await (GCC 12 rule, CONTRIBUTING.md).
        std::function<QDateTime()> clock = m_clock;
        if (!clock)
            clock = m_calendar ? m_calendar->clock() : [] { return QDateTime::currentDateTime(); };
        auto pending = readTasksOffThread(&m_tree->repository()->helper(), std::move(clock));
        try {
            loaded = co_await std::move(pending);
            failure = nullptr;
        } catch (...) {
            loaded.reset();
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
    }
    m_reading = false;
    // A failed read keeps the progress indicator up until a later load succeeds.
    if (failure)
        std::rethrow_exception(failure);
    if (!loaded)
        co_return;
    // The lists held until now are shared with these copies, whose end frees them.
    QList<BucketModel> replacedBuckets = std::exchange(m_buckets, std::move(loaded->buckets));
    QList<TaskLine> replacedLines = m_lines->lines();
    m_lines->setLines(std::move(loaded->lines));
    freeElsewhere(std::move(replacedBuckets), std::move(replacedLines));
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> TasksScreen::toggleCompleteFlow(NodePtr task)
{
    if (!task || !m_tree)
        co_return;
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    // The page's nodes carry only what it shows, and a tick writes the row: it starts from the
    // loaded node, or else from the stored row.
    if (task->id && !tree->nodeById(*task->id)) {
        auto pendingRead = tree->fetchFresh(*task->id);
        NodePtr stored = co_await std::move(pendingRead);
        if (!alive || !stored)
            co_return;
        task = std::move(stored);
    }
    const bool completing = !task->completed;
    const QString title = task->title;
    // A tick here is a step of the tree's history like one in the outline; the task leaves the
    // list, so the message offers it back.
    auto pendingTick = recordedTickStep(tree, task);
    const qint64 step = co_await std::move(pendingTick);
    if (!alive || !completing || step <= 0)
        co_return;
    showUndoSnack(this, tree, QCoreApplication::translate("TasksScreen", "Completed %1").arg(screentext::quoted(title)), step);
}

QCoro::Task<> TasksScreen::openEditorFlow(NodePtr task)
{
    if (!task || !task->id || !host())
        co_return;
    const auto alive = liveness();
    QVariantMap params;
    params.insert(QStringLiteral("nodeId"), *task->id);
    co_await host()->showPage(kEditorPage, params);
    if (!alive)
        co_return;
    co_await load();
}

void TasksScreen::openParentFor(NodePtr parent)
{
    if (!isShown())
        return;
    Q_EMIT closeRequested(parent && parent->id ? QVariant(*parent->id) : QVariant());
}

NodePtr TasksScreen::findTask(qint64 id) const
{
    for (const BucketModel &bucket : m_buckets)
        for (const ParentGroup &group : bucket.groups)
            for (const NodePtr &task : group.tasks)
                if (task->id == id)
                    return task;
    return nullptr;
}

NodePtr TasksScreen::findParent(qint64 id) const
{
    for (const BucketModel &bucket : m_buckets)
        for (const ParentGroup &group : bucket.groups)
            if (group.parent && group.parent->id == id)
                return group.parent;
    return nullptr;
}

void TasksScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_tree)
        connect(m_tree, &TreeProvider::changed, this, [this] { startFlow(load(), "loading tasks failed:"); });
    // At local midnight (or in another zone) the buckets move: Today's tasks become overdue.
    if (m_calendar)
        connect(m_calendar, &CalendarDay::changed, this, [this] { startFlow(load(), "loading tasks failed:"); });
    startFlow(load(), "loading tasks failed:");
}

void TasksScreen::toggleComplete(qint64 taskId)
{
    if (NodePtr task = findTask(taskId))
        startFlow(toggleCompleteFlow(task), "ticking the task failed:");
}

void TasksScreen::openEditor(qint64 taskId)
{
    if (NodePtr task = findTask(taskId))
        startFlow(openEditorFlow(task), "opening the task failed:");
}

void TasksScreen::openParent(qint64 parentId)
{
    openParentFor(parentId < 0 ? nullptr : findParent(parentId));
}

int TasksScreen::nextTaskLine(int from, int step) const
{
    const QList<TaskLine> &lines = m_lines->lines();
    if (step == 0)
        return from;
    const int direction = step > 0 ? 1 : -1;
    int found = from;
    int remaining = std::abs(step);
    for (int line = from + direction; line >= 0 && line < lines.size() && remaining > 0; line += direction) {
        if (lines[line].kind == TaskLine::Kind::Task) {
            found = line;
            --remaining;
        }
    }
    return found;
}

int TasksScreen::taskLineNear(int line) const
{
    const QList<TaskLine> &lines = m_lines->lines();
    if (lines.isEmpty())
        return -1;
    const int start = std::clamp(line, 0, int(lines.size()) - 1);
    for (int i = start; i < lines.size(); ++i)
        if (lines[i].kind == TaskLine::Kind::Task)
            return i;
    for (int i = start - 1; i >= 0; --i)
        if (lines[i].kind == TaskLine::Kind::Task)
            return i;
    return -1;
}

qint64 TasksScreen::taskIdAt(int line) const
{
    const QList<TaskLine> &lines = m_lines->lines();
    if (line < 0 || line >= lines.size() || lines[line].kind != TaskLine::Kind::Task)
        return -1;
    return lines[line].id;
}

void TasksScreen::onClosed()
{
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    if (m_calendar)
        disconnect(m_calendar, nullptr, this, nullptr);
}

} // namespace twiglore
