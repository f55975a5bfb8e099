// The daily reminder: when it comes (the time set in Settings, once a day, not when switched
// off), what it says (the tasks due that day and the overdue count), a missing notification
// service, and a click on it, all against a fake notifier, a fixed clock and a real store.

#include <QSignalSpy>
#include <QTest>

#include "screens/task_reminders.h"
#include "settings/settings_provider.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

class FakeNotifier : public TaskNotifier
{
public:
    bool notify(const QString &title, const QString &body) override
    {
        shown.append({title, body});
        return serviceRunning;
    }
    void click() { Q_EMIT activated(); }

    QList<std::pair<QString, QString>> shown;
    bool serviceRunning = true;
};

struct Fixture
{
    TempStore store;
    SettingsRepository settingsRepository{store.helper.get()};
    SettingsProvider settings{&settingsRepository};
    FakeNotifier notifier;
    TaskReminders reminders{store.repo.get(), &settings, &notifier};
    QDateTime now{QDate(2027, 3, 3), QTime(8, 0)};

    Fixture()
    {
        await(settings.load());
        reminders.setClock([this] { return now; });
    }
    void task(const QString &title, std::optional<QDate> due, bool completed = false)
    {
        auto node = TreeNode::create(title);
        node->isTask = true;
        node->completed = completed;
        if (due)
            node->dueDate = DateTime::localMidnight(*due).toUtc();
        await(store.repo->insertNode(node));
    }
};

} // namespace

class TestTaskReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No session bus for this process: before anything could connect to one.
    void initTestCase() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/twiglore-test-bus"); }
    void onceADayFromTheSetTime();
    void whatItSays_data();
    void whatItSays();
    void switchedOffOrAnotherTime();
    void noServiceFailsNothing();
    void clickOpensTasks();
};

void TestTaskReminders::onceADayFromTheSetTime()
{
    Fixture f;
    f.task(u"Water plants"_s, QDate(2027, 3, 3));
    f.task(u"Pay rent"_s, QDate(2027, 3, 3));
    f.task(u"File taxes"_s, QDate(2027, 2, 20));
    f.task(u"Later"_s, QDate(2027, 3, 9));

    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 0);
    f.now.setTime(QTime(9, 0));
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 1);
    QCOMPARE(f.notifier.shown[0].first, u"Due today: Water plants, Pay rent"_s);
    QCOMPARE(f.notifier.shown[0].second, u"1 overdue"_s);
    // Later the same day: nothing more.
    f.now.setTime(QTime(17, 0));
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 1);
    // The next day's reminder comes when that day's time has come, also if the app slept through it.
    f.now = QDateTime(QDate(2027, 3, 9), QTime(11, 30));
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 2);
    QCOMPARE(f.notifier.shown[1].first, u"Due today: Later"_s);
    QCOMPARE(f.notifier.shown[1].second, u"3 overdue"_s);
}

void TestTaskReminders::whatItSays_data()
{
    QTest::addColumn<QStringList>("tasks"); // title|days from today|done
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("one due") << QStringList{"A|0|0"} << u"Due today: A"_s << QString();
    QTest::newRow("overdue only: none") << QStringList{"A|-1|0"} << QString() << QString();
    QTest::newRow("undated and future: none") << QStringList{"A||0", "B|1|0"} << QString() << QString();
    QTest::newRow("done ones left out") << QStringList{"A|0|1", "B|0|0", "C|-2|1"} << u"Due today: B"_s << QString();
    QTest::newRow("overdue counted") << QStringList{"A|0|0", "B|-1|0", "C|-30|0"} << u"Due today: A"_s << u"2 overdue"_s;
}

void TestTaskReminders::whatItSays()
{
    QFETCH(QStringList, tasks);
    QFETCH(QString, title);
    QFETCH(QString, body);
    const QDate today(2027, 3, 3);
    QList<NodePtr> nodes;
    for (const QString &line : tasks) {
        const QStringList fields = line.split(u'|');
        auto node = TreeNode::create(fields[0]);
        node->isTask = true;
        if (!fields[1].isEmpty())
            node->dueDate = DateTime::localMidnight(today.addDays(fields[1].toInt())).toUtc();
        node->completed = fields[2] == u"1"_s;
        nodes.append(node);
    }
    const auto message = TaskReminders::message(nodes, today);
    QCOMPARE(message.has_value(), !title.isEmpty());
    if (message) {
        QCOMPARE(message->first, title);
        QCOMPARE(message->second, body);
    }
}

void TestTaskReminders::switchedOffOrAnotherTime()
{
    Fixture f;
    f.task(u"Water plants"_s, QDate(2027, 3, 3));
    await(f.settings.setRemindersEnabled(false));
    f.now.setTime(QTime(12, 0));
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 0);

    // On again, at 13:15: not at noon, at 13:15.
    await(f.settings.setRemindersEnabled(true));
    QVERIFY(f.settings.changeReminderTime(u"13:15"_s));
    QTRY_COMPARE(f.settings.reminderTimeText(), u"13:15"_s);
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 0);
    f.now.setTime(QTime(13, 15));
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 1);

    // Times that do not read change nothing; a stored one that does not read means 09:00.
    QVERIFY(!f.settings.changeReminderTime(u"25:00"_s));
    QVERIFY(!f.settings.changeReminderTime(u"soon"_s));
    QCOMPARE(f.settings.reminderTimeText(), u"13:15"_s);
    f.store.db().execute(u"UPDATE settings SET value = 'noonish' WHERE key = 'reminder_time'"_s);
    await(f.settings.load());
    QCOMPARE(f.settings.reminderTime(), QTime(9, 0));
}

void TestTaskReminders::noServiceFailsNothing()
{
    Fixture f;
    f.task(u"Water plants"_s, QDate(2027, 3, 3));
    f.notifier.serviceRunning = false;
    f.now.setTime(QTime(9, 30));
    await(f.reminders.check());
    QCOMPARE(f.notifier.shown.size(), 1);
    QCOMPARE(f.reminders.lastDay(), std::optional<QDate>(QDate(2027, 3, 3)));
    // The desktop notifier without a session bus (this process has none, see initTestCase) says
    // so instead of failing.
    DbusTaskNotifier desktop;
    QVERIFY(!desktop.notify(u"Due today: A"_s, QString()));
}

void TestTaskReminders::clickOpensTasks()
{
    Fixture f;
    QSignalSpy open(&f.reminders, &TaskReminders::openTasksRequested);
    f.notifier.click();
    QCOMPARE(open.count(), 1);
}

QTEST_GUILESS_MAIN(TestTaskReminders)
#include "test_task_reminders.moc"
