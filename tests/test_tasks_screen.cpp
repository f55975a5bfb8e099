// The tasks screen: buckets by local calendar day in more than one time zone, the group and task
// orderings, and the screen's load, tick, open and close flows over a real store; the load's read
// on a worker thread, from one snapshot, and the reloads that changes during it cause.

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QUuid>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "held_statement.h"
#include "model/calendar_day.h"
#include "screens/due_format.h"
#include "screens/screen_text.h"
#include "screens/snackbar_messenger.h"
#include "screens/tasks_screen.h"
#include "scripted_dialog_host.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "zone_scope.h"
#include "transfer/data_io.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

DateTime localAt(QDate day, QTime time)
{
    return DateTime::fromQDateTime(QDateTime(day, time, Qt::LocalTime)).toUtc();
}

NodePtr task(qint64 id, std::optional<qint64> parentId, std::optional<DateTime> due, const QString &title = {})
{
    auto node = TreeNode::create(title.isEmpty() ? u"t%1"_s.arg(id) : title);
    node->id = id;
    node->parentId = parentId;
    node->isTask = true;
    node->dueDate = due;
    return node;
}

NodePtr plain(qint64 id, const QString &title, std::optional<qint64> parentId = std::nullopt)
{
    auto node = TreeNode::create(title);
    node->id = id;
    node->parentId = parentId;
    return node;
}

// The start of the load's two reads, as SQLite sees them.
const QByteArray kTasksRead = "SELECT id, parent_id, title, sort_order, is_task, completed, due_date";
const QByteArray kPathsRead = "SELECT id, parent_id, title, sync_deleted FROM nodes WHERE id IN";

// The page's groups as "path: title, title" lines, bucket by bucket.
QStringList shownGroups(const TasksScreen &screen)
{
    QStringList groups;
    QStringList titles;
    const auto endGroup = [&] {
        if (!groups.isEmpty())
            groups.last() += titles.join(u", "_s);
        titles.clear();
    };
    for (const TaskLine &line : screen.lines()->lines()) {
        if (line.kind == TaskLine::Kind::Task) {
            titles << line.text;
        } else if (line.kind == TaskLine::Kind::Group) {
            endGroup();
            groups << line.text + u": "_s;
        }
    }
    endGroup();
    return groups;
}

// The page's lines as the list reads them, through the model's data: kind, bucket, text, id and
// due label, separated by "|".
QStringList shownLines(const TaskLinesModel &model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        QStringList fields;
        for (const int role : {TaskLinesModel::KindRole, TaskLinesModel::BucketRole, TaskLinesModel::TextRole,
                               TaskLinesModel::ItemIdRole, TaskLinesModel::DueLabelRole})
            fields << model.data(index, role).toString();
        if (model.data(index, TaskLinesModel::CompletedRole).toBool())
            fields << u"completed"_s;
        lines << fields.join(u'|');
    }
    return lines;
}

QList<qint64> idsOf(const QList<NodePtr> &nodes)
{
    QList<qint64> ids;
    for (const NodePtr &node : nodes)
        ids.append(node->id.value_or(-1));
    return ids;
}

} // namespace

class TestTasksScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bucketByLocalDay_data();
    void bucketByLocalDay();
    void bucketsAcrossClockChanges_data();
    void bucketsAcrossClockChanges();
    void rollsOverAtLocalMidnight();
    void rollsOverWhenTheZoneChanges();
    void groupsAndOrdering();
    void sameParentInTwoBuckets();

    void loadShowsBucketsWithPaths();
    void tickingTheLastTaskShowsTheEmptyState();
    void tickOffersUndo();
    void tickKeepsWhatThePageDoesNotShow();
    void openingAParentClosesWithIt();
    void returningFromTheEditorReloads();
    void closedScreenStopsFollowingTheTree();
    void readsOffTheWindowThreadFromOneSnapshot();
    void closedWhileLoading_data();
    void closedWhileLoading();
    void changesDuringALoadGiveOneMoreLoad();
    void loadsBesideAnImport();

