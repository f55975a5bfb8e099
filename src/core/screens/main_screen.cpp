/*
 * Drives the outline screen: calls from QML name nodes by id, the ids are resolved to nodes, and a
 * coroutine then asks the user through the dialog host, changes the tree and records the change in
 * the undo history. Entry points do not wait for these flows but hand them to `start` with a text
 * for the failure. Many flows take a liveness token before their first await, because the screen
 * can be gone by the time a dialog answers. Quick captures and files to open are held back until
 * the first display is done. A marked block of rows is moved and dropped as one.
 */
#include "main_screen.h"

#include <algorithm>
#include <unordered_set>

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "model/async.h"
#include "model/errors.h"
#include "outline_key_controller.h"
#include "settings/settings_provider.h"
#include "creation_flows.h"
#include "export_flow.h"
#include "outline_blocks.h"
#include "outline_moves.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "settings_screen.h"
#include "subtree_transfer.h"
#include "transfer/data_io.h"
#include "outline_clipboard.h"
#include "transfer/pasted_outline.h"
#include "transfer/transfer_format.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"
#include "model/logging.h"

namespace twiglore {

namespace {

/// Waits for a page whose result nobody needs.
QCoro::Task<> discardResult(QCoro::Task<std::optional<QVariant>> page)
{
    // The answer is dropped here, which turns the page's task into the plain `Task<>` that `start`
    // accepts.
    co_await std::move(page);
}

} // namespace

using screentext::quoted;

MainScreen::MainScreen(QObject *parent) : ScreenState(parent) {}

MainScreen::~MainScreen() = default;

void MainScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    if (m_tree) {
        // The history is a sender of its own, so cutting only the tree's signals would leave the
        // old history's messages arriving here.
        disconnect(m_tree->history(), nullptr, this, nullptr);
        disconnect(m_tree, nullptr, this, nullptr);
    }
    m_tree = tree;
    // Refusals of undo and redo ("Can't undo: the note changed since.") are told here.
    if (m_tree) {
        connect(m_tree->history(), &TreeHistory::message, this, [this](const QString &text) {
            if (isShown())
                showSnack({.text = text});
        });
        // The zoom is this device's own setting, kept for the next start.
        connect(m_tree, &TreeProvider::zoomChanged, this, [this] {
            // Runs detached, so the handler does not wait for the setting to be kept and the path
            // below is refreshed at once.
            if (m_settings && m_tree)
                detachTask(m_settings->setZoomNodeId(m_tree->zoomNodeId()), lcMainScreen, "Keeping the zoom failed:");
            updateZoomPath();
        });
        // A rename or a move can alter the path without any change of zoom, so each change of the
        // tree rebuilds it; `updateZoomPath` stays silent when the result is the same.
        connect(m_tree, &TreeProvider::changed, this, &MainScreen::updateZoomPath);
    }
    Q_EMIT treeChanged();
    // The new tree may already be zoomed, and a null tree must empty the path that the old one
    // left.
    updateZoomPath();
}

void MainScreen::setSettings(SettingsProvider *settings)
{
    if (m_settings == settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &SettingsProvider::changed, this, &MainScreen::updateSplit);
    Q_EMIT settingsChanged();
    // The answer depends on the settings object itself, so it is worked out again now and not only
    // at that object's next change; with null settings the split goes off.
    updateSplit();
}

void MainScreen::setWindowSize(QSizeF size)
{
    if (m_windowSize == size)
        return;
    m_windowSize = size;
    Q_EMIT windowSizeChanged();
    updateSplit();
}

bool MainScreen::isSplitActive() const
{
    // The width must be strictly greater: 1200 by 800 can split, 800 by 800 cannot. Without
    // settings there is no split.
    return m_settings && m_settings->splitInLandscape() && m_windowSize.width() > m_windowSize.height();
}

void MainScreen::updateSplit()
{
    const bool active = isSplitActive();
    // `m_splitActive` holds the last value announced. Resizing from 1200 by 800 to 1300 by 800
    // leaves the answer as it was, and no signal goes out.
    if (active == m_splitActive)
        return;
    m_splitActive = active;
    Q_EMIT splitActiveChanged();
}

qint64 MainScreen::selectedNodeId() const
{
    // -1 stands both for no selection and for a selected node that has no id.
    return m_selectedNode && m_selectedNode->id ? *m_selectedNode->id : -1;
}

