// The one timestamp module: canonical UTC writer, the parser for every form we read, and the
// local/UTC distinction. The whole class runs once per time zone (see main) so local conversions
// are checked away from UTC as well.

#include <ctime>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include "model/timestamps.h"

using namespace twiglore;

namespace {

// The zone the current pass runs in, and the UTC offset (minutes) it has on 15 January 2026.
QByteArray g_zone;
// Set by main together with the zone name before each pass. It counts minutes east of UTC, so New
// York is -300 and Kolkata 330.
int g_januaryOffsetMinutes = 0;

// Computes the expected instant through QDateTime alone, so the class under test is not checked
// against itself. QTime stops at milliseconds, which is why microseconds come in as a separate
// argument.
qint64 localUsecs(QDate date, QTime time, int micros = 0)
{
    // The microseconds are added after scaling, so they move the instant forward before 1970 too.
    // For a time that ends on a whole second and micros = 250, the result ends in 000250.
    return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch() * 1000 + micros;
}

// The fraction has exactly three or exactly six digits, and the final Z is required. A local text
// therefore fails to match even when its digits have the same shape. The year is fixed at four
// digits, which is enough for the current times and local texts it is used on.
const QRegularExpression kCanonical(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));

} // namespace

// Qt Test runs each private slot as a test and, where a slot with the same name plus _data exists,
// once for each of its rows. main makes a new object for every time zone. The expected values must
// therefore hold in all the listed zones, or be chosen by g_zone as in the daylight-saving tests.
class TestTimestamps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void zoneIsApplied()
    {
        // Guards the multi-zone passes: the local conversions really follow TZ.
        const QDateTime local(QDate(2026, 1, 15), QTime(12, 0), Qt::LocalTime);
        // offsetFromUtc counts seconds: New York in January gives -18000, and -18000 / 60 = -300.
        QCOMPARE(local.offsetFromUtc() / 60, g_januaryOffsetMinutes);
    }

    // Each row is checked in both directions, as number to text and as text to number. The rows
    // cover both fraction lengths, both sides of the epoch and years at the edges of the
    // four-digit form.
    void canonicalRoundTrip_data()
    {
        QTest::addColumn<qint64>("usecs");
        QTest::addColumn<QString>("text");

        // The cast to qint64 is needed because Qt Test checks a value's type against its column,
        // and a bare 0 would be an int.
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        // Microseconds that are a multiple of 1000 are written as three digits: 123000 gives .123,
        // while 123456 in the next row needs all six.
        QTest::newRow("milliseconds only") << qint64(1772359200123000) << "2026-03-01T10:00:00.123Z";
        QTest::newRow("microseconds") << qint64(1772359200123456) << "2026-03-01T10:00:00.123456Z";
        QTest::newRow("whole second") << qint64(1772359200000000) << "2026-03-01T10:00:00.000Z";
        // Leading zeros must stay: a remainder of 1 microsecond is .000001, and dropping them
        // would turn it into a tenth of a second.
        QTest::newRow("micro only") << qint64(1772359200000001) << "2026-03-01T10:00:00.000001Z";
        QTest::newRow("before 1970") << qint64(-14182940000000) << "1969-07-20T20:17:40.000Z";
        // Negative values must be split downwards. -1 is second -1, which is 23:59:59, plus 999999
        // microseconds; division that truncates towards zero would give second 0 and a negative
        // fraction.
        QTest::newRow("one usec before epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
        // Also before the epoch, but a whole millisecond, so the short fraction is used: second -1
        // plus 999 ms.
        QTest::newRow("one msec before epoch") << qint64(-1000) << "1969-12-31T23:59:59.999Z";
        QTest::newRow("1900") << qint64(-2208988799999999) << "1900-01-01T00:00:00.000001Z";
        QTest::newRow("year 9999") << qint64(253402300799999999) << "9999-12-31T23:59:59.999999Z";
        // The first year with five digits is written without a sign or padding, and the parser has
        // to accept that longer form again.
        QTest::newRow("year 10000") << qint64(253402300800000001) << "10000-01-01T00:00:00.000001Z";
    }

    // Writes the instant as a UTC value and as a local value, then reads the text back.
    void canonicalRoundTrip()
    {
        QFETCH(qint64, usecs);
        QFETCH(QString, text);

        // The second argument chooses the kind of value: true makes it UTC, false local. The
        // instant is the same for both.
        const DateTime utc = DateTime::fromUsecsSinceEpoch(usecs, true);
        QCOMPARE(utc.toUtcIso(), text);
        // For a UTC value both writers agree. They differ only for a local one, as parseLocal
        // shows.
        QCOMPARE(utc.toIsoString(), text);
        // A local value is written in the same canonical form by the store writer.
        QCOMPARE(DateTime::fromUsecsSinceEpoch(usecs, false).toUtcIso(), text);

        const auto parsed = DateTime::parse(text);
        // parse returns an optional. QVERIFY leaves the function on failure, so the lines below
        // never dereference an empty one.
        QVERIFY(parsed);
        QCOMPARE(parsed->usecsSinceEpoch(), usecs);
        QVERIFY(parsed->isUtc());
    }

    // Each input names its zone, by Z or by an offset, and the second column is the same instant
    // in canonical UTC form. The results therefore do not depend on the zone of the pass.
    void parseZoned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");

        QTest::newRow("Z with ms") << "2026-03-01T10:00:00.123Z"
                                   << "2026-03-01T10:00:00.123Z";
        QTest::newRow("Z without fraction") << "2026-03-01T10:00:00Z"
                                            << "2026-03-01T10:00:00.000Z";
        QTest::newRow("Z without seconds") << "2026-03-01T10:00Z"
                                           << "2026-03-01T10:00:00.000Z";
        // Covers two things at once: a small z counts as the UTC mark, and .5 is padded on the
        // right to .500.
        QTest::newRow("lowercase z") << "2026-03-01T10:00:00.5z"
                                     << "2026-03-01T10:00:00.500Z";
        QTest::newRow("six digits +00:00 (server form)")
            << "2026-03-01T10:00:00.123456+00:00"
            << "2026-03-01T10:00:00.123456Z";
        // Six digits in do not mean six digits out. The microseconds below the millisecond are
        // zero, so the writer goes back to .123.
        QTest::newRow("six digits, zero micros") << "2026-03-01T10:00:00.123000+00:00"
                                                 << "2026-03-01T10:00:00.123Z";
        // The digit is a decimal fraction, not a count of milliseconds: .1 is 100 ms.
        QTest::newRow("one digit") << "2026-03-01T10:00:00.1Z"
                                   << "2026-03-01T10:00:00.100Z";
        // Digits after the sixth are dropped, not rounded; rounding .123456789 would give .123457.
        QTest::newRow("nine digits truncate") << "2026-03-01T10:00:00.123456789Z"
                                              << "2026-03-01T10:00:00.123456Z";
        // An offset is subtracted to reach UTC: 12:30 - 02:30 = 10:00. In the next row a negative
        // offset adds instead: 05:00 + 05:00 = 10:00.
        QTest::newRow("positive offset") << "2026-03-01T12:30:00+02:30"
                                         << "2026-03-01T10:00:00.000Z";
        QTest::newRow("negative offset") << "2026-03-01T05:00:00.250-05:00"
                                         << "2026-03-01T10:00:00.250Z";
        QTest::newRow("offset without colon") << "2026-03-01T11:00:00+0100"
                                              << "2026-03-01T10:00:00.000Z";
        QTest::newRow("offset hours only") << "2026-03-01T11:00:00+01"
                                           << "2026-03-01T10:00:00.000Z";
        // Subtracting five hours from 01:00 goes back over midnight and over a month end. February
        // has 28 days in 2026, so the date becomes the 28th.
        QTest::newRow("offset crosses day") << "2026-03-01T01:00:00+05:00"
                                            << "2026-02-28T20:00:00.000Z";
        // The separator does not decide the kind: with a blank instead of T, the Z still makes it
        // a UTC value.
        QTest::newRow("space separator with Z") << "2026-03-01 10:00:00Z"
                                                << "2026-03-01T10:00:00.000Z";
        QTest::newRow("basic form") << "20260301T100000Z"
                                    << "2026-03-01T10:00:00.000Z";
        QTest::newRow("leap day") << "2024-02-29T23:59:59.999Z"
                                  << "2024-02-29T23:59:59.999Z";
        QTest::newRow("pre-1970 with offset") << "1960-01-01T00:00:00+01:00"
                                              << "1959-12-31T23:00:00.000Z";
    }

    // The offset itself is not kept. Any zoned input becomes a UTC value, so both writers give the
    // canonical text.
    void parseZoned()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);

        const auto parsed = DateTime::parse(text);
        QVERIFY(parsed);
        QVERIFY(parsed->isUtc());
        QCOMPARE(parsed->toUtcIso(), canonical);
        QCOMPARE(parsed->toIsoString(), canonical);
        // The same text as UTF-8 bytes (as the store reads it) gives the same instant.
        const QByteArray utf8 = text.toUtf8();
        // The view only borrows the bytes of utf8, which must therefore stay alive during the
        // call. The length is passed along, so the reader is not told to look for a terminating
        // zero.
        const auto fromBytes = DateTime::parseUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
        QVERIFY(fromBytes);
        // Equality covers the kind as well as the instant, so this also checks that the byte
        // reader returns a UTC value.
        QCOMPARE(*fromBytes, *parsed);
    }

    // None of these texts names a zone, so each is a wall-clock time in the zone of the current
    // pass. The expected instant is computed from date, time and micros at run time, because it
    // differs from pass to pass.
    void parseLocal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("wallClock");

        QTest::newRow("SQLite datetime('now') form")
            << "2026-01-15 08:30:00" << QDate(2026, 1, 15) << QTime(8, 30) << 0 << "2026-01-15T08:30:00.000";
        // A summer date next to the winter one makes zones with daylight saving use both of their
        // offsets within one pass.
        QTest::newRow("summer") << "2026-07-15 08:30:00" << QDate(2026, 7, 15) << QTime(8, 30) << 0
                                << "2026-07-15T08:30:00.000";
        QTest::newRow("T without zone, micros") << "2026-01-15T23:59:59.000250" << QDate(2026, 1, 15)
                                                << QTime(23, 59, 59) << 250 << "2026-01-15T23:59:59.000250";
        QTest::newRow("date only is local midnight")
            << "2026-01-15" << QDate(2026, 1, 15) << QTime(0, 0) << 0 << "2026-01-15T00:00:00.000";
        QTest::newRow("before 1970") << "1965-06-01 08:00:00" << QDate(1965, 6, 1) << QTime(8, 0) << 0
                                     << "1965-06-01T08:00:00.000";
    }

    // Follows one local text through both readers and both writers: toIsoString keeps the wall
    // clock, toUtcIso turns it into the instant.
    void parseLocal()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, micros);
        QFETCH(QString, wallClock);

        const auto parsed = DateTime::parse(text);
        QVERIFY(parsed);
        QVERIFY(!parsed->isUtc());
        QCOMPARE(parsed->usecsSinceEpoch(), localUsecs(date, time, micros));
        // A local value written back keeps its wall clock and has no zone.
        QCOMPARE(parsed->toIsoString(), wallClock);
        QVERIFY(!parsed->toIsoString().endsWith(QLatin1Char('Z')));
        const QByteArray utf8 = text.toUtf8();
        // Compares two optionals, so an empty result from the byte reader would fail here as well.
        QCOMPARE(DateTime::parseUtf8(std::string_view(utf8.constData(), size_t(utf8.size()))), parsed);
        // The store writer still converts it to the UTC instant.
        const auto reparsed = DateTime::parse(parsed->toUtcIso());
        QVERIFY(reparsed);
        QVERIFY(reparsed->isUtc());
        QCOMPARE(reparsed->usecsSinceEpoch(), parsed->usecsSinceEpoch());
        // After the trip through UTC the value is the same moment but of the other kind.
        // isAtSameMomentAs ignores the kind, while == does not.
        QVERIFY(reparsed->isAtSameMomentAs(*parsed));
        QVERIFY(!(*reparsed == *parsed)); // same instant, different kind
    }

    // Holds two groups: texts of a wrong shape, and texts whose shape is right but whose fields
    // are out of range. The second group matters for a reader that goes by fixed positions, since
    // shape alone would let them pass.
    void parseRejects_data()
    {
        QTest::addColumn<QString>("text");

        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("word") << "yesterday";
        QTest::newRow("month 13") << "2026-13-01T00:00:00Z";
        QTest::newRow("30 February") << "2026-02-30T00:00:00Z";
        QTest::newRow("hour 25") << "2026-03-01T25:00:00Z";
        QTest::newRow("minute 60") << "2026-03-01T10:60:00Z";
        // The minutes of an offset have a range too, even though +05:99 could be added up as a
        // number.
        QTest::newRow("offset minutes 99") << "2026-03-01T10:00:00+05:99";
        // The whole text has to be used up; a valid start followed by other characters is no date.
        QTest::newRow("trailing junk") << "2026-03-01T10:00:00Zjunk";
        QTest::newRow("leading junk") << "x2026-03-01T10:00:00Z";
        QTest::newRow("fraction without digits") << "2026-03-01T10:00:00.Z";
        QTest::newRow("slashes") << "2026/03/01 10:00:00";
        QTest::newRow("time only") << "10:00:00";
        // Shaped like the canonical form, but not a real date-time.
        QTest::newRow("canonical, 30 February") << "2026-02-30T00:00:00.000Z";
        // 2025 is not divisible by 4. In the next row 1900 is, but as a century not divisible by
        // 400 it has no leap day either, unlike 2000, which is accepted further down.
        QTest::newRow("canonical, 29 February 2025") << "2025-02-29T00:00:00.000Z";
        QTest::newRow("canonical, 29 February 1900") << "1900-02-29T00:00:00.000Z";
        QTest::newRow("canonical, month 0") << "2026-00-10T00:00:00.000Z";
        QTest::newRow("canonical, day 0") << "2026-01-00T00:00:00.000Z";
        QTest::newRow("canonical, 31 April") << "2026-04-31T00:00:00.000000Z";
        // Hour 24 is refused and not carried into the next day; second 60 is refused in the same
        // way.
        QTest::newRow("canonical, hour 24") << "2026-03-01T24:00:00.000Z";
        QTest::newRow("canonical, second 60") << "2026-03-01T10:00:60.000Z";
        QTest::newRow("canonical, year 0") << "0000-01-01T00:00:00.000Z";
        QTest::newRow("canonical, letter in minutes") << "2026-03-01T10:0a:00.000Z";
        // The sign and two digits fill exactly the three places of a millisecond fraction, so each
        // place must be checked to be a digit.
        QTest::newRow("canonical, sign in fraction") << "2026-03-01T10:00:00.-12Z";
        // The commas stand exactly where the dashes belong, so the separators must be checked and
        // not skipped by position.
        QTest::newRow("canonical, comma separators") << "2026,03,01T10:00:00.000Z";
        QTest::newRow("canonical, +00:00 on 31 June") << "2026-06-31T10:00:00.123456+00:00";
    }

    // The instants sit where calendar arithmetic tends to slip: the leap day of 2000, the first
    // moment of year 1, a negative value with a microsecond part, and the last millisecond of
    // February 2100.
    void canonicalFormsReadLikeAnyOther_data()
    {
        QTest::addColumn<qint64>("usecs");
        QTest::newRow("2000-02-29 (century leap day)") << qint64(951782400000000);
        QTest::newRow("now-ish") << qint64(1772359200123456);
        QTest::newRow("before 1970") << qint64(-14182939999999);
        QTest::newRow("year 1") << qint64(-62135596800000000);
        // 2100 is not a leap year, so one millisecond later is 1 March. A rule that looked only at
        // division by 4 would be off by a day.
        QTest::newRow("end of 2100 February") << qint64(4107542399999000);
    }

    void canonicalFormsReadLikeAnyOther()
    {
        // The common store and server forms take a short way; it must agree with the general one.
        QFETCH(qint64, usecs);
        const QString canonical = DateTime::fromUsecsSinceEpoch(usecs, true).toUtcIso();
        QString general = canonical;
        // An offset without a colon names the same instant but has a different shape from the
        // store and server forms, which sends it through the general parser.
        general.replace(QLatin1Char('Z'), QStringLiteral("+0000"));
        QString server = canonical;
        server.replace(QLatin1Char('Z'), QStringLiteral("+00:00"));

        const auto viaShort = DateTime::parse(canonical);
        const auto viaGeneral = DateTime::parse(general);
        const auto viaServer = DateTime::parse(server);
        QVERIFY(viaShort && viaGeneral && viaServer);
        // Compared with the original number and not only with the other readings, so three equal
        // but wrong results would still fail.
        QCOMPARE(viaShort->usecsSinceEpoch(), usecs);
        QCOMPARE(*viaGeneral, *viaShort);
        QCOMPARE(*viaServer, *viaShort);
    }

    // Tries every rejected text through both entry points, the QString one and the UTF-8 one.
    void parseRejects()
    {
        QFETCH(QString, text);
        QVERIFY(!DateTime::parse(text).has_value());
        const QByteArray utf8 = text.toUtf8();
        QVERIFY(!DateTime::parseUtf8(std::string_view(utf8.constData(), size_t(utf8.size()))).has_value());
    }

    void localRoundTrip_data()
    {
        QTest::addColumn<qint64>("usecs");
        // Instants well away from any daylight-saving change, so local wall clock maps back uniquely.
        QTest::newRow("winter ms") << qint64(1768480200123000);
        QTest::newRow("summer micros") << qint64(1784116800123456);
        QTest::newRow("before 1970") << qint64(-14182940000000);
        // One microsecond after the row above and still negative, so the fraction has to be taken
        // downwards from a negative number.
        QTest::newRow("sub-ms before 1970") << qint64(-14182939999999);
    }

    // Starts from the instant and goes through the local text. Since that text carries no zone,
    // the trip works only while the zone stays the same between writing and reading.
    void localRoundTrip()
    {
        QFETCH(qint64, usecs);
        const DateTime local = DateTime::fromUsecsSinceEpoch(usecs, false);
        const QString text = local.toIsoString();
        QVERIFY2(!text.endsWith(QLatin1Char('Z')), qPrintable(text));
        // Without the Z, a local text can never be taken for the canonical stored form.
        QVERIFY2(!kCanonical.match(text).hasMatch(), qPrintable(text));
        const auto parsed = DateTime::parse(text);
        QVERIFY(parsed);
        QVERIFY(!parsed->isUtc());
        QCOMPARE(parsed->usecsSinceEpoch(), usecs);
        QCOMPARE(*parsed, local);
    }

    void localMidnightAndDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("winter") << QDate(2026, 1, 15);
        QTest::newRow("summer") << QDate(2026, 7, 15);
        QTest::newRow("new year") << QDate(2027, 1, 1);
        QTest::newRow("before 1970") << QDate(1969, 12, 31);
    }

    // Treats a date without a time as the local midnight that starts it. Away from UTC its stored
    // form can show another day or hour, so the date must always be read back through the local
    // zone.
    void localMidnightAndDate()
    {
        QFETCH(QDate, date);
        const DateTime midnight = DateTime::localMidnight(date);
        QVERIFY(!midnight.isUtc());
        QCOMPARE(midnight.usecsSinceEpoch(), localUsecs(date, QTime(0, 0)));
        QCOMPARE(midnight.localDate(), date);
        QCOMPARE(midnight.toIsoString(), date.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000"));
        // Stored as the UTC instant of that midnight, which reads back as the same local day.
        const auto stored = DateTime::parse(midnight.toUtcIso());
        QVERIFY(stored);
        QCOMPARE(stored->localDate(), date);
        QCOMPARE(stored->usecsSinceEpoch(), midnight.usecsSinceEpoch());
        // One microsecond earlier is the day before.
        QCOMPARE(DateTime::fromUsecsSinceEpoch(midnight.usecsSinceEpoch() - 1, true).localDate(), date.addDays(-1));
    }

    // Takes the clock before and after the three readings, so each must fall between the two
    // bounds. No fixed time has to be assumed.
    void nowForms()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
        const DateTime local = DateTime::nowLocal();
        const DateTime utc = DateTime::nowUtc();
        const QString text = nowUtcIso();
        const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000;

        QVERIFY(!local.isUtc());
        QVERIFY(utc.isUtc());
        for (const DateTime &dt : {local, utc}) {
            QVERIFY(dt.usecsSinceEpoch() >= before);
            QVERIFY(dt.usecsSinceEpoch() <= after);
        }
        QVERIFY2(kCanonical.match(text).hasMatch(), qPrintable(text));
        const auto parsed = DateTime::parse(text);
        QVERIFY(parsed);
        QVERIFY(parsed->usecsSinceEpoch() >= before && parsed->usecsSinceEpoch() <= after);
    }

    // The time spec of a QDateTime decides the kind of the DateTime, and the conversion back
    // restores it.
    void qDateTimeConversion()
    {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1772359200123, Qt::UTC);
        const DateTime fromUtc = DateTime::fromQDateTime(utc);
        QVERIFY(fromUtc.isUtc());
        QCOMPARE(fromUtc.usecsSinceEpoch(), qint64(1772359200123000));
        QCOMPARE(fromUtc.toQDateTime(), utc);
        // The spec is compared separately because QDateTime's == looks only at the moment and
        // would accept a local value for a UTC one.
        QCOMPARE(fromUtc.toQDateTime().timeSpec(), Qt::UTC);

        const QDateTime local = QDateTime::fromMSecsSinceEpoch(1772359200123, Qt::LocalTime);
        const DateTime fromLocal = DateTime::fromQDateTime(local);
        QVERIFY(!fromLocal.isUtc());
        QCOMPARE(fromLocal.toQDateTime(), local);
        QCOMPARE(fromLocal.toQDateTime().timeSpec(), Qt::LocalTime);

        // Sub-millisecond parts are dropped towards the earlier millisecond, also before 1970.
        QCOMPARE(DateTime::fromUsecsSinceEpoch(-1, true).toQDateTime().toMSecsSinceEpoch(), qint64(-1));
        // 1999 microseconds are 1 ms and 999 microseconds, which gives 1 and not 2.
        QCOMPARE(DateTime::fromUsecsSinceEpoch(1999, true).toQDateTime().toMSecsSinceEpoch(), qint64(1));
    }

    // Covers what a database column may hold. A row with an empty canonical text means that no
    // date can be read from the value.
    void storedValueRules_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("canonical"); // empty: no date

        QTest::newRow("canonical text") << QVariant(QStringLiteral("2026-03-01T10:00:00.123Z"))
                                        << "2026-03-01T10:00:00.123Z";
        QTest::newRow("server text") << QVariant(QStringLiteral("2026-03-01T10:00:00.123456+00:00"))
                                     << "2026-03-01T10:00:00.123456Z";
        QTest::newRow("null") << QVariant() << QString();
        QTest::newRow("empty text") << QVariant(QString()) << QString();
        QTest::newRow("empty string") << QVariant(QStringLiteral("")) << QString();
        QTest::newRow("unparsable text") << QVariant(QStringLiteral("not a date")) << QString();
        // A number is not taken as Unix time, even where it would make a plausible date: only text
        // counts as a stored date.
        QTest::newRow("integer") << QVariant::fromValue<qint64>(1772359200) << QString();
        QTest::newRow("double") << QVariant(1.5) << QString();
    }

    // Passes the same value through both readers, which differ only when nothing can be read:
    // parseOptionalDate returns no value, parseRequiredDate returns the current time.
    void storedValueRules()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, canonical);

        const auto optional = parseOptionalDate(value);
        // The two clock readings enclose only the parseRequiredDate call, since its fallback is
        // the one result that depends on the clock.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
        const DateTime required = parseRequiredDate(value);
        const qint64 after = QDateTime::currentMSecsSinceEpoch() * 1000;

        if (canonical.isEmpty()) {
            QVERIFY(!optional.has_value());
            // A required date that cannot be read is the time of reading, as a local value.
            QVERIFY(!required.isUtc());
            QVERIFY(required.usecsSinceEpoch() >= before && required.usecsSinceEpoch() <= after);
        } else {
            QVERIFY(optional.has_value());
            QCOMPARE(optional->toUtcIso(), canonical);
            QCOMPARE(required.toUtcIso(), canonical);
            QVERIFY(required.isUtc());
        }
    }

    void daylightGap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("gapZone");
        // Used only in the pass for gapZone. It applies the offset from before the jump: 02:30 in
        // New York at -05:00 is 07:30 UTC, which the clocks there show as 03:30.
        QTest::addColumn<QString>("utcInGapZone");

        // Wall-clock times the clocks jump over in one zone; elsewhere they are ordinary.
        QTest::newRow("New York spring") << "2026-03-08 02:30:00" << QByteArray("America/New_York")
                                         << "2026-03-08T07:30:00.000Z";
        // The microseconds must survive the correction for the gap as well.
        QTest::newRow("Berlin spring") << "2026-03-29 02:30:00.000250" << QByteArray("Europe/Berlin")
                                       << "2026-03-29T01:30:00.000250Z";
        // 02:00 is the very first moment of the gap, so this checks its lower edge.
        QTest::newRow("Auckland spring") << "2026-09-27T02:00:00" << QByteArray("Pacific/Auckland")
                                         << "2026-09-26T14:00:00.000Z";
        QTest::newRow("Santiago skipped midnight") << "2026-09-06 00:15:00" << QByteArray("America/Santiago")
                                                   << "2026-09-06T04:15:00.000Z";
    }

    // All rows run in every zone, so each is checked both as a time inside the gap and as an
    // ordinary one.
    void daylightGap()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, gapZone);
        QFETCH(QString, utcInGapZone);

        // A stored wall-clock text that does not exist locally is still that date, not "nothing"
        // (which would turn a stored date into the time of reading).
        const auto parsed = DateTime::parse(text);
        QVERIFY(parsed);
        QVERIFY(!parsed->isUtc());
        // In the other zones the wall clock must come back unchanged. The first 19 characters hold
        // date and time down to the second, as in 2026-03-08T02:30:00, so the fraction is left out
        // of the comparison.
        if (g_zone == gapZone)
            QCOMPARE(parsed->toUtcIso(), utcInGapZone);
        else
            QCOMPARE(parsed->toIsoString().left(19), text.left(19).replace(QLatin1Char(' '), QLatin1Char('T')));
    }

    // Where midnight does not exist, the day starts at its first existing moment.
    void localMidnightOfSkippedMidnight()
    {
        // In Santiago the clocks go from 23:59:59 on 5 September 2026 to 01:00 on the 6th.
        const QDate day(2026, 9, 6);
        const DateTime start = DateTime::localMidnight(day);
        QVERIFY(!start.isUtc());
        QCOMPARE(start.localDate(), day);
        // One microsecond before the start is still the previous day, so there is no earlier
        // moment of that day.
        QCOMPARE(DateTime::fromUsecsSinceEpoch(start.usecsSinceEpoch() - 1, false).localDate(), day.addDays(-1));
        if (g_zone == "America/Santiago")
            QCOMPARE(start.toIsoString(), QStringLiteral("2026-09-06T01:00:00.000"));
        else
            QCOMPARE(start.toIsoString(), QStringLiteral("2026-09-06T00:00:00.000"));
    }

    // Order and moment look only at the instant, so a UTC value and a local one can be compared
    // directly: 10 comes before 11.
    void ordering()
    {
        const DateTime a = DateTime::fromUsecsSinceEpoch(10, true);
        const DateTime b = DateTime::fromUsecsSinceEpoch(11, false);
        QVERIFY(a < b);
        QVERIFY(b > a);
        QVERIFY(a.toLocal().isAtSameMomentAs(a));
        QVERIFY(!a.toLocal().isUtc());
        QVERIFY(b.toUtc().isUtc());
        // Going to local and back restores the kind as well as the instant, which == requires.
        QCOMPARE(a.toLocal().toUtc(), a);
    }
};

