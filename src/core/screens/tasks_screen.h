#pragma once

#include <functional>

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "model/calendar_day.h"
#include "screen_state.h"
#include "tree/tree_provider.h"
#include "task_buckets.h"
#include "task_lines_model.h"

namespace twiglore {

/// The tasks screen's state: every open task in Overdue / Today / Future, grouped by parent.
/// qml/tasks/TasksScreen.qml draws it. It reloads on every change of the tree, ticks tasks off,
/// opens a task in the editor (and reloads when it comes back) and closes with a group's parent
/// for the outline to reveal.
///
/// A load reads and sorts on a worker thread with a connection of its own (tens of thousands of
/// open tasks take a few hundred milliseconds), and hands back the finished buckets and the
/// page's lines. It reads only the headings the page shows; a tick reads its task afresh.
/// Changes that arrive while a load runs make exactly one more load after it; only the last one's
/// result is shown.
class TasksScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TasksScreenState)

    /// The tree state the tasks are read from.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// A load is running (the list is replaced by a progress indicator).
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// The buckets as the page's lines, top to bottom (`linesOf`): the list makes only those in view.
    Q_PROPERTY(twiglore::TaskLinesModel *lines READ lines CONSTANT)
    /// Loaded, and no open task anywhere.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit TasksScreen(QObject *parent = nullptr);

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    /// The clock that decides what "today" is (tests fix it); the calendar's clock by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    /// Whose change of day (local midnight, another time zone) reloads the screen; the app's
    /// shared one by default.
    void setCalendar(CalendarDay *calendar);

    bool loading() const { return m_loading; }
    bool empty() const { return !m_loading && m_buckets.isEmpty(); }
    const QList<BucketModel> &buckets() const { return m_buckets; }
    TaskLinesModel *lines() const { return m_lines; }
    /// The buckets as one line per bucket header, group header and task, in the page's order (on
    /// any thread): a bucket's title ("OVERDUE", …), a group's path ("(Root)" or the titles joined
    /// with " › ") and parent id (-1 for top level), a task's title, id and due label ("Mar 7",
    /// "Mar 7 ↻ weekly" for a repeating task, or "" without due date).
    static QList<TaskLine> linesOf(const QList<BucketModel> &buckets);

    /// Reads the open tasks and their paths through `repository`, on its thread, and sorts them
    /// into buckets as of `clock()`, read after the reads (`twiglore-cli tasks`; the screen reads
    /// through a worker's repository, in one transaction).
    static QCoro::Task<QList<BucketModel>> loadBuckets(NodeRepository *repository, std::function<QDateTime()> clock);

    // --- Flows ------------------------------------------------------------------------------
    /// Reads the tasks again (on a worker thread) and shows them. While a load runs, a further
    /// call only asks the running one for one more read after its own, and returns at once.
    QCoro::Task<> load();
    QCoro::Task<> toggleCompleteFlow(NodePtr task);
    QCoro::Task<> openEditorFlow(NodePtr task);
    /// Closes the page with the group's parent (nothing for top-level groups).
    void openParentFor(NodePtr parent);

    // --- For QML ----------------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleComplete(qint64 taskId);
    Q_INVOKABLE void openEditor(qint64 taskId);
    /// The header of a group was tapped; -1 for the "(Root)" group.
    Q_INVOKABLE void openParent(qint64 parentId);
    /// Keyboard: the task line `step` task lines away from line `from` (Up is -1, Down is 1);
    /// `from` itself when there is none that way. From -1 going down gives the first task.
    Q_INVOKABLE int nextTaskLine(int from, int step) const;
    /// The task line at `line` or, when it is not one, the nearest after it, else before it; -1
    /// when there are no tasks (where the keyboard's place goes after a reload).
    Q_INVOKABLE int taskLineNear(int line) const;
    /// The task id of line `line`; -1 when it is no task line.
    Q_INVOKABLE qint64 taskIdAt(int line) const;

Q_SIGNALS:
    void treeChanged();
    void changed();
    /// Close the page with this node id as its result; an invalid value closes it without one.
    void closeRequested(const QVariant &result);

protected:
    void onClosed() override;

private:
    NodePtr findTask(qint64 id) const;
    NodePtr findParent(qint64 id) const;
    void startFlow(QCoro::Task<> task, const char *what);

    QPointer<TreeProvider> m_tree;
    std::function<QDateTime()> m_clock;
    QPointer<CalendarDay> m_calendar;
    bool m_loading = true;
    bool m_started = false;
    /// A load is running (`load`'s loop); further requests only set `m_reloadWanted`.
    bool m_reading = false;
    bool m_reloadWanted = false;
    QList<BucketModel> m_buckets;
    TaskLinesModel *m_lines;
};

} // namespace twiglore
