/*
 * Turns repeat-rule text into a checked Rule and back, finds due days from it, and words it for
 * the screen. The functions that take rule text go through parse() first, so text it refuses ends
 * as nothing or an empty string and goes no further. For dates, nextDue() picks the start and the
 * limit and hands them to nextAfter(), which writes the rule out again with toText() and lets
 * libical walk the days. The labels are made from the parsed Rule alone, without libical. No state
 * is kept between calls.
 */
#include "recurrence.h"

#include <algorithm>
#include <array>

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <libical/ical.h>

namespace twiglore::recurrence {

namespace {

// The order follows Qt's days of the week: index 0 is Monday (1) and index 6 is Sunday (7).
// parse() adds one to the index and toText() takes one off, so reordering the codes would shift
// the weekdays of stored rules.
const std::array<const char *, 7> kDayCodes{"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// Upper bound for INTERVAL; the error text in parse() names 999 as well, so the two must change
// together.
constexpr int kMaxInterval = 999;
// Enough steps for a daily rule across decades of missed days; a rule that finds no day within
// them (none should) gives nothing rather than spinning.
constexpr int kMaxSteps = 200'000;

// Stores the reason if the caller asked for one. `error` may be null, which is how nextAfter(),
// describe() and shortLabel() call parse().
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Nothing for text that is not a whole number, that overflows an int, or that lies outside `low`
// to `high`, both ends included.
std::optional<int> number(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

QString weekdayName(int day)
{
    // The names are only marked for translation here; the lookup happens on each call, so the
    // static array does not freeze the language of the first call.
    static const std::array<const char *, 7> names{
        QT_TRANSLATE_NOOP("Recurrence", "Monday"), QT_TRANSLATE_NOOP("Recurrence", "Tuesday"),
        QT_TRANSLATE_NOOP("Recurrence", "Wednesday"), QT_TRANSLATE_NOOP("Recurrence", "Thursday"),
        QT_TRANSLATE_NOOP("Recurrence", "Friday"), QT_TRANSLATE_NOOP("Recurrence", "Saturday"),
        QT_TRANSLATE_NOOP("Recurrence", "Sunday")};
    // `day` counts from 1, so 3 reads index 2, Wednesday. A day outside 1 to 7 gives an empty name
    // instead of reading past the array.
    return day >= 1 && day <= 7 ? QCoreApplication::translate("Recurrence", names[day - 1]) : QString();
}

// Converts through text, so libical sees a date without a time of day. `day` has to be valid;
// nextAfter() checks that before it calls.
icaltimetype icalDay(QDate day)
{
    // A date value ("20270301"): libical walks whole days from it.
    const QByteArray text = day.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    return icaltime_from_string(text.constData());
}

} // namespace

// Reads the parts in whatever order they come, then checks the combinations once all are known.
// For example " freq=weekly; byday=we,mo,mo " gives a weekly rule with interval 1 and weekdays {1,
// 3}.
std::optional<Rule> parse(const QString &text, QString *error)
{
    Rule rule;
    // These flags catch a part given twice: the second one fails its `!saw…` test and falls to the
    // last branch, which refuses it. The flags for days and month day also serve the checks after
    // the loop.
    bool sawFrequency = false;
    bool sawInterval = false;
    bool sawDays = false;
    bool sawMonthDay = false;
    // Empty parts are skipped, so a trailing ";" does no harm, while text made of nothing but
    // blanks and ";" leaves no parts and is refused.
    const QStringList parts = text.trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        fail(error, QCoreApplication::translate("Recurrence", "The repeat rule is empty."));
        return std::nullopt;
    }
    for (const QString &rawPart : parts) {
        // Upper case is for matching only; the messages about an unknown part quote `rawPart`, so
        // the user sees what was typed.
        const QString part = rawPart.trimmed().toUpper();
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq).trimmed();
        // Without "=" the value stays empty, so "DAILY" and "FREQ=" are both refused by the next
        // test.
        const QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
        if (eq < 0 || value.isEmpty()) {
            fail(error, QCoreApplication::translate("Recurrence", "\"%1\" is not a part of a repeat rule.").arg(rawPart.trimmed()));
            return std::nullopt;
        }
        if (key == QLatin1String("FREQ") && !sawFrequency) {
            sawFrequency = true;
            if (value == QLatin1String("DAILY"))
                rule.frequency = Frequency::Daily;
            else if (value == QLatin1String("WEEKLY"))
                rule.frequency = Frequency::Weekly;
            else if (value == QLatin1String("MONTHLY"))
                rule.frequency = Frequency::Monthly;
            else if (value == QLatin1String("YEARLY"))
                rule.frequency = Frequency::Yearly;
            else {
                fail(error, QCoreApplication::translate("Recurrence", "A task repeats daily, weekly, monthly or yearly, not \"%1\".").arg(value));
                return std::nullopt;
            }
        } else if (key == QLatin1String("INTERVAL") && !sawInterval) {
            sawInterval = true;
            const auto n = number(value, 1, kMaxInterval);
            if (!n) {
                fail(error, QCoreApplication::translate("Recurrence", "The interval must be a whole number from 1 to 999."));
                return std::nullopt;
            }
            rule.interval = *n;
        } else if (key == QLatin1String("BYDAY") && !sawDays) {
            sawDays = true;
            // Empty codes are kept by this split, so "MO," fails on the empty code after the
            // comma.
            for (const QString &code : value.split(QLatin1Char(','))) {
                const auto at = std::find(kDayCodes.begin(), kDayCodes.end(), code.trimmed().toStdString());
                // For an unknown code this comes to 8, but the next test returns before it is
                // used.
                const int day = int(std::distance(kDayCodes.begin(), at)) + 1;
                if (at == kDayCodes.end()) {
                    fail(error, QCoreApplication::translate("Recurrence", "\"%1\" is not a weekday (MO, TU, WE, TH, FR, SA, SU).").arg(code.trimmed()));
                    return std::nullopt;
                }
                // A weekday named twice counts once, and the sort after the loop puts the days in
                // ascending order. describe() compares the list with {1, 2, 3, 4, 5} and needs
                // both.
                if (!rule.weekdays.contains(day))
                    rule.weekdays.append(day);
            }
            std::sort(rule.weekdays.begin(), rule.weekdays.end());
        } else if (key == QLatin1String("BYMONTHDAY") && !sawMonthDay) {
            sawMonthDay = true;
            rule.monthDay = number(value, 1, 31);
            if (!rule.monthDay) {
                fail(error, QCoreApplication::translate("Recurrence", "The day of the month must be from 1 to 31."));
                return std::nullopt;
            }
        } else {
            fail(error, QCoreApplication::translate("Recurrence", "\"%1\" is not a part of a repeat rule.").arg(rawPart.trimmed()));
            return std::nullopt;
        }
    }
    if (!sawFrequency) {
        fail(error, QCoreApplication::translate("Recurrence", "The repeat rule needs FREQ (DAILY, WEEKLY, MONTHLY or YEARLY)."));
        return std::nullopt;
    }
    // Checked only after the loop because the parts may come in any order: in
    // "BYDAY=MO;FREQ=WEEKLY" the frequency is not yet known when the days are read.
    if (sawDays && rule.frequency != Frequency::Weekly) {
        fail(error, QCoreApplication::translate("Recurrence", "Weekdays (BYDAY) go only with a weekly rule."));
        return std::nullopt;
    }
    if (sawMonthDay && rule.frequency != Frequency::Monthly) {
        fail(error, QCoreApplication::translate("Recurrence", "A day of the month (BYMONTHDAY) goes only with a monthly rule."));
        return std::nullopt;
    }
    return rule;
}

// Rules that mean the same after parsing get the same text: "interval=2;byday=we,mo;freq=weekly"
// comes back as "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE". Weekdays or a month day that do not fit the
// frequency are left out.
QString toText(const Rule &rule)
{
    // Indexed by the value of Frequency, so the order must match the enumerators in the header.
    static const std::array<const char *, 4> frequencies{"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    QStringList parts{QStringLiteral("FREQ=") + QLatin1String(frequencies[size_t(rule.frequency)])};
    if (rule.interval != 1)
        parts << QStringLiteral("INTERVAL=%1").arg(rule.interval);
    if (rule.frequency == Frequency::Weekly && !rule.weekdays.isEmpty()) {
        QStringList codes;
        for (const int day : rule.weekdays)
            codes << QLatin1String(kDayCodes[size_t(day - 1)]);
        parts << QStringLiteral("BYDAY=") + codes.join(QLatin1Char(','));
    }
    if (rule.frequency == Frequency::Monthly && rule.monthDay)
        parts << QStringLiteral("BYMONTHDAY=%1").arg(*rule.monthDay);
    return parts.join(QLatin1Char(';'));
}

// Walks the schedule from `start` and takes the first day later than `after`. With
// "FREQ=DAILY;INTERVAL=3", start 1 March and after 5 March, the days 1 and 4 March are passed over
// and 7 March is returned.
std::optional<QDate> nextAfter(const QString &ruleText, QDate start, QDate after)
{
    const std::optional<Rule> rule = parse(ruleText);
    if (!rule || !start.isValid() || !after.isValid())
        return std::nullopt;
    // Only our own canonical text reaches libical.
    const QByteArray canonical = toText(*rule).toLatin1();
    icalrecurrencetype recur = icalrecurrencetype_from_string(canonical.constData());
    if (recur.freq == ICAL_NO_RECURRENCE) {
        // Clears the error libical remembers, so a later libical call elsewhere does not find this
        // one's.
        icalerror_clear_errno();
        return std::nullopt;
    }
    icalrecur_iterator *it = icalrecur_iterator_new(recur, icalDay(start));
    if (!it) {
        icalerror_clear_errno();
        return std::nullopt;
    }
    std::optional<QDate> found;
    // One step is one day of the schedule, not one calendar day, so 200,000 steps of a plain daily
    // rule reach about 547 years.
    for (int step = 0; step < kMaxSteps; ++step) {
        const icaltimetype next = icalrecur_iterator_next(it);
        // A null time is libical's sign that the series has ended; `found` then stays empty.
        if (icaltime_is_null_time(next))
            break;
        const QDate day(next.year, next.month, next.day);
        if (day.isValid() && day > after) {
            found = day;
            break;
        }
    }
    // Both ways out of the loop pass here; a return inside the loop would leak the iterator.
    icalrecur_iterator_free(it);
    return found;
}

// With "FREQ=DAILY;INTERVAL=3" due 1 March, ticking late on 5 March gives 7 March, and ticking
// early on 27 February gives 4 March: the later of due day and today is the limit, so an early
// tick moves past the current due day too.
std::optional<QDate> nextDue(const QString &rule, std::optional<QDate> due, QDate today)
{
    const QDate start = due && due->isValid() ? *due : today;
    return nextAfter(rule, start, std::max(start, today));
}

QString describe(const QString &ruleText, QDate start)
{
    const std::optional<Rule> rule = parse(ruleText);
    if (!rule)
        return {};
    const int n = rule->interval;
    switch (rule->frequency) {
    case Frequency::Daily:
        return n == 1 ? QCoreApplication::translate("Recurrence", "Every day") : QCoreApplication::translate("Recurrence", "Every %n days", nullptr, n);
    case Frequency::Weekly: {
        QList<int> days = rule->weekdays;
        // A weekly rule without weekdays repeats on the weekday of its start, so that day is
        // named. With no valid start either, the list stays empty and the text names no day.
        if (days.isEmpty() && start.isValid())
            days << start.dayOfWeek();
        QStringList names;
        for (const int day : days)
            names << weekdayName(day);
        const QString list = names.join(QStringLiteral(", "));
        // Relies on the ascending, duplicate-free order from parse(). With an interval of 2 the
        // same days are listed by name instead.
        if (days == QList<int>{1, 2, 3, 4, 5} && n == 1)
            return QCoreApplication::translate("Recurrence", "Every weekday");
        if (list.isEmpty())
            return n == 1 ? QCoreApplication::translate("Recurrence", "Every week") : QCoreApplication::translate("Recurrence", "Every %n weeks", nullptr, n);
        // translate() fills in %n and leaves %1 for the weekday list that arg() puts in.
        return (n == 1 ? QCoreApplication::translate("Recurrence", "Every week on %1") : QCoreApplication::translate("Recurrence", "Every %n weeks on %1", nullptr, n)).arg(list);
    }
    case Frequency::Monthly: {
        // The rule's own day wins, then the day of `start`, then 1 when there is no valid start.
        const int day = rule->monthDay.value_or(start.isValid() ? start.day() : 1);
        return (n == 1 ? QCoreApplication::translate("Recurrence", "Every month on day %1") : QCoreApplication::translate("Recurrence", "Every %n months on day %1", nullptr, n)).arg(day);
    }
    case Frequency::Yearly:
        break;
    }
    if (!start.isValid())
        return n == 1 ? QCoreApplication::translate("Recurrence", "Every year") : QCoreApplication::translate("Recurrence", "Every %n years", nullptr, n);
    // The short month name is taken from the C locale because it is the key for the translation
    // lookup; a name in the user's language would not be found there.
    const QString day = QCoreApplication::translate("DueFormat", "%1 %2")
                            .arg(QCoreApplication::translate("Month", QLocale::c().monthName(start.month(), QLocale::ShortFormat).toLatin1().constData()))
                            .arg(start.day());
    return (n == 1 ? QCoreApplication::translate("Recurrence", "Every year on %1") : QCoreApplication::translate("Recurrence", "Every %n years on %1", nullptr, n)).arg(day);
}

// Leaves out weekdays and month days: "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO" gives "↻ every 2 weeks".
QString shortLabel(const QString &ruleText)
{
    const std::optional<Rule> rule = parse(ruleText);
    if (!rule)
        return {};
    const int n = rule->interval;
    switch (rule->frequency) {
    case Frequency::Daily:
        return n == 1 ? QCoreApplication::translate("Recurrence", "↻ daily") : QCoreApplication::translate("Recurrence", "↻ every %n days", nullptr, n);
    case Frequency::Weekly:
        return n == 1 ? QCoreApplication::translate("Recurrence", "↻ weekly") : QCoreApplication::translate("Recurrence", "↻ every %n weeks", nullptr, n);
    case Frequency::Monthly:
        return n == 1 ? QCoreApplication::translate("Recurrence", "↻ monthly") : QCoreApplication::translate("Recurrence", "↻ every %n months", nullptr, n);
    case Frequency::Yearly:
        break;
    }
    return n == 1 ? QCoreApplication::translate("Recurrence", "↻ yearly") : QCoreApplication::translate("Recurrence", "↻ every %n years", nullptr, n);
}

} // namespace twiglore::recurrence
