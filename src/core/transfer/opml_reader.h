#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace twiglore {

/// Reads an OPML 2.0 file into a ".tree" document (version 1, its outlines as "tree"), ready for
/// `DataIO::importDocument`.
///
/// Every `<outline>` in `<body>` becomes a node, nested as in the file: `text` is its title (HTML
/// tags removed, HTML character references decoded; a missing `text` gives "Untitled"), `_note`
/// its page as plain text, and `_complete` makes it a task, completed when the value is "true".
/// Other attributes and elements, and everything in `<head>`, are ignored.
///
/// The file is read with no DTD: a DOCTYPE is refused outright, so no entity from outside the
/// file is ever fetched or expanded. Throws `FormatError` with the line and column for XML that
/// is not well-formed, and for a file that is not OPML.
nlohmann::ordered_json readOpml(const QByteArray &bytes);

/// The title an OPML `text` attribute stands for: tags removed, then character references
/// decoded (the common named ones and numeric ones; others stay as written).
QString opmlTextToTitle(const QString &text);
/// The reverse, for writers: a title whose reading by `opmlTextToTitle` gives it back. Only what
/// would otherwise be taken for a tag or a character reference is escaped.
QString titleToOpmlText(const QString &title);

} // namespace twiglore
