#include "search_screen.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

#include <QLoggingCategory>
#include <QRegularExpression>

#include "model/async.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "tree/tree_provider.h"
#include "model/logging.h"

namespace twiglore {

namespace {

/// The matches of `query` with the path of each, all paths read in one query.
QCoro::Task<QList<SearchRow>> searchRows(TreeProvider *tree, QString query)
{
    const QList<SearchResult> results = co_await tree->search(query);
    QList<NodePtr> nodes;
    nodes.reserve(results.size());
    for (const SearchResult &result : results)
        nodes.append(result.node);
    const QList<QList<NodePtr>> paths = co_await tree->breadcrumbsFor(nodes);
    QList<SearchRow> rows;
    rows.reserve(results.size());
    // Hits and paths are paired by index, so breadcrumbsFor must return one path per node in the
    // order given.
    for (qsizetype i = 0; i < results.size(); ++i)
        rows.append({results.at(i), paths.at(i)});
    co_return rows;
}

} // namespace

SearchScreen::SearchScreen(QObject *parent) : ScreenState(parent)
{
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { detachTask(runSearch(), lcSearchScreen, "search failed:"); });
}

void SearchScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    Q_EMIT treeChanged();
    scheduleRecent();
}

QString SearchScreen::bodyState() const
{
    if (m_lastQuery.trimmed().isEmpty())
        return QStringLiteral("hint");
    // Nothing new is shown until a search has run: while the first pause in typing is awaited the
    // start hint stays (no "0 matches" before looking, and no "No matches" either).
    if (!m_searched)
        return QStringLiteral("hint");
    // An empty list that is still loading counts as "results", so "noMatches" waits until loading
    // has ended.
    if (m_results.isEmpty() && !m_loading)
        return QStringLiteral("noMatches");
    return QStringLiteral("results");
}

QString SearchScreen::noMatchesText() const
{
    // About the query that was searched, not one still being typed.
    return QCoreApplication::translate("SearchScreen", "No matches for \"%1\".").arg(m_searchedQuery);
}

QString SearchScreen::countText() const
{
    return screentext::matchCount(m_results.size());
}

QVariantList SearchScreen::resultsForView() const
{
    QVariantList rows;
    rows.reserve(m_results.size());
    for (const SearchRow &row : m_results) {
        // The path ends with the hit itself, which is dropped: root, A, hit gives "root › A", and
        // a root hit gives "".
        const QList<NodePtr> ancestors = row.path.size() > 1 ? row.path.first(row.path.size() - 1) : QList<NodePtr>();
        rows.append(QVariantMap{{QStringLiteral("id"), row.result.node->id.value_or(-1)},
                                {QStringLiteral("title"), row.result.node->title},
                                {QStringLiteral("path"), screentext::pathLabel(ancestors)},
                                {QStringLiteral("snippet"), row.result.snippet}});
    }
    return rows;
}

QList<SearchScreen::Span> SearchScreen::highlightSpans(const QString &snippet)
{
    // The lazy group ends at the nearest closing marker, so two marked words stay two spans; a
    // marked piece may contain line breaks.
    static const QRegularExpression mark(QStringLiteral("<mark>(.*?)</mark>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<Span> spans;
    qsizetype at = 0;
    auto it = mark.globalMatch(snippet);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > at)
            spans.append({snippet.mid(at, match.capturedStart() - at), false});
        spans.append({match.captured(1), true});
        at = match.capturedEnd();
    }
    // The tail after the last match is plain text, and so is an opening marker that is never
    // closed.
    if (at < snippet.size())
        spans.append({snippet.mid(at), false});
    return spans;
}

