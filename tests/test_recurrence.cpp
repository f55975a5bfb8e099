// Repeating tasks: rule texts read and written back, the next day of each kind of schedule (with
// the awkward days: the 31st, 29 February, weekdays over a weekend), and what a tick does to a
// repeating task in the store, its page and its history.

#include <QSignalSpy>
#include <QTest>

#include "store/node_repository.h"
#include "test_support.h"
#include "screens/screen_flows.h"
#include "tree/recurrence.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"
#include "zone_scope.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

// Checks repeat rules on two levels: the pure functions in `recurrence`, which turn a rule text
// into dates, stored text, messages and labels, and the tree over a SQLite store, where ticking a
// repeating task moves it on instead of completing it. The first four tests are driven by tables
// of rows and touch no store. The other three build their own TempStore and TreeProvider, insert a
// task through the repository, reload the tree so that it knows the node, and then act through the
// tree and its history. Results are read from the database columns and, after a tick or an undo,
// also from the node the tree holds, so that the two cannot drift apart unnoticed. Where a tick
// depends on the current day, the test sets it with setToday().
class TestRecurrence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs these slots by name: it runs nextDue_data() first, then nextDue() once per
    // row. Renaming one of a pair without the other leaves QFETCH without its columns.
    void nextDue_data();
    void nextDue();
    void rulesReadAndWritten_data();
    void rulesReadAndWritten();
    void badRulesAreRefused_data();
    void badRulesAreRefused();
    void plainWords_data();
    void plainWords();
    void tickMovesARepeatingTaskOn();
    void undoOfATickPutsThePageBack_data();
    void undoOfATickPutsThePageBack();
    void ruleSurvivesOtherEdits();
};