// Builds the whole path anew and compares it with the stored one by value, so a signal goes out
// only when an id, a title or the length differs. This keeps the frequent calls from
// `TreeProvider::changed` cheap for the views.
void MainScreen::updateZoomPath()
{
    QVariantList path;
    if (m_tree) {
        for (const NodePtr &node : m_tree->zoomPath())
            path.append(QVariantMap{{QStringLiteral("nodeId"), QVariant::fromValue(node->id.value_or(-1))},
                                    {QStringLiteral("title"), node->title}});
    }
    if (path == m_zoomPath)
        return;
    m_zoomPath = path;
    Q_EMIT zoomPathChanged();
}

NodePtr MainScreen::nodeFor(qint64 id) const
{
    // Null for an unknown id as well as for a missing tree, so callers have one check to make.
    return m_tree ? m_tree->nodeById(id) : nullptr;
}

// QCoro tasks begin to run as soon as they are created, so a flow has already reached its first
// suspension when it arrives here; what is detached is the rest of it.
void MainScreen::start(QCoro::Task<> task, const char *what)
{
    detachTask(std::move(task), lcMainScreen, what);
}

// The flows below build each awaited task in a plain statement and await the local (pending…)
// after it (GCC 12 rule, CONTRIBUTING.md).

// --- First display ---------------------------------------------------------------------------

QCoro::Task<> MainScreen::firstDisplay()
{
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    if (!tree)
        co_return;
    // The zoom of the last run comes back with the tree.
    if (!tree->isLoaded() && m_settings)
        tree->setInitialZoom(m_settings->zoomNodeId());
    auto pendingInitialize = tree->initialize();
    co_await std::move(pendingInitialize);
    // Everything is looked at again after the wait, since loading can take a while: the screen may
    // be gone, the host may be gone, or another call may have shown the welcome meanwhile.
    if (!alive || m_welcomeShown || !host())
        co_return;
    // An empty tree, not an empty zoomed branch.
    if (tree->hasLoadError() || !tree->roots().empty())
        co_return;
    // Set before the page opens and not after it closes, so a second call that comes while the
    // page is open stops at the check above.
    m_welcomeShown = true;
    Q_EMIT welcomeShownChanged();
    auto pendingWelcome = host()->showWelcome();
    co_await std::move(pendingWelcome);
}

QCoro::Task<> MainScreen::startUp()
{
    const auto alive = liveness();
    co_await firstDisplay();
    if (!alive)
        co_return;
    // This opens the gate for both kinds of waiting requests. It must come before the two steps
    // below, because `openWaitingFiles` returns at once while the flag is false.
    m_firstDisplayDone = true;
    // The mark is cleared as it is read. It is a flag and not a count: three requests made during
    // loading lead to one capture. The capture runs detached, so the waiting files do not have to
    // wait for it to end.
    if (std::exchange(m_captureWaiting, false))
        start(quickCaptureFlow(), "Quick capture failed:");
    co_await openWaitingFiles();
}

QCoro::Task<> MainScreen::openWaitingFiles()
{
    const auto alive = liveness();
    // One loop serves the whole queue. A call made while a page is open returns here and leaves
    // its path in the list, where the running loop finds it on its next round.
    if (m_openingFiles || !m_firstDisplayDone)
        co_return;
    m_openingFiles = true;
    // Pages open one after the other: with two files waiting, the second opens when the page of
    // the first has closed. Without a host the paths stay in the list for a later call.
    while (!m_filesToOpen.isEmpty() && host()) {
        const QString path = m_filesToOpen.takeFirst();
        auto awaited = host()->showPage(QString::fromLatin1(dialogkind::Settings), {{QStringLiteral("importFile"), path}});
        co_await std::move(awaited);
        // The list and the flag belong to this object, so neither may be touched once it is gone.
        if (!alive)
            co_return;
    }
    m_openingFiles = false;
}

QCoro::Task<> MainScreen::openHelpFlow()
{
    const auto alive = liveness();
    if (!host())
        co_return;
    // The help dialog answers "shortcuts" when its "Keyboard shortcuts" button was pressed.
    auto pendingAnswer = host()->showPage(QString::fromLatin1(dialogkind::Welcome));
    const auto answer = co_await std::move(pendingAnswer);
    // A page closed without an answer ends the flow here, as does any answer other than the one
    // text.
    if (!alive || !answer || answer->toString() != QLatin1String("shortcuts"))
        co_return;
    auto next = openShortcutsFlow();
    co_await std::move(next);
}

QCoro::Task<> MainScreen::openShortcutsFlow()
{
    if (!host())
        co_return;
    auto awaited = host()->showPage(QString::fromLatin1(dialogkind::KeyboardShortcuts),
                                    {{QStringLiteral("shortcuts"), OutlineKeyController::shortcutList()}});
    co_await std::move(awaited);
}

