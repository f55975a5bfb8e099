#pragma once

// The node menu's "Export subtree…" and "Import subtree…": one branch out to a ".tree" file
// (saved or shared), or a file's trees in as new children of the node.
//
// Both work on a DataIO of their own over the tree's database connection, so an import raises no
// change event that sync listens to (its rows are dirty and go out with the next run); the tree
// state is reloaded afterwards. Messages go to `screen`'s messenger, dialogs through its host, and
// each step after an await checks that `screen` is still shown.

#include <optional>

#include <QCoroTask>
#include <QString>

#include "model/tree_node.h"
#include "screen_state.h"
#include "transfer/export_share.h"

namespace twiglore {

class TreeProvider;

/// Exports the subtree of `node` and runs the save-or-share flow; "Subtree exported." when the
/// file was saved or shared, "Export failed: …" on failure, nothing when the user backed out.
/// `sharer` null means the desktop's.
QCoro::Task<> exportSubtree(ScreenState *screen, TreeProvider *tree, NodePtr node, ExportSharer *sharer = nullptr);

/// Lets the user pick a ".tree", ".json", ".opml" or Markdown (".md", ".markdown", ".txt") file (or takes `file`, one dropped on the
/// window) and imports its trees under `node` (after its children), reloads the tree and shows
/// "Imported N node(s) under "title"."; a failure opens the import error dialog and leaves the
/// store as it was.
QCoro::Task<> importSubtree(ScreenState *screen, TreeProvider *tree, NodePtr node,
                            std::optional<QString> file = std::nullopt);

} // namespace twiglore
