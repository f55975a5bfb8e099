// The search query of NodeRepository and its snippet builder.

#include "node_repository.h"

#include "database_helper.h"

namespace twiglore {

namespace {

// The user's text is matched literally: "%", "_" and the escape character itself are escaped, so
// searching for "100%" or "file_name" finds exactly that.
const QString kSearch = QStringLiteral(
    "SELECT id, parent_id, title, content, sort_order, "
    "created_at, updated_at, is_expanded, is_code, "
    "is_task, completed, due_date, "
    "sync_id, sync_revision, sync_deleted, sync_dirty, "
    "content_text "
    "FROM nodes "
    "WHERE sync_deleted = 0 "
    "AND (title LIKE ? ESCAPE '\\' OR content_text LIKE ? ESCAPE '\\') "
    "ORDER BY "
    "CASE WHEN title LIKE ? ESCAPE '\\' THEN 0 ELSE 1 END, "
    "title COLLATE NOCASE "
    "LIMIT ?");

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

    co_await m_helper->database();
    const QString pattern = containsPattern(trimmed);
    const QList<Row> rows = db().query(kSearch, {pattern, pattern, pattern, kSearchLimit});
    results.reserve(rows.size());
    for (const Row &row : rows) {
        const QString plain = rowvalue::optText(row, QStringLiteral("content_text")).value_or(QString());
        results.append({TreeNode::fromMap(row), makeSnippet(plain, trimmed)});
    }
    co_return results;
}

} // namespace twiglore
