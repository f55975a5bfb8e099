#pragma once

#include <functional>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace twiglore {

/// The local calendar day the app works on, and word when it changes: at local midnight while the
/// app runs, and when the time zone (or its offset, after a clock change or a move) changes.
/// Everything that says "today", "tomorrow" or "overdue" asks it and listens to `changed`.
///
/// It re-reads its clock at the next local midnight and at least once a minute, so a suspended
/// machine or a changed zone is noticed soon after; tests give it a clock of their own and call
/// `check()` after moving that clock.
class CalendarDay : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit CalendarDay(QObject *parent = nullptr);
    ~CalendarDay() override;

    /// The one the app's screens share.
    static CalendarDay *instance();

    /// The instant now, on the clock in use.
    QDateTime now() const;
    /// The clock in use, as a copy that may be called on any thread.
    Clock clock() const;
    /// The local calendar date of `now()`, as of the last check.
    QDate today() const { return m_today; }
    /// Replaces the clock (tests); checks at once.
    void setClock(Clock clock);
    /// Re-reads the clock; emits `changed` when the local date or the zone's offset moved.
    void check();

Q_SIGNALS:
    /// The local date or the time zone changed: every day-relative text and bucket is stale.
    void changed();

private:
    void arm();

    Clock m_clock;
    QDate m_today;
    int m_offset = 0;
    QByteArray m_zone;
    QTimer m_timer;
};

} // namespace twiglore