private:
    struct Fixture
    {
        TempStore store;
        std::unique_ptr<TreeProvider> tree;
        Fixture() : tree(std::make_unique<TreeProvider>(store.repo.get())) {}
        qint64 addTask(const QString &title, std::optional<qint64> parent, std::optional<DateTime> due)
        {
            auto node = TreeNode::create(title);
            node->parentId = parent;
            node->isTask = true;
            node->dueDate = due;
            return await(store.repo->insertNode(node));
        }
        /// An open task written straight on the window's connection, without waiting for work on
        /// a worker thread to end.
        void addTaskNow(const QString &title, qint64 parent)
        {
            const QVariant now = storedDate(DateTime::nowLocal());
            store.db().execute(u"INSERT INTO nodes (parent_id, title, sort_order, is_task, sync_id, created_at, updated_at) "
                               "VALUES (?, ?, 100, 1, ?, ?, ?)"_s,
                               {parent, title, QUuid::createUuid().toString(QUuid::WithoutBraces), now, now});
        }
    };
};

void TestTasksScreen::bucketByLocalDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("dayOffset"); // due day relative to today (local)
    QTest::addColumn<QTime>("dueTime"); // local time on that day
    QTest::addColumn<bool>("hasDue");
    QTest::addColumn<int>("bucket");

    for (const QByteArray &zone : {QByteArray("America/Los_Angeles"), QByteArray("Asia/Tokyo"), QByteArray("UTC")}) {
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", zone.constData(), name); };
        row("yesterday midnight") << zone << -1 << QTime(0, 0) << true << int(TaskBucket::Overdue);
        row("a millisecond before today") << zone << -1 << QTime(23, 59, 59, 999) << true << int(TaskBucket::Overdue);
        row("today midnight") << zone << 0 << QTime(0, 0) << true << int(TaskBucket::Today);
        row("today late evening") << zone << 0 << QTime(23, 59, 59) << true << int(TaskBucket::Today);
        row("tomorrow midnight") << zone << 1 << QTime(0, 0) << true << int(TaskBucket::Future);
        row("next month") << zone << 30 << QTime(0, 0) << true << int(TaskBucket::Future);
        row("no due date") << zone << 0 << QTime() << false << int(TaskBucket::Future);
    }
}

void TestTasksScreen::bucketByLocalDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, dayOffset);
    QFETCH(QTime, dueTime);
    QFETCH(bool, hasDue);
    QFETCH(int, bucket);

    ZoneScope scope(zone);
    // The zone really applies (Tokyo is 9 hours ahead all year, Los Angeles 7 behind in March).
    const QDateTime probe(QDate(2026, 3, 18), QTime(12, 0), Qt::LocalTime);
    const int expectedOffset = zone == "Asia/Tokyo" ? 9 * 3600 : zone == "America/Los_Angeles" ? -7 * 3600
                                                                                               : 0;
    QCOMPARE(probe.offsetFromUtc(), expectedOffset);
    const QDate today(2026, 3, 18);
    const QDateTime now(today, QTime(15, 30), Qt::LocalTime);
    std::optional<DateTime> due;
    if (hasDue)
        due = localAt(today.addDays(dayOffset), dueTime);
    QCOMPARE(int(taskbuckets::bucketFor(due, now)), bucket);

    // The same through the whole build, and a due date picked as local midnight reads back as
    // that day in the labels.
    const QList<BucketModel> buckets = taskbuckets::build({task(1, std::nullopt, due)}, {{}}, now);
    QCOMPARE(buckets.size(), 1);
    QCOMPARE(int(buckets.first().bucket), bucket);
    if (hasDue && dueTime == QTime(0, 0)) {
        const QDate day = today.addDays(dayOffset);
        QCOMPARE(screentext::shortDueLabel(*due),
                 u"%1 %2"_s.arg(screentext::monthAbbreviation(day.month())).arg(day.day()));
    }
}

