#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include "model/timestamps.h"

namespace twiglore {

/// How deep the nodes of an imported document may nest: far beyond any real outline, and well
/// within what loading the tree walks on the call stack (a store nested much deeper could not be
/// loaded). Deeper documents are refused, those in ".tree" format before they are parsed.
inline constexpr int kMaxDocumentDepth = 5000;
/// Throws the `FormatError` for a document nested deeper than `kMaxDocumentDepth`.
[[noreturn]] void refuseTooDeepDocument();

/// What the writers of other formats take from one node object of a ".tree" document. Values
/// of an unexpected type read as absent: the documents come from this program's own export.
/// A field added to the node object is read here (`from`) and written by each writer in its one
/// per-node place (`writeOutlineAttributes` for OPML, `itemLine` and `pageBlock` for Markdown).
struct DocumentNode
{
    QString title;
    std::optional<QString> content;
    bool isTask = false;
    bool completed = false;
    bool isCode = false;
    /// The due date, when the node has one that reads as a date.
    std::optional<DateTime> dueDate;
    /// A repeating task's rule text ("FREQ=WEEKLY;BYDAY=MO"), from the optional "repeat" member.
    std::optional<QString> repeat;

    static DocumentNode from(const nlohmann::ordered_json &object);
};

/// Walks the nodes of a ".tree" document depth first, parents before children, siblings in
/// document order: `enter` for each node (with its depth, 0 for the document's roots, and whether
/// it has children), `leave` once its children are done. An explicit stack, so that no nesting
/// depth can exhaust the call stack.
void walkTreeDocument(const nlohmann::ordered_json &document,
                      const std::function<void(const DocumentNode &node, int depth, bool hasChildren)> &enter,
                      const std::function<void(int depth)> &leave = {});

} // namespace twiglore
