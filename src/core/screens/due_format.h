#pragma once

#include <QDate>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QPointer>

#include "model/calendar_day.h"
#include "model/timestamps.h"

namespace twiglore {

/// Labels for due dates: the relative one of an outline row and the full one of the title prompt.
namespace duefmt {
/// "Jan" … "Dec" for 1 … 12.
QString monthAbbreviation(int month);
/// "Mon" … "Sun" for Qt's day of week 1 … 7.
QString weekdayAbbreviation(int dayOfWeek);
/// The row label of `due` seen on the local calendar day `today`: "Today", "Tomorrow",
/// "Yesterday", a weekday for 2 to 6 days ahead, otherwise "Mar 5" (never a year).
QString formatDue(const DateTime &due, QDate today);
/// `formatDue` against the current local day.
QString formatDue(const DateTime &due);
/// The local day of `due` as "Mar 5, 2026".
QString formatDueLabel(const DateTime &due);
} // namespace duefmt

/// The same labels for QML (`DueFormat.formatDue(dueDate)`).
class DueFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// Today's local date as "YYYY-MM-DD"; changes at local midnight and with the time zone, so a
    /// binding that passes it to `formatDue` is redrawn then.
    Q_PROPERTY(QString currentDay READ today NOTIFY currentDayChanged)

public:
    explicit DueFormat(QObject *parent = nullptr);
    /// Follows another calendar than the app's (tests).
    void setCalendar(CalendarDay *calendar);

    /// Row label for a due date given as a QDateTime or an ISO text, seen on the day `day`
    /// ("YYYY-MM-DD"; today when not given); empty for none.
    Q_INVOKABLE QString formatDue(const QVariant &due, const QVariant &day = QVariant()) const;
    /// "Mar 5, 2026" for a calendar day ("2026-03-05" or a JS date).
    Q_INVOKABLE QString formatDayLabel(const QVariant &day) const;
    /// Today's local date as "YYYY-MM-DD" (the date picker's starting day).
    Q_INVOKABLE QString today() const;
    /// A row's repeat mark ("↻ weekly") for a rule text; "" for none.
    Q_INVOKABLE QString repeatLabel(const QString &rule) const;
    /// The due-date dialog's repeat choices for the day `day` ("YYYY-MM-DD"), in plain words:
    /// maps with "kind" ("none", "daily", "weekdays", "weekly", "monthly", "yearly", or "current"
    /// for a rule `current` that none of those is), "label" ("Every week on Monday") and "rule".
    Q_INVOKABLE QVariantList repeatChoices(const QString &day, const QString &current) const;
    /// Which of those choices `current` is ("none" for no rule).
    Q_INVOKABLE QString repeatKind(const QString &day, const QString &current) const;

Q_SIGNALS:
    void currentDayChanged();

private:
    QPointer<CalendarDay> m_calendar;
};

} // namespace twiglore