void TestTasksScreen::bucketsAcrossClockChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("changeDay");
    QTest::addColumn<QTime>("nowTime");
    // The days the clocks go forward (23 hours) and back (25 hours) in 2027.
    const struct
    {
        const char *zone;
        QDate day;
    } changes[] = {{"America/New_York", {2027, 3, 14}}, {"America/New_York", {2027, 11, 7}}, {"Europe/Berlin", {2027, 3, 28}}, {"Europe/Berlin", {2027, 10, 31}}, {"Australia/Sydney", {2027, 4, 4}}, {"Australia/Sydney", {2027, 10, 3}}};
    for (const auto &change : changes) {
        for (const QTime at : {QTime(0, 30), QTime(12, 0), QTime(23, 30)})
            QTest::addRow("%s %s %s", change.zone, qPrintable(change.day.toString(Qt::ISODate)),
                          qPrintable(at.toString(u"HH:mm"_s)))
                << QByteArray(change.zone) << change.day << at;
    }
}

void TestTasksScreen::bucketsAcrossClockChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, changeDay);
    QFETCH(QTime, nowTime);
    ZoneScope scope(zone);
    // The zone really changes its offset that day.
    QVERIFY(QDateTime(changeDay, QTime(0, 0), Qt::LocalTime).offsetFromUtc()
            != QDateTime(changeDay.addDays(1), QTime(0, 0), Qt::LocalTime).offsetFromUtc());

    // Seen on the change day itself, on the day before it and on the day after it.
    for (const QDate today : {changeDay.addDays(-1), changeDay, changeDay.addDays(1)}) {
        const QDateTime now(today, nowTime, Qt::LocalTime);
        const auto bucketOf = [&](int days, QTime time = QTime(0, 0)) {
            return taskbuckets::bucketFor(localAt(today.addDays(days), time), now);
        };
        const QString when = today.toString(Qt::ISODate);
        QVERIFY2(bucketOf(-1, QTime(23, 59)) == TaskBucket::Overdue, qPrintable(when));
        QVERIFY2(bucketOf(0) == TaskBucket::Today, qPrintable(when));
        QVERIFY2(bucketOf(0, QTime(23, 59)) == TaskBucket::Today, qPrintable(when));
        QVERIFY2(bucketOf(1) == TaskBucket::Future, qPrintable(when));
        // The row label agrees with the bucket.
        QCOMPARE(duefmt::formatDue(localAt(today.addDays(1), QTime(0, 0)), now.date()), u"Tomorrow"_s);
        QCOMPARE(duefmt::formatDue(localAt(today, QTime(0, 0)), now.date()), u"Today"_s);
        QCOMPARE(duefmt::formatDue(localAt(today.addDays(-1), QTime(0, 0)), now.date()), u"Yesterday"_s);
    }
}

void TestTasksScreen::rollsOverAtLocalMidnight()
{
    ZoneScope scope("America/New_York");
    Fixture f;
    // The evening before the clocks go forward; the task is due the next day.
    QDateTime now(QDate(2027, 3, 13), QTime(23, 59, 30), Qt::LocalTime);
    const qint64 id = f.addTask(u"Water plants"_s, std::nullopt, localAt(QDate(2027, 3, 14), QTime(0, 0)));
    CalendarDay calendar;
    calendar.setClock([&] { return now; });
    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.setCalendar(&calendar);
    screen.start();
    QTRY_VERIFY(!screen.loading());
    const auto bucketOfTask = [&] {
        for (const TaskLine &line : screen.lines()->lines())
            if (line.kind == TaskLine::Kind::Task && line.id == id)
                return line.bucket;
        return QString();
    };
    QCOMPARE(bucketOfTask(), u"future"_s);

    // A minute later it is Sunday: the open screen moves the task to Today by itself.
    QSignalSpy dayChanged(&calendar, &CalendarDay::changed);
    now = now.addSecs(60);
    calendar.check();
    QCOMPARE(dayChanged.count(), 1);
    QTRY_COMPARE(bucketOfTask(), u"today"_s);

    // Another check on the same day changes nothing.
    calendar.check();
    QCOMPARE(dayChanged.count(), 1);

    // A day later (23 hours on the clock that day) it is overdue.
    now = QDateTime(QDate(2027, 3, 15), QTime(0, 0, 30), Qt::LocalTime);
    calendar.check();
    QTRY_COMPARE(bucketOfTask(), u"overdue"_s);

    // A closed screen no longer follows the calendar.
    screen.close();
    QSignalSpy screenChanged(&screen, &TasksScreen::changed);
    now = now.addDays(1);
    calendar.check();
    QTest::qWait(20);
    QCOMPARE(screenChanged.count(), 0);
}

