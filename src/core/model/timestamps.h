#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace twiglore {

/// An instant with microsecond precision that remembers whether it was made as UTC or as local
/// time. Stored texts are always written in the canonical UTC form (`toUtcIso`); a date-time read
/// from a text without zone (SQLite's `datetime('now')` form) stays local, and `toIsoString`
/// then writes it back without the trailing "Z".
class DateTime
{
public:
    /// The Unix epoch in UTC; real values come from the factories below.
    DateTime() = default;

    static DateTime nowLocal();
    static DateTime nowUtc();
    static DateTime fromUsecsSinceEpoch(qint64 usecs, bool utc);
    static DateTime fromQDateTime(const QDateTime &dt);
    /// Local midnight at the start of `date`.
    static DateTime localMidnight(QDate date);

    /// Accepts "2026-03-01T10:00:00.123Z", "2026-03-01T10:00:00.123456+00:00",
    /// "2026-03-01 10:00:00" (local), "2026-03-01" (local midnight) and the other ISO 8601
    /// extended and basic forms; nothing for any other text.
    static std::optional<DateTime> parse(const QString &text);
    /// `parse` of UTF-8 text (as a statement yields it), without a QString for the canonical form.
    static std::optional<DateTime> parseUtf8(std::string_view text);

    qint64 usecsSinceEpoch() const { return m_usecs; }
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const { return fromUsecsSinceEpoch(m_usecs, true); }
    DateTime toLocal() const { return fromUsecsSinceEpoch(m_usecs, false); }

    /// The one text form every writer of the store uses:
    /// "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z" (microseconds only when not zero).
    QString toUtcIso() const;
    /// UTC instants as `toUtcIso`; local ones as local wall-clock time without a zone.
    QString toIsoString() const;

    /// Millisecond-precision Qt value, UTC or local as this value is.
    QDateTime toQDateTime() const;
    /// The calendar day this instant falls on in local time.
    QDate localDate() const;

    bool operator==(const DateTime &other) const = default;
    std::strong_ordering operator<=>(const DateTime &other) const { return m_usecs <=> other.m_usecs; }
    bool isAtSameMomentAs(const DateTime &other) const { return m_usecs == other.m_usecs; }

private:
    qint64 m_usecs = 0;
    bool m_utc = true;
};

/// The current instant in the canonical UTC text form.
QString nowUtcIso();

/// A stored date value for a required field: null, empty, not text or unparsable gives the time of reading.
DateTime parseRequiredDate(const QVariant &value);
/// A stored date value for an optional field: null, empty, not text or unparsable gives nothing.
std::optional<DateTime> parseOptionalDate(const QVariant &value);
/// The same for a stored text value already in hand as UTF-8: empty or unparsable gives nothing.
std::optional<DateTime> parseOptionalDateUtf8(std::string_view text);

} // namespace twiglore
