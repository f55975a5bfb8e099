/*
 * Moves outline nodes to new places, whether the user dropped them or chose a parent in the
 * picker. dispatchDrop() sorts a drop into a silent reorder or one of the two reparenting flows,
 * while moveWithPicker() asks the host for the destination first. Each change to the tree runs
 * between the history's beginMove() and commit(), and the serial from commit() is what the "Undo"
 * message is given. The flows that show messages take a liveness token before they wait and check
 * it before they touch the screen again.
 */
#include "outline_moves.h"

#include <QCoreApplication>

#include "main_screen.h"
#include "model/errors.h"
#include "model/logging.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore::outlinemoves {

namespace {

using screentext::quoted;

/// A move recorded as one history step: what it moved (nothing when it moved nothing) and the
/// step's serial.
struct RecordedMove
{
    std::optional<MoveSnapshot> snapshot;
    qint64 step = 0;
};

QString moveFailedPrefix()
{
    return QCoreApplication::translate("MainScreen", "Move failed: ");
}

// An empty `parentId` stands for the top level. If the move throws, commit() is never reached, so
// the draft does not become a history step.
QCoro::Task<qint64> recordedMoveTo(TreeProvider *tree, NodePtr node, std::optional<qint64> parentId)
{
    auto draft = co_await tree->history()->beginMove(node, parentId);
    auto pendingMove = tree->moveTo(node, parentId);
    co_await std::move(pendingMove);
    co_return co_await tree->history()->commit(std::move(draft));
}

// The serial from commit() is dropped here, because a reorder shows no message that could offer
// "Undo".
QCoro::Task<> recordedReorder(TreeProvider *tree, NodePtr dragged, NodePtr target, bool after)
{
    auto draft = co_await tree->history()->beginMove(dragged, target->parentId);
    auto pendingReorder = tree->reorderSibling(dragged, target, after);
    co_await std::move(pendingReorder);
    co_await tree->history()->commit(std::move(draft));
}

// `target` only fixes the position: the new parent is the target's own parent.
QCoro::Task<RecordedMove> recordedPositionAt(TreeProvider *tree, NodePtr dragged, NodePtr target, bool after)
{
    auto draft = co_await tree->history()->beginMove(dragged, target->parentId);
    auto pendingSnapshot = tree->moveAndPositionAt(target, after, dragged);
    RecordedMove move;
    move.snapshot = co_await std::move(pendingSnapshot);
    // The commit runs even when the snapshot is empty, so callers have to test `snapshot` before
    // they announce a move.
    move.step = co_await tree->history()->commit(std::move(draft));
    co_return move;
}

QCoro::Task<RecordedMove> recordedMoveAsLastChild(TreeProvider *tree, NodePtr dragged, NodePtr target)
{
    auto draft = co_await tree->history()->beginMove(dragged, target->id);
    auto pendingSnapshot = tree->moveAsLastChild(target, dragged);
    RecordedMove move;
    move.snapshot = co_await std::move(pendingSnapshot);
    move.step = co_await tree->history()->commit(std::move(draft));
    co_return move;
}

} // namespace

bool canDrop(const TreeProvider *tree, const NodePtr &dragged, const NodePtr &target, Zone zone)
{
    if (!dragged || !target || !dragged->id || !target->id || *dragged->id == *target->id)
        return false;
    if (!tree)
        return false;
    // Dropping node 5 into its present parent 2 is refused, since `parentId` 2 equals the target's
    // id, and so is dropping it where it would become its own ancestor.
    if (zone == MainScreen::Into)
        return !tree->wouldBeCycle(dragged, *target->id) && dragged->parentId != target->id;
    // Before and After make the target's parent the new parent, so the cycle test asks about that
    // one. A target at the top level has no parent and needs no test.
    if (target->parentId && tree->wouldBeCycle(dragged, *target->parentId))
        return false;
    return true;
}

