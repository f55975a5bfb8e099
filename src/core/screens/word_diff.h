#pragma once

#include <QList>
#include <QString>

namespace twiglore {

/// A stretch of text in the comparison of two versions of a page.
struct DiffPiece
{
    enum class Kind {
        Same,
        Added,
        Removed
    };
    Kind kind = Kind::Same;
    QString text;

    bool operator==(const DiffPiece &) const = default;
};

/// How `to` differs from `from`, word by word (a word keeps the blanks after it): the shared
/// words, and what `to` adds or drops, in reading order, neighbouring pieces of a kind joined.
/// Very long pages that differ throughout compare as one removed and one added piece.
QList<DiffPiece> wordDiff(const QString &from, const QString &to);

/// The pieces as HTML for a rich-text label: added words underlined in `addedColor`, removed
/// ones struck through in `removedColor`, line breaks kept.
QString diffHtml(const QList<DiffPiece> &pieces, const QString &addedColor, const QString &removedColor);

} // namespace twiglore