void TestTasksScreen::rollsOverWhenTheZoneChanges()
{
    // Late Tuesday evening in New York is already Wednesday in Tokyo.
    std::optional<ZoneScope> scope(std::in_place, "America/New_York");
    QDateTime now = QDateTime(QDate(2027, 6, 8), QTime(22, 0), Qt::LocalTime).toUTC();
    CalendarDay calendar;
    calendar.setClock([&] { return now; });
    QCOMPARE(calendar.today(), QDate(2027, 6, 8));
    QSignalSpy dayChanged(&calendar, &CalendarDay::changed);
    scope.reset();
    ZoneScope tokyo("Asia/Tokyo");
    calendar.check();
    QCOMPARE(dayChanged.count(), 1);
    QCOMPARE(calendar.today(), QDate(2027, 6, 9));
    // Another zone on the same date (its offset differs) still tells: stored due instants may now
    // fall on other local days.
    ZoneScope kolkata("Asia/Kolkata");
    calendar.check();
    QCOMPARE(dayChanged.count(), 2);
}

void TestTasksScreen::groupsAndOrdering()
{
    ZoneScope scope("Europe/Berlin");
    const QDate today(2026, 5, 4);
    const QDateTime now(today, QTime(9, 0), Qt::LocalTime);
    const auto in = [&](int days) { return std::optional<DateTime>(localAt(today.addDays(days), QTime(0, 0))); };

    const NodePtr home = plain(100, u"Home"_s);
    const NodePtr garden = plain(101, u"Garden"_s, 100);
    const NodePtr work = plain(200, u"Work"_s);
    // In the order read: parent id, then sort order.
    const QList<NodePtr> tasks{
        task(1, std::nullopt, std::nullopt), // top level, undated
        task(2, std::nullopt, in(9)),        // top level
        task(3, 101, std::nullopt),          // Garden, undated
        task(4, 101, in(5)),                 // Garden
        task(5, 101, in(2)),                 // Garden
        task(6, 200, in(7)),                 // Work
        task(7, 200, std::nullopt),          // Work, undated
        task(8, 300, std::nullopt),          // parent without path (deleted ancestor chain)
    };
    const QList<QList<NodePtr>> paths{
        {tasks[0]},
        {tasks[1]},
        {home, garden, tasks[2]},
        {home, garden, tasks[3]},
        {home, garden, tasks[4]},
        {work, tasks[5]},
        {work, tasks[6]},
        {tasks[7]},
    };
    const QList<BucketModel> buckets = taskbuckets::build(tasks, paths, now);
    QCOMPARE(buckets.size(), 1);
    QCOMPARE(buckets[0].bucket, TaskBucket::Future);
    const QList<ParentGroup> &groups = buckets[0].groups;
    QCOMPARE(groups.size(), 4);
    // Groups by earliest due date; the group without any date last.
    QCOMPARE(groups[0].parentId, std::optional<qint64>(101));
    QCOMPARE(idsOf(groups[0].tasks), (QList<qint64>{5, 4, 3}));
    QCOMPARE(idsOf(groups[0].ancestors), (QList<qint64>{100, 101}));
    QCOMPARE(groups[0].parent, garden);
    QCOMPARE(groups[1].parentId, std::optional<qint64>(200));
    QCOMPARE(idsOf(groups[1].tasks), (QList<qint64>{6, 7}));
    QCOMPARE(groups[2].parentId, std::optional<qint64>());
    QVERIFY(!groups[2].parent);
    QVERIFY(groups[2].ancestors.isEmpty());
    QCOMPARE(idsOf(groups[2].tasks), (QList<qint64>{2, 1}));
    // A cut-short path still groups under the task's parent id, with no ancestors.
    QCOMPARE(groups[3].parentId, std::optional<qint64>(300));
    QVERIFY(groups[3].ancestors.isEmpty());
}

