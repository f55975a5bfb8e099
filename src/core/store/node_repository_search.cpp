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
#include "search_tokenizer.h"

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
const QString kLargestId = QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM nodes");
const QString kWordsFrom = QStringLiteral("SELECT word FROM nodes_search_words WHERE length(word) >= ?");
int g_fewCandidates = 5'000;
// Beyond this many, gathering the candidates costs more than walking every title: so many rows
// hold the query that the best hits come early.
int g_manyCandidates = 50'000;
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

bool less(const SearchRank &a, const SearchRank &b)
{
    if (a.group != b.group)
        return a.group < b.group;
    if (a.field != b.field)
        return a.field < b.field;
    return a.part < b.part;
}

bool before(const Hit &a, const Hit &b)
{
    if (a.rank != b.rank)
        return less(a.rank, b.rank);
    if (a.key != b.key)
        return a.key < b.key;
    return a.id < b.id;
}

// The best hits seen so far.
//
// Rows come in title order (then a walk may stop once the best hits are in) or as a complete set
// of the rows that may hold hits of some ranks (`settle`): once every hit ranked before `m_best` is
// known, a walk in title order only has to find the first hits of rank `m_best`.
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

    const SearchRank &best() const { return m_best; }

    // Looks at one row of a walk in title order; true when the hits ahead of any that may still
    // come are all in.
    bool offer(const SqliteConnection::RowView &row)
    {
        const qint64 id = row.value(0).toLongLong();
        if (const auto settled = m_settled.constFind(id); settled != m_settled.constEnd()) {
            if (*settled == m_best)
                ++m_first;
            return m_first >= m_limit;
        }
        const SearchRank rank = add(id, row);
        if (rank.matches() && rank == m_best)
            ++m_first;
        return m_first >= m_limit;
    }

    // Looks at one row of a set that holds every hit ranked before `next` (with those of
    // `settle` calls before); rows of it that a later walk meets count as seen.
    void settleRow(const SqliteConnection::RowView &row)
    {
        const qint64 id = row.value(0).toLongLong();
        if (m_settled.contains(id))
            return;
        m_settled.insert(id, add(id, row));
    }

    // Every hit ranked before `next` is in; true when that makes the best hits complete.
    bool settled(const SearchRank &next)
    {
        trim();
        m_best = next;
        m_first = 0;
        for (const Hit &hit : m_hits)
            m_first += less(hit.rank, next) ? 1 : 0;
        return m_first >= m_limit;
    }

    std::vector<Hit> take()
    {
        trim();
        return std::move(m_hits);
    }

private:
    SearchRank add(qint64 id, const SqliteConnection::RowView &row)
    {
        const QString title = row.value(1).toString();
        const SearchRank rank = m_matcher.rank(foldForSearch(title), foldForSearch(row.value(2).toString()));
        if (!rank.matches())
            return rank;
        m_hits.push_back({id, rank, titleOrderKey(title)});
        if (qsizetype(m_hits.size()) > qsizetype(8) * m_limit)
            trim();
        return rank;
    }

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
    // Hits ranked before `m_best`, and those of rank `m_best` met so far in title order: nothing
    // that comes later in title order goes before them.
    int m_first = 0;
    // Rows looked at through `settleRow`, with their rank.
    QHash<qint64, SearchRank> m_settled;
};

// An index query for rows that hold every trigram of `folded` (each one a quoted string, so that
// nothing in the user's text is read as query syntax); empty when it is too short for one. A long
// text is narrowed well enough by some of its trigrams, spread over its length.
QString trigramsOf(const QString &folded, bool inTitle = false)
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
        // The index's title tokens (search_tokenizer.h).
        if (inTitle)
            trigram.prepend(QLatin1Char(kSearchTitleMarker));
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
    Finder(SqliteConnection &db, bool indexed)
        : m_db(db), m_indexed(indexed), m_titleTokens(indexed && hasSearchTokenizer(db.handle()))
    {
    }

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
            const Groups groups = m_indexed ? groupsFor(matcher) : Groups();
            const QString match = groups.candidates();
            if (!m_indexed) {
                m_db.forEachRow(kAllLive, {}, visit);
            } else if (groups.groups.empty() && !groups.unbounded) {
                // No indexed row can hold a hit; rows changed since they were indexed still may.
                m_db.forEachRow(kPendingLive, {}, visit);
            } else if (match.isEmpty()) {
                // Too short to narrow: every title in order until the best hits are all in.
                inTitleOrder = true;
                m_db.forEachRow(kAllLiveInTitleOrder, {}, visit);
            } else if (m_db.scalar(kCountCandidates, {match, g_fewCandidates + 1}).toInt() <= g_fewCandidates) {
                m_db.forEachRow(kCandidates, {match}, visit);
            } else if (!settle(groups, hits, m_db.scalar(kLargestId).toLongLong(), limit)) {
                // Counted only now: counting many candidates costs more than the steps above.
                inTitleOrder = true;
                if (m_db.scalar(kCountCandidates, {match, g_manyCandidates + 1}).toInt() > g_manyCandidates) {
                    m_db.forEachRow(kAllLiveInTitleOrder, {}, visit);
                } else {
                    // Too many to sort: the candidates in title order until the best hits are in.
                    m_db.forEachRow(kCandidatesInTitleOrder, {match}, visit);
                }
            }
        } catch (const Enough &) {
        }
        return hits.take();
    }