// --- Editor ----------------------------------------------------------------------------------

void MainScreen::openEditorFor(NodePtr node)
{
    if (!node)
        return;
    if (isSplitActive()) {
        // The same id counts as the same node even when the object differs, so reopening it sends
        // no signal. The test of `node->id` matters: two empty optionals compare equal, and two
        // nodes without ids would pass for one.
        if (m_selectedNode == node || (m_selectedNode && node->id && m_selectedNode->id == node->id))
            return;
        m_selectedNode = std::move(node);
        Q_EMIT selectedNodeChanged();
        return;
    }
    // A full-screen page; nobody waits for it to close.
    if (node->id && host())
        start(discardResult(host()->showPage(QString::fromLatin1(dialogkind::PageEditor),
                                             {{QString::fromUtf8("nodeId"), *node->id}, {QString::fromUtf8("title"), node->title}})),
              "Editor page failed:");
}

void MainScreen::clearSelection()
{
    if (!m_selectedNode)
        return;
    m_selectedNode.reset();
    Q_EMIT selectedNodeChanged();
}

void MainScreen::selectNode(qint64 nodeId)
{
    const NodePtr node = nodeFor(nodeId);
    // Compares objects and not ids, unlike `openEditorFor`: when the tree holds a newer object for
    // the same id, the selection moves to it and the change is announced.
    if (!node || node == m_selectedNode)
        return;
    m_selectedNode = node;
    Q_EMIT selectedNodeChanged();
}

// --- Creation flows (creation_flows.cpp) ----------------------------------------------------

QCoro::Task<std::optional<Destination>> MainScreen::showDestinationPicker(QString heading)
{
    return creationflows::pickDestination(this, std::move(heading));
}

QCoro::Task<> MainScreen::newNoteFlow()
{
    // This is no coroutine: the task is handed on as it is, for the caller to await or detach.
    return creationflows::newInChosenPlace(this, NodeMode::Note);
}

QCoro::Task<> MainScreen::newTaskFlow()
{
    return creationflows::newInChosenPlace(this, NodeMode::Task);
}

QCoro::Task<> MainScreen::addNoteUnder(NodePtr node)
{
    if (!host() || !m_tree || !node)
        co_return;
    auto pendingCreateUnder = creationflows::createUnder(this, std::move(node), NodeMode::Note);
    co_await std::move(pendingCreateUnder);
}

QCoro::Task<> MainScreen::addTaskUnder(NodePtr node)
{
    if (!host() || !m_tree || !node)
        co_return;
    auto pendingCreateUnder = creationflows::createUnder(this, std::move(node), NodeMode::Task);
    co_await std::move(pendingCreateUnder);
}

QCoro::Task<> MainScreen::newChecklistFlow()
{
    return creationflows::newChecklist(this);
}

QCoro::Task<> MainScreen::quickCaptureFlow()
{
    return creationflows::quickCapture(this);
}

// --- Node menu -------------------------------------------------------------------------------

QCoro::Task<> MainScreen::showContextMenuFlow(NodePtr node)
{
    const auto alive = liveness();
    if (!host() || !m_tree || !node)
        co_return;
    // Read before the menu opens and used again for the answer, so the entry shown and the action
    // taken rest on the same value even if children come or go meanwhile.
    const bool canSort = m_tree->hasChildren(node);
    auto pendingEntry = host()->showNodeMenu(node->title, canSort);
    const auto entry = co_await std::move(pendingEntry);
    if (!entry || !alive)
        co_return;
    // Each choice is started as a flow of its own and not awaited, so the menu's flow ends here
    // and a failure is reported under the name of the chosen action.
    switch (*entry) {
    case NodeMenuEntry::AddNote:
        start(addNoteUnder(node), "Add note failed:");
        break;
    case NodeMenuEntry::AddTask:
        start(addTaskUnder(node), "Add task failed:");
        break;
    case NodeMenuEntry::Rename:
        start(renameNode(node), "Rename failed:");
        break;
    case NodeMenuEntry::Move:
        start(moveNode(node), "Move failed:");
        break;
    case NodeMenuEntry::SortChildren:
        // Greyed out when the sheet opened without children; an answer anyway changes nothing.
        if (canSort)
            start(sortChildrenOf(node), "Sort failed:");
        break;
    case NodeMenuEntry::ExportSubtree:
        start(exportSubtreeFlow(node), "Export failed:");
        break;
    case NodeMenuEntry::ImportSubtree:
        start(importSubtreeFlow(node), "Import failed:");
        break;
    case NodeMenuEntry::Delete:
        start(confirmDelete(node), "Delete failed:");
        break;
    case NodeMenuEntry::ZoomIn:
        start(zoomToFlow(node), "Zoom failed:");
        break;
    }
}

