/*
 * Prints the open tasks as tab-separated lines. Loading goes through the same function as the
 * tasks screen, and the loops only walk its buckets, parent groups and tasks in the order
 * received. A change to sorting or grouping therefore belongs in TasksScreen, not here.
 */
#include "cli.h"

#include <QDateTime>

#include "screens/task_buckets.h"
#include "screens/tasks_screen.h"
#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::cli {

Command tasksCommand()
{
    return {QStringLiteral("tasks"), QStringLiteral("List the open tasks as the tasks page does"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] tasks\n\n"
                           "Prints every open task in the order of the app's tasks page (overdue, today,\n"
                           "future; grouped by parent), one line per task: the bucket (overdue, today or\n"
                           "future), a tab, the node id, a tab, the title, a tab and the due date as the\n"
                           "local day YYYY-MM-DD, or \"-\" when it has none.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                if (!ctx.args.isEmpty()) {
                    ctx.err << "tasks takes no arguments" << Qt::endl;
                    co_return 2;
                }
                NodeRepository repository(&DatabaseHelper::instance());
                // The clock is handed over as a function that returns the current local time.
                const QList<BucketModel> buckets =
                    co_await TasksScreen::loadBuckets(&repository, [] { return QDateTime::currentDateTime(); });
                for (const BucketModel &bucket : buckets) {
                    // Repeated on each line of the bucket, so a line can be understood alone; an
                    // empty bucket prints nothing.
                    const QString name = taskbuckets::bucketKey(bucket.bucket);
                    for (const ParentGroup &group : bucket.groups) {
                        for (const NodePtr &task : group.tasks) {
                            // A task without an id prints -1 and one without a due date prints a
                            // dash, so each line keeps its four columns.
                            ctx.out << name << '\t' << task->id.value_or(-1) << '\t' << oneLine(task->title) << '\t'
                                    << (task->dueDate ? task->dueDate->localDate().toString(Qt::ISODate)
                                                      : QStringLiteral("-"))
                                    << '\n';
                        }
                    }
                }
                co_return 0;
            }};
}

} // namespace twiglore::cli
