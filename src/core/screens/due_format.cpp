#include "due_format.h"

#include <array>

#include <QDateTime>

namespace twiglore {

namespace duefmt {

QString monthAbbreviation(int month)
{
    static const std::array<const char *, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(names[month - 1]);
}

QString weekdayAbbreviation(int dayOfWeek)
{
    static const std::array<const char *, 7> names{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return QString::fromLatin1(names[dayOfWeek - 1]);
}

QString formatDue(const DateTime &due, QDate today)
{
    const QDate day = due.localDate();
    const qint64 n = today.daysTo(day);
    if (n == 0)
        return QStringLiteral("Today");
    if (n == 1)
        return QStringLiteral("Tomorrow");
    if (n == -1)
        return QStringLiteral("Yesterday");
    if (n >= 2 && n <= 6)
        return weekdayAbbreviation(day.dayOfWeek());
    return monthAbbreviation(day.month()) + QLatin1Char(' ') + QString::number(day.day());
}

QString formatDue(const DateTime &due)
{
    return formatDue(due, QDate::currentDate());
}

QString formatDueLabel(const DateTime &due)
{
    const QDate day = due.localDate();
    return monthAbbreviation(day.month()) + QLatin1Char(' ') + QString::number(day.day()) + QStringLiteral(", ")
        + QString::number(day.year());
}

} // namespace duefmt

namespace {

std::optional<DateTime> dueFrom(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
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
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime().date();
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

} // namespace

QString DueFormat::formatDue(const QVariant &due) const
{
    const auto instant = dueFrom(due);
    return instant ? duefmt::formatDue(*instant) : QString();
}

QString DueFormat::formatDayLabel(const QVariant &day) const
{
    const QDate date = dayFrom(day);
    if (!date.isValid())
        return {};
    return duefmt::formatDueLabel(DateTime::localMidnight(date));
}

QString DueFormat::today() const
{
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace twiglore
