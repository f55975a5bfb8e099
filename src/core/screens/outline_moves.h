#pragma once

#include <QCoroTask>

#include "main_screen.h"

namespace twiglore {

/// The outline screen's moves: drag and drop (the keyboard makes the same drops) and the node
/// menu's "Move". Each move is one step of the undo history, and every move but a silent reorder
/// among siblings ends in a message that offers "Undo" for it (or tells the failure).
namespace outlinemoves {

using Zone = MainScreen::DropZone;

/// The drop rules: whether `dragged` may land in `zone` of `target`.
bool canDrop(const TreeProvider *tree, const NodePtr &dragged, const NodePtr &target, Zone zone);
/// Makes the drop: a reorder among siblings, or a move to another parent.
QCoro::Task<> dispatchDrop(MainScreen *screen, NodePtr dragged, NodePtr target, Zone zone);
/// Puts `dragged` before (or `after`) `target` under `target`'s parent.
QCoro::Task<> reparentDrop(MainScreen *screen, NodePtr dragged, NodePtr target, bool after);
/// Puts `dragged` as the last child of the row of `targetId`.
QCoro::Task<> reparentAsChildDrop(MainScreen *screen, NodePtr dragged, qint64 targetId);
/// The node menu's "Move": the parent picker, then the move.
QCoro::Task<> moveWithPicker(MainScreen *screen, NodePtr node);

} // namespace outlinemoves
} // namespace twiglore