void TestTasksScreen::sameParentInTwoBuckets()
{
    ZoneScope scope("Asia/Kolkata");
    const QDate today(2026, 1, 20);
    const QDateTime now(today, QTime(18, 0), Qt::LocalTime);
    const NodePtr list = plain(9, u"List"_s);
    const QList<NodePtr> tasks{task(1, 9, localAt(today.addDays(-3), QTime(0, 0))), task(2, 9, std::nullopt),
                               task(3, 9, localAt(today, QTime(0, 0)))};
    const QList<BucketModel> buckets = taskbuckets::build(tasks, {{list, tasks[0]}, {list, tasks[1]}, {list, tasks[2]}}, now);
    QCOMPARE(buckets.size(), 3);
    QCOMPARE(buckets[0].bucket, TaskBucket::Overdue);
    QCOMPARE(buckets[1].bucket, TaskBucket::Today);
    QCOMPARE(buckets[2].bucket, TaskBucket::Future);
    for (const BucketModel &bucket : buckets) {
        QCOMPARE(bucket.groups.size(), 1);
        QCOMPARE(bucket.groups[0].parent, list);
    }
    QCOMPARE(idsOf(buckets[2].groups[0].tasks), QList<qint64>{2});
}

void TestTasksScreen::loadShowsBucketsWithPaths()
{
    Fixture f;
    const QDate today = QDate::currentDate();
    const qint64 home = f.store.add(u"Home"_s);
    const qint64 garden = f.store.add(u"Garden"_s, home);
    const qint64 seeds = f.addTask(u"Buy seeds"_s, garden, localAt(today.addDays(-1), QTime(0, 0)));
    const qint64 water = f.addTask(u"Water"_s, garden, localAt(today, QTime(0, 0)));
    const qint64 top = f.addTask(u"Call mum"_s, std::nullopt, std::nullopt);
    const qint64 done = f.addTask(u"Done already"_s, garden, std::nullopt);
    f.store.db().execute(u"UPDATE nodes SET completed = 1 WHERE id = ?"_s, {done});
    const qint64 gone = f.addTask(u"Deleted"_s, garden, std::nullopt);
    await(f.store.repo->deleteNode(gone));

    TasksScreen screen;
    QAbstractItemModelTester tester(screen.lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    screen.setTree(f.tree.get());
    QVERIFY(screen.loading());
    HeldStatement log({});
    await(screen.load());
    QVERIFY(!screen.loading());
    QVERIFY(!screen.empty());
    // One statement for the tasks and one for each level of the tree above them (Garden, then
    // Home), however many tasks there are, in one transaction (one state of the file), after the
    // connection's own set-up.
    const QStringList statements = log.statements();
    const qsizetype begin = statements.indexOf(u"BEGIN"_s);
    QVERIFY(begin >= 0);
    QCOMPARE(statements.mid(begin).size(), 5);
    QVERIFY(statements[begin + 1].startsWith(QString::fromUtf8(kTasksRead)));
    QVERIFY(statements[begin + 2].startsWith(QString::fromUtf8(kPathsRead)));
    QVERIFY(statements[begin + 3].startsWith(QString::fromUtf8(kPathsRead)));
    QCOMPARE(statements[begin + 4], u"COMMIT"_s);

    QCOMPARE(screen.buckets().size(), 3);
    const QDate yesterday = today.addDays(-1);

    // Bucket titles, group paths and parent ids, task titles, ids and due labels, as the page's
    // list reads them.
    const auto due = [](QDate day) { return u"%1 %2"_s.arg(screentext::monthAbbreviation(day.month())).arg(day.day()); };
    const QStringList lines{u"bucket|overdue|OVERDUE|-1|"_s,
                            u"group|overdue|Home \u203A Garden|%1|"_s.arg(garden),
                            u"task|overdue|Buy seeds|%1|%2"_s.arg(seeds).arg(due(yesterday)),
                            u"bucket|today|TODAY|-1|"_s,
                            u"group|today|Home \u203A Garden|%1|"_s.arg(garden),
                            u"task|today|Water|%1|%2"_s.arg(water).arg(due(today)),
                            u"bucket|future|FUTURE|-1|"_s,
                            u"group|future|(Root)|-1|"_s,
                            u"task|future|Call mum|%1|"_s.arg(top)};
    QCOMPARE(shownLines(*screen.lines()), lines);

    // A repeating task carries its mark after the day.
    await(f.tree->setRepeatRule(await(f.tree->fetchFresh(water)), u"FREQ=DAILY;INTERVAL=3"_s));
    await(screen.load());
    QCOMPARE(shownLines(*screen.lines())[5], u"task|today|Water|%1|%2 ↻ every 3 days"_s.arg(water).arg(due(today)));
    await(f.tree->setRepeatRule(await(f.tree->fetchFresh(water)), std::nullopt));
    await(screen.load());
    QCOMPARE(shownLines(*screen.lines()), lines);

    // A reload replaces them (the model tester watches the reset).
    f.store.db().execute(u"UPDATE nodes SET completed = 1 WHERE id = ?"_s, {top});
    await(screen.load());
    QCOMPARE(shownLines(*screen.lines()), lines.first(6));
}

void TestTasksScreen::tickingTheLastTaskShowsTheEmptyState()
{
    Fixture f;
    const qint64 only = f.addTask(u"Only one"_s, std::nullopt, std::nullopt);
    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.start();
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(screen.buckets().size(), 1);

    screen.toggleComplete(only);
    QTRY_VERIFY(screen.empty());
    QCOMPARE(f.store.column(only, u"completed"_s).toLongLong(), 1);
}

void TestTasksScreen::tickOffersUndo()
{
    Fixture f;
    const qint64 id = f.addTask(u"Call the plumber"_s, std::nullopt, std::nullopt);
    SnackbarMessenger messenger;
    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.setMessenger(&messenger);
    await(screen.load());
    await(screen.toggleCompleteFlow(screen.buckets()[0].groups[0].tasks[0]));
    QCOMPARE(f.store.column(id, u"completed"_s).toLongLong(), 1);
    QVERIFY(messenger.showing());
    QCOMPARE(messenger.text(), u"Completed \"Call the plumber\""_s);
    QCOMPARE(messenger.actionLabel(), u"Undo"_s);
    messenger.triggerAction();
    QTRY_COMPARE(f.store.column(id, u"completed"_s).toLongLong(), 0);
    await(screen.load());
    QCOMPARE(screen.buckets().size(), 1);
}

void TestTasksScreen::tickKeepsWhatThePageDoesNotShow()
{
    // The page reads only headings; a tick still writes from the whole stored row.
    Fixture f;
    const QDate today = QDate::currentDate();
    const qint64 plain = f.addTask(u"Plain"_s, std::nullopt, localAt(today, QTime(0, 0)));
    const qint64 repeating = f.addTask(u"Repeating"_s, std::nullopt, localAt(today.addDays(-1), QTime(0, 0)));
    f.store.db().execute(u"UPDATE nodes SET content = 'the page', is_code = 1 WHERE id = ?"_s, {plain});
    f.store.db().execute(u"UPDATE nodes SET content = 'steps', repeat_rule = 'FREQ=DAILY' WHERE id = ?"_s, {repeating});
    TasksScreen screen;
    screen.setTree(f.tree.get());
    await(screen.load());
    for (const BucketModel &bucket : screen.buckets())
        for (const ParentGroup &group : bucket.groups)
            for (const NodePtr &task : group.tasks)
                QVERIFY(!task->content); // headings only

    screen.toggleComplete(plain);
    QTRY_COMPARE(f.store.column(plain, u"completed"_s).toLongLong(), 1);
    QCOMPARE(f.store.column(plain, u"content"_s).toString(), u"the page"_s);
    QCOMPARE(f.store.column(plain, u"is_code"_s).toLongLong(), 1);
    QCOMPARE(f.store.column(plain, u"title"_s).toString(), u"Plain"_s);

    await(screen.load());
    screen.toggleComplete(repeating);
    // A repeating task moves on, still open, and its page keeps what it held.
    QTRY_VERIFY(f.store.column(repeating, u"due_date"_s).toString() != storedDate(localAt(today.addDays(-1), QTime(0, 0))).toString());
    QCOMPARE(f.store.column(repeating, u"completed"_s).toLongLong(), 0);
    QVERIFY(f.store.column(repeating, u"content"_s).toString().startsWith(u"steps"_s));
    QCOMPARE(f.store.column(repeating, u"repeat_rule"_s).toString(), u"FREQ=DAILY"_s);
}

void TestTasksScreen::openingAParentClosesWithIt()
{
    Fixture f;
    const qint64 list = f.store.add(u"List"_s);
    f.addTask(u"Inside"_s, list, std::nullopt);
    f.addTask(u"Top"_s, std::nullopt, std::nullopt);
    TasksScreen screen;
    screen.setTree(f.tree.get());
    await(screen.load());
    QSignalSpy closed(&screen, &TasksScreen::closeRequested);

    screen.openParent(list);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed[0][0].toLongLong(), list);
    // The "(Root)" header closes the page without a node.
    screen.openParent(-1);
    QCOMPARE(closed.count(), 2);
    QVERIFY(!closed[1][0].isValid());
}

