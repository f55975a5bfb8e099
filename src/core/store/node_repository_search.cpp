// The search query of NodeRepository and its snippet builder.

#include "node_repository.h"

#include "model/node_columns.h"
#include "database_helper.h"

namespace twiglore {

namespace {

// The user's text is matched literally: "%", "_" and the escape character itself are escaped, so
// searching for "100%" or "file_name" finds exactly that.
// Equal titles fall back to the row id, so that the order (and which rows make the cap) is the
// same whichever way the rows were found.
TWIGLORE_HANDLES_NODE_COLUMNS(16, "TWIGLORE_SEARCH_COLUMNS (store/node_repository_search.cpp)");
#define TWIGLORE_SEARCH_COLUMNS                          \
    "SELECT id, parent_id, title, content, sort_order, " \
    "created_at, updated_at, is_expanded, is_code, "     \
    "is_task, completed, due_date, "                     \
    "sync_id, sync_revision, sync_deleted, sync_dirty, " \
    "content_text "
const QString kSearch = QStringLiteral(
    TWIGLORE_SEARCH_COLUMNS
    "FROM nodes "
    "WHERE sync_deleted = 0 "
    "AND (title LIKE ? ESCAPE '\\' OR content_text LIKE ? ESCAPE '\\') "
    "ORDER BY "
    "CASE WHEN title LIKE ? ESCAPE '\\' THEN 0 ELSE 1 END, "
    "title COLLATE NOCASE, id "
    "LIMIT ?");

// With the index, the two groups of hits (title matches, then matches only in the page text) are
// read one after the other. The index only proposes candidates (rows holding every trigram of the
// query somewhere in title or text): its trigrams fold case for every script, a superset of what
// LIKE folds, and it knows nothing of deleted rows, so the same LIKE conditions as above decide.
// Each condition takes the pattern once per "?".
const QString kTitleGroup = QStringLiteral("sync_deleted = 0 AND title LIKE ? ESCAPE '\\' ");
const QString kTextGroup = QStringLiteral(
    "sync_deleted = 0 AND content_text LIKE ? ESCAPE '\\' AND (title LIKE ? ESCAPE '\\') IS NOT 1 ");
// Few candidates: read just those rows and sort them.
const QString kFromCandidates = QStringLiteral(
    TWIGLORE_SEARCH_COLUMNS
    "FROM nodes WHERE id IN (SELECT rowid FROM nodes_search WHERE nodes_search MATCH ?) AND ");
// Many candidates: walk the titles in order until the group is full, which is quick exactly
// because so many rows match.
const QString kInTitleOrder = QStringLiteral(
    TWIGLORE_SEARCH_COLUMNS "FROM nodes INDEXED BY idx_nodes_title_nocase WHERE ");
const QString kGroupOrder = QStringLiteral("ORDER BY title COLLATE NOCASE, id LIMIT ?");
const QString kCountCandidates = QStringLiteral(
    "SELECT COUNT(*) FROM (SELECT rowid FROM nodes_search WHERE nodes_search MATCH ? LIMIT ?)");
constexpr int kFewCandidates = 5'000;
// The trigram index cannot narrow a query shorter than one trigram.
constexpr int kShortestIndexedQuery = 3;
#undef TWIGLORE_SEARCH_COLUMNS

constexpr int kSnippetContext = 40;
const QString kEllipsis = QStringLiteral("\u2026");
const QString kMarkOpen = QStringLiteral("<mark>");
const QString kMarkClose = QStringLiteral("</mark>");

// Lower-cases code point by code point, keeping every position where it was, so that a position
// found in the folded text is the same position in the text as written.
QString foldKeepingPositions(const QString &text)
{
    QString folded = text;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        if (c.isHighSurrogate() && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate()) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, folded.at(i + 1)));
            if (QChar::requiresSurrogates(lower)) {
                folded[i] = QChar(QChar::highSurrogate(lower));
                folded[i + 1] = QChar(QChar::lowSurrogate(lower));
            }
            ++i;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(lower))
            folded[i] = QChar(char16_t(lower));
    }
    return folded;
}