// Rows of rule, due day, day of the tick and expected next day. 1 March 2027 is a Monday, which is
// the key to the weekly rows.
void TestRecurrence::nextDue_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("next");

    // Ticked on its day, ahead of it, and days after it: always after both the due day and today.
    QTest::newRow("daily, on the day") << u"FREQ=DAILY"_s << QDate(2027, 3, 1) << QDate(2027, 3, 1) << QDate(2027, 3, 2);
    // The later of the two days counts: due on the 5th and ticked on the 1st gives the 6th, not
    // the 2nd, which would bring the same occurrence round again.
    QTest::newRow("daily, ticked early") << u"FREQ=DAILY"_s << QDate(2027, 3, 5) << QDate(2027, 3, 1) << QDate(2027, 3, 6);
    // Missed days are not caught up one by one: a single tick goes from the 1st past the 8th to
    // the 9th.
    QTest::newRow("daily, a week late") << u"FREQ=DAILY"_s << QDate(2027, 3, 1) << QDate(2027, 3, 8) << QDate(2027, 3, 9);
    QTest::newRow("daily, over the year's end") << u"FREQ=DAILY"_s << QDate(2027, 12, 31) << QDate(2027, 12, 31)
                                                << QDate(2028, 1, 1);
    QTest::newRow("every 3 days, on the day") << u"FREQ=DAILY;INTERVAL=3"_s << QDate(2027, 3, 1) << QDate(2027, 3, 1)
                                              << QDate(2027, 3, 4);
    // Late: the schedule's own days stay (1, 4, 7, 10 …), the next after today is taken.
    QTest::newRow("every 3 days, late") << u"FREQ=DAILY;INTERVAL=3"_s << QDate(2027, 3, 1) << QDate(2027, 3, 8)
                                        << QDate(2027, 3, 10);
    // The 7th is itself a day of the schedule (1, 4, 7, 10), but the result must lie strictly
    // after today, so it is the 10th.
    QTest::newRow("every 3 days, late onto one of its days") << u"FREQ=DAILY;INTERVAL=3"_s << QDate(2027, 3, 1)
                                                             << QDate(2027, 3, 7) << QDate(2027, 3, 10);
    QTest::newRow("weekly on Monday, ticked Wednesday") << u"FREQ=WEEKLY;BYDAY=MO"_s << QDate(2027, 3, 1)
                                                        << QDate(2027, 3, 3) << QDate(2027, 3, 8);
    QTest::newRow("weekdays, Friday") << u"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"_s << QDate(2027, 3, 5) << QDate(2027, 3, 5)
                                      << QDate(2027, 3, 8);
    QTest::newRow("weekdays, Tuesday") << u"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"_s << QDate(2027, 3, 2)
                                       << QDate(2027, 3, 2) << QDate(2027, 3, 3);
    // Saturday the 6th is not in the list and neither is Sunday, so the next match is Monday the
    // 8th.
    QTest::newRow("weekdays, ticked on Saturday") << u"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"_s << QDate(2027, 3, 5)
                                                  << QDate(2027, 3, 6) << QDate(2027, 3, 8);
    // The interval counts whole weeks, not days from the due day. Thursday the 4th is the last
    // listed day of its week, the week of the 8th is skipped, and the Monday of the week after is
    // the 15th.
    QTest::newRow("every 2 weeks on Monday, Thursday") << u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"_s << QDate(2027, 3, 4)
                                                       << QDate(2027, 3, 4) << QDate(2027, 3, 15);
    // Without BYDAY the weekday comes from the due day: Wednesday the 3rd leads to Wednesday the
    // 10th.
    QTest::newRow("weekly, the due day's weekday") << u"FREQ=WEEKLY"_s << QDate(2027, 3, 3) << QDate(2027, 3, 3)
                                                   << QDate(2027, 3, 10);
    // Months without a 31st have no such day: the schedule skips them.
    QTest::newRow("monthly on the 31st, January") << u"FREQ=MONTHLY;BYMONTHDAY=31"_s << QDate(2027, 1, 31)
                                                  << QDate(2027, 1, 31) << QDate(2027, 3, 31);
    QTest::newRow("monthly on the 31st, March") << u"FREQ=MONTHLY;BYMONTHDAY=31"_s << QDate(2027, 3, 31)
                                                << QDate(2027, 3, 31) << QDate(2027, 5, 31);
    // The due day need not fit the rule: from 2 March the 15th of the same month is still ahead,
    // so no month is stepped over.
    QTest::newRow("monthly on the 15th, due before it") << u"FREQ=MONTHLY;BYMONTHDAY=15"_s << QDate(2027, 3, 2)
                                                        << QDate(2027, 3, 2) << QDate(2027, 3, 15);
    // The step of three months crosses the year's end: November 2027 leads to February 2028.
    QTest::newRow("every 3 months on the 1st") << u"FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=1"_s << QDate(2027, 11, 1)
                                               << QDate(2027, 11, 1) << QDate(2028, 2, 1);
    // 29 February comes only in leap years.
    QTest::newRow("yearly on 29 February") << u"FREQ=YEARLY"_s << QDate(2028, 2, 29) << QDate(2028, 2, 29)
                                           << QDate(2032, 2, 29);
    // From 2028 the leap years are 2032 and 2036. By 1 January 2033 the first of them has passed,
    // so 2036 is taken.
    QTest::newRow("yearly on 29 February, ticked late") << u"FREQ=YEARLY"_s << QDate(2028, 2, 29) << QDate(2033, 1, 1)
                                                        << QDate(2036, 2, 29);
    QTest::newRow("yearly") << u"FREQ=YEARLY"_s << QDate(2027, 6, 30) << QDate(2027, 7, 2) << QDate(2028, 6, 30);
}

// Checks the exact day for a dated task, then runs the same rule without a due day, where only the
// bounds are checked because the exact day differs from rule to rule.
void TestRecurrence::nextDue()
{
    QFETCH(QString, rule);
    QFETCH(QDate, due);
    QFETCH(QDate, today);
    QFETCH(QDate, next);
    QCOMPARE(recurrence::nextDue(rule, due, today), std::optional<QDate>(next));
    // Without a due day the schedule starts today.
    const auto undated = recurrence::nextDue(rule, std::nullopt, today);
    // QVERIFY leaves the test when it fails, so the optional is not dereferenced below while
    // empty.
    QVERIFY(undated.has_value());
    QVERIFY(*undated > today);
}

