// Due-date labels of outline rows and of the title prompt, against a fixed clock in several zones.

#include <ctime>

#include <QSignalSpy>
#include <QTest>

#include "screens/due_format.h"

using namespace twiglore;

namespace {

void useZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Wednesday 2026-03-04, 23:30 UTC: already Thursday in Tokyo, mid-afternoon in Los Angeles.
const DateTime kNow = *DateTime::parse(QStringLiteral("2026-03-04T23:30:00Z"));

} // namespace

class TestDueFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { useZone("UTC"); }
    void formatDue_data();
    void formatDue();
    void formatDueReadsTheInstantInLocalTime_data();
    void formatDueReadsTheInstantInLocalTime();
    void formatDueLabel();
    void rowLabelsFollowTheCalendar();
    void repeatChoicesInPlainWords();
};

void TestDueFormat::formatDue_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("label");
    // Offsets from today, with the due date chosen as that local day (local midnight as UTC).
    for (const QByteArray &zone : {QByteArray("UTC"), QByteArray("America/Los_Angeles")}) {
        // Today is Wednesday, March 4.
        QTest::newRow(zone + " today") << zone << 0 << "Today";
        QTest::newRow(zone + " tomorrow") << zone << 1 << "Tomorrow";
        QTest::newRow(zone + " yesterday") << zone << -1 << "Yesterday";
        QTest::newRow(zone + " in 2 days") << zone << 2 << "Fri";
        QTest::newRow(zone + " in 6 days") << zone << 6 << "Tue";
        QTest::newRow(zone + " in 7 days") << zone << 7 << "Mar 11";
        QTest::newRow(zone + " 2 days ago") << zone << -2 << "Mar 2";
        QTest::newRow(zone + " next year") << zone << 365 << "Mar 4";
        QTest::newRow(zone + " last year") << zone << -70 << "Dec 24";
    }
    // Today is Thursday, March 5 in Tokyo.
    QTest::newRow("Tokyo today") << QByteArray("Asia/Tokyo") << 0 << "Today";
    QTest::newRow("Tokyo tomorrow") << QByteArray("Asia/Tokyo") << 1 << "Tomorrow";
    QTest::newRow("Tokyo in 3 days") << QByteArray("Asia/Tokyo") << 3 << "Sun";
    QTest::newRow("Tokyo in 7 days") << QByteArray("Asia/Tokyo") << 7 << "Mar 12";
    QTest::newRow("Tokyo 3 days ago") << QByteArray("Asia/Tokyo") << -3 << "Mar 2";
}

void TestDueFormat::formatDue()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, days);
    QFETCH(QString, label);
    useZone(zone);
    const QDate today = kNow.localDate();
    const DateTime due = DateTime::localMidnight(today.addDays(days)).toUtc();
    QCOMPARE(duefmt::formatDue(due, today), label);
    // The stored text form reads back to the same label.
    QCOMPARE(duefmt::formatDue(*DateTime::parse(due.toUtcIso()), today), label);
}

void TestDueFormat::formatDueReadsTheInstantInLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("label");
    // The instant 2026-03-05T20:00Z is Thursday evening in UTC, Thursday noon in Los Angeles and
    // early Friday in Tokyo.
    QTest::newRow("UTC") << QByteArray("UTC") << "Tomorrow";
    QTest::newRow("Los Angeles") << QByteArray("America/Los_Angeles") << "Tomorrow";
    QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << "Tomorrow";
    QTest::newRow("Kiritimati") << QByteArray("Pacific/Kiritimati") << "Tomorrow";
}

void TestDueFormat::formatDueReadsTheInstantInLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, label);
    useZone(zone);
    const DateTime due = *DateTime::parse(QStringLiteral("2026-03-05T20:00:00Z"));
    QCOMPARE(duefmt::formatDue(due, kNow.localDate()), label);
    // Against a "today" one day later the same instant is today, one day earlier it is in 2 days.
    QCOMPARE(duefmt::formatDue(due, kNow.localDate().addDays(1)), QStringLiteral("Today"));
    QCOMPARE(duefmt::formatDue(due, kNow.localDate().addDays(-1)), due.localDate().toString(QStringLiteral("ddd")));
}

void TestDueFormat::formatDueLabel()
{
    for (const QByteArray &zone : {QByteArray("UTC"), QByteArray("America/Los_Angeles"), QByteArray("Asia/Tokyo")}) {
        useZone(zone);
        QCOMPARE(duefmt::formatDueLabel(DateTime::localMidnight(QDate(2026, 3, 5)).toUtc()), QStringLiteral("Mar 5, 2026"));
        QCOMPARE(duefmt::formatDueLabel(DateTime::localMidnight(QDate(2100, 1, 1)).toUtc()), QStringLiteral("Jan 1, 2100"));
        DueFormat qml;
        QCOMPARE(qml.formatDayLabel(QStringLiteral("2026-12-31")), QStringLiteral("Dec 31, 2026"));
        QCOMPARE(qml.formatDue(QVariant()), QString());
    }
}

