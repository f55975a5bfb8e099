#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include "model/timestamps.h"

namespace twiglore {

/// Reads a Markdown (or plain text) outline into a ".tree" document (version 1, its nodes as
/// "tree"), ready for the import.
///
/// - Bullets ("-", "*", "+", "1." or "1)") are nodes; a bullet indented further than the one
///   above is its child. "[ ] " and "[x] " after the marker make a task, open or done; a title
///   ending in " due:2027-03-07" (or an ISO 8601 time, or "📅 2027-03-07") gives the due date.
/// - Headings ("#" to "######", or a line underlined with "===" or "---") are parents: the
///   bullets and text after a heading go below it, a heading below the nearest one of a lower
///   level.
/// - Text indented under a bullet, and fenced blocks ("```" or "~~~") there, are the page of the
///   bullet above; a page that is one fenced block and nothing else is a code page. Text after a
///   heading is the heading's page. Lines outside any bullet or heading are nodes of their own.
/// - Backslash escapes are undone in titles and text pages (not in fenced blocks); rules
///   ("---", "***") are skipped.
///
/// What the Markdown export writes reads back as the same tree. The bytes are UTF-8 (or UTF-16
/// with a byte order mark; text that is not UTF-8 is read as Latin-1). Throws `FormatError` for a
/// file holding binary data, and for one nested deeper than `kMaxDocumentDepth`.
nlohmann::ordered_json readMarkdown(const QByteArray &bytes);

/// The text of a due date in a Markdown title: the local day ("2027-03-07") for a due date at
/// local midnight, as the application sets them, else the instant in UTC.
QString markdownDueText(const DateTime &due);

/// Removes the backslash of each backslash escape (a backslash before ASCII punctuation).
QString unescapeMarkdown(const QString &text);

} // namespace twiglore