// Rows of a rule as typed and the one form it is stored in: upper case, FREQ first, then INTERVAL,
// then the days.
void TestRecurrence::rulesReadAndWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("daily") << u"FREQ=DAILY"_s << u"FREQ=DAILY"_s;
    QTest::newRow("interval 1 is left out") << u"FREQ=DAILY;INTERVAL=1"_s << u"FREQ=DAILY"_s;
    // Case, blanks and the order of parts are forgiven on reading. Weekdays are sorted by the
    // week, so "fr,mo" is written as "MO,FR".
    QTest::newRow("lower case, blanks, any order") << u" interval=2 ; byday=fr,mo ; freq=weekly "_s
                                                   << u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR"_s;
    QTest::newRow("weekday twice") << u"FREQ=WEEKLY;BYDAY=MO,MO,TU"_s << u"FREQ=WEEKLY;BYDAY=MO,TU"_s;
    QTest::newRow("monthly") << u"FREQ=MONTHLY;BYMONTHDAY=31"_s << u"FREQ=MONTHLY;BYMONTHDAY=31"_s;
    QTest::newRow("yearly every 2") << u"FREQ=YEARLY;INTERVAL=2"_s << u"FREQ=YEARLY;INTERVAL=2"_s;
}

// Parses the typed text, writes it back, and parses the result again.
void TestRecurrence::rulesReadAndWritten()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QString why;
    const auto rule = recurrence::parse(text, &why);
    QVERIFY2(rule, qPrintable(why));
    QCOMPARE(recurrence::toText(*rule), stored);
    // The stored form must read back as an equal rule, otherwise a rule would change its meaning
    // just by being saved and loaded.
    QCOMPARE(recurrence::parse(stored), rule);
}

// Rows of refused texts with the exact message for each. A change of wording in the parser has to
// be made here too.
void TestRecurrence::badRulesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QString() << u"The repeat rule is empty."_s;
    QTest::newRow("no frequency") << u"INTERVAL=2"_s << u"The repeat rule needs FREQ (DAILY, WEEKLY, MONTHLY or YEARLY)."_s;
    QTest::newRow("hourly") << u"FREQ=HOURLY"_s << u"A task repeats daily, weekly, monthly or yearly, not \"HOURLY\"."_s;
    QTest::newRow("interval 0") << u"FREQ=DAILY;INTERVAL=0"_s << u"The interval must be a whole number from 1 to 999."_s;
    QTest::newRow("interval text") << u"FREQ=DAILY;INTERVAL=two"_s << u"The interval must be a whole number from 1 to 999."_s;
    QTest::newRow("bad weekday") << u"FREQ=WEEKLY;BYDAY=XX"_s << u"\"XX\" is not a weekday (MO, TU, WE, TH, FR, SA, SU)."_s;
    // The iCalendar format allows a numbered weekday such as 1MO, the first Monday; rules here
    // take plain weekdays only.
    QTest::newRow("numbered weekday") << u"FREQ=WEEKLY;BYDAY=1MO"_s << u"\"1MO\" is not a weekday (MO, TU, WE, TH, FR, SA, SU)."_s;
    QTest::newRow("weekdays on a daily rule") << u"FREQ=DAILY;BYDAY=MO"_s << u"Weekdays (BYDAY) go only with a weekly rule."_s;
    QTest::newRow("day 32") << u"FREQ=MONTHLY;BYMONTHDAY=32"_s << u"The day of the month must be from 1 to 31."_s;
    QTest::newRow("month day on a weekly rule") << u"FREQ=WEEKLY;BYMONTHDAY=3"_s
                                                << u"A day of the month (BYMONTHDAY) goes only with a monthly rule."_s;
    // COUNT is valid in iCalendar as well, but is refused here rather than ignored, so a rule
    // meant to end does not silently go on for ever.
    QTest::newRow("count") << u"FREQ=DAILY;COUNT=3"_s << u"\"COUNT=3\" is not a part of a repeat rule."_s;
    // A repeated part gets the same message as an unknown one, so the second FREQ does not
    // overwrite the first.
    QTest::newRow("frequency twice") << u"FREQ=DAILY;FREQ=WEEKLY"_s << u"\"FREQ=WEEKLY\" is not a part of a repeat rule."_s;
    QTest::newRow("no value") << u"FREQ"_s << u"\"FREQ\" is not a part of a repeat rule."_s;
}