// Written by hand in place of a Qt Test main macro, because the whole class must run once for each
// zone in one process.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    struct Zone
    {
        const char *tz;
        // The offset in force in January, daylight saving included: Auckland is in its summer
        // then, hence 13 hours and not 12.
        int januaryOffsetMinutes;
    };
    // UTC, a western zone with daylight saving, a half-hour zone, a southern-hemisphere zone in
    // its summer, a European one, and one whose daylight saving starts at midnight.
    const Zone zones[] = {
        {"UTC", 0},
        {"America/New_York", -5 * 60},
        {"Asia/Kolkata", 5 * 60 + 30},
        {"Pacific/Auckland", 13 * 60},
        {"Europe/Berlin", 60},
        {"America/Santiago", -3 * 60},
    };
    int failures = 0;
    for (const Zone &zone : zones) {
        // Both globals must be set before qExec, because the slots read them while they run.
        g_zone = zone.tz;
        g_januaryOffsetMinutes = zone.januaryOffsetMinutes;
        qputenv("TZ", g_zone);
        // Makes the C library read TZ again. It has to come after qputenv and before the first
        // local conversion of the pass.
        tzset();
        qInfo("--- time zone %s ---", zone.tz);
        TestTimestamps test;
        // qExec returns the number of failed tests, and the sum lets later zones run after a
        // failure. The arguments go to every pass, so choosing one function on the command line
        // runs it in all zones.
        failures += QTest::qExec(&test, argc, argv);
    }
    // Reduced to 0 or 1 because an exit status keeps only eight bits on POSIX systems: 256
    // failures would otherwise look like success.
    return failures == 0 ? 0 : 1;
}

#include "test_timestamps.moc"