QCoro::Task<> MainScreen::renameNode(NodePtr node)
{
    const auto alive = liveness();
    if (!host() || !m_tree || !node)
        co_return;
    // Only the title of the draft is used below, so the mode given here does not change what kind
    // of node it is.
    auto pendingDraft = host()->promptTitle({.heading = QCoreApplication::translate("MainScreen", "Rename node"),
                                             .initialText = node->title,
                                             .mode = NodeMode::Note,
                                             .showSaveAndEdit = false});
    const auto draft = co_await std::move(pendingDraft);
    if (!draft || !alive)
        co_return;
    auto pendingRename = recordedRename(m_tree, node, draft->title);
    co_await std::move(pendingRename);
}

QCoro::Task<> MainScreen::moveNode(NodePtr node)
{
    // A plain function and no coroutine, so the block is resolved at the call, before the picker
    // opens. With rows 3, 5 and 7 as the block, Move on 5 takes all three along, while Move on 9
    // takes 9 alone.
    if (std::vector<NodePtr> block = blockOf(node); !block.empty())
        return outlineblocks::moveWithPicker(this, std::move(block));
    return outlinemoves::moveWithPicker(this, std::move(node));
}

// A null node is allowed and stands for the top level; `sortRoots` calls it that way. For this
// reason the node is missing from the check below.
QCoro::Task<> MainScreen::sortChildrenOf(NodePtr node)
{
    const auto alive = liveness();
    if (!host() || !m_tree)
        co_return;
    auto pendingMode = host()->pickSortMode();
    const auto mode = co_await std::move(pendingMode);
    if (!mode || !alive)
        co_return;
    TreeHistory *history = m_tree->history();
    // The sort has to lie between `beginSort` and `commit`. The step is begun only after a mode
    // was chosen, so closing the picker leaves none open.
    auto step = co_await history->beginSort(node);
    auto pendingSortChildren = m_tree->sortChildren(node, *mode);
    co_await std::move(pendingSortChildren);
    co_await history->commit(std::move(step));
}

QCoro::Task<> MainScreen::confirmDelete(NodePtr node)
{
    const auto alive = liveness();
    if (!host() || !m_tree || !node)
        co_return;
    auto pendingConfirm = host()->confirm(
        {.title = QCoreApplication::translate("MainScreen", "Delete node?"),
         .text = QCoreApplication::translate("MainScreen", "%1 and any descendants will go to the Trash.").arg(quoted(node->title)),
         .confirmLabel = QCoreApplication::translate("MainScreen", "Delete")});
    const bool yes = co_await std::move(pendingConfirm);
    if (!yes || !alive)
        co_return;
    // Kept in a local because the awaits that follow run without a look at `alive`: up to the next
    // check nothing of this object is used.
    TreeProvider *tree = m_tree;
    auto draft = co_await tree->history()->beginDelete(node);
    // The step is begun before the rows go and committed after, in that order, so the history can
    // take in what the deletion is about to remove.
    auto pendingSnapshot = tree->deleteNode(node);
    const auto snapshot = co_await std::move(pendingSnapshot);
    // The Undo of the message is the history's step: it brings the same rows back in place.
    const qint64 step = co_await tree->history()->commit(std::move(draft));
    // Only the message depends on the screen. The step was committed before this check, so a
    // deletion that outlives the screen still reaches the history.
    if (!snapshot || !alive)
        co_return;
    showUndoSnack(this, tree, QCoreApplication::translate("MainScreen", "Deleted %1").arg(quoted(snapshot->title())), step,
                  node->id);
}

QCoro::Task<> MainScreen::exportSubtreeFlow(NodePtr node)
{
    co_await exportSubtree(this, m_tree, std::move(node));
}

QCoro::Task<> MainScreen::importSubtreeFlow(NodePtr node)
{
    co_await importSubtree(this, m_tree, std::move(node));
}

// --- Paste and dropped files -----------------------------------------------------------------