// A bad text must fail the same way at each entry point: parse() gives no rule and a reason,
// nextAfter() gives no day and shortLabel() an empty text, without throwing.
void TestRecurrence::badRulesAreRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString why;
    QVERIFY(!recurrence::parse(text, &why));
    QCOMPARE(why, reason);
    QVERIFY(!recurrence::nextAfter(text, QDate(2027, 3, 1), QDate(2027, 3, 1)));
    QCOMPARE(recurrence::shortLabel(text), QString());
}

// Rows of rule, start day, the full sentence and the short mark. The start day matters where the
// rule leaves the day open.
void TestRecurrence::plainWords_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("mark");
    const QDate monday(2027, 3, 1);
    QTest::newRow("daily") << u"FREQ=DAILY"_s << monday << u"Every day"_s << u"↻ daily"_s;
    QTest::newRow("every 3 days") << u"FREQ=DAILY;INTERVAL=3"_s << monday << u"Every 3 days"_s << u"↻ every 3 days"_s;
    QTest::newRow("weekly on Monday") << u"FREQ=WEEKLY;BYDAY=MO"_s << monday << u"Every week on Monday"_s << u"↻ weekly"_s;
    // The rule names no weekday, so the sentence takes Wednesday from the start day, 3 March 2027.
    QTest::newRow("weekly, the due day") << u"FREQ=WEEKLY"_s << QDate(2027, 3, 3) << u"Every week on Wednesday"_s
                                         << u"↻ weekly"_s;
    QTest::newRow("weekdays") << u"FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"_s << monday << u"Every weekday"_s << u"↻ weekly"_s;
    QTest::newRow("every 2 weeks") << u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"_s << monday
                                   << u"Every 2 weeks on Monday, Wednesday"_s << u"↻ every 2 weeks"_s;
    // The rule's own day wins over the start day: the text says 31 although the start is the 1st.
    QTest::newRow("monthly") << u"FREQ=MONTHLY;BYMONTHDAY=31"_s << monday << u"Every month on day 31"_s << u"↻ monthly"_s;
    QTest::newRow("yearly") << u"FREQ=YEARLY"_s << QDate(2028, 2, 29) << u"Every year on Feb 29"_s << u"↻ yearly"_s;
}

// shortLabel() gets no start day, so its mark can carry the frequency and interval but not a day
// left open by the rule.
void TestRecurrence::plainWords()
{
    QFETCH(QString, rule);
    QFETCH(QDate, start);
    QFETCH(QString, words);
    QFETCH(QString, mark);
    QCOMPARE(recurrence::describe(rule, start), words);
    QCOMPARE(recurrence::shortLabel(rule), mark);
}