void TestTasksScreen::returningFromTheEditorReloads()
{
    Fixture f;
    const qint64 id = f.addTask(u"Finish report"_s, std::nullopt, std::nullopt);
    ScriptedDialogHost host;
    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.setDialogHost(&host);
    await(screen.load());
    QCOMPARE(screen.buckets().size(), 1);

    // While the editor is open the task is completed there (straight in the store, so that no
    // tree notification reloads the screen before it comes back).
    host.answer(u"editor/PageEditorScreen"_s, std::nullopt, [&] {
        f.store.db().execute(u"UPDATE nodes SET completed = 1 WHERE id = ?"_s, {id});
    });
    screen.openEditor(id);
    QTRY_VERIFY(screen.empty());
    QCOMPARE(host.asks().size(), 1);
    QCOMPARE(host.asks()[0].params[u"nodeId"_s].toLongLong(), id);
}

void TestTasksScreen::closedScreenStopsFollowingTheTree()
{
    Fixture f;
    const qint64 id = f.addTask(u"A task"_s, std::nullopt, std::nullopt);
    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.start();
    QTRY_VERIFY(!screen.loading());
    screen.close();
    QSignalSpy changed(&screen, &TasksScreen::changed);
    auto node = await(f.tree->fetchFresh(id));
    await(f.tree->toggleTaskComplete(node));
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(screen.buckets().size(), 1);
}

