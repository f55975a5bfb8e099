/*
 * Runs the flows that create nodes. Each is a coroutine that asks through the screen's DialogHost,
 * writes through its TreeProvider, records an undo step and then tells the screen by nodeCreated,
 * an opened editor or a snackbar. newInChosenPlace and newChecklist get their parent from
 * pickDestination, createUnder is handed one, and quickCapture goes straight to the Inbox. The
 * screen can go away during a co_await, so every flow takes liveness() at its start and tests it
 * after waiting, before it touches the screen again.
 */
#include "creation_flows.h"

#include <QCoreApplication>

#include "model/logging.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore::creationflows {

namespace {

using screentext::quoted;

/// The Inbox, created on demand; its creation is a step of its own.
QCoro::Task<NodePtr> recordedInbox(TreeProvider *tree)
{
    // Has to be read before ensureInbox: afterwards an Inbox exists either way, and one that was
    // already there must not be recorded as a creation.
    const bool existed = tree->findInbox() != nullptr;
    auto pendingInbox = tree->ensureInbox();
    NodePtr inbox = co_await std::move(pendingInbox);
    if (!existed)
        co_await recordCreation(tree, inbox);
    co_return inbox;
}

/// The capture as one step; a capture that had to create the Inbox undoes together with it.
QCoro::Task<NodePtr> recordedCapture(TreeProvider *tree, QString text, bool isTask)
{
    const bool hadInbox = tree->findInbox() != nullptr;
    auto pendingNode = tree->captureToInbox(text, isTask);
    NodePtr node = co_await std::move(pendingNode);
    // With a new Inbox the step holds the Inbox's id instead of the capture's. If Inbox 7 was made
    // for capture 8, created is {7}, and 8 belongs to the step as its child; the step's text still
    // carries the capture's title.
    if (node && node->parentId && !hadInbox) {
        // Locals rather than temporaries in the awaited call (GCC 12 rule, CONTRIBUTING.md).
        const std::vector<qint64> created{*node->parentId};
        auto recorded = tree->history()->recordCreated(created, TreeHistory::stepText(QStringLiteral("capture"), node->title));
        co_await std::move(recorded);
    } else if (node) {
        co_await recordCreation(tree, node, QStringLiteral("capture"));
    }
    co_return node;
}

} // namespace

// Two empty results must be kept apart: nullopt means that no place was chosen and the caller
// stops, while a Destination with a null parent means the root level.
QCoro::Task<std::optional<Destination>> pickDestination(MainScreen *screen, QString heading)
{
    const auto alive = screen->liveness();
    // The sheet comes back after a cancelled picker or a failed Inbox lookup: to the user it
    // simply stays open.
    for (;;) {
        // Tested on every round, because a `continue` below gets here after other waits.
        if (!alive || !screen->host())
            co_return std::nullopt;
        // Zoomed in, the outline's own top level is the zoomed node.
        const NodePtr zoomed = screen->tree() ? screen->tree()->zoomNode() : NodePtr();
        auto pendingChoice = screen->host()->askDestination(heading, zoomed ? zoomed->title : QString());
        const auto choice = co_await std::move(pendingChoice);
        if (!choice || !alive)
            co_return std::nullopt;
        switch (*choice) {
        case DestinationChoice::TopLevel:
            // The node read before the sheet opened, so the choice matches the title the sheet
            // showed. Not zoomed, it is null, which means the root.
            co_return Destination{zoomed};
        case DestinationChoice::Inbox: {
            // A failure arrives as a value in `inbox` rather than as an exception, so it can be
            // logged and the sheet asked again.
            auto pendingInbox = attempt(recordedInbox(screen->tree()));
            const Attempt<NodePtr> inbox = co_await std::move(pendingInbox);
            if (!alive)
                co_return std::nullopt;
            if (inbox.failed())
                qCWarning(lcMainScreen) << "Inbox lookup failed:" << *inbox.failure;
            else if (*inbox.value)
                co_return Destination{*inbox.value};
            // Continues the for loop, not the switch. Both a failed lookup and a null Inbox end up
            // here.
            continue;
        }
        case DestinationChoice::Choose: {
            auto pendingPicked = screen->host()->pickParent({.title = QCoreApplication::translate("MainScreen", "Choose parent"),
                                                             .topLevelLabel = QCoreApplication::translate("MainScreen", "Top level"),
                                                             .topLevelSubtitle = QCoreApplication::translate("MainScreen", "Add as a root node")});
            const auto picked = co_await std::move(pendingPicked);
            if (!alive)
                co_return std::nullopt;
            // No answer means the user backed out of the picker and returns to the sheet. An
            // answer without a parentId is a real choice, the root, even while the outline is
            // zoomed.
            if (!picked)
                continue;
            if (!picked->parentId)
                co_return Destination{};
            TreeProvider *tree = screen->tree();
            NodePtr parent = tree->nodeById(*picked->parentId);
            if (!parent) {
                // Only asked for when nodeById has no such node.
                auto pendingParent = tree->fetchFresh(*picked->parentId);
                parent = co_await std::move(pendingParent);
            }
            if (!alive)
                co_return std::nullopt;
            if (parent)
                co_return Destination{parent};
            // The picked node could not be found. Returning the null parent would silently create
            // at the root, so the sheet is asked again.
            continue;
        }
        }
    }
}