QCoro::Task<> MainScreen::pasteOutlineFlow(NodePtr anchor, QString text, bool intoAnchor)
{
    const auto alive = liveness();
    if (!m_tree)
        co_return;
    std::vector<PastedLine> lines = parsePastedOutline(text);
    // Text that yields no lines changes nothing and leaves no empty step in the history.
    if (lines.empty())
        co_return;
    // Taken now, because the lines are moved into the tree by the call below and the vector cannot
    // be counted afterwards.
    const qsizetype count = qsizetype(lines.size());
    TreeProvider *tree = m_tree;
    auto awaitedPaste = tree->insertOutline(std::move(anchor), std::move(lines), intoAnchor);
    const std::vector<NodePtr> roots = co_await std::move(awaitedPaste);
    // The whole paste is one step of the undo history; the message's Undo is that same step.
    std::vector<qint64> ids;
    for (const NodePtr &root : roots)
        if (root && root->id)
            ids.push_back(*root->id);
    // One node returned gives its title to the step; two give "paste of 2 rows". The message at
    // the end counts the parsed lines instead, so a single row pasted with two rows beneath it is
    // told as 3 nodes.
    const QString stepText = roots.size() == 1 && roots.front()
        ? TreeHistory::stepText(QStringLiteral("paste"), roots.front()->title)
        : QCoreApplication::translate("MainScreen", "paste of %1 rows").arg(roots.size());
    auto recorded = tree->history()->recordCreated(ids, stepText);
    const qint64 step = co_await std::move(recorded);
    // The recording comes before this check, so the paste can be undone even if the screen went
    // away while it ran.
    if (!alive)
        co_return;
    // A single id is announced, that of the first node: for new nodes 12 and 15 it is 12.
    if (!ids.empty())
        Q_EMIT nodeCreated(ids.front());
    showUndoSnack(this, tree, QCoreApplication::translate("MainScreen", "Pasted %n node(s).", nullptr, int(count)), step);
}

QCoro::Task<> MainScreen::copyFlow(NodePtr node, bool cut)
{
    co_await copySubtree(this, std::move(node), cut);
}

// A file dropped on a row is imported below that row. Without a row it goes through the import of
// the whole tree, where the user chooses the mode, and the outcome is shown as a dialog or a short
// message.
QCoro::Task<> MainScreen::importDroppedFile(QString path, NodePtr row)
{
    if (row) {
        co_await importSubtree(this, m_tree, std::move(row), std::move(path));
        co_return;
    }
    const auto alive = liveness();
    DialogHost *host = this->host();
    if (!host || !m_tree || !m_tree->repository())
        co_return;
    auto io = std::make_shared<DataIO>(&m_tree->repository()->helper());
    // `attempt` hands a failure back as a value, so it can be shown in the error dialog and does
    // not leave this flow as an exception.
    auto pendingImport = attempt(importFileWithChosenMode(host, io, m_tree, std::move(path), alive), importErrorDetails);
    const Attempt<std::optional<QString>> imported = co_await std::move(pendingImport);
    if (!alive)
        co_return;
    // There are two layers here: the attempt can succeed and still hold an empty optional, in
    // which case there is nothing to tell. Only a text inside it becomes a message.
    if (imported.failed())
        co_await host->showImportErrorDialog(*imported.failure);
    else if (*imported.value)
        showSnack({.text = **imported.value});
}

void MainScreen::pasteOutline(qint64 anchorNodeId, const QString &text)
{
    // No row to paste after in a zoomed branch: the lines go into the zoomed node.
    const NodePtr anchor = nodeFor(anchorNodeId);
    // A known anchor wins, even in a zoomed branch. Without one the zoomed node takes the lines,
    // and with neither the flow gets a null anchor.
    const NodePtr zoomed = m_tree ? m_tree->zoomNode() : NodePtr();
    if (!anchor && zoomed)
        start(pasteOutlineFlow(zoomed, text, true), "Paste failed:");
    else
        start(pasteOutlineFlow(anchor, text), "Paste failed:");
}

void MainScreen::pasteClipboard(qint64 anchorNodeId)
{
    if (const QClipboard *clipboard = QGuiApplication::clipboard())
        pasteOutline(anchorNodeId, clipboard->text());
}

// Uses the same test as `importDroppedFiles`, and the two must stay alike: otherwise a drop could
// be accepted and then do nothing. One importable file among the others is enough.
bool MainScreen::canImportFiles(const QList<QUrl> &urls) const
{
    return std::any_of(urls.begin(), urls.end(),
                       [](const QUrl &url) { return url.isLocalFile() && isImportablePath(url.toLocalFile()); });
}

void MainScreen::importDroppedFiles(const QList<QUrl> &urls, qint64 nodeId)
{
    // Takes the first importable file and stops. Of an unsupported file followed by two importable
    // ones, the second of the three is imported and the last is left alone. An id that matches no
    // row gives a null row, which means an import into the whole tree.
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && isImportablePath(url.toLocalFile())) {
            start(importDroppedFile(url.toLocalFile(), nodeFor(nodeId)), "Import failed:");
            return;
        }
    }
}

// --- Pages -----------------------------------------------------------------------------------

