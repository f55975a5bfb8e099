#pragma once

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include "exported_tree.h"

namespace twiglore {

/// The nodes of an export as an OPML 2.0 file (UTF-8, indented two spaces per level). Each node is
/// an `<outline>` in document order with `text` (its title, escaped so that OPML readers that take
/// `text` as HTML read the same title back), `_note` (its page, when it has one), `_complete`
/// ("true" for a completed task, "false" for an open one), `_due` (its due date, ISO 8601 in UTC),
/// `_code` ("true" for a code page) and `_repeat` (a repeating task's rule). The underscore marks
/// attributes of the application's own, as other outliners write `_note` and `_complete`. The
/// head's title is the subtree's root, or "Twiglore export" for the whole tree. Characters XML
/// cannot hold are left out. Written as it walks, byte for byte what `QXmlStreamWriter` with
/// two spaces of automatic indentation writes for the same elements.
QByteArray writeOpml(const ExportWalk &walk);
/// The same, appended to `out`.
void writeOpml(const ExportWalk &walk, ByteSink &out);
/// The same for a ".tree" document.
QByteArray writeOpml(const nlohmann::ordered_json &document);

} // namespace twiglore