private:
    // What narrows each group of hits: the rows that may hold it anywhere, and those that may
    // hold it in their titles. `any` is empty where the index cannot narrow.
    struct Narrowing
    {
        QString any;
        QString title;
    };
    struct Groups
    {
        // Each group in the order of their ranks; a group that cannot have hits is left out.
        std::vector<std::pair<SearchRank::Group, Narrowing>> groups;
        // Some group cannot be narrowed: every row may be a hit.
        bool unbounded = false;

        // The index query whose rows include every possible hit; empty when it cannot narrow.
        QString candidates() const
        {
            if (unbounded || groups.empty())
                return QString();
            // A row that holds the phrase holds each of its words: the rows that hold the words
            // include those that hold the phrase.
            return groups.back().second.any;
        }
    };

    // Rows whose index entries match `match`, and those noted as changed, into `hits` as a
    // complete set; false when there are too many of them to be worth it. Reading `count` rows
    // costs about as much as a walk over `walked` rows in title order that meets them evenly
    // spread until it has `limit` of them.
    bool settleBy(const QString &match, Hits &hits, qint64 walked, int limit)
    {
        if (match.isEmpty())
            return false;
        const qint64 count = m_db.scalar(kCountCandidates, {match, g_fewCandidates + 1}).toLongLong();
        if (count > g_fewCandidates || count * count > walked * limit)
            return false;
        const auto visit = [&](const SqliteConnection::RowView &row) { hits.settleRow(row); };
        m_db.forEachRow(kStreamCandidates, {match}, visit);
        m_db.forEachRow(kPendingLive, {}, visit);
        return true;
    }

    // Takes in every hit of as many ranks, best first, as few rows can settle (the titles that
    // hold the phrase are usually few even when its words are everywhere); true when that makes
    // the best hits complete, so no walk is needed.
    bool settle(const Groups &groups, Hits &hits, qint64 walked, int limit)
    {
        for (std::size_t i = 0; i < groups.groups.size(); ++i) {
            const auto &[group, narrowing] = groups.groups[i];
            if (less(SearchRank{group, 1, 1}, hits.best()))
                continue; // no hit of this group can be
            if (!settleBy(narrowing.title, hits, walked, limit))
                return false;
            if (hits.settled({group, 1, 0}))
                return true;
            if (!settleBy(narrowing.any, hits, walked, limit))
                return false;
            const bool last = i + 1 == groups.groups.size();
            if (hits.settled(last ? SearchRank{SearchRank::Typos + 1, 0, 0} : SearchRank{groups.groups[i + 1].first, 0, 0})
                || last)
                return true;
        }
        return true;
    }

    // The index queries of each group of hits.
    Groups groupsFor(const SearchMatcher &matcher)
    {
        const SearchTerms &terms = matcher.terms();
        Groups groups;
        const auto allOfTrigrams = [](const QStringList &words, bool inTitle) {
            QStringList parts;
            for (const QString &word : words)
                if (const QString trigrams = trigramsOf(word, inTitle); !trigrams.isEmpty())
                    parts.append(trigrams);
            return parts.isEmpty() ? QString() : allOf(parts);
        };
        if (matcher.unfound().isEmpty()) {
            const Narrowing phrase{trigramsOf(terms.phrase), m_titleTokens ? trigramsOf(terms.phrase, true) : QString()};
            groups.unbounded = phrase.any.isEmpty();
            groups.groups.push_back({SearchRank::Phrase, phrase});
            if (!terms.words.isEmpty()) {
                const Narrowing words{allOfTrigrams(terms.words, false),
                                      m_titleTokens ? allOfTrigrams(terms.words, true) : QString()};
                groups.unbounded = groups.unbounded || words.any.isEmpty();
                groups.groups.push_back({SearchRank::Words, words});
            }
            return groups;
        }
        // Each unfound word by the words of the tree that are typos of it.
        QStringList found;
        QList<QStringList> alternatives;
        for (const QString &word : terms.required()) {
            if (!matcher.unfound().contains(word)) {
                found.append(word);
                continue;
            }
            QStringList typos;
            bool tooMany = false;
            m_db.forEachRow(kWordsFrom, {qsizetype(word.size() - typoAllowance(word))},
                            [&](const SqliteConnection::RowView &row) {
                                const QString candidate = row.value(0).toString();
                                if (tooMany || !SearchMatcher::typoOf(word, candidate))
                                    return;
                                typos.append(candidate);
                                tooMany = typos.size() > kMostAlternatives;
                            });
            if (tooMany) {
                groups.unbounded = true;
                return groups;
            }
            // No word of the tree is a typo of it: nothing falls in the group.
            if (typos.isEmpty())
                return groups;
            alternatives.append(typos);
        }
        const auto narrowing = [&](bool inTitle) {
            QStringList parts;
            if (const QString words = allOfTrigrams(found, inTitle); !words.isEmpty())
                parts.append(words);
            for (const QStringList &typos : std::as_const(alternatives)) {
                QStringList any;
                for (const QString &typo : typos)
                    any.append(trigramsOf(typo, inTitle));
                parts.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
            }
            return allOf(parts);
        };
        groups.groups.push_back({SearchRank::Typos, {narrowing(false), m_titleTokens ? narrowing(true) : QString()}});
        return groups;
    }

    SqliteConnection &m_db;
    bool m_indexed;
    // Title tokens are asked for only where "trigram" is ours (search_tokenizer.h): SQLite's own
    // would take such a query term for other trigrams.
    bool m_titleTokens;
};

} // namespace

std::pair<int, int> NodeRepository::setSearchCandidateLimits(int few, int many)
{
    const std::pair<int, int> previous{g_fewCandidates, g_manyCandidates};
    g_fewCandidates = few;
    g_manyCandidates = many;
    return previous;
}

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