QCoro::Task<> MainScreen::openTasksFlow()
{
    const auto alive = liveness();
    if (!host() || !m_tree)
        co_return;
    auto pendingResult = host()->showPage(QString::fromLatin1(dialogkind::Tasks));
    const auto result = co_await std::move(pendingResult);
    if (!result || !alive)
        co_return;
    // The tasks page closes with the chosen node's id (or a map holding it).
    QVariant value = *result;
    if (value.typeId() == QMetaType::QVariantMap)
        value = value.toMap().value(QString::fromUtf8("nodeId"));
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    // A value that is no number, or a map without the key, ends here; `ok` tells it apart from a
    // real 0.
    if (!ok)
        co_return;
    TreeProvider *tree = m_tree;
    // The tasks page is not bound to the rows loaded in the outline, so the node is asked for with
    // an await and not through `nodeById`.
    auto pendingNode = tree->loadedOrFresh(id);
    NodePtr node = co_await std::move(pendingNode);
    if (!node || !alive)
        co_return;
    // Tasks cover the whole tree: a task outside the zoom zooms out as far as needed.
    auto pendingZoom = zoomOutToShow(node);
    co_await std::move(pendingZoom);
    if (!alive)
        co_return;
    // Comes after the zoom change, because a row outside the zoomed branch has no place in the
    // outline.
    auto pendingRevealNode = tree->revealNode(node);
    co_await std::move(pendingRevealNode);
}

QCoro::Task<> MainScreen::openSearchFlow()
{
    const auto alive = liveness();
    if (!host())
        co_return;
    auto pendingResult = host()->showPage(QString::fromLatin1(dialogkind::Search));
    const auto result = co_await std::move(pendingResult);
    if (!result || !alive || result->typeId() != QMetaType::QVariantMap)
        co_return;
    // The search page closes with {"showInOutline": id} for "Show in outline".
    bool ok = false;
    // A missing key gives an invalid variant, for which `ok` becomes false, so closing the page
    // with another map does not lead to node 0.
    const qint64 id = result->toMap().value(QStringLiteral("showInOutline")).toLongLong(&ok);
    if (ok)
        co_await showNodeInOutlineFlow(id);
}

