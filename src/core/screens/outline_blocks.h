#pragma once

#include <vector>

#include <QCoroTask>

#include "main_screen.h"

namespace twiglore {

/// A block of rows: a run of siblings selected with Shift+Up/Down (or Shift+click). What the keys,
/// the node menu's "Move" and dragging do to one row they do here to the whole block, in its
/// order, as one step of the undo history.
namespace outlineblocks {

using Zone = MainScreen::DropZone;

/// How a key moves a block: the same moves the keys make with one row.
enum class Move {
    Up,
    Down,
    Indent,
    Outdent
};

/// Whether every row of `block` may land in `zone` of `target` (a row of the block is no target).
bool canDrop(const TreeProvider *tree, const std::vector<NodePtr> &block, const NodePtr &target, Zone zone);
/// The block dropped on `target`: into it as its last children, or before or after it.
QCoro::Task<> drop(MainScreen *screen, std::vector<NodePtr> block, NodePtr target, Zone zone);
/// Ctrl+Shift+Up/Down, Tab and Shift+Tab on a block. Nothing where the first (or last) row could
/// not go; never out of a zoomed node.
QCoro::Task<> move(MainScreen *screen, std::vector<NodePtr> block, Move how);
/// The node menu's "Move to…" on a row of the block: the parent picker, then the block moves.
QCoro::Task<> moveWithPicker(MainScreen *screen, std::vector<NodePtr> block);
/// Space: every task of the block ticked (or unticked) as one step.
QCoro::Task<> tick(MainScreen *screen, std::vector<NodePtr> block);
/// Delete: asks once, then deletes the block as one step, with "Undo".
QCoro::Task<> confirmDelete(MainScreen *screen, std::vector<NodePtr> block);
/// Ctrl+C / Ctrl+X: the block's branches one after another on the clipboard; a cut deletes them
/// as one step.
QCoro::Task<> copy(MainScreen *screen, std::vector<NodePtr> block, bool cut);

} // namespace outlineblocks
} // namespace twiglore
