#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QString>

namespace twiglore {

/// Repeating tasks. A schedule is an RFC 5545 recurrence rule, stored as its text
/// ("FREQ=WEEKLY;BYDAY=MO"), anchored at the task's due day. The forms offered: every N days,
/// every N weeks on chosen weekdays, every N months on a day of the month, every N years.
namespace recurrence {

enum class Frequency {
    Daily,
    Weekly,
    Monthly,
    Yearly
};

/// A rule taken apart.
struct Rule
{
    Frequency frequency = Frequency::Daily;
    /// Every `interval` days, weeks, months or years (1 to 999).
    int interval = 1;
    /// Weekly: Qt's days of the week (1 = Monday … 7 = Sunday), ascending; empty = the due day's.
    QList<int> weekdays;
    /// Monthly: the day of the month (1 … 31); nothing = the due day's.
    std::optional<int> monthDay;

    bool operator==(const Rule &) const = default;
};

/// Reads a rule text (case and blanks around parts do not matter). Nothing, with the reason in
/// `error`, for any other text: unknown or repeated parts, a frequency other than the four, a
/// weekday list outside weekly rules, a day of the month outside monthly ones, numbers out of range.
std::optional<Rule> parse(const QString &text, QString *error = nullptr);

/// The one text form a rule is stored in: FREQ first, INTERVAL only when not 1, then BYDAY or
/// BYMONTHDAY.
QString toText(const Rule &rule);

/// The first day of the schedule that starts at `start` strictly after `after`; nothing when the
/// rule cannot be read or has no such day within a few thousand years.
std::optional<QDate> nextAfter(const QString &rule, QDate start, QDate after);

/// The next due day of a repeating task ticked off on `today`: the first day of its schedule
/// after both its due day (the schedule's start) and today. Without a due day the schedule starts
/// today.
std::optional<QDate> nextDue(const QString &rule, std::optional<QDate> due, QDate today);

/// The rule in plain words: "Every day", "Every 3 days", "Every week on Monday",
/// "Every 2 weeks on Monday, Wednesday", "Every month on day 31", "Every year on Feb 29" (the
/// yearly day and a weekly rule without days come from `start`).
QString describe(const QString &rule, QDate start);

/// The row's short mark: "↻ daily", "↻ weekly", "↻ monthly", "↻ yearly", or "↻ every 3 days";
/// "" for no rule or one that cannot be read.
QString shortLabel(const QString &rule);

} // namespace recurrence
} // namespace twiglore