// Follows one task through a tick with a rule, its undo, a tick without a rule, a refused rule and
// an unreadable one. The steps build on each other: each starts from the state the one before
// left.
void TestRecurrence::tickMovesARepeatingTaskOn()
{
    // Midnight of 1 March in Berlin is 23:00 on 28 February in UTC. A due date compared by its UTC
    // day would be one day off, hence the localDate() in the checks below.
    ZoneScope zone("Europe/Berlin");
    TempStore store;
    TreeProvider tree(store.repo.get());
    await(tree.initialize());
    auto node = TreeNode::create(u"Take out the bins"_s);
    node->isTask = true;
    node->content = u"Both bins"_s;
    node->dueDate = DateTime::localMidnight(QDate(2027, 3, 1)).toUtc();
    node->repeatRule = u"FREQ=WEEKLY;BYDAY=MO"_s;
    const qint64 id = await(store.repo->insertNode(node, u"Both bins"_s));
    await(tree.reload());
    // Fixes today at Wednesday 3 March, which decides both the next due day and the date in the
    // page's "Done" line.
    tree.setToday([] { return QDate(2027, 3, 3); });

    // Ticked on Wednesday 3 March: still open, due Monday 8 March, the page says when it was done.
    auto step = await(tree.history()->beginEdit(tree.nodeById(id), u"tick"_s));
    // The tick runs between beginEdit() and commit(), so that the history holds it as one step for
    // the undo below.
    await(tree.toggleTaskComplete(tree.nodeById(id)));
    await(tree.history()->commit(std::move(step)));
    QCOMPARE(store.column(id, u"completed"_s).toLongLong(), 0);
    QCOMPARE(DateTime::parse(store.column(id, u"due_date"_s).toString())->localDate(), QDate(2027, 3, 8));
    QCOMPARE(store.column(id, u"content"_s).toString(), u"Both bins\n✓ Done 2027-03-03"_s);
    QCOMPARE(store.column(id, u"repeat_rule"_s).toString(), u"FREQ=WEEKLY;BYDAY=MO"_s);
    QCOMPARE(store.column(id, u"sync_dirty"_s).toLongLong(), 1);
    // The node in memory must show the same as the row, without a reload in between.
    const NodePtr shown = tree.nodeById(id);
    QVERIFY(!shown->completed);
    QCOMPARE(shown->dueDate->localDate(), QDate(2027, 3, 8));

    // Undo puts the day back.
    QVERIFY(await(tree.history()->undo()));
    QCOMPARE(DateTime::parse(store.column(id, u"due_date"_s).toString())->localDate(), QDate(2027, 3, 1));

    // Without the rule the tick completes it.
    await(tree.setRepeatRule(tree.nodeById(id), std::nullopt));
    // Removing the rule stores NULL, not an empty text, which the parser would refuse as an empty
    // rule.
    QVERIFY(store.column(id, u"repeat_rule"_s).isNull());
    await(tree.toggleTaskComplete(tree.nodeById(id)));
    QCOMPARE(store.column(id, u"completed"_s).toLongLong(), 1);

    // A rule that cannot be read is refused and changes nothing.
    QVERIFY_THROWS_EXCEPTION(std::exception, await(tree.setRepeatRule(tree.nodeById(id), u"FREQ=SOMETIMES"_s)));
    // Still NULL from the removal above: the refused text did not reach the row.
    QVERIFY(store.column(id, u"repeat_rule"_s).isNull());
    // One written by hand into the file does not stop the tick: the task is completed.
    await(tree.toggleTaskComplete(tree.nodeById(id)));
    // The toggle just before reopened the completed task, so the last one below is a tick again
    // and not an untick. Plain SQL is used because setRepeatRule() refuses such a text.
    store.db().execute(u"UPDATE nodes SET repeat_rule = 'nonsense' WHERE id = ?"_s, {id});
    // The tree does not see a change made by SQL, so it has to read the rows again before the
    // tick.
    await(tree.reload());
    await(tree.toggleTaskComplete(tree.nodeById(id)));
    QCOMPARE(store.column(id, u"completed"_s).toLongLong(), 1);
}

// Rows for the page before the tick, what is typed around the "Done" line afterwards, and the page
// expected once the tick is undone.
void TestRecurrence::undoOfATickPutsThePageBack_data()
{
    QTest::addColumn<QVariant>("page");       // the page before the tick (null: none)
    QTest::addColumn<QString>("typedBefore"); // typed at the start of the page after the tick
    QTest::addColumn<QString>("typedAfter");  // typed at its end after the tick
    QTest::addColumn<QString>("afterUndo");   // the page after the undo; "=" for the page before
    const QVariant none;
    QTest::newRow("a page without a line end") << QVariant(u"Both bins"_s) << QString() << QString() << u"="_s;
    QTest::newRow("a page ending in a line end") << QVariant(u"Both bins\n"_s) << QString() << QString() << u"="_s;
    QTest::newRow("no page at all") << none << QString() << QString() << u"="_s;
    // In Qt 6 a QVariant holding a null QString is not itself null, so this row sets a page, while
    // the one above leaves it out.
    QTest::newRow("an empty page") << QVariant(QString()) << QString() << QString() << u"="_s;
    // Only the line of the undone tick may go: the one of 24 February belongs to the page before.
    QTest::newRow("an earlier tick's line stays") << QVariant(u"Both bins\n✓ Done 2027-02-24"_s) << QString()
                                                  << QString() << u"="_s;
    // The page reads "Green one first. Both bins\n✓ Done 2027-03-03" when the undo runs. Putting
    // the old page back whole would lose the typed words, so just the "Done" line must be taken
    // out.
    QTest::newRow("typing above the line stays") << QVariant(u"Both bins"_s) << u"Green one first. "_s << QString()
                                                 << u"Green one first. Both bins"_s;
    // Here the "Done" line sits in the middle. It goes together with one line end, leaving "Both
    // bins\nRinse them" with no blank line between.
    QTest::newRow("typing below the line stays") << QVariant(u"Both bins"_s) << QString() << u"\nRinse them"_s
                                                 << u"Both bins\nRinse them"_s;
}