QCoro::Task<> dispatchDrop(MainScreen *screen, NodePtr dragged, NodePtr target, Zone zone)
{
    TreeProvider *tree = screen->tree();
    if (!tree || !dragged || !target)
        co_return;
    if (zone == MainScreen::Into) {
        if (target->id) {
            auto pendingDrop = reparentAsChildDrop(screen, dragged, *target->id);
            co_await std::move(pendingDrop);
        }
        co_return;
    }
    const bool after = zone == MainScreen::After;
    // Both parents are optional ids, so two top-level nodes, each with an empty parent, compare
    // equal and count as siblings too.
    if (dragged->parentId == target->parentId) {
        // Reordering among siblings: silent, no undo message, failures only logged.
        auto pendingReorder = attempt(recordedReorder(tree, dragged, target, after));
        const Attempt<void> reordered = co_await std::move(pendingReorder);
        if (reordered.failed())
            qCDebug(lcMainScreen) << "reorder failed:" << *reordered.failure;
        co_return;
    }
    auto pendingDrop = reparentDrop(screen, dragged, target, after);
    co_await std::move(pendingDrop);
}

QCoro::Task<> reparentDrop(MainScreen *screen, NodePtr dragged, NodePtr target, bool after)
{
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    auto pendingMove = attemptOrSnack(screen, recordedPositionAt(tree, dragged, target, after), failedWith(moveFailedPrefix()));
    const Attempt<RecordedMove> move = co_await std::move(pendingMove);
    // The order matters: `value` is read only once the move is known not to have failed. A failure
    // has already been shown by attemptOrSnack(), and an empty snapshot means that nothing moved,
    // so neither gets an "Undo".
    if (!alive || move.failed() || !move.value->snapshot)
        co_return;
    showUndoSnack(screen, tree, QCoreApplication::translate("MainScreen", "Moved %1").arg(quoted(move.value->snapshot->title)),
                  move.value->step);
}

QCoro::Task<> reparentAsChildDrop(MainScreen *screen, NodePtr dragged, qint64 targetId)
{
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    if (!tree || !dragged)
        co_return;
    NodePtr target;
    for (const VisibleRow &row : tree->flatRows()) {
        if (row.node && row.node->id == targetId) {
            target = row.node;
            break;
        }
    }
    // A target id that is not among the rows falls back to the dragged node, which the next check
    // treats like a drop on itself: nothing happens.
    if (!target)
        target = dragged;
    if (target->id == dragged->id)
        co_return;
    // A refused move (under itself, a destination gone) is told in its own words.
    const FailureText describe = [](const std::exception &e) -> QString {
        if (const auto *refused = dynamic_cast<const StateError *>(&e))
            return refused->message();
        return moveFailedPrefix() + errorText(e);
    };
    auto pendingMove = attemptOrSnack(screen, recordedMoveAsLastChild(tree, dragged, target), describe);
    const Attempt<RecordedMove> move = co_await std::move(pendingMove);
    if (!alive || move.failed() || !move.value->snapshot)
        co_return;
    showUndoSnack(screen, tree,
                  QCoreApplication::translate("MainScreen", "Moved %1 under %2")
                      .arg(quoted(move.value->snapshot->title), quoted(target->title)),
                  move.value->step);
}

QCoro::Task<> moveWithPicker(MainScreen *screen, NodePtr node)
{
    const auto alive = screen->liveness();
    if (!screen->host() || !screen->tree() || !node)
        co_return;
    MovePickerRequest request{.movingNodeId = node->id,
                              .movingTitle = node->title,
                              .movingParentId = node->parentId,
                              .topLevelLabel = QCoreApplication::translate("MainScreen", "Top level")};
    auto pendingResult = screen->host()->pickParent(request);
    const auto result = co_await std::move(pendingResult);
    // There are two kinds of empty here: no `result` at all means that no destination was chosen
    // and nothing moves, while a result with an empty `parentId` moves the node to the top level.
    if (!result || !alive || !node->id)
        co_return;
    // Copied before the wait, so the message names the node as it was called when the move began.
    const QString title = node->title;
    TreeProvider *tree = screen->tree();
    auto pendingMove = attemptOrSnack(screen, recordedMoveTo(tree, node, result->parentId), failedWith(moveFailedPrefix()));
    const Attempt<qint64> step = co_await std::move(pendingMove);
    if (!alive || step.failed())
        co_return;
    const QString text = result->parentId
        ? QCoreApplication::translate("MainScreen", "Moved %1 under %2").arg(quoted(title), quoted(result->parentTitle))
        : QCoreApplication::translate("MainScreen", "Moved %1 to top level").arg(quoted(title));
    showUndoSnack(screen, tree, text, *step.value);
}

} // namespace twiglore::outlinemoves