QCoro::Task<> newInChosenPlace(MainScreen *screen, NodeMode mode)
{
    const auto alive = screen->liveness();
    if (!screen->host() || !screen->tree())
        co_return;
    const QString heading = mode == NodeMode::Task ? QCoreApplication::translate("MainScreen", "New task — where?")
                                                   : QCoreApplication::translate("MainScreen", "New note — where?");
    auto pendingDestination = pickDestination(screen, heading);
    const auto destination = co_await std::move(pendingDestination);
    if (!destination || !alive)
        co_return;
    auto pendingCreateUnder = createUnder(screen, destination->parent, mode);
    co_await std::move(pendingCreateUnder);
}

// Asks for the title, adds the node and records it. The screen must have a host and a tree on
// entry, which newInChosenPlace checks before its first ask. A null parent only changes the
// heading here and is passed on to addChild.
QCoro::Task<> createUnder(MainScreen *screen, NodePtr parent, NodeMode mode)
{
    const auto alive = screen->liveness();
    const bool task = mode == NodeMode::Task;
    QString heading;
    if (parent)
        heading = (task ? QCoreApplication::translate("MainScreen", "New task in %1")
                        : QCoreApplication::translate("MainScreen", "New note in %1"))
                      .arg(quoted(parent->title));
    else
        heading = task ? QCoreApplication::translate("MainScreen", "New root task") : QCoreApplication::translate("MainScreen", "New root note");
    auto pendingDraft = screen->host()->promptTitle({.heading = heading, .initialText = QString(), .mode = mode});
    const auto draft = co_await std::move(pendingDraft);
    if (!draft || !alive)
        co_return;
    TreeProvider *tree = screen->tree();
    auto pendingNode = tree->addChild(parent, draft->title, task);
    const NodePtr node = co_await std::move(pendingNode);
    // Set before recordCreation, so the node is complete when its step is recorded.
    if (task && draft->dueDate) {
        auto pendingSetDueDate = tree->setDueDate(node, *draft->dueDate);
        co_await std::move(pendingSetDueDate);
    }
    co_await recordCreation(tree, node);
    // From addChild on, the writes and the undo step are carried through even if the screen has
    // gone; only the signal and the editor depend on it.
    if (alive && node && node->id)
        Q_EMIT screen->nodeCreated(*node->id);
    if (draft->openEditor && alive)
        screen->openEditorFor(node);
}

QCoro::Task<> newChecklist(MainScreen *screen)
{
    const auto alive = screen->liveness();
    if (!screen->host() || !screen->tree())
        co_return;
    auto pendingDraft = screen->host()->askChecklist();
    const auto draft = co_await std::move(pendingDraft);
    if (!draft || !alive)
        co_return;
    // Asked after the contents, and nothing of the list is written until both answers are in.
    // Cancelling here leaves no list behind, though choosing the Inbox may already have created
    // that as a step of its own.
    auto pendingDestination = pickDestination(screen, QCoreApplication::translate("MainScreen", "New checklist — where?"));
    const auto destination = co_await std::move(pendingDestination);
    if (!destination || !alive)
        co_return;
    TreeProvider *tree = screen->tree();
    auto pendingList = tree->addChild(destination->parent, draft->title, false);
    const NodePtr list = co_await std::move(pendingList);
    // One insert at a time, so the tasks keep the order of the lines.
    for (const QString &line : draft->items) {
        // The dialog hands over raw lines. "Milk", an empty line and " Eggs " give two tasks,
        // "Milk" and "Eggs".
        const QString item = line.trimmed();
        if (!item.isEmpty()) {
            auto pendingAddChild = tree->addChild(list, item, true);
            co_await std::move(pendingAddChild);
        }
    }
    // The list and its tasks are one step.
    co_await recordCreation(tree, list);
    // Announces the list alone, not its tasks.
    if (alive && list && list->id)
        Q_EMIT screen->nodeCreated(*list->id);
}

QCoro::Task<> quickCapture(MainScreen *screen)
{
    const auto alive = screen->liveness();
    if (!screen->host() || !screen->tree())
        co_return;
    auto pendingResult = screen->host()->askQuickCapture();
    const auto result = co_await std::move(pendingResult);
    if (!result || !alive)
        co_return;
    auto pendingCapture = attemptOrSnack(screen, recordedCapture(screen->tree(), result->text, result->isTask),
                                         failedWith(QCoreApplication::translate("MainScreen", "Capture failed: ")));
    const Attempt<NodePtr> capture = co_await std::move(pendingCapture);
    // The value is only read once failed() is ruled out; the order of these tests matters.
    if (!alive || capture.failed() || !*capture.value)
        co_return;
    const NodePtr node = *capture.value;
    if (node->id)
        Q_EMIT screen->nodeCreated(*node->id);
    // The snackbar's action can run long after this coroutine has ended, so it can't rely on
    // `screen` or `alive`. The QPointer becomes null when the screen is destroyed, and isShown()
    // covers a screen that still exists but is not showing.
    QPointer<MainScreen> self(screen);
    screen->showSnack({.text = QCoreApplication::translate("MainScreen", "Added to Inbox"),
                       .actionLabel = QCoreApplication::translate("MainScreen", "Open"),
                       .action = [self, node] {
                           if (self && self->isShown())
                               self->openEditorFor(node);
                       },
                       .duration = SnackbarUtils::kDefaultDuration});
}

} // namespace twiglore::creationflows
