#include "screen_text.h"

#include <QStringList>

namespace twiglore::screentext {

QString monthAbbreviation(int month)
{
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12)
        return QString();
    return QString::fromLatin1(kMonths[month - 1]);
}

QString dueLabel(const DateTime &due)
{
    const QDate day = due.localDate();
    return QStringLiteral("%1 %2, %3").arg(monthAbbreviation(day.month())).arg(day.day()).arg(day.year());
}

QString shortDueLabel(const DateTime &due)
{
    const QDate day = due.localDate();
    return QStringLiteral("%1 %2").arg(monthAbbreviation(day.month())).arg(day.day());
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
    return QString::number(count) + (count == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
}

} // namespace twiglore::screentext
