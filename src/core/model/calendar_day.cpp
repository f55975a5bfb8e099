#include "calendar_day.h"

#include <algorithm>

#include <QTimeZone>

namespace twiglore {

namespace {

// The longest the app goes without looking at the clock: a changed zone or a wake-up from
// suspend shows within this time.
constexpr qint64 kLongestWaitMs = 60'000;

QByteArray zoneOf()
{
    // TZ (when set) names the zone exactly; otherwise the system zone's id.
    const QByteArray tz = qgetenv("TZ");
    return tz.isEmpty() ? QTimeZone::systemTimeZoneId() : tz;
}

} // namespace

CalendarDay::CalendarDay(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CalendarDay::check);
    const QDateTime at = now().toLocalTime();
    m_today = at.date();
    m_offset = at.offsetFromUtc();
    m_zone = zoneOf();
    arm();
}

CalendarDay::~CalendarDay() = default;

CalendarDay *CalendarDay::instance()
{
    static CalendarDay *shared = new CalendarDay;
    return shared;
}

QDateTime CalendarDay::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

CalendarDay::Clock CalendarDay::clock() const
{
    if (m_clock)
        return m_clock;
    return [] { return QDateTime::currentDateTime(); };
}

void CalendarDay::setClock(Clock clock)
{
    m_clock = std::move(clock);
    check();
}

void CalendarDay::check()
{
    const QDateTime at = now().toLocalTime();
    const QDate today = at.date();
    const int offset = at.offsetFromUtc();
    const QByteArray zone = zoneOf();
    const bool moved = today != m_today || offset != m_offset || zone != m_zone;
    m_today = today;
    m_offset = offset;
    m_zone = zone;
    arm();
    if (moved)
        Q_EMIT changed();
}

void CalendarDay::arm()
{
    // Local midnight of tomorrow, however long today is (23 or 25 hours on clock-change days).
    const QDateTime real = QDateTime::currentDateTime();
    const QDateTime midnight(real.date().addDays(1), QTime(0, 0), Qt::LocalTime);
    const qint64 untilMidnight = midnight.isValid() ? real.msecsTo(midnight) + 50 : kLongestWaitMs;
    m_timer.start(int(untilMidnight > 0 ? std::min(untilMidnight, kLongestWaitMs) : kLongestWaitMs));
}

} // namespace twiglore
