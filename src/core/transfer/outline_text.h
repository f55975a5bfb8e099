#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace twiglore {

/// A ".tree" document as indented plain text, the form a copied row takes on the clipboard: one
/// line per node in document order, "- " before each title, two spaces of indentation per level,
/// "[ ] " or "[x] " after the bullet of an open or a completed task. Line breaks and tabs inside
/// a title become spaces, so every node stays one line. `parsePastedOutline` reads the text back
/// as the same tree; other programs get a readable list.
QString writeOutlineText(const nlohmann::ordered_json &document);

} // namespace twiglore
