#include "screen_flows.h"

#include <QCoreApplication>

#include "model/async.h"
#include "model/logging.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore {

namespace {

QCoro::Task<> undoStep(QPointer<TreeProvider> tree, qint64 step)
{
    if (tree)
        co_await tree->history()->undoStep(step);
}

} // namespace

QCoro::Task<> recordCreation(TreeProvider *tree, NodePtr node, QString action)
{
    if (!tree || !node || !node->id)
        co_return;
    // Locals rather than temporaries in the awaited call: GCC 12 mishandles braced lists there.
    const std::vector<qint64> created{*node->id};
    auto recorded = tree->history()->recordCreated(created, TreeHistory::stepText(action, node->title));
    co_await std::move(recorded);
}

QCoro::Task<> recordedRename(TreeProvider *tree, NodePtr node, QString title)
{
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

std::function<void()> undoStepAction(TreeProvider *tree, qint64 step)
{
    QPointer<TreeProvider> treeGuard(tree);
    return [treeGuard, step] {
        if (treeGuard && step > 0)
            detachTask(undoStep(treeGuard, step), lcTree, "Undo failed:");
    };
}

void showUndoSnack(const ScreenState *screen, TreeProvider *tree, QString text, qint64 step)
{
    screen->showSnack({.text = std::move(text),
                       .actionLabel = QCoreApplication::translate("ScreenFlows", "Undo"),
                       .action = undoStepAction(tree, step),
                       .duration = SnackbarUtils::kUndoDuration});
}

} // namespace twiglore