QString SearchScreen::highlightedHtml(const QString &snippet, const QColor &background, const QColor &foreground)
{
    const auto escape = [](const QString &text) {
        // Escaping comes first, otherwise the inserted <br> would itself be escaped.
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    QString html;
    for (const Span &span : highlightSpans(snippet)) {
        if (!span.highlighted) {
            html += escape(span.text);
            continue;
        }
        // The three values go into one arg call, so a "%1" inside the snippet's text is not taken
        // for a placeholder.
        html += QStringLiteral("<span style=\"font-weight:700; background-color:%1; color:%2\">%3</span>")
                    .arg(background.name(), foreground.name(), escape(span.text));
    }
    return html;
}

int SearchScreen::snippetLength(const QString &snippet)
{
    // Counts UTF-16 units, the same measure `keep` uses in highlightedHtmlCut; an emoji outside
    // the basic plane counts as two.
    int length = 0;
    for (const Span &span : highlightSpans(snippet))
        length += int(span.text.size());
    return length;
}

QString SearchScreen::highlightedHtmlCut(const QString &snippet, const QColor &background, const QColor &foreground,
                                         int keep)
{
    // Rebuilt from the spans so that a cut never falls inside a marker.
    QString cut;
    int left = std::max(keep, 0);
    for (const Span &span : highlightSpans(snippet)) {
        if (left <= 0)
            break;
        QString text = span.text.left(left);
        // Never half a character.
        if (text.size() < span.text.size() && !text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        // Subtracts the whole span, not the part kept, so a cut span ends the loop. With keep 5,
        // "ab<mark>cdef</mark>g" leaves 3 after "ab", keeps "cde", and drops to -1.
        left -= int(span.text.size());
        cut += span.highlighted ? QStringLiteral("<mark>") + text + QStringLiteral("</mark>") : text;
    }
    return highlightedHtml(cut, background, foreground) + QChar(0x2026);
}

void SearchScreen::onQueryChanged(const QString &text)
{
    if (!isShown() || text == m_lastQuery)
        return;
    m_lastQuery = text;
    Q_EMIT queryChanged();
    // A key pressed for the earlier text is not taken for this one.
    m_waiting = Waiting::Nothing;
    m_debounce.stop();
    if (text.trimmed().isEmpty()) {
        m_results.clear();
        m_loading = false;
        m_searched = false;
        Q_EMIT resultsChanged();
        setCurrentIndex(-1);
        scheduleRecent();
        return;
    }
    m_debounce.start(m_debounceDelay);
}

void SearchScreen::setRecentWhenEmpty(bool on)
{
    if (m_recentWhenEmpty == on)
        return;
    m_recentWhenEmpty = on;
    Q_EMIT recentWhenEmptyChanged();
    scheduleRecent();
}

void SearchScreen::scheduleRecent()
{
    // QML sets the tree, the ids and the flag in any order: the rows are made once all are in.
    if (!m_recentWhenEmpty || m_recentScheduled)
        return;
    m_recentScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_recentScheduled = false;
        detachTask(showRecent(), lcSearchScreen, "recent pages failed:");
    });
}

QCoro::Task<> SearchScreen::showRecent()
{
    if (!m_recentWhenEmpty || !m_tree || !isShown() || !m_lastQuery.trimmed().isEmpty())
        co_return;
    // A search still on its way is for text no longer in the field.
    const int generation = ++m_generation;
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    const QList<qint64> ids = m_recentIds;
    QList<NodePtr> nodes;
    for (const qint64 id : ids) {
        NodePtr node = tree->nodeById(id);
        if (!node) {
            auto pendingNode = attempt(tree->fetchFresh(id));
            Attempt<NodePtr> fetched = co_await std::move(pendingNode);
            if (!alive || generation != m_generation)
                co_return;
            node = fetched.failed() ? NodePtr() : *fetched.value;
        }
        // Deleted since it was opened: nothing to go to.
        if (node && node->id)
            nodes.append(node);
    }
    auto pendingPaths = attempt(tree->breadcrumbsFor(nodes));
    Attempt<QList<QList<NodePtr>>> paths = co_await std::move(pendingPaths);
    if (!alive || generation != m_generation || !m_lastQuery.trimmed().isEmpty())
        co_return;
    m_results.clear();
    for (qsizetype i = 0; i < nodes.size(); ++i)
        m_results.append({SearchResult{nodes.at(i), QString()}, paths.failed() ? QList<NodePtr>() : paths.value->value(i)});
    m_loading = false;
    Q_EMIT resultsChanged();
    m_currentIndex = -2;
    setCurrentIndex(0);
}

