/*
 * Carries out the outline's operations on a block of selected sibling rows: dropping, moving,
 * ticking, deleting, copying and cutting. Rows are changed one after another through the tree
 * state, while history drafts begun before the changes are committed as a single step, so that one
 * Undo covers the block. An error on the way is held until that commit is done and then rethrown.
 * The block has to be siblings in list order, because the code reads the parent from its first row
 * and finds the neighbours from its two ends.
 */
#include "outline_blocks.h"

#include <memory>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include "model/errors.h"
#include "model/logging.h"
#include "outline_clipboard.h"
#include "outline_moves.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "transfer/opml_writer.h"
#include "transfer/outline_text.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

// Every awaited task below is built in a plain statement and awaited as a named local (GCC 12
// rule, CONTRIBUTING.md).

namespace twiglore::outlineblocks {

namespace {

using screentext::quoted;

// `%n` is filled in by the translation, which also picks the plural form; Qt takes that number as
// an int.
QString rowsText(size_t count)
{
    return QCoreApplication::translate("MainScreen", "%n row(s)", nullptr, int(count));
}

/// The step text of an operation on the block ("move of 3 rows").
QString stepText(const QString &action, size_t count)
{
    // `action` is a source text looked up at run time in the "TreeHistory" context, so callers
    // pass the untranslated word.
    return QCoreApplication::translate("TreeHistory", "%1 of %2")
        .arg(QCoreApplication::translate("TreeHistory", action.toUtf8().constData()), rowsText(count));
}

QString moveFailedPrefix()
{
    return QCoreApplication::translate("MainScreen", "Move failed: ");
}

/// The one kind of move a block makes, row after row.
enum class Place {
    LastChildOf, ///< each row becomes the last child of the anchor
    Before,      ///< each row goes just before the anchor
    After,       ///< each row goes just after the one before it (the first after the anchor)
};

/// Moves the block under the rule `place` relative to `anchor`, as one step of the history (one
/// layout step: the block's own sibling list and the destination's). Yields the step's serial, 0
/// when nothing moved.
QCoro::Task<qint64> recordedBlockMove(TreeProvider *tree, std::vector<NodePtr> block, NodePtr anchor, Place place)
{
    // The parent whose child list receives the rows. With an anchor 9 under parent 4 this is 9 for
    // `LastChildOf` and 4 for `Before` and `After`; nullopt is the top level.
    const std::optional<qint64> destination = place == Place::LastChildOf ? anchor->id : anchor->parentId;
    // Begun before the first row moves. The first row is enough to name the source list, as the
    // block's rows are siblings.
    auto pendingDraft = tree->history()->beginMove(block.front(), destination);
    TreeHistory::Draft draft = co_await std::move(pendingDraft);
    draft.setText(stepText(QStringLiteral("move"), block.size()));
    // C++ does not allow `co_await` inside a catch handler, so the error is kept here and the
    // commit is awaited after the block.
    std::exception_ptr failure;
    try {
        NodePtr after = anchor;
        for (const NodePtr &node : block) {
            if (place == Place::LastChildOf) {
                auto pendingMove = tree->moveAsLastChild(anchor, node);
                co_await std::move(pendingMove);
            } else {
                // Both rules keep the block's order. For rows A, B, C and anchor X, `Before` puts
                // each one directly above X and ends as A B C X. `After` chains them, A after X, B
                // after A, C after B, and ends as X A B C; using X each time would give X C B A.
                auto pendingMove = tree->moveAndPositionAt(place == Place::Before ? anchor : after, place == Place::After, node);
                co_await std::move(pendingMove);
                // Looked up again by id, so that the next row is placed against the node the tree
                // holds now, not the one held from before the move.
                after = tree->nodeById(*node->id);
                if (!after)
                    after = node;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // What moved before a failure is still one step, so Undo puts it all back.
    auto pendingCommit = tree->history()->commit(std::move(draft));
    // On failure the serial is dropped by the rethrow: the caller gets the error, while the
    // partial step stays in the history.
    const qint64 step = co_await std::move(pendingCommit);
    if (failure)
        std::rethrow_exception(failure);
    co_return step;
}

/// A refused move (under itself, a destination gone) is told in its own words.
QString describeMoveFailure(const std::exception &e)
{
    // Other errors get the "Move failed: " prefix, since their text alone would not say which
    // action went wrong.
    if (const auto *refused = dynamic_cast<const StateError *>(&e))
        return refused->message();
    return moveFailedPrefix() + errorText(e);
}

/// The move, its message and its Undo; a reorder among the same siblings is silent, as it is
/// for one row.
QCoro::Task<> moveAndTell(MainScreen *screen, std::vector<NodePtr> block, NodePtr anchor, Place place)
{
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    // Parents and count are read before `block` is moved into the task below, which leaves it
    // empty.
    const std::optional<qint64> oldParent = block.front()->parentId;
    const std::optional<qint64> newParent = place == Place::LastChildOf ? anchor->id : anchor->parentId;
    const size_t count = block.size();
    auto pendingMove = attemptOrSnack(screen, recordedBlockMove(tree, std::move(block), anchor, place), describeMoveFailure);
    const Attempt<qint64> step = co_await std::move(pendingMove);
    // Equal parents mean a reorder within one list. Two nullopt values compare equal, so this also
    // covers reordering at the top level.
    if (!alive || step.failed() || *step.value == 0 || oldParent == newParent)
        co_return;
    const QString text = place == Place::LastChildOf
        ? QCoreApplication::translate("MainScreen", "Moved %1 under %2").arg(rowsText(count), quoted(anchor->title))
        : QCoreApplication::translate("MainScreen", "Moved %1").arg(rowsText(count));
    showUndoSnack(screen, tree, text, *step.value);
}

bool inBlock(const std::vector<NodePtr> &block, const NodePtr &node)
{
    // Compared by id and not by pointer, so another node object for the same row still counts as
    // part of the block.
    return node && node->id && std::any_of(block.begin(), block.end(), [&node](const NodePtr &n) { return n->id == node->id; });
}

} // namespace

bool canDrop(const TreeProvider *tree, const std::vector<NodePtr> &block, const NodePtr &target, Zone zone)
{
    // A row of the block cannot be the target, as the others would be placed relative to a row
    // that is itself moving.
    if (!tree || block.empty() || !target || inBlock(block, target))
        return false;
    // One refused row refuses the whole block, so a drop is not begun for only some of its rows.
    return std::all_of(block.begin(), block.end(),
                       [&](const NodePtr &node) { return outlinemoves::canDrop(tree, node, target, zone); });
}

QCoro::Task<> drop(MainScreen *screen, std::vector<NodePtr> block, NodePtr target, Zone zone)
{
    // A drop against the rules ends silently here, before a history draft is begun.
    if (!screen->tree() || !canDrop(screen->tree(), block, target, zone))
        co_return;
    const Place place = zone == MainScreen::Into ? Place::LastChildOf : zone == MainScreen::Before ? Place::Before
                                                                                                   : Place::After;
    auto pendingMove = moveAndTell(screen, std::move(block), std::move(target), place);
    co_await std::move(pendingMove);
}

QCoro::Task<> move(MainScreen *screen, std::vector<NodePtr> block, Move how)
{
    // `Up` and `Down` first try to swap with the neighbouring sibling, which ends the flow. The
    // other cases only choose `anchor` and `place`, and the shared tail checks and makes the move.
    TreeProvider *tree = screen->tree();
    if (!tree || block.empty())
        co_return;
    const NodePtr first = block.front();
    const NodePtr last = block.back();
    const NodePtr parent = first->parentId ? tree->nodeById(*first->parentId) : nullptr;
    // Never out of the zoomed node: its children are the outline's top rows.
    const bool atZoomTop = tree->zoomNodeId() && first->parentId == tree->zoomNodeId();
    // Stays null when there is nowhere to go, for example when outdenting a top-level row; the
    // tail then does nothing.
    NodePtr anchor;
    Place place = Place::After;
    switch (how) {
    case Move::Up:
        if (const NodePtr above = tree->treeIndex().sibling(first, -1)) {
            // The sibling above goes below the block: one reorder, silent as for one row.
            if (!outlinemoves::canDrop(tree, above, last, MainScreen::After))
                co_return;
            auto pendingReorder = screen->dispatchDrop(above, last, MainScreen::After);
            co_await std::move(pendingReorder);
            co_return;
        }
        // At the top of its list: on to the end of the branch above its parent's.
        if (parent && !atZoomTop) {
            // If the parent is the first in its own list there is no branch above, the anchor is
            // null and the block stays.
            anchor = tree->treeIndex().sibling(parent, -1);
            place = Place::LastChildOf;
        }
        break;
    case Move::Down:
        if (const NodePtr below = tree->treeIndex().sibling(last, 1)) {
            if (!outlinemoves::canDrop(tree, below, first, MainScreen::Before))
                co_return;
            // Only the neighbour changes place. With siblings X A B C Y and the block A B C,
            // moving Y before A gives X Y A B C; `Up` would move X after C and give A B C X Y.
            auto pendingReorder = screen->dispatchDrop(below, first, MainScreen::Before);
            co_await std::move(pendingReorder);
            co_return;
        }
        if (parent && !atZoomTop) {
            // At the end of its list: on to the start of the branch below its parent's.
            const NodePtr next = tree->treeIndex().sibling(parent, 1);
            if (!next)
                co_return;
            // A collapsed branch is opened first, so that its first child can be found below and
            // serve as the anchor.
            if (tree->hasChildren(next) && !next->isExpanded) {
                auto pendingOpen = tree->toggleExpanded(next);
                co_await std::move(pendingOpen);
            }
            // Fetched after the await above, because the pointer refers to the index's own list
            // and expanding may change that.
            const std::vector<NodePtr> *children = next->id ? tree->treeIndex().loadedChildren(next->id) : nullptr;
            if (children && !children->empty()) {
                anchor = children->front();
                place = Place::Before;
            } else {
                // With no child to go before, the last place under `next` is also the first.
                anchor = next;
                place = Place::LastChildOf;
            }
        }
        break;
    case Move::Indent:
        // The whole block goes under the one sibling above its first row, keeping its rows
        // siblings. At the top of the list there is none, so nothing moves.
        anchor = tree->treeIndex().sibling(first, -1);
        place = Place::LastChildOf;
        break;
    case Move::Outdent:
        // The rows land directly below their former parent, in order. At the top of a zoom the
        // anchor stays null, which keeps them inside the zoomed branch.
        if (!atZoomTop)
            anchor = parent;
        place = Place::After;
        break;
    }
    // Turned back into a drop zone so that moves from the keyboard obey the same rules as drag and
    // drop.
    const Zone zone = place == Place::LastChildOf ? MainScreen::Into : place == Place::Before ? MainScreen::Before
                                                                                              : MainScreen::After;
    if (!anchor || !canDrop(tree, block, anchor, zone))
        co_return;
    auto pendingMove = moveAndTell(screen, std::move(block), anchor, place);
    co_await std::move(pendingMove);
}

QCoro::Task<> moveWithPicker(MainScreen *screen, std::vector<NodePtr> block)
{
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    if (!screen->host() || !tree || block.empty())
        co_return;
    const NodePtr first = block.front();
    // The first row stands for the block: its id and parent go to the picker, while the title
    // gives the number of rows.
    MovePickerRequest request{.movingNodeId = first->id,
                              .movingTitle = rowsText(block.size()),
                              .movingParentId = first->parentId,
                              .topLevelLabel = QCoreApplication::translate("MainScreen", "Top level")};
    auto pendingResult = screen->host()->pickParent(request);
    const auto result = co_await std::move(pendingResult);
    // No result means that the picker was left without a choice.
    if (!result || !alive)
        co_return;
    const size_t count = block.size();
    // Under a row of the block itself (the picker only greys out the first one's branch).
    for (const NodePtr &node : block) {
        // Checked for the whole block before the first move, so a bad parent is refused with
        // nothing changed. The top level has no parent id and cannot form a cycle.
        if (result->parentId && tree->wouldBeCycle(node, *result->parentId)) {
            screen->showSnack({.text = QCoreApplication::translate("TreeProvider", "Cannot move a node into its own descendant.")});
            co_return;
        }
    }
    // A lambda that is a coroutine: its inputs are parameters, which are copied or moved into the
    // frame, instead of captures, which would live only as long as the lambda object.
    auto work = [](TreeProvider *tree, std::vector<NodePtr> block, std::optional<qint64> parentId) -> QCoro::Task<qint64> {
        auto pendingDraft = tree->history()->beginMove(block.front(), parentId);
        TreeHistory::Draft draft = co_await std::move(pendingDraft);
        draft.setText(stepText(QStringLiteral("move"), block.size()));
        std::exception_ptr failure;
        try {
            for (const NodePtr &node : block) {
                auto pendingMove = tree->moveTo(node, parentId);
                co_await std::move(pendingMove);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // As in `recordedBlockMove`, rows moved before a failure are committed before the error
        // goes on.
        auto pendingCommit = tree->history()->commit(std::move(draft));
        const qint64 step = co_await std::move(pendingCommit);
        if (failure)
            std::rethrow_exception(failure);
        co_return step;
    };
    auto pendingMove = attemptOrSnack(screen, work(tree, std::move(block), result->parentId), describeMoveFailure);
    const Attempt<qint64> step = co_await std::move(pendingMove);
    if (!alive || step.failed())
        co_return;
    const QString text = result->parentId
        ? QCoreApplication::translate("MainScreen", "Moved %1 under %2").arg(rowsText(count), quoted(result->parentTitle))
        : QCoreApplication::translate("MainScreen", "Moved %1 to top level").arg(rowsText(count));
    showUndoSnack(screen, tree, text, *step.value);
}

QCoro::Task<> tick(MainScreen *screen, std::vector<NodePtr> block)
{
    TreeProvider *tree = screen->tree();
    if (!tree)
        co_return;
    std::vector<TreeHistory::Draft> drafts;
    size_t ticked = 0;
    std::exception_ptr failure;
    try {
        for (const NodePtr &node : block) {
            // Rows that are not tasks are passed over and not counted: three rows with two tasks
            // among them make a step for 2 rows.
            if (!node->isTask)
                continue;
            auto pendingDraft = tree->history()->beginEdit(node, QStringLiteral("tick"));
            TreeHistory::Draft draft = co_await std::move(pendingDraft);
            // Stored before the row is changed, so if the toggle throws its draft is still part of
            // the group.
            drafts.push_back(std::move(draft));
            auto pendingTick = tree->toggleTaskComplete(node);
            co_await std::move(pendingTick);
            ++ticked;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // One draft per row, joined into one step here; a block move needs only a single draft.
    auto pendingCommit = tree->history()->commitGroup(std::move(drafts), stepText(QStringLiteral("tick"), ticked));
    co_await std::move(pendingCommit);
    // No message is shown by this function, so the error goes to whoever awaits it.
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

/// Deletes the block as one step; its serial, 0 when nothing went.
QCoro::Task<qint64> recordedBlockDelete(TreeProvider *tree, std::vector<NodePtr> block)
{
    std::vector<TreeHistory::Draft> drafts;
    std::exception_ptr failure;
    try {
        for (const NodePtr &node : block) {
            auto pendingDraft = tree->history()->beginDelete(node);
            TreeHistory::Draft draft = co_await std::move(pendingDraft);
            // Kept before the delete runs, for the same reason as in `tick`: a failure halfway
            // still commits the drafts begun so far.
            drafts.push_back(std::move(draft));
            auto pendingDelete = tree->deleteNode(node);
            co_await std::move(pendingDelete);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto pendingCommit = tree->history()->commitGroup(std::move(drafts), stepText(QStringLiteral("delete"), block.size()));
    const qint64 step = co_await std::move(pendingCommit);
    if (failure)
        std::rethrow_exception(failure);
    co_return step;
}

} // namespace

QCoro::Task<> confirmDelete(MainScreen *screen, std::vector<NodePtr> block)
{
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    if (!screen->host() || !tree || block.empty())
        co_return;
    // The question lists the titles themselves, since a bare number of rows would not show what is
    // about to go.
    QStringList names;
    for (const NodePtr &node : block)
        names << quoted(node->title);
    auto pendingConfirm = screen->host()->confirm(
        {.title = QCoreApplication::translate("MainScreen", "Delete %1?").arg(rowsText(block.size())),
         .text = QCoreApplication::translate("MainScreen", "%1 and any descendants will go to the Trash.").arg(names.join(QStringLiteral(", "))),
         .confirmLabel = QCoreApplication::translate("MainScreen", "Delete")});
    const bool yes = co_await std::move(pendingConfirm);
    if (!yes || !alive)
        co_return;
    // Read now, because the block is moved into the delete and the message afterwards still needs
    // its size.
    const size_t count = block.size();
    auto pendingDelete = recordedBlockDelete(tree, std::move(block));
    // Not wrapped in `attemptOrSnack`: a failed delete leaves this flow as an exception, after the
    // rows already deleted were committed as a step.
    const qint64 step = co_await std::move(pendingDelete);
    if (!alive || step == 0)
        co_return;
    showUndoSnack(screen, tree, QCoreApplication::translate("MainScreen", "Deleted %1").arg(rowsText(count)), step);
}

QCoro::Task<> copy(MainScreen *screen, std::vector<NodePtr> block, bool cut)
{
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    if (!tree || block.empty())
        co_return;
    // Each branch read as the copy of one row reads it; their trees one after another.
    auto read = [](MainScreen *screen, std::vector<NodePtr> block) -> QCoro::Task<CopiedOutline> {
        // Starts as null, which marks that no branch has been read yet. The first document that is
        // not empty becomes the base, and its other fields are kept.
        nlohmann::ordered_json merged;
        for (const NodePtr &node : block) {
            auto pendingJson = copiedSubtreeJson(screen, node);
            const QByteArray json = co_await std::move(pendingJson);
            if (json.isEmpty())
                continue;
            nlohmann::ordered_json document = nlohmann::ordered_json::parse(json.constData(), json.constData() + json.size());
            if (merged.is_null()) {
                merged = std::move(document);
                continue;
            }
            // Later documents add only the elements of their "tree" array, appended in block
            // order; the rest of each is dropped.
            auto tree = document.find("tree");
            if (tree != document.end() && tree->is_array())
                for (auto &element : *tree)
                    merged["tree"].push_back(std::move(element));
        }
        // Written once from the merged document, so the plain text and the OPML hold the same
        // rows.
        co_return CopiedOutline{writeOutlineText(merged), writeOpml(merged)};
    };
    // `block` is copied into the read, because a cut still needs it for the delete below.
    auto pendingCopy = attemptOrSnack(screen, read(screen, block), failedWith(QCoreApplication::translate("MainScreen", "Copy failed: ")));
    const Attempt<CopiedOutline> copied = co_await std::move(pendingCopy);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard keeps its old content when reading failed or gave no text, and a cut then
    // deletes nothing.
    if (!alive || copied.failed() || copied.value->text.isEmpty() || !clipboard)
        co_return;
    // Comes before the delete, so cut rows go only after their copy has been handed over. The
    // clipboard takes ownership of the mime data.
    clipboard->setMimeData(copied.value->toMimeData());
    if (!cut)
        co_return;
    const size_t count = block.size();
    // The same recorded delete as in `confirmDelete`, but without a question; the Undo offered
    // below brings the rows back while the clipboard keeps its copy.
    auto pendingDelete = recordedBlockDelete(tree, std::move(block));
    const qint64 step = co_await std::move(pendingDelete);
    if (!alive || step == 0)
        co_return;
    showUndoSnack(screen, tree, QCoreApplication::translate("MainScreen", "Cut %1").arg(rowsText(count)), step);
}

} // namespace twiglore::outlineblocks
