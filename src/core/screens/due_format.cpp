/*
 * Turns due dates, calendar days and repeat rules into the short translated texts the screens
 * show. The free functions work on a DateTime and an explicit day, while the QObject accepts loose
 * QML values, converts them through dueFrom and dayFrom and then calls those functions. The day
 * that counts as today comes from the calendar in m_calendar, or from the system clock when there
 * is none. Its change signal is passed on so that bindings can refresh. The repeat choices and the
 * repeat kind fall back to that same day when the day text cannot be read, so the two agree on
 * what "weekly" and "monthly" mean.
 */
#include "due_format.h"

#include <array>

#include <QCoreApplication>
#include <QDateTime>
#include <QVariantMap>

#include "tree/recurrence.h"

namespace twiglore {

namespace duefmt {

QString monthAbbreviation(int month)
{
    // QT_TRANSLATE_NOOP only marks the words for translation. The lookup happens at each call, so
    // the table can stay static while the language changes.
    static const std::array<const char *, 12> names{
        QT_TRANSLATE_NOOP("Month", "Jan"), QT_TRANSLATE_NOOP("Month", "Feb"), QT_TRANSLATE_NOOP("Month", "Mar"),
        QT_TRANSLATE_NOOP("Month", "Apr"), QT_TRANSLATE_NOOP("Month", "May"), QT_TRANSLATE_NOOP("Month", "Jun"),
        QT_TRANSLATE_NOOP("Month", "Jul"), QT_TRANSLATE_NOOP("Month", "Aug"), QT_TRANSLATE_NOOP("Month", "Sep"),
        QT_TRANSLATE_NOOP("Month", "Oct"), QT_TRANSLATE_NOOP("Month", "Nov"), QT_TRANSLATE_NOOP("Month", "Dec")};
    // QDate::month() gives 0 for an invalid date, so the guard keeps month - 1 inside the table
    // and such a date gets an empty text.
    if (month < 1 || month > 12)
        return {};
    return QCoreApplication::translate("Month", names[month - 1]);
}

QString weekdayAbbreviation(int dayOfWeek)
{
    static const std::array<const char *, 7> names{
        QT_TRANSLATE_NOOP("Weekday", "Mon"), QT_TRANSLATE_NOOP("Weekday", "Tue"), QT_TRANSLATE_NOOP("Weekday", "Wed"),
        QT_TRANSLATE_NOOP("Weekday", "Thu"), QT_TRANSLATE_NOOP("Weekday", "Fri"), QT_TRANSLATE_NOOP("Weekday", "Sat"),
        QT_TRANSLATE_NOOP("Weekday", "Sun")};
    // Qt counts Monday as 1 and gives 0 for an invalid date. That 0 would otherwise index before
    // the table.
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return QCoreApplication::translate("Weekday", names[dayOfWeek - 1]);
}

QString formatDue(const DateTime &due, QDate today)
{
    const QDate day = due.localDate();
    // Counts calendar days, not spans of 24 hours: a due time of 00:30 tomorrow is 1 even when
    // seen at 23:00 today. Both dates must be valid, because daysTo returns 0 for an invalid one.
    const qint64 n = today.daysTo(day);
    if (n == 0)
        return QCoreApplication::translate("DueFormat", "Today");
    if (n == 1)
        return QCoreApplication::translate("DueFormat", "Tomorrow");
    if (n == -1)
        return QCoreApplication::translate("DueFormat", "Yesterday");
    // Stops at 6 because day 7 has the same weekday name as today. Seen on Monday, March 2, 2026,
    // the 8th (n = 6) reads "Sun" and the 9th (n = 7) reads "Mar 9".
    if (n >= 2 && n <= 6)
        return weekdayAbbreviation(day.dayOfWeek());
    return QCoreApplication::translate("DueFormat", "%1 %2").arg(monthAbbreviation(day.month())).arg(day.day());
}

QString formatDue(const DateTime &due)
{
    return formatDue(due, QDate::currentDate());
}

QString formatDueLabel(const DateTime &due)
{
    const QDate day = due.localDate();
    return QCoreApplication::translate("DueFormat", "%1 %2, %3").arg(monthAbbreviation(day.month())).arg(day.day()).arg(day.year());
}

} // namespace duefmt

namespace {

std::optional<DateTime> dueFrom(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A JavaScript Date reaches C++ as a QDateTime, possibly an invalid one, which counts as no
    // due date.
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return DateTime::fromQDateTime(dt);
    }
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parse(text);
}

QDate dayFrom(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // Converted to local time first, since a moment given in UTC can fall on a neighbouring local
    // day.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime().date();
    // Only the date part is read, so "2026-03-05T23:30:00Z" gives March 5 as written, with no time
    // zone shift. Unreadable text gives an invalid QDate, which the callers test for.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

} // namespace

DueFormat::DueFormat(QObject *parent) : QObject(parent)
{
    setCalendar(CalendarDay::instance());
}

void DueFormat::setCalendar(CalendarDay *calendar)
{
    // Drops the old calendar's connection so that it can no longer trigger refreshes here. The
    // QPointer is already null if that calendar was destroyed.
    if (m_calendar)
        disconnect(m_calendar, nullptr, this, nullptr);
    m_calendar = calendar;
    if (m_calendar)
        connect(m_calendar, &CalendarDay::changed, this, &DueFormat::currentDayChanged);
    // Emitted on every call, also for a null calendar, because the new source may give another day
    // than the old one.
    Q_EMIT currentDayChanged();
}

QString DueFormat::formatDue(const QVariant &due, const QVariant &day) const
{
    const auto instant = dueFrom(due);
    if (!instant)
        return {};
    QDate seenOn = day.isValid() && !day.isNull() ? dayFrom(day) : QDate();
    // Covers both a day that was not given and one that could not be read.
    if (!seenOn.isValid())
        seenOn = QDate::fromString(today(), Qt::ISODate);
    return duefmt::formatDue(*instant, seenOn);
}

QString DueFormat::formatDayLabel(const QVariant &day) const
{
    const QDate date = dayFrom(day);
    if (!date.isValid())
        return {};
    // formatDueLabel takes a DateTime and reads its local date, hence local midnight rather than
    // UTC.
    return duefmt::formatDueLabel(DateTime::localMidnight(date));
}

QString DueFormat::repeatLabel(const QString &rule) const
{
    return rule.isEmpty() ? QString() : recurrence::shortLabel(rule);
}

QVariantList DueFormat::repeatChoices(const QString &dayText, const QString &current) const
{
    QDate day = QDate::fromString(dayText, Qt::ISODate);
    if (!day.isValid())
        day = QDate::fromString(today(), Qt::ISODate);
    const auto choice = [&](const char *kind, const QString &rule) {
        QVariantMap entry;
        entry.insert(QStringLiteral("kind"), QString::fromLatin1(kind));
        entry.insert(QStringLiteral("rule"), rule);
        entry.insert(QStringLiteral("label"), rule.isEmpty() ? QCoreApplication::translate("DueFormat", "Does not repeat") : recurrence::describe(rule, day));
        return entry;
    };
    // In Qt's weekday order, so that dayOfWeek() - 1 picks the code. For Thursday, March 5, 2026
    // the weekly rule gets BYDAY=TH and the monthly one BYMONTHDAY=5.
    static const std::array<const char *, 7> codes{"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    QVariantList choices{
        choice("none", QString()),
        choice("daily", QStringLiteral("FREQ=DAILY")),
        choice("weekdays", QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR")),
        choice("weekly", QStringLiteral("FREQ=WEEKLY;BYDAY=") + QLatin1String(codes[size_t(day.dayOfWeek() - 1)])),
        choice("monthly", QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(day.day())),
        choice("yearly", QStringLiteral("FREQ=YEARLY")),
    };
    // Dereferencing the parse result relies on repeatKind, which answers "current" only after it
    // has parsed the same text successfully.
    if (repeatKind(dayText, current) == QLatin1String("current"))
        choices.append(choice("current", recurrence::toText(*recurrence::parse(current))));
    return choices;
}

QString DueFormat::repeatKind(const QString &dayText, const QString &current) const
{
    if (current.trimmed().isEmpty())
        return QStringLiteral("none");
    const auto rule = recurrence::parse(current);
    // A rule that cannot be parsed counts as no rule, just like blank text.
    if (!rule)
        return QStringLiteral("none");
    QDate day = QDate::fromString(dayText, Qt::ISODate);
    if (!day.isValid())
        day = QDate::fromString(today(), Qt::ISODate);
    // Compares the text written back from the parsed rule, not the caller's own spelling of it.
    const QString text = recurrence::toText(*rule);
    if (text == QLatin1String("FREQ=DAILY"))
        return QStringLiteral("daily");
    if (text == QLatin1String("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"))
        return QStringLiteral("weekdays");
    // A weekly rule without weekdays follows the due day, so it matches too. With a Thursday as
    // the day, BYDAY=TH is "weekly" but BYDAY=TU falls through to "current".
    if (rule->frequency == recurrence::Frequency::Weekly && rule->interval == 1
        && (rule->weekdays.isEmpty() || rule->weekdays == QList<int>{day.dayOfWeek()}))
        return QStringLiteral("weekly");
    // A missing day of the month is taken as the due day. For March 5, BYMONTHDAY=5 matches and
    // BYMONTHDAY=31 does not.
    if (rule->frequency == recurrence::Frequency::Monthly && rule->interval == 1
        && rule->monthDay.value_or(day.day()) == day.day())
        return QStringLiteral("monthly");
    if (text == QLatin1String("FREQ=YEARLY"))
        return QStringLiteral("yearly");
    return QStringLiteral("current");
}

QString DueFormat::today() const
{
    return (m_calendar ? m_calendar->today() : QDate::currentDate()).toString(Qt::ISODate);
}

} // namespace twiglore