void TestDueFormat::rowLabelsFollowTheCalendar()
{
    // An outline row binds its label to `currentDay`: the label moves on at local midnight.
    useZone("Europe/Berlin");
    QDateTime now(QDate(2027, 10, 30), QTime(23, 59), Qt::LocalTime);
    CalendarDay calendar;
    calendar.setClock([&] { return now; });
    DueFormat qml;
    qml.setCalendar(&calendar);
    QSignalSpy dayChanged(&qml, &DueFormat::currentDayChanged);
    // Due Sunday 31 October, the day Berlin's clocks go back.
    const QVariant due = DateTime::localMidnight(QDate(2027, 10, 31)).toUtc().toQDateTime();
    QCOMPARE(qml.today(), QStringLiteral("2027-10-30"));
    QCOMPARE(qml.formatDue(due, qml.today()), QStringLiteral("Tomorrow"));
    QCOMPARE(qml.formatDue(due), QStringLiteral("Tomorrow"));

    now = now.addSecs(120);
    calendar.check();
    QCOMPARE(dayChanged.count(), 1);
    QCOMPARE(qml.today(), QStringLiteral("2027-10-31"));
    QCOMPARE(qml.formatDue(due, qml.today()), QStringLiteral("Today"));
    // That day has 25 hours; 24 hours after its midnight it is still Sunday.
    now = QDateTime(QDate(2027, 10, 31), QTime(23, 30), Qt::LocalTime);
    calendar.check();
    QCOMPARE(qml.today(), QStringLiteral("2027-10-31"));
    QCOMPARE(qml.formatDue(due), QStringLiteral("Today"));
    dayChanged.clear();
    now = now.addSecs(3600);
    calendar.check();
    QCOMPARE(dayChanged.count(), 1);
    QCOMPARE(qml.today(), QStringLiteral("2027-11-01"));
    QCOMPARE(qml.formatDue(due), QStringLiteral("Yesterday"));
}

void TestDueFormat::repeatChoicesInPlainWords()
{
    DueFormat qml;
    // Wednesday 31 March 2027: weekly goes on Wednesdays, monthly on the 31st.
    const QString day = QStringLiteral("2027-03-31");
    QStringList labels;
    QStringList rules;
    for (const QVariant &entry : qml.repeatChoices(day, QString())) {
        labels << entry.toMap().value(QStringLiteral("label")).toString();
        rules << entry.toMap().value(QStringLiteral("rule")).toString();
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("Does not repeat"), QStringLiteral("Every day"), QStringLiteral("Every weekday"), QStringLiteral("Every week on Wednesday"), QStringLiteral("Every month on day 31"), QStringLiteral("Every year on Mar 31")}));
    QCOMPARE(rules, (QStringList{QString(), QStringLiteral("FREQ=DAILY"), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"), QStringLiteral("FREQ=WEEKLY;BYDAY=WE"), QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=31"), QStringLiteral("FREQ=YEARLY")}));
    // A stored rule is found among them, or offered as one more choice.
    QCOMPARE(qml.repeatKind(day, QStringLiteral("freq=weekly;byday=we")), QStringLiteral("weekly"));
    QCOMPARE(qml.repeatKind(day, QStringLiteral("FREQ=MONTHLY")), QStringLiteral("monthly"));
    QCOMPARE(qml.repeatKind(day, QString()), QStringLiteral("none"));
    QCOMPARE(qml.repeatKind(day, QStringLiteral("FREQ=DAILY;INTERVAL=3")), QStringLiteral("current"));
    const QVariantList withCurrent = qml.repeatChoices(day, QStringLiteral("FREQ=DAILY;INTERVAL=3"));
    QCOMPARE(withCurrent.last().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Every 3 days"));
    QCOMPARE(withCurrent.last().toMap().value(QStringLiteral("rule")).toString(), QStringLiteral("FREQ=DAILY;INTERVAL=3"));
    QCOMPARE(qml.repeatLabel(QStringLiteral("FREQ=WEEKLY;BYDAY=MO")), QStringLiteral("↻ weekly"));
    QCOMPARE(qml.repeatLabel(QString()), QString());
}

QTEST_GUILESS_MAIN(TestDueFormat)
#include "test_due_format.moc"
