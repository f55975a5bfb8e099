#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace twiglore {

/// What a search query asks for, folded (see search_fold.h).
struct SearchTerms
{
    /// The phrase: the trimmed query without its enclosing double quotes, folded.
    QString phrase;
    /// The query was in double quotes: the exact phrase only.
    bool quoted = false;
    /// The phrase's words (split at blanks), each once, in the order typed. Empty for a quoted
    /// query and for a single word (the phrase says it all then).
    QStringList words;
    /// What the phrase, as typed, is cut from (for the snippet of a phrase hit).
    QString typed;

    bool isEmpty() const { return phrase.isEmpty(); }
    /// The words each hit must hold: `words`, or the phrase alone.
    QStringList required() const { return words.isEmpty() ? QStringList{phrase} : words; }
};

SearchTerms parseSearch(const QString &query);

/// How many letters a word may be off and still be taken for a typo of it: none under five
/// letters, one from five, two from nine.
int typoAllowance(QStringView word);

/// Edit distance (insertions, deletions, substitutions) between `a` and `b`, or `limit + 1` when
/// it is larger than `limit`.
int editDistance(QStringView a, QStringView b, int limit);
/// The smallest edit distance between `word` and any part of `text`, or `limit + 1`.
int editDistanceWithin(QStringView word, QStringView text, int limit);

/// Which group of hits a node falls in, and how it ranks inside it.
struct SearchRank
{
    enum Group {
        None = -1,
        /// The phrase as typed (title hits first, then by title).
        Phrase = 0,
        /// Every word, in any order.
        Words = 1,
        /// Every word, words that found nothing anywhere forgiven a typo or two.
        Typos = 2
    };
    int group = None;
    /// 0 when every word is in the title (for the phrase: the phrase), else 1.
    int field = 1;
    /// 0 when every word stands as a whole word, 1 when some are only part of a longer one.
    int part = 0;
    bool operator==(const SearchRank &) const = default;
    bool matches() const { return group != None; }
};

/// Decides for one node at a time which group it falls in, on its folded title and text.
class SearchMatcher
{
public:
    explicit SearchMatcher(SearchTerms terms);

    const SearchTerms &terms() const { return m_terms; }
    /// The words of five letters or more that may be forgiven a typo once nothing holds them.
    QStringList typoWords() const;
    /// The words found nowhere (a subset of `typoWords`): from now on typos of them are hits.
    void setUnfound(const QStringList &words);
    const QStringList &unfound() const { return m_unfound; }
    /// Whether `word` (a folded word of some text) counts as a typo of `unfound`.
    static bool typoOf(QStringView unfound, QStringView word, bool *whole = nullptr);

    SearchRank rank(QStringView foldedTitle, QStringView foldedText) const;

    /// The extract of `text` (as written) for a hit of rank `rank`: around the first match, with
    /// each match shown there between "<mark>" and "</mark>"; "" when the text holds none.
    QString snippet(const QString &text, const SearchRank &rank) const;

    /// Every match in `text` (as written): [start, end) ranges in order, none overlapping. Words
    /// that `text` lacks (of five letters or more) are taken by their typos there.
    std::vector<std::pair<qsizetype, qsizetype>> matchesIn(const QString &text) const;

private:
    SearchTerms m_terms;
    QStringList m_unfound;
};

/// SQLite's NOCASE order of titles (A–Z folded, then byte by byte in UTF-8): the key for it.
QByteArray titleOrderKey(const QString &title);

} // namespace twiglore
