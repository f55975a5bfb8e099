/*
 * Recomputes where the query matches the text whenever either of them changes, and signals the
 * ranges only when the new list differs from the old one.
 */
#include "search_marks.h"

#include "store/search_fold.h"
#include "store/search_matcher.h"

namespace twiglore {

SearchMarks::SearchMarks(QObject *parent) : QObject(parent) {}

void SearchMarks::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    update();
}

void SearchMarks::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    update();
}

int SearchMarks::first() const
{
    return m_ranges.isEmpty() ? -1 : m_ranges.first().toMap().value(QStringLiteral("start")).toInt();
}

void SearchMarks::update()
{
    QVariantList ranges;
    const SearchMatcher matcher(parseSearch(m_query));
    for (const auto &[start, end] : matcher.matchesIn(m_text))
        ranges.append(QVariantMap{{QStringLiteral("start"), int(start)}, {QStringLiteral("end"), int(end)}});
    // An edit that leaves each match in its place emits nothing, so `first`, which shares this
    // signal, is not read again either.
    if (ranges == m_ranges)
        return;
    m_ranges = std::move(ranges);
    Q_EMIT rangesChanged();
}

} // namespace twiglore
