#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include "import_report.h"

namespace twiglore {

/// The `<outline>` attributes the application writes, and reads back.
namespace opmlattr {
inline constexpr auto Text = "text";
inline constexpr auto Note = "_note";
inline constexpr auto Complete = "_complete";
inline constexpr auto Due = "_due";
inline constexpr auto Code = "_code";
inline constexpr auto Repeat = "_repeat";
} // namespace opmlattr

/// Reads an OPML 2.0 file into a ".tree" document (version 1, its outlines as "tree"), ready for
/// `DataIO::importDocument`.
///
/// Every `<outline>` in `<body>` becomes a node, nested as in the file: `text` is its title (the
/// inline HTML markup other outliners put there removed, HTML character references decoded; the
/// `title` attribute when there is no `text`, "Untitled" when there is neither), `_note` its page
/// as plain text, followed by the addresses of `url`, `htmlUrl` and `xmlUrl` (a line each, so the
/// links button offers them). `_complete` makes it a task, completed when the value is "true"
/// (as do `checkbox`/`checked` and `_status`, which other outliners write); `_due` is its due
/// date, `_code` = "true" makes its page a code page, and `created` (RFC 822 or ISO 8601) is its
/// creation time. A due date or time that cannot be read is passed on as written, for the import
/// to count and leave empty; an outline `type` this program does not know is counted in `losses`.
/// Other attributes and elements, and everything in `<head>`, are ignored.
///
/// The file is read with no DTD: a DOCTYPE is refused outright, so no entity from outside the
/// file is ever fetched or expanded. Throws `FormatError` with the line and column for XML that
/// is not well-formed, and for a file that is not OPML.
nlohmann::ordered_json readOpml(const QByteArray &bytes, ImportReport *losses = nullptr);

/// The title an OPML `text` attribute stands for: inline HTML markup (b, i, u, s, em, strong, a,
/// span, code, mark, br, sub, sup, del, ins, font) removed, a line break read as a blank, then
/// character references decoded (the common named ones and numeric ones; others stay as
/// written). Anything else that looks like a tag ("Use <Tab> to indent") is text and stays.
QString opmlTextToTitle(const QString &text);
/// The reverse, for writers: a title whose reading by `opmlTextToTitle` gives it back. Only what
/// would otherwise be taken for a tag or a character reference is escaped.
QString titleToOpmlText(const QString &title);

} // namespace twiglore
