#include "timestamps.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace twiglore {

namespace {

constexpr qint64 kUsecsPerMsec = 1000;

// Floor division so instants before 1970 split into milliseconds and microseconds correctly.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Writes `value` as exactly `width` decimal digits (zero-padded) and moves `out` past them.
void putDigits(char16_t *&out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

// "YYYY-MM-DDTHH:MM:SS.mmm", and "uuu" after it when there are microseconds. Written digit by
// digit into one buffer: every row read or written goes through here, and the general formatter
// was a good share of exporting or importing a large tree.
QString formatWallClock(const QDateTime &dt, int micros)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int year = d.year();
    if (year < 0 || year > 9999) {
        // Outside four digits: rare enough for the general formatter.
        return QStringLiteral("%1-%2-%3T%4:%5:%6.%7%8")
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'))
            .arg(t.hour(), 2, 10, QLatin1Char('0'))
            .arg(t.minute(), 2, 10, QLatin1Char('0'))
            .arg(t.second(), 2, 10, QLatin1Char('0'))
            .arg(t.msec(), 3, 10, QLatin1Char('0'))
            .arg(micros != 0 ? QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0')) : QString());
    }
    char16_t buffer[26];
    char16_t *out = buffer;
    putDigits(out, year, 4);
    *out++ = u'-';
    putDigits(out, d.month(), 2);
    *out++ = u'-';
    putDigits(out, d.day(), 2);
    *out++ = u'T';
    putDigits(out, t.hour(), 2);
    *out++ = u':';
    putDigits(out, t.minute(), 2);
    *out++ = u':';
    putDigits(out, t.second(), 2);
    *out++ = u'.';
    putDigits(out, t.msec(), 3);
    if (micros != 0)
        putDigits(out, micros, 3);
    QString text;
    text.reserve(27); // room for the zone's "Z"
    text.append(QStringView(buffer, out - buffer));
    return text;
}

// The instant of a local wall-clock time. A time that does not exist locally because the clocks
// jumped forward over it (Qt gives an invalid value there) is read with the offset in force
// before the jump, so it lands as far past the jump as it is past the jump's start and a stored
// text stays a date.
qint64 localWallClockMsecs(QDate date, QTime time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local.toMSecsSinceEpoch();
    const qint64 wallMsecs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(wallMsecs - qint64(86400) * 1000, Qt::LocalTime).offsetFromUtc();
    return wallMsecs - qint64(offsetBefore) * 1000;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (the one QDate uses).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The canonical store form "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z" and the server's "...+00:00" form, read
// without the general pattern: they are nearly every date the program reads, and the pattern was
// most of the cost of loading a large tree. Anything else (or anything invalid) is left to it.
char16_t codeUnit(QChar c)
{
    return c.unicode();
}

char16_t codeUnit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// Written once for UTF-16 text and for UTF-8 bytes straight from a statement (`Text` is
// QStringView or std::string_view).
template <typename Text>
std::optional<qint64> parseCanonicalUtcOf(Text text)
{
    const auto at = [&text](qsizetype i) { return codeUnit(text[decltype(text.size())(i)]); };
    qsizetype end = qsizetype(text.size());
    static constexpr char16_t kOffset[] = u"+00:00";
    const auto endsWithOffset = [&] {
        if (end < 6)
            return false;
        for (qsizetype i = 0; i < 6; ++i) {
            if (at(end - 6 + i) != kOffset[i])
                return false;
        }
        return true;
    };
    if (end > 0 && at(end - 1) == u'Z')
        end -= 1;
    else if (endsWithOffset())
        end -= 6;
    else
        return std::nullopt;
    if (end != 23 && end != 26)
        return std::nullopt;
    bool ok = true;
    auto number = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = at(i);
            if (c < u'0' || c > u'9')
                ok = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    int micros = number(20, end - 20);
    if (end == 23)
        micros *= 1000;
    if (!ok || at(4) != u'-' || at(7) != u'-' || at(10) != u'T' || at(13) != u':' || at(16) != u':' || at(19) != u'.')
        return std::nullopt;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + qint64(hour) * 3600 + qint64(minute) * 60 + second;
    return seconds * 1000000 + micros;
}

std::optional<qint64> parseCanonicalUtc(QStringView text)
{
    return parseCanonicalUtcOf(text);
}

} // namespace

std::optional<DateTime> DateTime::parseUtf8(std::string_view text)
{
    // Bytes that are not plain ASCII are never the canonical form, and the general reader
    // decides about them as it does for any other text.
    if (const auto usecs = parseCanonicalUtcOf(text))
        return fromUsecsSinceEpoch(*usecs, true);
    return parse(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

DateTime DateTime::fromUsecsSinceEpoch(qint64 usecs, bool utc)
{
    DateTime dt;
    dt.m_usecs = usecs;
    dt.m_utc = utc;
    return dt;
}

DateTime DateTime::nowLocal()
{
    return fromUsecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() * kUsecsPerMsec, false);
}

DateTime DateTime::nowUtc()
{
    return fromUsecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() * kUsecsPerMsec, true);
}

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    return fromUsecsSinceEpoch(dt.toMSecsSinceEpoch() * kUsecsPerMsec, dt.timeSpec() == Qt::UTC);
}

DateTime DateTime::localMidnight(QDate date)
{
    return fromQDateTime(QDateTime(date, QTime(0, 0), Qt::LocalTime));
}

std::optional<DateTime> DateTime::parse(const QString &text)
{
    if (const auto usecs = parseCanonicalUtc(text))
        return fromUsecsSinceEpoch(*usecs, true);
    // Date, optional time with optional fraction, optional zone ("Z" or an offset).
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    auto number = [&](int group, int fallback) {
        const QString s = m.captured(group);
        return s.isEmpty() ? fallback : s.toInt();
    };
    const int year = number(1, 0);
    const int month = number(2, 1);
    const int day = number(3, 1);
    const int hour = number(4, 0);
    const int minute = number(5, 0);
    const int second = number(6, 0);
    int micros = 0;
    if (const QString fraction = m.captured(7); !fraction.isEmpty())
        micros = fraction.left(6).leftJustified(6, QLatin1Char('0')).toInt();

    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        return fromUsecsSinceEpoch(localWallClockMsecs(date, time) * kUsecsPerMsec + micros, false);
    }
    int offsetMinutes = 0;
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (minutes > 59)
            return std::nullopt;
        offsetMinutes = hours * 60 + minutes;
        if (m.captured(9) == QLatin1String("-"))
            offsetMinutes = -offsetMinutes;
    }
    const QDateTime utc(date, time, Qt::UTC);
    const qint64 usecs = (utc.toMSecsSinceEpoch() - qint64(offsetMinutes) * 60 * 1000) * kUsecsPerMsec + micros;
    return fromUsecsSinceEpoch(usecs, true);
}

QString DateTime::toUtcIso() const
{
    const qint64 msecs = floorDiv(m_usecs, kUsecsPerMsec);
    const int micros = int(m_usecs - msecs * kUsecsPerMsec);
    QString text = formatWallClock(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), micros);
    text += QLatin1Char('Z');
    return text;
}

QString DateTime::toIsoString() const
{
    if (m_utc)
        return toUtcIso();
    const qint64 msecs = floorDiv(m_usecs, kUsecsPerMsec);
    const int micros = int(m_usecs - msecs * kUsecsPerMsec);
    return formatWallClock(QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime), micros);
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, kUsecsPerMsec), m_utc ? Qt::UTC : Qt::LocalTime);
}

QDate DateTime::localDate() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, kUsecsPerMsec), Qt::LocalTime).date();
}

QString nowUtcIso()
{
    return DateTime::nowUtc().toUtcIso();
}

std::optional<DateTime> parseOptionalDate(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parse(text);
}

std::optional<DateTime> parseOptionalDateUtf8(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return DateTime::parseUtf8(text);
}

DateTime parseRequiredDate(const QVariant &value)
{
    if (auto parsed = parseOptionalDate(value))
        return *parsed;
    return DateTime::nowLocal();
}

} // namespace twiglore