void TestTasksScreen::readsOffTheWindowThreadFromOneSnapshot()
{
    Fixture f;
    const qint64 home = f.store.add(u"Home"_s);
    const qint64 garden = f.store.add(u"Garden"_s, home);
    f.addTask(u"Water"_s, garden, std::nullopt);
    const qint64 sow = f.addTask(u"Sow"_s, garden, std::nullopt);

    // Held where the tasks have been read and their paths are about to be.
    HeldStatement held(kPathsRead);
    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.start();
    QVERIFY(screen.loading());
    QVERIFY(held.waitUntilReached());
    QVERIFY(held.thread() != QThread::currentThread());
    // The read is still going on, and the event loop turns meanwhile.
    bool turned = false;
    QTimer::singleShot(0, &screen, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY(screen.loading());
    QVERIFY(screen.buckets().isEmpty());

    // Written meanwhile on the window's connection: the paths read after it still belong to the
    // tasks read before it.
    f.store.db().execute(u"UPDATE nodes SET title = 'Yard' WHERE id = ?"_s, {garden});
    f.store.db().execute(u"UPDATE nodes SET completed = 1 WHERE id = ?"_s, {sow});
    held.release();
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(shownGroups(screen), QStringList{u"Home \u203A Garden: Water, Sow"_s});

    await(screen.load());
    QCOMPARE(shownGroups(screen), QStringList{u"Home \u203A Yard: Water"_s});
}

void TestTasksScreen::closedWhileLoading_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("page closed, then destroyed") << true;
    QTest::newRow("destroyed while shown") << false;
}

