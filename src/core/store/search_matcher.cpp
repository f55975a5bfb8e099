/*
 * Ranks folded titles and texts against a typed search and finds the matches in the text as
 * written. The query becomes a folded phrase and, unless quoted, its separate words; ranking tries
 * the phrase, then all the words, then the words with typos forgiven. Only words handed to
 * setUnfound are forgiven there, so it has to be called before rank, and snippet needs the same
 * list the rank was made with. Snippets and match positions come from folding the original again
 * and mapping each hit back through the kept origins.
 */
#include "search_matcher.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QRegularExpression>

#include "search_fold.h"

namespace twiglore {

namespace {

constexpr qsizetype kSnippetContext = 40;
const QString kEllipsis = QStringLiteral("\u2026");
const QString kMarkOpen = QStringLiteral("<mark>");
const QString kMarkClose = QStringLiteral("</mark>");

// Counts a surrogate pair once, so the typo allowance goes by characters and not by UTF-16 units.
qsizetype letters(QStringView text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

bool wholeAt(QStringView text, qsizetype at, qsizetype length)
{
    return (at == 0 || !isWordChar(text[at - 1])) && (at + length == text.size() || !isWordChar(text[at + length]));
}

// Where `word` occurs in `text`: 0 nowhere, 1 only inside longer words, 2 as a whole word.
int occurrence(QStringView text, QStringView word)
{
    int found = 0;
    // Moves on by one unit because occurrences may overlap: in "xa-a-a" the "a-a" at 1 follows a
    // letter, while the one at 3 is whole and would be jumped over by a step of the word's length.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        if (wholeAt(text, at, word.size()))
            return 2;
        found = 1;
    }
    return found;
}

// Whether some word of `text` is a typo of `unfound`: 0 none, 1 inside a longer word, 2 whole.
int typoOccurrence(QStringView text, QStringView unfound)
{
    int found = 0;
    forEachWord(text, [&](qsizetype, QStringView word) {
        // forEachWord cannot be stopped early, so the words left are passed over once the best
        // answer is known.
        if (found == 2)
            return;
        bool whole = false;
        if (SearchMatcher::typoOf(unfound, word, &whole))
            found = std::max(found, whole ? 2 : 1);
    });
    return found;
}

// A half-open stretch of the original text, in UTF-16 units.
struct Range
{
    qsizetype start;
    qsizetype end;
};

// The text from 40 characters before the first range to 40 after it, every range inside marked.
QString cutSnippet(const QString &text, std::vector<Range> ranges)
{
    if (ranges.empty())
        return QString();
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) {
        // At the same start the longer range comes first, so it gets the mark and the shorter one
        // is skipped as overlapping.
        return a.start < b.start || (a.start == b.start && a.end > b.end);
    });
    const Range first = ranges.front();
    // A first range of 100 to 105 in a text of 300 units gives a cut from 60 to 145.
    qsizetype start = std::max<qsizetype>(0, first.start - kSnippetContext);
    qsizetype end = std::min<qsizetype>(text.size(), first.end + kSnippetContext);
    // Never cut a character written as a surrogate pair in half.
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    if (end < text.size() && text.at(end).isLowSurrogate())
        ++end;

    QString snippet;
    if (start > 0)
        snippet += kEllipsis;
    qsizetype at = start;
    for (const Range &range : ranges) {
        if (range.start < at || range.end > end)
            continue; // overlaps one marked already, or reaches past the cut
        snippet += QStringView(text).mid(at, range.start - at);
        snippet += kMarkOpen;
        snippet += QStringView(text).mid(range.start, range.end - range.start);
        snippet += kMarkClose;
        at = range.end;
    }
    snippet += QStringView(text).mid(at, end - at);
    if (end < text.size())
        snippet += kEllipsis;
    return snippet;
}

// Needs a length of at least 1, as the end is taken from the last folded unit. A match on just one
// "s" of a folded "ß" still gives the whole letter.
Range originOf(const FoldedText &folded, qsizetype at, qsizetype length)
{
    return {folded.from[at], folded.to[at + length - 1]};
}

} // namespace

