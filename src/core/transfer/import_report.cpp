/*
 * Keeps the loss counts as plain sums and turns them into translated text only when asked, so
 * reports can be merged first and worded once.
 */
#include "import_report.h"

#include <QCoreApplication>

namespace twiglore {

void ImportReport::addLosses(const ImportReport &other)
{
    unreadableDueDates += other.unreadableDueDates;
    unreadableTimes += other.unreadableTimes;
    unknownTypes += other.unknownTypes;
}

QString ImportReport::lossText() const
{
    QString text;
    const auto add = [&text](const char *sentence, qint64 count) {
        // Qt puts the count in place of %n and picks the plural form by it.
        if (count > 0)
            text += QLatin1Char(' ') + QCoreApplication::translate("ImportReport", sentence, nullptr, int(count));
    };
    // The macro marks the literal for the translation tools, which cannot see it through the
    // variable `sentence`; its context must match the one given to `translate`.
    add(QT_TRANSLATE_N_NOOP("ImportReport", "%n due date(s) could not be read and was left empty."), unreadableDueDates);
    // Counts values, not nodes: one node with both times unreadable adds 2.
    add(QT_TRANSLATE_N_NOOP("ImportReport", "%n creation or change time(s) could not be read; the time of the import was used."),
        unreadableTimes);
    add(QT_TRANSLATE_N_NOOP("ImportReport", "%n outline(s) of an unknown type was imported as a plain note."), unknownTypes);
    return text;
}

} // namespace twiglore
