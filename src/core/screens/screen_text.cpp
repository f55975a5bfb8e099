/*
 * Builds short display texts from dates, node titles and counts. The wording for dates and counts
 * is looked up on each call, so it follows the translators installed at that moment. Both due
 * labels first reduce the time to its local calendar day and share one month table.
 */
#include "screen_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace twiglore::screentext {

QString monthAbbreviation(int month)
{
    static const char *const kMonths[] = {
        QT_TRANSLATE_NOOP("Month", "Jan"), QT_TRANSLATE_NOOP("Month", "Feb"), QT_TRANSLATE_NOOP("Month", "Mar"),
        QT_TRANSLATE_NOOP("Month", "Apr"), QT_TRANSLATE_NOOP("Month", "May"), QT_TRANSLATE_NOOP("Month", "Jun"),
        QT_TRANSLATE_NOOP("Month", "Jul"), QT_TRANSLATE_NOOP("Month", "Aug"), QT_TRANSLATE_NOOP("Month", "Sep"),
        QT_TRANSLATE_NOOP("Month", "Oct"), QT_TRANSLATE_NOOP("Month", "Nov"), QT_TRANSLATE_NOOP("Month", "Dec")};
    // An invalid QDate reports month 0, which ends here as empty text instead of reading before
    // the table. Month 3 reads kMonths[2], "Mar".
    if (month < 1 || month > 12)
        return QString();
    return QCoreApplication::translate("Month", kMonths[month - 1]);
}

QString dueLabel(const DateTime &due)
{
    const QDate day = due.localDate();
    //: A due day: %1 the month's abbreviation, %2 the day, %3 the year ("Mar 5, 2026").
    return QCoreApplication::translate("DueFormat", "%1 %2, %3").arg(monthAbbreviation(day.month())).arg(day.day()).arg(day.year());
}

QString shortDueLabel(const DateTime &due)
{
    const QDate day = due.localDate();
    //: A due day within this year: %1 the month's abbreviation, %2 the day ("Mar 5").
    return QCoreApplication::translate("DueFormat", "%1 %2").arg(monthAbbreviation(day.month())).arg(day.day());
}

QString pathLabel(const QList<NodePtr> &nodes)
{
    QStringList titles;
    titles.reserve(nodes.size());
    for (const NodePtr &node : nodes)
        titles.append(node->title);
    return titles.join(QStringView(kPathSeparator));
}

QString matchCount(qsizetype count)
{
    // The plural form comes from an installed translation, for English too; without one the text
    // stays "1 match(es)".
    return QCoreApplication::translate("Search", "%n match(es)", nullptr, int(count));
}

} // namespace twiglore::screentext