// Ticks a task due 1 March on 3 March, optionally edits the page, renames the task, and undoes the
// tick by its serial. Rows with an untouched page go on to check undo and redo.
void TestRecurrence::undoOfATickPutsThePageBack()
{
    QFETCH(QVariant, page);
    QFETCH(QString, typedBefore);
    QFETCH(QString, typedAfter);
    QFETCH(QString, afterUndo);
    ZoneScope zone("America/New_York");
    TempStore store;
    TreeProvider tree(store.repo.get());
    await(tree.initialize());
    auto node = TreeNode::create(u"Take out the bins"_s);
    node->isTask = true;
    if (!page.isNull())
        node->content = page.toString();
    node->dueDate = DateTime::localMidnight(QDate(2027, 3, 1)).toUtc();
    node->repeatRule = u"FREQ=WEEKLY;BYDAY=MO"_s;
    // A task without a page goes through the call without page text, so that its missing page is
    // not turned into an empty one on the way in.
    const qint64 id = page.isNull() ? await(store.repo->insertNode(node)) : await(store.repo->insertNode(node, page.toString()));
    await(tree.reload());
    tree.setToday([] { return QDate(2027, 3, 3); });
    // Raw column values, kept to compare the row after the undo with what was really stored rather
    // than with what the test passed in.
    const QVariant dueBefore = store.column(id, u"due_date"_s);
    const QVariant contentBefore = store.column(id, u"content"_s);
    const QVariant searchBefore = store.column(id, u"content_text"_s);

    // Ticks and records in one go. The serial names this very step, so it can be undone after
    // others have followed.
    const qint64 serial = await(recordedTickStep(&tree, tree.nodeById(id)));
    QVERIFY(serial > 0);
    const QString ticked = store.column(id, u"content"_s).toString();
    QVERIFY2(ticked.endsWith(u"✓ Done 2027-03-03"_s), qPrintable(ticked));
    // The text column has to follow the page, or it would lack the new line.
    QCOMPARE(store.column(id, u"content_text"_s).toString(), ticked);
    QCOMPARE(DateTime::parse(store.column(id, u"due_date"_s).toString())->localDate(), QDate(2027, 3, 8));
    if (!typedBefore.isEmpty() || !typedAfter.isEmpty()) {
        // The editor writes the page as typed, as it does after each pause.
        TreeProvider::TextUpdate update;
        // Typing is laid around the ticked page, so the "Done" line is still in it, no longer
        // necessarily at the end.
        update.content = typedBefore + ticked + typedAfter;
        update.plainText = update.content;
        await(tree.updateNodeText(tree.nodeById(id), update));
    }
    // A later step does not stand in the way: the message's Undo takes back this one.
    await(tree.rename(tree.nodeById(id), u"Bins"_s));

    QVERIFY(await(tree.history()->undoStep(serial)));
    QCOMPARE(store.column(id, u"due_date"_s), dueBefore);
    QCOMPARE(store.column(id, u"completed"_s).toLongLong(), 0);
    if (afterUndo == u"="_s) {
        QCOMPARE(store.column(id, u"content"_s), contentBefore);
        // Checked apart from the value, so that a page that was missing comes back as NULL and not
        // as an empty text.
        QCOMPARE(store.column(id, u"content"_s).isNull(), contentBefore.isNull());
        // Compared as strings, which treats NULL and empty text alike for this column.
        QCOMPARE(store.column(id, u"content_text"_s).toString(), searchBefore.toString());
    } else {
        QCOMPARE(store.column(id, u"content"_s).toString(), afterUndo);
        QCOMPARE(store.column(id, u"content_text"_s).toString(), afterUndo);
    }
    const NodePtr shown = tree.nodeById(id);
    // The tree's node has to match the row after the undo; a missing page counts as an empty one
    // here.
    QCOMPARE(shown->content.value_or(QString()), store.column(id, u"content"_s).toString());
    QCOMPARE(shown->dueDate->localDate(), QDate(2027, 3, 1));
    // The rename came after the tick and must outlast its undo.
    QCOMPARE(shown->title, u"Bins"_s);

    // Ticked and taken back with Ctrl+Z, then done again with Ctrl+Shift+Z: the same tick.
    if (afterUndo == u"="_s) {
        // The undo put the due day back to 1 March, so the second tick starts from the same state
        // and leads to 8 March again.
        QVERIFY(await(recordedTickStep(&tree, tree.nodeById(id))) > 0);
        const QVariant tickedAgain = store.column(id, u"content"_s);
        QVERIFY(await(tree.history()->undo()));
        QCOMPARE(store.column(id, u"content"_s), contentBefore);
        QVERIFY(await(tree.history()->redo()));
        // Redo must bring back the very page of the tick, with its "Done" line there once.
        QCOMPARE(store.column(id, u"content"_s), tickedAgain);
        QCOMPARE(DateTime::parse(store.column(id, u"due_date"_s).toString())->localDate(), QDate(2027, 3, 8));
    }
}

