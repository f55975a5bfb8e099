#pragma once

#include <vector>

#include <QString>
#include <QStringView>

namespace twiglore {

/// Search compares texts folded: Unicode case folding, canonical decomposition with the combining
/// marks dropped (é → e, Ö → o), "ß" and "ẞ" as "ss", and the few letters whose accent is no
/// combining mark given their base letter (ł → l, ø → o, đ → d, ħ → h, ŧ → t, ı → i). Each code
/// point folds on its own, so folding a text piece by piece gives the same as folding it whole.
QString foldForSearch(QStringView text);

/// A folded text with, for each of its UTF-16 units, the range of the text as written that it
/// came from: a match found in `text` is marked on whole characters of the original, whatever
/// folding made longer, shorter or dropped.
struct FoldedText
{
    QString text;
    /// Where the character behind `text[i]` starts in the original.
    std::vector<qsizetype> from;
    /// Where it ends there (combining marks that folding dropped after it included).
    std::vector<qsizetype> to;
};
FoldedText foldKeepingOrigins(QStringView text);

/// Whether `c` (a folded character) is part of a word: letters, digits and joining marks.
bool isWordCharBeyondAscii(QChar c);
inline bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return char16_t((u | 0x20) - u'a') < 26 || char16_t(u - u'0') < 10;
    return isWordCharBeyondAscii(c);
}

/// Whether `word` (folded) may stand for a typo or be forgiven one: no digits (numbers are
/// not mistyped words) and of a length typo-tolerant search considers.
bool isTypoWord(QStringView word);

/// The words of a folded text (runs of word characters) that typo-tolerant search considers
/// (`isTypoWord`), each with where it starts: `visit(start, word)`.
constexpr qsizetype kShortestWord = 3;
constexpr qsizetype kLongestWord = 64;
template <typename Visit>
void forEachWord(QStringView folded, Visit &&visit)
{
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool inWord = i < folded.size() && isWordChar(folded[i]);
        if (inWord && start < 0)
            start = i;
        if (!inWord && start >= 0) {
            const QStringView word = folded.mid(start, i - start);
            if (isTypoWord(word))
                visit(start, word);
            start = -1;
        }
    }
}

} // namespace twiglore