// An index query for rows that hold every trigram of the query (each one a quoted string, so that
// nothing in the user's text is read as query syntax). A long query is narrowed well enough by
// some of its trigrams, spread over its length.
QString trigramsOf(const QString &query)
{
    constexpr qsizetype kMostTrigrams = 16;
    const QList<uint> points = query.toUcs4();
    const qsizetype count = points.size() - 2;
    const qsizetype step = std::max<qsizetype>(1, count / kMostTrigrams);
    QStringList terms;
    const auto add = [&](qsizetype at) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + at), 3);
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms.append(QLatin1Char('"') + trigram + QLatin1Char('"'));
    };
    for (qsizetype i = 0; i < count; i += step)
        add(i);
    // The last trigram too, so that the query's end narrows as well as its start.
    if ((count - 1) % step != 0)
        add(count - 1);
    terms.removeDuplicates();
    return terms.join(QStringLiteral(" AND "));
}

// One group of search hits (title matches or text-only matches), in title order, found through
// the search index's candidates for `match`.
QList<Row> searchGroup(SqliteConnection &connection, const QString &condition, QVariantList conditionParams,
                       const QString &match, int limit)
{
    const bool few = connection.scalar(kCountCandidates, {match, kFewCandidates + 1}).toInt() <= kFewCandidates;
    conditionParams.append(limit);
    if (few)
        return connection.query(kFromCandidates + condition + kGroupOrder, QVariantList{match} + conditionParams);
    return connection.query(kInTitleOrder + condition + kGroupOrder, conditionParams);
}

qsizetype codePoints(const QString &text)
{
    return text.toUcs4().size();
}

} // namespace

QString NodeRepository::containsPattern(const QString &query)
{
    QString escaped;
    escaped.reserve(query.size() + 2);
    escaped.append(QLatin1Char('%'));
    for (const QChar c : query) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

QString NodeRepository::makeSnippet(const QString &text, const QString &query)
{
    if (text.isEmpty() || query.isEmpty())
        return QString();
    const qsizetype i = foldKeepingPositions(text).indexOf(foldKeepingPositions(query));
    if (i < 0)
        return QString();
    const qsizetype j = i + query.size();
    qsizetype start = std::max<qsizetype>(0, i - kSnippetContext);
    qsizetype end = std::min<qsizetype>(text.size(), j + kSnippetContext);
    // Never cut a character written as a surrogate pair in half.
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    if (end < text.size() && text.at(end).isLowSurrogate())
        ++end;

    QString snippet;
    if (start > 0)
        snippet += kEllipsis;
    snippet += QStringView(text).mid(start, i - start);
    snippet += kMarkOpen;
    snippet += QStringView(text).mid(i, j - i);
    snippet += kMarkClose;
    snippet += QStringView(text).mid(j, end - j);
    if (end < text.size())
        snippet += kEllipsis;
    return snippet;
}

QCoro::Task<QList<SearchResult>> NodeRepository::search(QString query)
{
    const QString trimmed = query.trimmed();
    QList<SearchResult> results;
    if (trimmed.isEmpty())
        co_return results;

    co_await readyFor(Read::Now);
    const QString pattern = containsPattern(trimmed);
    QList<Row> rows;
    if (codePoints(trimmed) >= kShortestIndexedQuery && m_helper->searchIndexCurrent()) {
        const QString match = trigramsOf(trimmed);
        rows = searchGroup(db(), kTitleGroup, {pattern}, match, kSearchLimit);
        if (rows.size() < kSearchLimit)
            rows += searchGroup(db(), kTextGroup, {pattern, pattern}, match, kSearchLimit - int(rows.size()));
    } else {
        rows = db().query(kSearch, {pattern, pattern, pattern, kSearchLimit});
    }
    results.reserve(rows.size());
    for (const Row &row : rows) {
        const QString plain = rowvalue::optText(row, QStringLiteral("content_text")).value_or(QString());
        results.append({TreeNode::fromMap(row), makeSnippet(plain, trimmed)});
    }
    co_return results;
}

} // namespace twiglore
