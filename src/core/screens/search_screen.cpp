#include "search_screen.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "model/async.h"
#include "screen_text.h"
#include "tree/tree_provider.h"

Q_LOGGING_CATEGORY(lcSearchScreen, "twiglore.screens.search")

namespace twiglore {

namespace {

const QLoggingCategory &category()
{
    return lcSearchScreen();
}

} // namespace

SearchScreen::SearchScreen(QObject *parent) : ScreenState(parent)
{
    m_debounce.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this,
            [this] { detachTask(_runSearch(), category, "search failed:"); });
}

void SearchScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    Q_EMIT treeChanged();
}

QString SearchScreen::bodyState() const
{
    if (m_lastQuery.trimmed().isEmpty())
        return QStringLiteral("hint");
    // A search that is only waiting for the typing to pause has not found nothing yet: saying
    // "No matches" before looking would be a false answer on every first keystroke.
    const bool searching = m_loading || m_debounce.isActive();
    if (m_results.isEmpty() && !searching)
        return QStringLiteral("noMatches");
    return QStringLiteral("results");
}

QString SearchScreen::noMatchesText() const
{
    return QStringLiteral("No matches for \"%1\".").arg(m_lastQuery.trimmed());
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
        const QList<NodePtr> ancestors = row.path.size() > 1 ? row.path.first(row.path.size() - 1) : QList<NodePtr>();
        rows.append(QVariantMap{{QStringLiteral("id"), row.result.node->id.value_or(-1)},
                                {QStringLiteral("title"), row.result.node->title},
                                {QStringLiteral("path"), screentext::pathLabel(ancestors)},
                                {QStringLiteral("snippet"), row.result.snippet}});
    }
    return rows;
}

QList<SearchScreen::Span> SearchScreen::_highlightSpans(const QString &snippet)
{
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
    if (at < snippet.size())
        spans.append({snippet.mid(at), false});
    return spans;
}

QString SearchScreen::highlightedHtml(const QString &snippet, const QColor &background, const QColor &foreground)
{
    const auto escape = [](const QString &text) {
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    QString html;
    for (const Span &span : _highlightSpans(snippet)) {
        if (!span.highlighted) {
            html += escape(span.text);
            continue;
        }
        html += QStringLiteral("<span style=\"font-weight:700; background-color:%1; color:%2\">%3</span>")
                    .arg(background.name(), foreground.name(), escape(span.text));
    }
    return html;
}

void SearchScreen::_onChanged(const QString &text)
{
    if (!isShown() || text == m_lastQuery)
        return;
    m_lastQuery = text;
    Q_EMIT queryChanged();
    m_debounce.stop();
    if (text.trimmed().isEmpty()) {
        m_results.clear();
        m_loading = false;
        Q_EMIT resultsChanged();
        return;
    }
    m_debounce.start(m_debounceDelay);
    // The hint may give way to the (empty) result view only once a search runs.
    Q_EMIT resultsChanged();
}

QCoro::Task<> SearchScreen::_runSearch()
{
    // Run directly, it also stands for a pause in typing that is still to come.
    m_debounce.stop();
    const int generation = ++m_generation;
    const QString query = m_lastQuery.trimmed();
    if (query.isEmpty() || !m_tree)
        co_return;
    const auto alive = liveness();
    m_loading = true;
    Q_EMIT resultsChanged();

    TreeProvider *tree = m_tree;
    QList<SearchRow> rows;
    try {
        const QList<SearchResult> results = co_await tree->search(query);
        rows.reserve(results.size());
        for (const SearchResult &result : results) {
            QList<NodePtr> path = co_await tree->breadcrumbFor(result.node);
            rows.append({result, std::move(path)});
        }
    } catch (const std::exception &e) {
        // Earlier rows stay; the failure is only logged.
        qCDebug(lcSearchScreen) << "search failed:" << e.what();
        if (alive && generation == m_generation) {
            m_loading = false;
            Q_EMIT resultsChanged();
        }
        co_return;
    }
    if (!alive || generation != m_generation)
        co_return;
    m_results = std::move(rows);
    m_loading = false;
    Q_EMIT resultsChanged();
}

void SearchScreen::openResult(qint64 nodeId)
{
    if (isShown())
        Q_EMIT openResultRequested(nodeId);
}

void SearchScreen::onClosed()
{
    m_debounce.stop();
}

} // namespace twiglore
