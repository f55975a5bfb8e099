#pragma once

#include <QList>
#include <QString>

#include "model/tree_node.h"

namespace twiglore {

/// Texts the screens build from nodes and dates, in the program's own (English) wording.
namespace screentext {

/// " › " (a blank, U+203A, a blank): the separator of path labels.
inline constexpr char16_t kPathSeparator[] = u" \u203A ";

/// "Jan" … "Dec" for months 1 … 12.
QString monthAbbreviation(int month);
/// The editor's due-date text: the local calendar day as "Mar 7, 2026".
QString dueLabel(const DateTime &due);
/// The tasks screen's due-date text: the local calendar day as "Mar 7".
QString shortDueLabel(const DateTime &due);
/// The titles of `nodes` joined root first with " › ".
QString pathLabel(const QList<NodePtr> &nodes);
/// "1 match", "7 matches", "0 matches".
QString matchCount(qsizetype count);
/// The text in straight double quotes, as messages name a node.
inline QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace screentext
} // namespace twiglore