// Sets a rule, then sends other kinds of edit over the same row and checks that the rule is still
// there at the end.
void TestRecurrence::ruleSurvivesOtherEdits()
{
    TempStore store;
    TreeProvider tree(store.repo.get());
    await(tree.initialize());
    auto node = TreeNode::create(u"Water plants"_s);
    node->isTask = true;
    const qint64 id = await(store.repo->insertNode(node));
    await(tree.reload());
    await(tree.setRepeatRule(tree.nodeById(id), u"freq=daily;interval=3"_s));
    // setRepeatRule() stores the normal form, not the text as typed.
    QCOMPARE(store.column(id, u"repeat_rule"_s).toString(), u"FREQ=DAILY;INTERVAL=3"_s);
    // A rename, a page edit and a due date through the tree keep the rule; so does a node written
    // back without it (the field updates leave the rule to its own statement).
    await(tree.rename(tree.nodeById(id), u"Water the plants"_s));
    TreeProvider::TextUpdate update;
    update.content = u"All of them"_s;
    await(tree.updateNodeText(tree.nodeById(id), update));
    await(tree.setDueDate(tree.nodeById(id), DateTime::localMidnight(QDate(2027, 5, 1)).toUtc()));
    const QList<NodePtr> path = await(store.repo->getBreadcrumb(id));
    QVERIFY(!path.isEmpty());
    // The path's read takes its columns from the one column list, so it carries the rule too.
    QCOMPARE(path.last()->repeatRule, std::optional<QString>(u"FREQ=DAILY;INTERVAL=3"_s));
    // A copy, so that clearing the rule does not touch the node the path holds.
    const NodePtr withoutRule = std::make_shared<TreeNode>(*path.last());
    withoutRule->repeatRule.reset();
    await(store.repo->updateNodeFields(withoutRule));
    // The node written back had no rule. Had updateNodeFields() written that column too, any
    // holder of an outdated node could wipe the rule by saving something else.
    QCOMPARE(store.column(id, u"repeat_rule"_s).toString(), u"FREQ=DAILY;INTERVAL=3"_s);
}

// No window is shown here, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(TestRecurrence)
#include "test_recurrence.moc"