void TestTasksScreen::closedWhileLoading()
{
    QFETCH(bool, closeFirst);
    Fixture f;
    f.addTask(u"A task"_s, std::nullopt, std::nullopt);
    {
        HeldStatement held(kTasksRead);
        auto screen = std::make_unique<TasksScreen>();
        QPointer<TaskLinesModel> lines = screen->lines();
        screen->setTree(f.tree.get());
        screen->start();
        QVERIFY(held.waitUntilReached());
        if (closeFirst)
            screen->close();
        screen.reset();
        QVERIFY(!lines);
        // A change of the tree now reaches no screen.
        Q_EMIT f.tree->changed();
        // The read ends on its own thread after the screen has gone; nothing is left waiting.
        held.release();
        QTRY_COMPARE(held.statementsStartingWith("COMMIT").size(), 1);
        QTest::qWait(50);
        // The change after the screen went away started no other read.
        QCOMPARE(held.statementsStartingWith(kTasksRead).size(), 1);
    }

    // The store is free for the next screen.
    TasksScreen next;
    next.setTree(f.tree.get());
    await(next.load());
    QCOMPARE(shownGroups(next), QStringList{u"(Root): A task"_s});
}

void TestTasksScreen::changesDuringALoadGiveOneMoreLoad()
{
    Fixture f;
    const qint64 list = f.store.add(u"List"_s);
    const qint64 first = f.addTask(u"First"_s, list, std::nullopt);

    HeldStatement held(kPathsRead);
    TasksScreen screen;
    screen.setTree(f.tree.get());
    // What the page was given to show each time it was told of a change with the list there.
    QStringList shown;
    connect(&screen, &TasksScreen::changed, &screen, [&] {
        if (!screen.loading())
            shown << shownGroups(screen).join(u" | "_s);
    });
    screen.start();
    QVERIFY(held.waitUntilReached());

    // Three edits while the first read is held, each told as a change of the tree.
    f.store.db().execute(u"UPDATE nodes SET title = 'First, renamed' WHERE id = ?"_s, {first});
    Q_EMIT f.tree->changed();
    f.addTaskNow(u"Second"_s, list);
    Q_EMIT f.tree->changed();
    f.store.db().execute(u"UPDATE nodes SET title = 'List, renamed' WHERE id = ?"_s, {list});
    Q_EMIT f.tree->changed();
    QVERIFY(screen.loading());

    held.release();
    QTRY_VERIFY(!screen.loading());
    // The first read's result came from before the edits and is never shown; one more read,
    // not three, shows the newest state.
    QCOMPARE(shown, QStringList{u"List, renamed: First, renamed, Second"_s});
    QCOMPARE(held.statementsStartingWith(kTasksRead).size(), 2);
    QTRY_COMPARE(held.statementsStartingWith("COMMIT").size(), 2);
    QTest::qWait(50);
    QCOMPARE(held.statementsStartingWith(kTasksRead).size(), 2);
    QVERIFY(!screen.loading());
}

void TestTasksScreen::loadsBesideAnImport()
{
    // The page only reads: while an import holds the store on its worker, the page shows the tasks
    // from before it at once, and an edit does not wait for the page's read.
    Fixture f;
    const qint64 list = f.store.add(u"List"_s);
    f.addTask(u"Before"_s, list, std::nullopt);
    DataIO io(f.store.helper.get());
    HeldStatement held("INSERT INTO nodes");
    auto import = io.importJsonUtf8(R"({"version": 1, "tree": [{"title": "Imported", "isTask": true}]})", list);
    QVERIFY(held.waitUntilReached());

    TasksScreen screen;
    screen.setTree(f.tree.get());
    screen.start();
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(shownGroups(screen), QStringList{u"List: Before"_s});

    held.release();
    QCOMPARE(await(std::move(import)), 1);
    await(screen.load());
    QCOMPARE(shownGroups(screen), QStringList{u"List: Before, Imported"_s});
}

QTEST_MAIN(TestTasksScreen)
#include "test_tasks_screen.moc"
