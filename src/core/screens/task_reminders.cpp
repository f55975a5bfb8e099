/*
 * Decides once a minute, and at each change of day, whether the daily reminder is due, and sends
 * it through a notifier. `check` passes its cheap tests first, then reads the open tasks, has
 * `message` word them and marks the day as done. `FallbackTaskNotifier` passes a notification
 * along its ways until one accepts it, and relays their clicks.
 */
#include "task_reminders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include "model/async.h"
#include "model/calendar_day.h"
#include "model/logging.h"
#include "settings/settings_provider.h"
#include "store/node_repository.h"

namespace twiglore {

void FallbackTaskNotifier::append(TaskNotifier *way)
{
    if (!way)
        return;
    m_ways.append(way);
    connect(way, &TaskNotifier::activated, this, &TaskNotifier::activated);
}

bool FallbackTaskNotifier::notify(const QString &title, const QString &body)
{
    for (const QPointer<TaskNotifier> &way : std::as_const(m_ways)) {
        // A way destroyed elsewhere reads as null through its `QPointer` and is passed over.
        if (way && way->notify(title, body))
            return true;
    }
    return false;
}

TaskReminders::TaskReminders(NodeRepository *repository, SettingsProvider *settings, TaskNotifier *notifier,
                             QObject *parent)
    : QObject(parent), m_repository(repository), m_settings(settings), m_notifier(notifier)
{
    m_timer.setInterval(60'000);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { detachTask(check(), lcTasksScreen, "the task reminder failed:"); });
    if (m_notifier)
        connect(m_notifier, &TaskNotifier::activated, this, &TaskReminders::openTasksRequested);
}

void TaskReminders::start()
{
    m_timer.start();
    connect(CalendarDay::instance(), &CalendarDay::changed, this,
            [this] { detachTask(check(), lcTasksScreen, "the task reminder failed:"); });
    detachTask(check(), lcTasksScreen, "the task reminder failed:");
}

std::optional<std::pair<QString, QString>> TaskReminders::message(const QList<NodePtr> &openTasks, QDate today)
{
    QStringList dueToday;
    int overdue = 0;
    for (const NodePtr &task : openTasks) {
        if (!task->dueDate || task->completed)
            continue;
        const QDate day = task->dueDate->localDate();
        if (day == today)
            dueToday << task->title;
        else if (day < today)
            ++overdue;
    }
    // Overdue tasks alone give no reminder: none due today and four overdue returns nothing.
    if (dueToday.isEmpty())
        return std::nullopt;
    const QString title = QCoreApplication::translate("TaskReminders", "Due today: %1").arg(dueToday.join(QStringLiteral(", ")));
    const QString body = overdue > 0 ? QCoreApplication::translate("TaskReminders", "%n overdue", nullptr, overdue) : QString();
    return std::pair{title, body};
}

QCoro::Task<> TaskReminders::check()
{
    if (m_checking || !m_repository || !m_notifier)
        co_return;
    const QDateTime now = (m_clock ? m_clock() : CalendarDay::instance()->now()).toLocalTime();
    const QDate today = now.date();
    if (m_lastDay == today)
        co_return;
    // This return and the next leave `m_lastDay` as it was, so switching reminders on later in the
    // day still brings today's at a following check.
    if (m_settings && !m_settings->remindersEnabled())
        co_return;
    const QTime at = m_settings ? m_settings->reminderTime() : QTime(9, 0);
    if (now.time() < at)
        co_return;
    // The read below suspends, and a timer tick may call `check` again meanwhile; the flag makes
    // that call return at once.
    m_checking = true;
    QList<NodePtr> tasks;
    try {
        tasks = co_await m_repository->getIncompleteTasks();
    } catch (...) {
        // Without this reset, one failed read would block all later checks. `m_lastDay` is still
        // unset for today, so the next tick tries again.
        m_checking = false;
        throw;
    }
    m_checking = false;
    // Marked before the message is made, so a day with nothing due is not read again every minute.
    m_lastDay = today;
    if (const auto text = message(tasks, today)) {
        if (!m_notifier->notify(text->first, text->second))
            qCInfo(lcTasksScreen) << "no notification service: the reminder was not shown";
    }
}

} // namespace twiglore
