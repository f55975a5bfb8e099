// The search query of NodeRepository and its snippet builder.
//
// Every hit is decided on the node's own title and page text, folded (search_fold.h), by one
// matcher (search_matcher.h): the search index only narrows which rows are looked at, so a search
// through it and one over every row give the same hits in the same order.

#include "node_repository.h"

#include <algorithm>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "model/node_columns.h"
#include "database_helper.h"
#include "search_fold.h"
#include "search_matcher.h"

namespace twiglore {

namespace {

const QString kRowsById = QStringLiteral("SELECT %1, content_text FROM nodes WHERE id IN (SELECT value FROM json_each(?))")
                              .arg(nodeColumnList());
const QString kAllLive = QStringLiteral("SELECT id, title, content_text FROM nodes WHERE sync_deleted = 0");
// Titles in the order hits are shown: when the best hits come early, the walk stops there.
// Only the candidates are read: the title index holds each row's id, so the rest are passed over
// without reading their texts.
const QString kCandidatesInTitleOrder = QStringLiteral(
    "SELECT id, title, content_text FROM nodes INDEXED BY idx_nodes_title_nocase "
    "WHERE sync_deleted = 0 AND (id IN (SELECT rowid FROM nodes_search WHERE nodes_search MATCH ?) "
    "OR id IN (SELECT id FROM nodes_search_pending)) ORDER BY title COLLATE NOCASE, id");
const QString kAllLiveInTitleOrder = QStringLiteral(
    "SELECT id, title, content_text FROM nodes INDEXED BY idx_nodes_title_nocase "
    "WHERE sync_deleted = 0 ORDER BY title COLLATE NOCASE, id");
// The index proposes candidates; rows noted as changed since they were indexed are always looked
// at, since what the index holds for them may be out of date.
const QString kCountCandidates = QStringLiteral(
    "SELECT COUNT(*) FROM (SELECT rowid FROM nodes_search WHERE nodes_search MATCH ? LIMIT ?)");
const QString kCandidates = QStringLiteral(
    "SELECT id, title, content_text FROM nodes WHERE sync_deleted = 0 "
    "AND (id IN (SELECT rowid FROM nodes_search WHERE nodes_search MATCH ?) "
    "OR id IN (SELECT id FROM nodes_search_pending))");
// CROSS JOIN: the index's rows lead (SQLite would otherwise walk `nodes` and ask the index row
// by row).
const QString kStreamCandidates = QStringLiteral(
    "SELECT n.id, n.title, n.content_text FROM nodes_search s CROSS JOIN nodes n ON n.id = s.rowid "
    "WHERE nodes_search MATCH ? AND n.sync_deleted = 0");
const QString kPendingLive = QStringLiteral(
    "SELECT n.id, n.title, n.content_text FROM nodes_search_pending p CROSS JOIN nodes n ON n.id = p.id "
    "WHERE n.sync_deleted = 0");
const QString kWordsFrom = QStringLiteral("SELECT word FROM nodes_search_words WHERE length(word) >= ?");
constexpr int kFewCandidates = 5'000;
// Beyond this many, gathering the candidates costs more than walking every title: so many rows
// hold the query that the best hits come early.
constexpr int kManyCandidates = 50'000;
// Beyond this many words of the tree taken for typos of one word, narrowing by them costs more
// than it saves.
constexpr qsizetype kMostAlternatives = 64;

// Thrown from a row visitor to stop a walk over rows early.
struct Enough
{
};

struct Hit
{
    qint64 id;
    SearchRank rank;
    QByteArray key;
};

bool before(const Hit &a, const Hit &b)
{
    if (a.rank.group != b.rank.group)
        return a.rank.group < b.rank.group;
    if (a.rank.field != b.rank.field)
        return a.rank.field < b.rank.field;
    if (a.rank.part != b.rank.part)
        return a.rank.part < b.rank.part;
    if (a.key != b.key)
        return a.key < b.key;
    return a.id < b.id;
}

// The best hits seen so far.
class Hits
{
public:
    Hits(const SearchMatcher &matcher, int limit) : m_matcher(matcher), m_limit(limit)
    {
        // A word found nowhere leaves the phrase and the words in any order without hits: the
        // best a hit can be is a typo forgiven in the title.
        if (!matcher.unfound().isEmpty())
            m_best = {SearchRank::Typos, 0, 0};
    }

