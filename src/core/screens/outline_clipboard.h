#pragma once

// Ctrl+C and Ctrl+X on a row of the outline: the row with its whole subtree goes to the
// clipboard twice, as indented plain text ("- " bullets, task boxes; what Ctrl+V reads back as
// the same tree, and what other programs show) and as OPML ("text/x-opml", for outliners that
// take it). A cut then deletes the branch as one step of the undo history.

#include <QCoroTask>
#include <QByteArray>
#include <QMimeData>
#include <QString>

#include "model/tree_node.h"

namespace twiglore {

class MainScreen;

/// The MIME type of the OPML copy.
inline constexpr char kOpmlMimeType[] = "text/x-opml";

/// What a copy puts on the clipboard.
struct CopiedOutline
{
    QString text;
    QByteArray opml;

    /// Both forms as clipboard data (the caller owns it).
    QMimeData *toMimeData() const;
};

/// The clipboard contents for the subtree of `node`, read from the store (branches never
/// opened included). Throws the export's error when the node has gone.
QCoro::Task<CopiedOutline> copiedSubtree(MainScreen *screen, NodePtr node);
/// The same branch as the export's JSON document (what `copiedSubtree` writes out), for copies
/// of several rows.
QCoro::Task<QByteArray> copiedSubtreeJson(MainScreen *screen, NodePtr node);

/// Copies the subtree of `node` to the clipboard; with `cut`, then deletes it (one undo step,
/// offered with "Undo"). "Copy failed: …" when the branch cannot be read.
QCoro::Task<> copySubtree(MainScreen *screen, NodePtr node, bool cut);

} // namespace twiglore