QCoro::Task<> MainScreen::showNodeInOutlineFlow(qint64 nodeId)
{
    const auto alive = liveness();
    if (!m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    auto pendingNode = tree->loadedOrFresh(nodeId);
    NodePtr node = co_await std::move(pendingNode);
    if (!node || !alive)
        co_return;
    // Root first: each step loads the children of an ancestor the step before has shown.
    auto pendingPath = tree->breadcrumbFor(node);
    const QList<NodePtr> path = co_await std::move(pendingPath);
    if (!alive)
        co_return;
    // Search covers the whole tree: a hit outside the zoom zooms out as far as needed.
    auto pendingZoom = zoomOutToShow(node, path);
    co_await std::move(pendingZoom);
    // Starts at 1 because the first entry is a root, with no ancestor to open. For the path A, B,
    // C the steps are B, then C; a path of one entry needs none. `alive` is tested before each
    // step, since each await may outlast the screen.
    for (qsizetype i = 1; i < path.size() && alive; ++i) {
        auto pendingReveal = tree->revealNode(path.at(i));
        co_await std::move(pendingReveal);
    }
    // Sent last, when the ancestors have been opened, so a view that reacts to it can find the
    // row.
    if (alive)
        Q_EMIT nodeShownInOutline(nodeId);
}

QCoro::Task<> MainScreen::goToFlow()
{
    const auto alive = liveness();
    if (!host() || !m_tree)
        co_return;
    QVariantList recent;
    for (const qint64 id : m_tree->recentlyOpened())
        recent.append(id);
    QVariantMap params{{QStringLiteral("recent"), recent}};
    auto pendingAnswer = host()->request(QString::fromLatin1(dialogkind::GoTo), std::move(params));
    const auto answer = co_await std::move(pendingAnswer);
    if (!answer || !alive || answer->typeId() != QMetaType::QVariantMap)
        co_return;
    const QVariantMap map = answer->toMap();
    bool ok = false;
    // "showInOutline" is tried first and wins if both keys are there. For {"open": 7} this lookup
    // leaves `ok` false, and the one below yields 7.
    if (const qint64 id = map.value(QStringLiteral("showInOutline")).toLongLong(&ok); ok) {
        auto shown = showNodeInOutlineFlow(id);
        co_await std::move(shown);
        co_return;
    }
    const qint64 id = map.value(QStringLiteral("open")).toLongLong(&ok);
    if (!ok)
        co_return;
    TreeProvider *tree = m_tree;
    auto pendingNode = tree->loadedOrFresh(id);
    NodePtr node = co_await std::move(pendingNode);
    if (node && alive)
        openEditorFor(std::move(node));
}

// --- Zoom ------------------------------------------------------------------------------------

QCoro::Task<> MainScreen::zoomToFlow(NodePtr node)
{
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    // A null node is valid and means the whole tree, passed on as an empty id. A node without an
    // id is turned away, because the same empty id would zoom all the way out.
    if (!tree || (node && !node->id))
        co_return;
    const std::optional<qint64> id = node ? node->id : std::nullopt;
    auto pendingZoom = tree->zoomTo(id);
    co_await std::move(pendingZoom);
    // -1 says that no node was left behind; `zoomOutFlow` sends the id of the node it came out of.
    if (alive)
        Q_EMIT zoomed(-1);
}

QCoro::Task<> MainScreen::zoomOutFlow()
{
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    const NodePtr zoomed = tree ? tree->zoomNode() : NodePtr();
    if (!zoomed)
        co_return;
    // Read before the zoom changes, so the signal can name the node that was left. Zoomed into 8
    // below 3, the flow zooms to 3 and then sends 8.
    const qint64 left = *zoomed->id;
    // A node without a parent passes an empty id, which shows the whole tree.
    auto pendingZoom = tree->zoomTo(zoomed->parentId);
    co_await std::move(pendingZoom);
    // `this->` is needed because the local `zoomed` hides the signal of the same name.
    if (alive)
        Q_EMIT this->zoomed(left);
}

// Needs no liveness token: after its awaits it uses only locals and parameters. A caller that
// already has the path passes it in, which saves a second query.
QCoro::Task<> MainScreen::zoomOutToShow(NodePtr node, QList<NodePtr> path)
{
    TreeProvider *tree = m_tree;
    if (!tree || !node || !node->id || !tree->zoomNodeId() || tree->isInZoom(node))
        co_return;
    if (path.isEmpty()) {
        auto pendingPath = tree->breadcrumbFor(node);
        path = co_await std::move(pendingPath);
    }
    // The deepest node of the zoom's path that is also an ancestor of `node` (the node itself
    // does not count: it must be a row).
    std::unordered_set<qint64> ancestors;
    for (const NodePtr &step : std::as_const(path))
        if (step && step->id && *step->id != *node->id)
            ancestors.insert(*step->id);
    // Stays empty when the two paths share nothing, and then the whole tree is shown.
    std::optional<qint64> target;
    // Walks down from the root while the paths agree. With the zoom path 1, 4, 9 and a node 12
    // below 4, the target becomes 1, then 4; 9 is no ancestor and ends the loop, so the zoom goes
    // to 4.
    for (const NodePtr &step : tree->zoomPath()) {
        if (!step->id || !ancestors.count(*step->id))
            break;
        target = step->id;
    }
    auto pendingZoom = tree->zoomTo(target);
    co_await std::move(pendingZoom);
}

void MainScreen::zoomTo(qint64 nodeId)
{
    // A negative id asks for the whole tree, whereas an unknown id further down does nothing.
    if (nodeId < 0) {
        start(zoomToFlow(nullptr), "Zoom failed:");
        return;
    }
    if (const NodePtr node = nodeFor(nodeId))
        start(zoomToFlow(node), "Zoom failed:");
}

void MainScreen::zoomOut()
{
    start(zoomOutFlow(), "Zoom failed:");
}

// --- Drag and drop (outline_moves.cpp) -------------------------------------------------------

void MainScreen::setBlock(std::vector<qint64> ids)
{
    // A single id is stored as no block at all, so one marked row takes the ordinary path for
    // single nodes.
    m_block = ids.size() >= 2 ? std::move(ids) : std::vector<qint64>();
}

// The block is kept as ids and resolved at each call, so rows that have since gone drop out and
// the order of `m_block` is kept. The result is empty when `node` is not in the block.
std::vector<NodePtr> MainScreen::blockOf(const NodePtr &node) const
{
    if (!m_tree || !node || !node->id || std::find(m_block.begin(), m_block.end(), *node->id) == m_block.end())
        return {};
    std::vector<NodePtr> nodes;
    for (const qint64 id : m_block) {
        if (const NodePtr member = m_tree->nodeById(id))
            nodes.push_back(member);
    }
    // The size is tested again after the lookup. Of the block 4, 5, 6 with 6 gone, 4 and 5 remain
    // a block; with 5 gone too, 4 is treated as a single row.
    return nodes.size() >= 2 ? nodes : std::vector<NodePtr>();
}

bool MainScreen::canDrop(const NodePtr &dragged, const NodePtr &target, DropZone zone) const
{
    // A row of a block carries the whole block along.
    if (const std::vector<NodePtr> block = blockOf(dragged); !block.empty())
        return outlineblocks::canDrop(m_tree, block, target, zone);
    return outlinemoves::canDrop(m_tree, dragged, target, zone);
}

// Chooses between block and single row by the same test as `canDrop`, so what was offered during
// the drag is what gets dropped. The block is resolved at the call, before anything is awaited.
QCoro::Task<> MainScreen::dispatchDrop(NodePtr dragged, NodePtr target, DropZone zone)
{
    if (std::vector<NodePtr> block = blockOf(dragged); !block.empty())
        return outlineblocks::drop(this, std::move(block), std::move(target), zone);
    return outlinemoves::dispatchDrop(this, std::move(dragged), std::move(target), zone);
}

QCoro::Task<> MainScreen::reparentDrop(NodePtr dragged, NodePtr target, bool after)
{
    return outlinemoves::reparentDrop(this, std::move(dragged), std::move(target), after);
}

QCoro::Task<> MainScreen::reparentAsChildDrop(NodePtr dragged, qint64 targetId)
{
    return outlinemoves::reparentAsChildDrop(this, std::move(dragged), targetId);
}

// --- QML entry points ------------------------------------------------------------------------

void MainScreen::start()
{
    // Captures and files asked for early depend on this call, since its flow is what sets
    // `m_firstDisplayDone`.
    start(startUp(), "First display failed:");
}

void MainScreen::newNote()
{
    start(newNoteFlow(), "New note failed:");
}

void MainScreen::newTask()
{
    start(newTaskFlow(), "New task failed:");
}

void MainScreen::newChecklist()
{
    start(newChecklistFlow(), "New checklist failed:");
}

void MainScreen::quickCapture()
{
    // Asked for before the tree is there (the tray, --quick-capture at start): the capture
    // must find the Inbox among the loaded roots, so it waits for them.
    if (!m_firstDisplayDone) {
        m_captureWaiting = true;
        return;
    }
    start(quickCaptureFlow(), "Quick capture failed:");
}

void MainScreen::showContextMenu(qint64 nodeId)
{
    // The row may have gone since QML drew it; an id without a node is ignored.
    if (const NodePtr node = nodeFor(nodeId))
        start(showContextMenuFlow(node), "Node menu failed:");
}

void MainScreen::sortRoots()
{
    start(sortChildrenOf(nullptr), "Sort failed:");
}

void MainScreen::openHelp()
{
    start(openHelpFlow(), "Help failed:");
}

void MainScreen::openShortcuts()
{
    start(openShortcutsFlow(), "Shortcuts failed:");
}

void MainScreen::openSearch()
{
    start(openSearchFlow(), "Search failed:");
}

void MainScreen::showNodeInOutline(qint64 nodeId)
{
    start(showNodeInOutlineFlow(nodeId), "Show in outline failed:");
}

void MainScreen::goTo()
{
    start(goToFlow(), "Go to failed:");
}

void MainScreen::openTasks()
{
    start(openTasksFlow(), "Tasks failed:");
}

void MainScreen::openSettings()
{
    if (host())
        start(discardResult(host()->showPage(QString::fromLatin1(dialogkind::Settings))),
              "Settings failed:");
}

void MainScreen::openTrash()
{
    if (host())
        start(discardResult(host()->showPage(QString::fromLatin1(dialogkind::Trash))), "Trash failed:");
}

void MainScreen::openFile(const QString &path)
{
    if (path.isEmpty())
        return;
    // Queued first and then tried. Before the first display the flow returns at once and the path
    // waits for `startUp`.
    m_filesToOpen.append(path);
    start(openWaitingFiles(), "Opening a file failed:");
}

void MainScreen::openEditor(qint64 nodeId)
{
    openEditorFor(nodeFor(nodeId));
}

void MainScreen::toggleExpanded(qint64 nodeId)
{
    if (m_tree)
        if (const NodePtr node = nodeFor(nodeId))
            start(m_tree->toggleExpanded(node), "Toggle failed:");
}

void MainScreen::toggleComplete(qint64 nodeId)
{
    // Ticking goes through `recordedTick`, as renaming goes through `recordedRename`, and not
    // through a direct call on the tree; an id without a node does nothing.
    if (m_tree)
        if (const NodePtr node = nodeFor(nodeId))
            start(recordedTick(m_tree, node), "Toggle complete failed:");
}

} // namespace twiglore