    // Looks at one row; true when the hits ahead of any that may still come are all in (rows
    // that come in title order only).
    bool offer(const SqliteConnection::RowView &row)
    {
        const QString title = row.value(1).toString();
        const SearchRank rank = m_matcher.rank(foldForSearch(title), foldForSearch(row.value(2).toString()));
        if (!rank.matches())
            return false;
        m_hits.push_back({row.value(0).toLongLong(), rank, titleOrderKey(title)});
        if (rank == m_best)
            ++m_first;
        if (qsizetype(m_hits.size()) > qsizetype(8) * m_limit)
            trim();
        return m_first >= m_limit;
    }

    std::vector<Hit> take()
    {
        trim();
        return std::move(m_hits);
    }

private:
    void trim()
    {
        std::sort(m_hits.begin(), m_hits.end(), before);
        if (qsizetype(m_hits.size()) > m_limit)
            m_hits.resize(std::size_t(m_limit));
    }

    const SearchMatcher &m_matcher;
    int m_limit;
    std::vector<Hit> m_hits;
    SearchRank m_best{SearchRank::Phrase, 0, 0};
    // Hits of rank `m_best`: nothing that comes later in title order goes before them.
    int m_first = 0;
};

// An index query for rows that hold every trigram of `folded` (each one a quoted string, so that
// nothing in the user's text is read as query syntax); empty when it is too short for one. A long
// text is narrowed well enough by some of its trigrams, spread over its length.
QString trigramsOf(const QString &folded)
{
    constexpr qsizetype kMostTrigrams = 16;
    const QList<uint> points = folded.toUcs4();
    const qsizetype count = points.size() - 2;
    if (count <= 0)
        return QString();
    QStringList terms;
    const auto add = [&](qsizetype at) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + at), 3);
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms.append(QLatin1Char('"') + trigram + QLatin1Char('"'));
    };
    // The index holds no trigram with a blank in it (search_tokenizer.h).
    const auto blank = [](uint c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    const auto inWords = [&](qsizetype at) { return !blank(points[at]) && !blank(points[at + 1]) && !blank(points[at + 2]); };
    QList<qsizetype> usable;
    for (qsizetype i = 0; i < count; ++i)
        if (inWords(i))
            usable.append(i);
    if (usable.isEmpty())
        return QString();
    const qsizetype step = std::max<qsizetype>(1, usable.size() / kMostTrigrams);
    for (qsizetype i = 0; i < usable.size(); i += step)
        add(usable[i]);
    // The last trigram too, so that the text's end narrows as well as its start.
    if ((usable.size() - 1) % step != 0)
        add(usable.back());
    terms.removeDuplicates();
    return QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

QString allOf(const QStringList &parts)
{
    return QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

// Finds hits by walking rows: every row, or those the search index proposes.
class Finder
{
public:
    Finder(SqliteConnection &db, bool indexed) : m_db(db), m_indexed(indexed) {}

    // Whether any live row holds `word` (folded) in its title or text.
    bool anyHolds(const QString &word)
    {
        bool found = false;
        const auto visit = [&](const SqliteConnection::RowView &row) {
            if (foldForSearch(row.value(1).toString()).contains(word)
                || foldForSearch(row.value(2).toString()).contains(word)) {
                found = true;
                throw Enough();
            }
        };
        const QString match = m_indexed ? trigramsOf(word) : QString();
        try {
            if (match.isEmpty()) {
                m_db.forEachRow(kAllLive, {}, visit);
            } else {
                m_db.forEachRow(kStreamCandidates, {match}, visit);
                m_db.forEachRow(kPendingLive, {}, visit);
            }
        } catch (const Enough &) {
        }
        return found;
    }

    std::vector<Hit> find(const SearchMatcher &matcher, int limit)
    {
        Hits hits(matcher, limit);
        bool inTitleOrder = false;
        const auto visit = [&](const SqliteConnection::RowView &row) {
            if (hits.offer(row) && inTitleOrder)
                throw Enough();
        };
        try {
            const QString match = m_indexed ? candidatesFor(matcher) : QString();
            if (!m_indexed) {
                m_db.forEachRow(kAllLive, {}, visit);
            } else if (match.isEmpty()) {
                // Too short to narrow: every title in order until the best hits are all in.
                inTitleOrder = true;
                m_db.forEachRow(kAllLiveInTitleOrder, {}, visit);
            } else if (const int count = m_db.scalar(kCountCandidates, {match, kManyCandidates + 1}).toInt();
                       count > kManyCandidates) {
                inTitleOrder = true;
                m_db.forEachRow(kAllLiveInTitleOrder, {}, visit);
            } else if (count > kFewCandidates) {
                // Too many to sort: the candidates in title order until the best hits are in.
                inTitleOrder = true;
                m_db.forEachRow(kCandidatesInTitleOrder, {match}, visit);
            } else {
                m_db.forEachRow(kCandidates, {match}, visit);
            }
        } catch (const Enough &) {
        }
        return hits.take();
    }

private:
    // The index query whose rows include every possible hit; empty when the index cannot narrow.
    QString candidatesFor(const SearchMatcher &matcher)
    {
        const SearchTerms &terms = matcher.terms();
        QStringList groups;
        const QString phrase = trigramsOf(terms.phrase);
        if (phrase.isEmpty())
            return QString();
        groups.append(phrase);
        if (!terms.words.isEmpty()) {
            QStringList words;
            for (const QString &word : terms.words)
                if (const QString trigrams = trigramsOf(word); !trigrams.isEmpty())
                    words.append(trigrams);
            if (words.isEmpty())
                return QString();
            groups.append(allOf(words));
        }
        if (!matcher.unfound().isEmpty()) {
            QStringList words;
            bool possible = true;
            for (const QString &word : terms.required()) {
                if (!matcher.unfound().contains(word)) {
                    if (const QString trigrams = trigramsOf(word); !trigrams.isEmpty())
                        words.append(trigrams);
                    continue;
                }
                QStringList alternatives;
                bool tooMany = false;
                m_db.forEachRow(kWordsFrom, {qsizetype(word.size() - typoAllowance(word))},
                                [&](const SqliteConnection::RowView &row) {
                                    const QString candidate = row.value(0).toString();
                                    if (tooMany || !SearchMatcher::typoOf(word, candidate))
                                        return;
                                    alternatives.append(trigramsOf(candidate));
                                    tooMany = alternatives.size() > kMostAlternatives;
                                });
                if (tooMany)
                    return QString();
                // No word of the tree is a typo of it: nothing falls in the group.
                possible = possible && !alternatives.isEmpty();
                words.append(QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
            }
            if (possible && !words.isEmpty())
                groups.append(allOf(words));
        }
        return groups.join(QStringLiteral(" OR "));
    }

    SqliteConnection &m_db;
    bool m_indexed;
};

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
    SearchTerms terms;
    terms.phrase = foldForSearch(query);
    if (terms.isEmpty())
        return QString();
    return SearchMatcher(terms).snippet(text, {SearchRank::Phrase, 1, 0});
}

QCoro::Task<QList<SearchResult>> NodeRepository::search(QString query)
{
    QList<SearchResult> results;
    SearchMatcher matcher(parseSearch(query));
    if (matcher.terms().isEmpty())
        co_return results;

    co_await readyFor(Read::Now);
    // Rows changed since they were indexed (also by other programs) are read as they are either
    // way; folding them in now keeps that list short.
    m_helper->indexPendingRows();
    Finder finder(db(), m_helper->searchIndexCurrent());
    QStringList unfound;
    for (const QString &word : matcher.typoWords())
        if (!finder.anyHolds(word))
            unfound.append(word);
    matcher.setUnfound(unfound);
    const std::vector<Hit> hits = finder.find(matcher, kSearchLimit);
    if (hits.empty())
        co_return results;

    QJsonArray ids;
    for (const Hit &hit : hits)
        ids.append(hit.id);
    QHash<qint64, Row> rows;
    for (Row &row : db().query(kRowsById, {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}))
        rows.insert(row.value(QStringLiteral("id")).toLongLong(), row);
    results.reserve(qsizetype(hits.size()));
    for (const Hit &hit : hits) {
        const auto row = rows.constFind(hit.id);
        if (row == rows.constEnd())
            continue;
        const QString plain = rowvalue::optText(*row, QStringLiteral("content_text")).value_or(QString());
        results.append({TreeNode::fromMap(*row), matcher.snippet(plain, hit.rank)});
    }
    co_return results;
}

} // namespace twiglore