SearchTerms parseSearch(const QString &query)
{
    SearchTerms terms;
    QString typed = query.trimmed();
    // The length check keeps a lone quotation mark from serving as both the opening and the
    // closing one.
    if (typed.size() >= 2 && typed.startsWith(QLatin1Char('"')) && typed.endsWith(QLatin1Char('"'))) {
        terms.quoted = true;
        typed = typed.mid(1, typed.size() - 2).trimmed();
    }
    terms.typed = typed;
    terms.phrase = foldForSearch(typed);
    if (!terms.quoted) {
        QStringList words = terms.phrase.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        words.removeDuplicates();
        // A single word is already the phrase, so the list stays empty and rank skips its pass
        // over words.
        if (words.size() > 1)
            terms.words = words;
    }
    return terms;
}

// Up to 4 characters allow no typo, 5 to 8 one, 9 or more two: "garden" may be off by one edit,
// "butterfly" by two.
int typoAllowance(QStringView word)
{
    const qsizetype length = letters(word);
    return length >= 9 ? 2 : length >= 5 ? 1
                                         : 0;
}

// Counts insertions, deletions and replacements, keeping one row of the table. Any result above
// the limit comes back as limit + 1, so callers can only compare it with the limit. Swapped
// letters cost two: "gardne" is out of reach of "garden" with a limit of 1.
int editDistance(QStringView a, QStringView b, int limit)
{
    if (std::abs(a.size() - b.size()) > limit)
        return limit + 1;
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // The cell up and to the left, saved before the row is overwritten in place.
        int diagonal = row[0];
        row[0] = int(i);
        int best = row[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({up + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
            best = std::min(best, row[j]);
        }
        // The smallest value of a row never falls in later rows, so the limit can no longer be
        // met.
        if (best > limit)
            return limit + 1;
    }
    return std::min(row[b.size()], limit + 1);
}

int editDistanceWithin(QStringView word, QStringView text, int limit)
{
    // A part of `text` may start anywhere: the first row costs nothing.
    std::vector<int> row(text.size() + 1, 0);
    for (qsizetype i = 1; i <= word.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= text.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({up + 1, row[j - 1] + 1, diagonal + (word[i - 1] == text[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    // Taking the smallest cell of the last row lets the part end anywhere too. "gardan" in
    // "gardenhose" gives 1, at the end of "garden".
    return std::min(*std::min_element(row.begin(), row.end()), limit + 1);
}

SearchMatcher::SearchMatcher(SearchTerms terms) : m_terms(std::move(terms)) {}

// The words worth retrying with typos: long enough for an allowance and free of digits. A quoted
// search is taken literally and has none.
QStringList SearchMatcher::typoWords() const
{
    if (m_terms.quoted)
        return {};
    QStringList words;
    for (const QString &word : m_terms.required())
        if (typoAllowance(word) > 0 && isTypoWord(word))
            words.append(word);
    return words;
}

// Replaces the former list. Words are looked up in it by exact comparison, so they must be folded
// as typoWords returns them.
void SearchMatcher::setUnfound(const QStringList &words)
{
    m_unfound = words;
}

// Writes `whole` only when it returns true. For "gardan" and "gardenhose" the lengths alone rule
// out a whole match, then the part "garden" is one edit away, so the result is true with `whole`
// false.
bool SearchMatcher::typoOf(QStringView unfound, QStringView word, bool *whole)
{
    const int allowed = typoAllowance(unfound);
    if (allowed == 0)
        return false;
    if (editDistance(unfound, word, allowed) <= allowed) {
        if (whole)
            *whole = true;
        return true;
    }
    // Inside a longer word: the part must keep most of the letters typed.
    if (word.size() > unfound.size() && editDistanceWithin(unfound, word, allowed) <= allowed) {
        if (whole)
            *whole = false;
        return true;
    }
    return false;
}

// Both arguments must be folded by foldForSearch, since they are compared with folded terms unit
// by unit.
SearchRank SearchMatcher::rank(QStringView foldedTitle, QStringView foldedText) const
{
    // An empty phrase is contained in every string and would match everything below.
    if (m_terms.isEmpty())
        return {};
    if (foldedTitle.contains(m_terms.phrase))
        return {SearchRank::Phrase, 0, 0};
    if (foldedText.contains(m_terms.phrase))
        return {SearchRank::Phrase, 1, 0};
    if (m_terms.quoted)
        return {};

    // Every required word must occur in the title or the text, or the group fails. For "garden
    // tools", the title "garden plan" and the text "the toolshed" give 1 for not all in the title
    // and 1 for "tools" found only inside a longer word.
    const auto groupRank = [&](bool typos) -> SearchRank {
        bool allInTitle = true;
        bool someInParts = false;
        for (const QString &word : m_terms.required()) {
            const bool forgiven = typos && m_unfound.contains(word);
            const int inTitle = forgiven ? typoOccurrence(foldedTitle, word) : occurrence(foldedTitle, word);
            // A whole word in the title is the best result there is, so the text need not be
            // scanned.
            const int inText = inTitle == 2 ? 0
                : forgiven                  ? typoOccurrence(foldedText, word)
                                            : occurrence(foldedText, word);
            if (inTitle == 0 && inText == 0)
                return {};
            allInTitle = allInTitle && inTitle > 0;
            someInParts = someInParts || std::max(inTitle, inText) < 2;
        }
        return {typos ? SearchRank::Typos : SearchRank::Words, allInTitle ? 0 : 1, someInParts ? 1 : 0};
    };
    if (!m_terms.words.isEmpty()) {
        const SearchRank words = groupRank(false);
        if (words.matches())
            return words;
    }
    // Words missing from the unfound list must still occur as typed in this pass.
    if (!m_unfound.isEmpty())
        return groupRank(true);
    return {};
}

QString SearchMatcher::snippet(const QString &text, const SearchRank &rank) const
{
    if (text.isEmpty() || !rank.matches())
        return QString();
    const FoldedText folded = foldKeepingOrigins(text);
    const QStringView haystack(folded.text);
    std::vector<Range> ranges;
    if (rank.group == SearchRank::Phrase) {
        // The phrase may have matched in the title alone; then no range is added and the snippet
        // is empty.
        const qsizetype at = haystack.indexOf(m_terms.phrase);
        if (at >= 0)
            ranges.push_back(originOf(folded, at, m_terms.phrase.size()));
        return cutSnippet(text, std::move(ranges));
    }
    for (const QString &word : m_terms.required()) {
        if (rank.group == SearchRank::Typos && m_unfound.contains(word)) {
            forEachWord(haystack, [&](qsizetype start, QStringView candidate) {
                if (typoOf(word, candidate))
                    ranges.push_back(originOf(folded, start, candidate.size()));
            });
            continue;
        }
        for (qsizetype at = haystack.indexOf(word); at >= 0; at = haystack.indexOf(word, at + word.size()))
            ranges.push_back(originOf(folded, at, word.size()));
    }
    return cutSnippet(text, std::move(ranges));
}

// Returns half-open positions in the original, ascending and without overlap. Unlike rank, it does
// not consult the unfound list but decides from this text alone which words to try as typos.
std::vector<std::pair<qsizetype, qsizetype>> SearchMatcher::matchesIn(const QString &text) const
{
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    if (text.isEmpty() || m_terms.isEmpty())
        return matches;
    const FoldedText folded = foldKeepingOrigins(text);
    const QStringView haystack(folded.text);
    std::vector<Range> ranges;
    const auto allOf = [&](const QString &needle) {
        bool found = false;
        for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size())) {
            ranges.push_back(originOf(folded, at, needle.size()));
            found = true;
        }
        return found;
    };
    // The call records the phrase's hits as it tests for them; separate words are looked for only
    // when there are none.
    if (!allOf(m_terms.phrase) && !m_terms.quoted) {
        for (const QString &word : m_terms.required()) {
            // A word found as typed is not also matched by its typos, so similar words stay
            // unmarked beside it.
            if (allOf(word) || typoAllowance(word) == 0 || !isTypoWord(word))
                continue;
            forEachWord(haystack, [&](qsizetype start, QStringView candidate) {
                if (typoOf(word, candidate))
                    ranges.push_back(originOf(folded, start, candidate.size()));
            });
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    for (const Range &range : ranges)
        if (matches.empty() || range.start >= matches.back().second)
            matches.emplace_back(range.start, range.end);
    return matches;
}

// Lowers A to Z alone. Every byte of a multi-byte UTF-8 character lies outside that range, so
// other letters pass through unchanged, and "É" sorts after "z" when keys are compared as bytes.
QByteArray titleOrderKey(const QString &title)
{
    QByteArray key = title.toUtf8();
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return key;
}

} // namespace twiglore
