/*
 * Records changes to the tree as history steps and offers them back through a message with an undo
 * action. A rename or tick first opens an edit, waits for the tree to make the change, then
 * commits; the serial that commit yields is what the undo action takes. The action starts a
 * detached task and holds a guarded tree pointer, so it may be triggered after the tree is gone.
 */
#include "screen_flows.h"

#include <QCoreApplication>

#include "model/async.h"
#include "model/logging.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore {

namespace {

QCoro::Task<> undoStep(QPointer<TreeProvider> tree, qint64 step, std::optional<qint64> trashedId)
{
    if (!tree)
        co_return;
    TreeHistory *history = tree->history();
    // The trash is used only when the step cannot be: trashedId 7 with step 0 goes to the trash,
    // but with step 5 still held the history takes the step back as usual.
    if (trashedId && (step <= 0 || !history->holdsStep(step))) {
        // The history let go of the delete (an import cleared it, or it grew past its bound); the
        // trash still holds the rows.
        const NodePtr restored = co_await history->restoreFromTrash(*trashedId);
        // The tree may have gone during the await, and the history obtained from it must not be
        // touched then.
        if (!tree)
            co_return;
        if (restored && restored->id)
            Q_EMIT history->tookBack(*restored->id);
        else
            Q_EMIT history->message(QString::fromLatin1(TreeHistory::kUndoRefused));
        co_return;
    }
    co_await history->undoStep(step);
}

} // namespace

QCoro::Task<> recordCreation(TreeProvider *tree, NodePtr node, QString action)
{
    if (!tree || !node || !node->id)
        co_return;
    // Locals rather than temporaries in the awaited call (GCC 12 rule, CONTRIBUTING.md).
    const std::vector<qint64> created{*node->id};
    auto recorded = tree->history()->recordCreated(created, TreeHistory::stepText(action, node->title));
    co_await std::move(recorded);
}

QCoro::Task<> recordedRename(TreeProvider *tree, NodePtr node, QString title)
{
    // beginEdit has to come before the rename and commit after it. If the rename throws, commit is
    // not reached.
    auto step = co_await tree->history()->beginEdit(node, QStringLiteral("rename"));
    auto pendingRename = tree->rename(node, title);
    co_await std::move(pendingRename);
    co_await tree->history()->commit(std::move(step));
}

QCoro::Task<> recordedTick(TreeProvider *tree, NodePtr node)
{
    co_await recordedTickStep(tree, node);
}

QCoro::Task<qint64> recordedTickStep(TreeProvider *tree, NodePtr node)
{
    auto step = co_await tree->history()->beginEdit(node, QStringLiteral("tick"));
    auto pendingToggle = tree->toggleTaskComplete(node);
    co_await std::move(pendingToggle);
    co_return co_await tree->history()->commit(std::move(step));
}

QCoro::Task<> recordedCompletion(TreeProvider *tree, NodePtr node)
{
    auto step = co_await tree->history()->beginEdit(node, QStringLiteral("tick"));
    TreeProvider::TextUpdate update;
    // Fixed values rather than a toggle, so a node that is already completed is not switched back.
    update.isTask = true;
    update.completed = true;
    auto pendingUpdate = tree->updateNodeText(node, update);
    co_await std::move(pendingUpdate);
    co_await tree->history()->commit(std::move(step));
}

std::function<void()> undoStepAction(TreeProvider *tree, qint64 step, std::optional<qint64> trashedId)
{
    QPointer<TreeProvider> treeGuard(tree);
    return [treeGuard, step, trashedId] {
        // A step of 0 without trashedId leaves nothing to take back, so no task is started.
        if (treeGuard && (step > 0 || trashedId))
            detachTask(undoStep(treeGuard, step, trashedId), lcTree, "Undo failed:");
    };
}

void showUndoSnack(const ScreenState *screen, TreeProvider *tree, QString text, qint64 step,
                   std::optional<qint64> trashedId)
{
    screen->showSnack({.text = std::move(text),
                       .actionLabel = QCoreApplication::translate("ScreenFlows", "Undo"),
                       .action = undoStepAction(tree, step, trashedId),
                       .duration = SnackbarUtils::kUndoDuration});
}

} // namespace twiglore
