#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QList>

#include "model/tree_node.h"

namespace twiglore {

class CalendarDay;
class NodeRepository;
class SettingsProvider;

/// Where a desktop notification goes. `notify` returns false when it could not be shown (no
/// notification service): nothing else fails. `activated` fires when the user clicks the shown one.
class TaskNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool notify(const QString &title, const QString &body) = 0;

Q_SIGNALS:
    void activated();
};

/// Tries several ways of showing a notification in order and keeps to the first that works;
/// `activated` comes from whichever was clicked. The ways are not taken over.
class FallbackTaskNotifier : public TaskNotifier
{
    Q_OBJECT

public:
    using TaskNotifier::TaskNotifier;
    /// Adds a way after those already there; null is skipped.
    void append(TaskNotifier *way);
    bool notify(const QString &title, const QString &body) override;

private:
    QList<QPointer<TaskNotifier>> m_ways;
};

/// The freedesktop notification service over the session bus (org.freedesktop.Notifications).
/// Without a bus or the service, `notify` returns false.
class DbusTaskNotifier : public TaskNotifier
{
    Q_OBJECT

public:
    explicit DbusTaskNotifier(QObject *parent = nullptr);
    bool notify(const QString &title, const QString &body) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);

private:
    uint m_lastId = 0;
};

/// The daily reminder: once a day, from the time set in Settings (09:00 by default, and only
/// while it is switched on), one notification lists the open tasks due that day and says how many
/// are overdue. Clicking it asks for the tasks page (`openTasksRequested`). Days without a task
/// due get none; a day whose time has passed while the app was closed gets it when the app runs.
class TaskReminders : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit TaskReminders(NodeRepository *repository, SettingsProvider *settings, TaskNotifier *notifier,
                           QObject *parent = nullptr);

    /// Tests: the clock (the shared calendar's by default).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    /// Starts looking once a minute (and at every change of the calendar day).
    void start();
    /// Looks now: notifies when the reminder is due and has not been given today.
    QCoro::Task<> check();

    /// The day the last reminder was given (or found nothing to say).
    std::optional<QDate> lastDay() const { return m_lastDay; }

    /// The notification's texts for these open tasks on `today`: "Due today: A, B" and
    /// "3 overdue"; nothing when none is due that day.
    static std::optional<std::pair<QString, QString>> message(const QList<NodePtr> &openTasks, QDate today);

Q_SIGNALS:
    void openTasksRequested();

private:
    NodeRepository *m_repository;
    QPointer<SettingsProvider> m_settings;
    TaskNotifier *m_notifier;
    Clock m_clock;
    QTimer m_timer;
    std::optional<QDate> m_lastDay;
    bool m_checking = false;
};

} // namespace twiglore
