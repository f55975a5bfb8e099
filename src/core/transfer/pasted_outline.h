#pragma once

#include <vector>

#include <QString>

namespace twiglore {

/// One line of a pasted outline: how deep it sits below the first line's level, its title and
/// whether it is a task.
struct PastedLine
{
    int depth = 0;
    QString title;
    bool isTask = false;
    bool completed = false;

    bool operator==(const PastedLine &) const = default;
};

/// Reads pasted text as an outline, one node per non-blank line, in order.
///
/// Indentation (tabs, counted as four columns, or spaces in any consistent step) makes children:
/// a line indented further than the one before is its child, one indented as far as an earlier
/// line at the same level is that line's sibling, and a line that falls between two levels
/// ("ragged" indentation) joins the shallower one's children. The depths therefore never jump by
/// more than one, and the first line is at depth 0 (as is any line indented less than it).
/// A leading "- ", "* ", "+ " or "1. " (any number) marker is dropped; "[ ] " after it makes an
/// open task and "[x] " a completed one. Titles are trimmed. Blank lines are skipped.
std::vector<PastedLine> parsePastedOutline(const QString &text);

} // namespace twiglore