QCoro::Task<> SearchScreen::runSearch()
{
    // Run directly, it also stands for a pause in typing that is still to come.
    m_debounce.stop();
    const int generation = ++m_generation;
    const QString query = m_lastQuery.trimmed();
    if (query.isEmpty() || !m_tree)
        co_return;
    const auto alive = liveness();
    m_loading = true;
    m_searched = true;
    m_searchedQuery = query;
    Q_EMIT resultsChanged();

    auto pendingRows = attempt(searchRows(m_tree, query));
    Attempt<QList<SearchRow>> found = co_await std::move(pendingRows);
    if (found.failed()) {
        // Earlier rows stay; the failure is only logged.
        qCDebug(lcSearchScreen) << "search failed:" << *found.failure;
        if (alive && generation == m_generation) {
            m_loading = false;
            Q_EMIT resultsChanged();
        }
        co_return;
    }
    if (!alive || generation != m_generation)
        co_return;
    m_results = std::move(*found.value);
    putRecentFirst();
    m_loading = false;
    Q_EMIT resultsChanged();
    // A new list starts on its first row.
    m_currentIndex = -2;
    setCurrentIndex(0);
    const Waiting waiting = std::exchange(m_waiting, Waiting::Nothing);
    if (waiting == Waiting::Nothing || m_results.isEmpty())
        co_return;
    const qint64 first = m_results.first().result.node->id.value_or(-1);
    if (waiting == Waiting::Open)
        openResult(first);
    else
        showInOutline(first);
}

void SearchScreen::setCurrentIndex(int index)
{
    const int clamped = m_results.isEmpty() ? -1 : std::clamp(index, 0, int(m_results.size()) - 1);
    if (clamped == m_currentIndex)
        return;
    m_currentIndex = clamped;
    Q_EMIT currentIndexChanged();
}

QVariantList SearchScreen::recentIds() const
{
    QVariantList ids;
    ids.reserve(m_recentIds.size());
    for (const qint64 id : m_recentIds)
        ids.append(id);
    return ids;
}

void SearchScreen::setRecentIds(const QVariantList &ids)
{
    QList<qint64> list;
    list.reserve(ids.size());
    for (const QVariant &id : ids) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (ok)
            list.append(value);
    }
    setRecentIds(std::move(list));
}

void SearchScreen::setRecentIds(QList<qint64> ids)
{
    if (ids == m_recentIds)
        return;
    m_recentIds = std::move(ids);
    Q_EMIT recentIdsChanged();
    scheduleRecent();
}

void SearchScreen::putRecentFirst()
{
    if (m_recentIds.isEmpty())
        return;
    // Hits opened lately first, newest first; every other hit keeps the search's order.
    const auto rank = [this](const SearchRow &row) {
        const qsizetype at = row.result.node->id ? m_recentIds.indexOf(*row.result.node->id) : -1;
        return at < 0 ? m_recentIds.size() : at;
    };
    std::stable_sort(m_results.begin(), m_results.end(),
                     [&rank](const SearchRow &a, const SearchRow &b) { return rank(a) < rank(b); });
}

void SearchScreen::moveCurrent(int delta)
{
    if (!m_results.isEmpty())
        setCurrentIndex(std::max(m_currentIndex, 0) + delta);
}

void SearchScreen::submit()
{
    act(Waiting::Open);
}

void SearchScreen::showCurrentInOutline()
{
    act(Waiting::ShowInOutline);
}

void SearchScreen::act(Waiting what)
{
    if (!isShown())
        return;
    if (m_lastQuery.trimmed().isEmpty()) {
        // Nothing typed: only the recent rows can be chosen.
        if (m_recentWhenEmpty && m_currentIndex >= 0 && m_currentIndex < m_results.size()) {
            const qint64 id = m_results.at(m_currentIndex).result.node->id.value_or(-1);
            if (what == Waiting::Open)
                openResult(id);
            else
                showInOutline(id);
        }
        return;
    }
    // Rows of an older query are never taken for the field's text: it is searched first. While
    // the rows of this very query are on their way the key waits for them rather than take an
    // older row.
    const bool stale = m_debounce.isActive() || !m_searched || m_lastQuery.trimmed() != m_searchedQuery;
    if (stale || m_loading) {
        if (m_actsOnArrival)
            m_waiting = what;
        if (stale)
            detachTask(runSearch(), lcSearchScreen, "search failed:");
        return;
    }
    if (m_currentIndex < 0 || m_currentIndex >= m_results.size())
        return;
    const qint64 id = m_results.at(m_currentIndex).result.node->id.value_or(-1);
    if (what == Waiting::Open)
        openResult(id);
    else
        showInOutline(id);
}

void SearchScreen::openResult(qint64 nodeId)
{
    if (isShown())
        Q_EMIT openResultRequested(nodeId, m_searchedQuery);
}

void SearchScreen::showInOutline(qint64 nodeId)
{
    if (isShown())
        Q_EMIT showInOutlineRequested(nodeId);
}

void SearchScreen::onClosed()
{
    // Keeps a pending pause from starting a search after closing; a search already running is left
    // to the checks in runSearch.
    m_debounce.stop();
}

} // namespace twiglore
