#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include "exported_tree.h"

namespace twiglore {

/// The nodes of an export as Markdown (UTF-8): each node a bullet line "- Title", indented two
/// spaces per level, tasks as "- [ ] " and "- [x] ", a due date after the title as " due:2027-03-07"
/// (the local day; the UTC instant for one that is not at local midnight). A page follows as a
/// block under its bullet, indented to the bullet's text: a text page after an empty line, a code
/// page fenced with backticks (more than any run inside it, at least three; an empty code page as
/// an empty block). Titles and text pages are escaped where Markdown would read them as markup;
/// code pages are written as they are. `readMarkdown` reads it back as the same tree. Written as
/// it walks.
QByteArray writeMarkdown(const ExportWalk &walk);
/// The same, appended to `out`.
void writeMarkdown(const ExportWalk &walk, ByteSink &out);
/// The same for a ".tree" document.
QByteArray writeMarkdown(const nlohmann::ordered_json &document);

/// One line of text escaped for Markdown: backslashes before the characters that would start
/// emphasis, code, links, HTML or a character reference, and before what would make the line a
/// heading, quote, list item or rule.
QString escapeMarkdownLine(const QString &line);

} // namespace twiglore
