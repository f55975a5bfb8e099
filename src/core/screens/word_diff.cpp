/*
 * Compares two texts word by word and renders the result as HTML. wordDiff() splits both sides,
 * sets aside the words they share at the start and end, and compares only the middle, through a
 * table of common subsequence lengths. The pieces it returns are what diffHtml() turns into
 * marked-up text. Leaving out the added pieces gives back the first text, and leaving out the
 * removed ones gives the second.
 */
#include "word_diff.h"

#include <algorithm>
#include <vector>

namespace twiglore {

namespace {

// Beyond this many table cells (words of one side times words of the other, after the shared
// start and end are taken off) the comparison would cost too much memory and time.
constexpr qsizetype kMostCells = 4'000'000;

// Splits without losing a character: "a  b" gives "a  " and "b", and blanks at the very start form
// a word of their own. Words that differ only in the blanks after them therefore count as
// different.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && !text.at(i).isSpace())
            ++i;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        words.append(text.mid(start, i - start));
        start = i;
    }
    return words;
}

void append(QList<DiffPiece> &pieces, DiffPiece::Kind kind, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!pieces.isEmpty() && pieces.last().kind == kind)
        pieces.last().text += text;
    else
        pieces.append({kind, text});
}

} // namespace

QList<DiffPiece> wordDiff(const QString &from, const QString &to)
{
    const QStringList a = wordsOf(from);
    const QStringList b = wordsOf(to);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a.at(head) == b.at(head))
        ++head;
    qsizetype tail = 0;
    // Stops short of the words already counted in head, so none is used twice: "x x " against "x "
    // gives head 1, tail 0 and one removed word.
    while (tail < a.size() - head && tail < b.size() - head && a.at(a.size() - 1 - tail) == b.at(b.size() - 1 - tail))
        ++tail;
    const qsizetype n = a.size() - head - tail;
    const qsizetype m = b.size() - head - tail;

    QList<DiffPiece> pieces;
    for (qsizetype i = 0; i < head; ++i)
        append(pieces, DiffPiece::Kind::Same, a.at(i));
    // 2000 words against 2000 are still compared; 2001 against 2000 are not, and the whole middle
    // becomes one removed and one added piece.
    if (n * m > kMostCells) {
        for (qsizetype i = 0; i < n; ++i)
            append(pieces, DiffPiece::Kind::Removed, a.at(head + i));
        for (qsizetype j = 0; j < m; ++j)
            append(pieces, DiffPiece::Kind::Added, b.at(head + j));
    } else {
        // Longest common subsequence of the middle words, read back from the start.
        std::vector<int> table(size_t((n + 1) * (m + 1)), 0);
        // Cell (i, j) holds the most words the middles can share from i and j onwards. The extra
        // last row and column stay 0, for a side that has run out.
        const auto at = [&](qsizetype i, qsizetype j) -> int & { return table[size_t(i * (m + 1) + j)]; };
        for (qsizetype i = n - 1; i >= 0; --i) {
            for (qsizetype j = m - 1; j >= 0; --j)
                at(i, j) = a.at(head + i) == b.at(head + j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
        qsizetype i = 0, j = 0;
        // From "the red fox" to "the blue fox" the middles are "red " and "blue ". Both
        // neighbouring cells are 0, and the tie goes to Removed, so "red " comes before "blue ".
        // Testing j == m first keeps j + 1 inside the row.
        while (i < n || j < m) {
            if (i < n && j < m && a.at(head + i) == b.at(head + j)) {
                append(pieces, DiffPiece::Kind::Same, a.at(head + i));
                ++i;
                ++j;
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                // What went comes before what replaced it.
                append(pieces, DiffPiece::Kind::Removed, a.at(head + i));
                ++i;
            } else {
                append(pieces, DiffPiece::Kind::Added, b.at(head + j));
                ++j;
            }
        }
    }
    for (qsizetype i = a.size() - tail; i < a.size(); ++i)
        append(pieces, DiffPiece::Kind::Same, a.at(i));
    return pieces;
}

QString diffHtml(const QList<DiffPiece> &pieces, const QString &addedColor, const QString &removedColor)
{
    QString html;
    for (const DiffPiece &piece : pieces) {
        QString text = piece.text.toHtmlEscaped();
        // Must follow the escaping, which would otherwise turn the break tags into visible text.
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        switch (piece.kind) {
        case DiffPiece::Kind::Same:
            html += text;
            break;
        case DiffPiece::Kind::Added:
            html += QStringLiteral("<u style=\"color:%1\">%2</u>").arg(addedColor.toHtmlEscaped(), text);
            break;
        case DiffPiece::Kind::Removed:
            html += QStringLiteral("<s style=\"color:%1\">%2</s>").arg(removedColor.toHtmlEscaped(), text);
            break;
        }
    }
    return html;
}

} // namespace twiglore
