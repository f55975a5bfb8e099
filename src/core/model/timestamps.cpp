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

QString formatWallClock(const QDateTime &dt, int micros)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(d.year(), 4, 10, QLatin1Char('0'))
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(t.hour(), 2, 10, QLatin1Char('0'))
                       .arg(t.minute(), 2, 10, QLatin1Char('0'))
                       .arg(t.second(), 2, 10, QLatin1Char('0'))
                       .arg(t.msec(), 3, 10, QLatin1Char('0'));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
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
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(wallMsecs - 86400 * 1000, Qt::LocalTime).offsetFromUtc();
    return wallMsecs - qint64(offsetBefore) * 1000;
}

} // namespace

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
    return formatWallClock(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), micros) + QLatin1Char('Z');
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

DateTime parseRequiredDate(const QVariant &value)
{
    if (auto parsed = parseOptionalDate(value))
        return *parsed;
    return DateTime::nowLocal();
}

} // namespace twiglore
