/*
 * Turns keys, clicks and the screen's signals into changes of the current row, the selected block
 * and the title being typed. Key presses, clicks and followed nodes go onto a queue as coroutines,
 * and drain awaits one before it starts the next, so a step works on the state its predecessor
 * left. The steps share the current row and node, the anchor of the block and the edit text.
 * Changes of the model bypass the queue and reach followModel directly, which matches row and node
 * again. Typed text is stored by saveEdit, which has to come before endEditing, because that drops
 * an unsaved row.
 */
#include "outline_key_controller.h"

#include <algorithm>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "model/async.h"
#include "outline_blocks.h"
#include "screen_flows.h"
#include "tree/tree_history.h"
#include "transfer/pasted_outline.h"
#include "tree/tree_provider.h"
#include "model/logging.h"

namespace twiglore {

OutlineKeyController::OutlineKeyController(QObject *parent) : QObject(parent) {}

// --- State ---------------------------------------------------------------------------------------

void OutlineKeyController::setScreen(MainScreen *screen)
{
    if (m_screen == screen)
        return;
    // Without this the previous screen would go on queueing its created and shown nodes here after
    // the switch.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    // Whatever flow made a node (a dialog, quick capture, a paste), the outline goes on from it.
    if (m_screen) {
        connect(m_screen, &MainScreen::nodeCreated, this, &OutlineKeyController::showNode);
        // A node shown from elsewhere (search, "Go to…") becomes the current row the same way.
        connect(m_screen, &MainScreen::nodeShownInOutline, this, &OutlineKeyController::showNode);
        connect(m_screen, &MainScreen::treeChanged, this, &OutlineKeyController::watchHistory);
        connect(m_screen, &MainScreen::zoomed, this, &OutlineKeyController::followZoom);
    }
    // Called directly as well, since the screen may already hold a tree that it will not announce
    // again. With no screen, this lets go of the old history.
    watchHistory();
    Q_EMIT screenChanged();
}

void OutlineKeyController::watchHistory()
{
    // Runs again on treeChanged. The comparison keeps a second call with the same history from
    // connecting replayedOn twice, which would queue a replayed node twice.
    TreeHistory *history = tree() ? tree()->history() : nullptr;
    if (m_history == history)
        return;
    if (m_history)
        disconnect(m_history, nullptr, this, nullptr);
    m_history = history;
    // Undo (Ctrl+Z, the menu, a message's Undo) goes on from the node it brought back.
    if (m_history)
        connect(m_history, &TreeHistory::replayedOn, this, &OutlineKeyController::showNode);
}

void OutlineKeyController::showNode(qint64 nodeId)
{
    // A signal emitted in the middle of a running step is merely appended, so the node is followed
    // once that step has ended.
    enqueue([this, nodeId] { return followCreated(nodeId); });
}

void OutlineKeyController::followZoom(qint64 nodeId)
{
    enqueue([this, nodeId]() -> QCoro::Task<> {
        // A negative id, or a node that has no row, leads to the first row of the outline.
        const int row = nodeId >= 0 && m_model ? m_model->rowOf(nodeId) : -1;
        setCurrentRow(row >= 0 ? row : 0);
        // Announced even when the row number stays, so the view shows it.
        Q_EMIT currentChanged();
        co_return;
    });
}

bool OutlineKeyController::atZoomTop(std::optional<qint64> parentId) const
{
    const TreeProvider *t = tree();
    // True for a direct child of the zoomed node. Without a zoom it is false even for a top-level
    // row, which is why the callers test parentId as well.
    return t && t->zoomNodeId() && parentId == t->zoomNodeId();
}

bool OutlineKeyController::atZoomTop(const NodePtr &node) const
{
    return node && atZoomTop(node->parentId);
}

void OutlineKeyController::setModel(OutlineModel *model)
{
    if (m_model == model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        // Every structural change may move or remove the current node's row.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(m_model, signal, this, &OutlineKeyController::followModel);
        connect(m_model, &QAbstractItemModel::rowsMoved, this, &OutlineKeyController::followModel);
        connect(m_model, &QAbstractItemModel::modelReset, this, &OutlineKeyController::followModel);
        connect(m_model, &QAbstractItemModel::layoutChanged, this, &OutlineKeyController::followModel);
    }
    Q_EMIT modelChanged();
    // None of the signals fires for rows the new model already holds, so the current row is
    // matched to them here.
    followModel();
}

void OutlineKeyController::setPageRows(int rows)
{
    // At least one row, so that PageUp and PageDown still move when the view reports a height of 0
    // rows.
    rows = std::max(1, rows);
    if (m_pageRows == rows)
        return;
    m_pageRows = rows;
    Q_EMIT pageRowsChanged();
}

TreeProvider *OutlineKeyController::tree() const
{
    return m_screen ? m_screen->tree() : nullptr;
}

qint64 OutlineKeyController::currentNodeId() const
{
    // Also -1 while an unsaved new row is current, because that row has no node yet.
    return m_currentNode && m_currentNode->id ? *m_currentNode->id : -1;
}

NodePtr OutlineKeyController::currentNode() const
{
    return m_currentNode;
}

void OutlineKeyController::setEditText(const QString &text)
{
    if (m_editText == text)
        return;
    m_editText = text;
    Q_EMIT editTextChanged();
}

void OutlineKeyController::setCurrentRow(int row)
{
    // Out-of-range rows are clamped, not refused: with 10 rows, 12 becomes 9 and -1 becomes 0,
    // while an empty model gives -1. The arrow and page keys rely on this and pass the current row
    // plus or minus an offset unchecked.
    const int count = rowCount();
    row = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    const NodePtr node = row >= 0 ? m_model->nodeAt(row) : NodePtr();
    // A row whose node has no id is the one being typed. It is current with an empty
    // m_currentNode, which followModel takes as the sign to stay on the pending row.
    const NodePtr real = node && node->id ? node : NodePtr();
    // The node is compared along with the number: after a deletion another node can stand in the
    // same row, and the view has to hear of it.
    if (row == m_currentRow && real == m_currentNode)
        return;
    m_currentRow = row;
    m_currentNode = real;
    Q_EMIT currentChanged();
    updateSelection();
}

// --- Blocks of rows ------------------------------------------------------------------------------

void OutlineKeyController::updateSelection()
{
    // The block is rebuilt from its two ends, the anchor and the current node, and holds the
    // siblings from one to the other in tree order. With siblings A B C D, the anchor on C and the
    // current row on A, it is A B C.
    std::vector<qint64> ids;
    const TreeProvider *t = tree();
    const NodePtr anchor = m_anchorId && t ? t->nodeById(*m_anchorId) : nullptr;
    const NodePtr current = m_currentNode && t ? t->nodeById(m_currentNode->id.value_or(-1)) : nullptr;
    if (!anchor || !current || anchor->parentId != current->parentId) {
        // The fixed end went away: no block. (Rows of a block that moves part by part are apart
        // for a moment; the block is theirs again once they are siblings.)
        if (m_anchorId && !anchor)
            m_anchorId.reset();
    } else if (const std::vector<NodePtr> *list = t->treeIndex().childList(anchor->parentId)) {
        int from = -1;
        int to = -1;
        for (int i = 0; i < int(list->size()); ++i) {
            const NodePtr &node = (*list)[size_t(i)];
            if (node->id == anchor->id)
                from = i;
            if (node->id == current->id)
                to = i;
        }
        // The range comes from the sibling list without asking the model for rows, so a sibling
        // hidden between the two ends belongs to the block too.
        if (from >= 0 && to >= 0) {
            for (int i = std::min(from, to); i <= std::max(from, to); ++i)
                ids.push_back(*(*list)[size_t(i)]->id);
        }
    }
    // One row is no block. The anchor stays, though, so a block shrunk to its starting row can
    // grow again from the same end.
    if (ids.size() < 2)
        ids.clear();
    // Model changes call this often; an unchanged block is not announced again.
    if (ids == m_selection)
        return;
    m_selection = ids;
    m_selectedIds.clear();
    for (const qint64 id : m_selection)
        m_selectedIds.append(QVariant::fromValue(id));
    if (m_screen)
        m_screen->setBlock(m_selection);
    Q_EMIT selectionChanged();
}

void OutlineKeyController::clearSelection()
{
    // With no anchor, updateSelection finds an empty block and announces it if there was one
    // before.
    m_anchorId.reset();
    updateSelection();
}

std::vector<NodePtr> OutlineKeyController::selectedBlock() const
{
    // The ids are looked up afresh because a reload replaces the node objects. Nodes that have
    // left the tree drop out, and if fewer than two remain the result is empty, so run falls back
    // to the single current row.
    std::vector<NodePtr> nodes;
    if (const TreeProvider *t = tree()) {
        for (const qint64 id : m_selection)
            if (const NodePtr node = t->nodeById(id))
                nodes.push_back(node);
    }
    return nodes.size() >= 2 ? nodes : std::vector<NodePtr>();
}

void OutlineKeyController::extendSelection(int offset)
{
    const NodePtr node = m_currentNode;
    TreeProvider *t = tree();
    if (!node || !node->id || !t || !m_model)
        return;
    // The first press pins the starting row. Later presses move the other end alone, so turning
    // back shrinks the block before it grows on the far side.
    if (!m_anchorId)
        m_anchorId = node->id;
    // The next sibling that has a row (one hidden as completed is passed over).
    for (NodePtr next = t->treeIndex().sibling(node, offset); next; next = t->treeIndex().sibling(next, offset)) {
        const int row = next->id ? m_model->rowOf(*next->id) : -1;
        if (row >= 0) {
            setCurrentRow(row);
            break;
        }
    }
    // Needed when no further sibling was found: setCurrentRow has not run then, but the anchor may
    // be new.
    updateSelection();
}

void OutlineKeyController::followModel()
{
    // Called straight from the model's signals, so it can run in the middle of a queued step, for
    // instance while saveEdit swaps the typed row for the stored one.
    if (!m_model)
        return;
    // The new row being typed stays current wherever it moves.
    if (m_editing && !m_currentNode && m_model->pendingRowIndex() >= 0) {
        setCurrentRow(m_model->pendingRowIndex());
        return;
    }
    if (m_currentNode && m_currentNode->id) {
        int row = m_model->rowOf(*m_currentNode->id);
        // Still in the tree but hidden under a collapsed ancestor: the nearest visible ancestor
        // takes over. A deleted node has left the tree; its neighbour takes over below.
        const bool inTree = tree() && tree()->nodeById(*m_currentNode->id);
        // Climbs one parent at a time by id until an ancestor has a row. It gives up with row
        // still -1 at a top-level node or at a parent the tree does not hold.
        for (NodePtr up = m_currentNode; row < 0 && inTree && up && up->parentId;) {
            up = tree()->nodeById(*up->parentId);
            if (up && up->id)
                row = m_model->rowOf(*up->id);
        }
        if (row >= 0) {
            setCurrentRow(row);
            // setCurrentRow returns early if row and node are unchanged, yet siblings may have
            // come, gone or changed order, so the block is worked out once more.
            updateSelection();
            return;
        }
    }
    // Gone (deleted) or nothing yet: the row now in its place, or the last one.
    setCurrentRow(m_currentRow < 0 ? 0 : m_currentRow);
    updateSelection();
}

// --- Keys outside editing ------------------------------------------------------------------------

QCoro::Task<> OutlineKeyController::run(Action action)
{
    if (!m_model || !m_screen)
        co_return;
    // Saving comes before the node is read below: a typed new row gets its node in this step, and
    // the key then acts on that node.
    if (m_editing) {
        auto awaited = finishEditingFlow();
        co_await std::move(awaited);
    }
    // A reload replaces the node objects without moving any row: act on the tree's own one.
    if (m_currentNode && m_currentNode->id && tree())
        if (const NodePtr fresh = tree()->nodeById(*m_currentNode->id))
            m_currentNode = fresh;
    const NodePtr node = m_currentNode;
    // A block of rows takes the keys that act on rows; a plain arrow ends it.
    std::vector<NodePtr> block = selectedBlock();
    // This first switch settles what happens to the block, the second acts on the current row.
    // Actions not listed, such as Open or Paste, pass through with the block intact; Rename and
    // NewSibling end it later, when beginEditing clears the selection.
    switch (action) {
    case PreviousRow:
    case NextRow:
    case FirstRow:
    case LastRow:
    case PageUp:
    case PageDown:
    case ExpandOrFirstChild:
    case CollapseOrParent:
    case ClearSelection:
        clearSelection();
        break;
    case ToggleTask:
    case Delete:
    case Copy:
    case Cut:
    case MoveUp:
    case MoveDown:
    case Indent:
    case Outdent:
        if (!block.empty()) {
            auto awaited = runOnBlock(action, std::move(block));
            co_await std::move(awaited);
            co_return;
        }
        break;
    default:
        break;
    }
    switch (action) {
    case NoAction:
    case ClearSelection:
        co_return;
    case SelectUp:
    case SelectDown:
        extendSelection(action == SelectUp ? -1 : 1);
        co_return;
    case PreviousRow:
        setCurrentRow(m_currentRow - 1);
        co_return;
    case NextRow:
        setCurrentRow(m_currentRow + 1);
        co_return;
    case FirstRow:
        setCurrentRow(0);
        co_return;
    case LastRow:
        setCurrentRow(rowCount() - 1);
        co_return;
    case PageUp:
        setCurrentRow(m_currentRow - m_pageRows);
        co_return;
    case PageDown:
        setCurrentRow(m_currentRow + m_pageRows);
        co_return;
    case ExpandOrFirstChild: {
        auto awaited = expandOrEnter();
        co_await std::move(awaited);
        co_return;
    }
    case CollapseOrParent: {
        auto awaited = collapseOrLeave();
        co_await std::move(awaited);
        co_return;
    }
    case Open:
        if (node)
            m_screen->openEditorFor(node);
        co_return;
    case ToggleTask:
        if (node && node->isTask && tree()) {
            auto pendingTick = recordedTick(tree(), node);
            co_await std::move(pendingTick);
        }
        co_return;
    case Complete:
        // Unlike ToggleTask, this also accepts a row that is not a task and sends it through
        // recordedCompletion. A task gets the same recorded tick in both cases.
        if (node && tree()) {
            if (node->isTask) {
                auto pendingTick = recordedTick(tree(), node);
                co_await std::move(pendingTick);
            } else {
                auto pendingDone = recordedCompletion(tree(), node);
                co_await std::move(pendingDone);
            }
        }
        co_return;
    case Rename:
        if (node)
            beginEditing(node->title, true);
        co_return;
    case Delete:
        if (node) {
            auto awaited = m_screen->confirmDelete(node);
            co_await std::move(awaited);
        }
        co_return;
    case Menu:
        if (node) {
            auto awaited = m_screen->showContextMenuFlow(node);
            co_await std::move(awaited);
        }
        co_return;
    case MoveUp:
    case MoveDown:
    case Indent:
    case Outdent: {
        auto awaited = moveCurrent(action);
        co_await std::move(awaited);
        co_return;
    }
    case NewSibling:
        if (node && node->id)
            startRowBelow(node);
        else if (rowCount() == 0)
            startNewRow(tree() ? tree()->zoomNodeId() : std::nullopt, std::nullopt); // zoomed: into the zoomed node
        co_return;
    case ZoomIn:
        if (node && node->id) {
            auto awaited = m_screen->zoomToFlow(node);
            co_await std::move(awaited);
        }
        co_return;
    case ZoomOut: {
        auto awaited = m_screen->zoomOutFlow();
        co_await std::move(awaited);
        co_return;
    }
    case Shortcuts:
        Q_EMIT shortcutsRequested();
        co_return;
    case GoTo:
        Q_EMIT goToRequested();
        co_return;
    case Paste:
        // The id is -1 when no row is current, so the receiver has to handle a paste without a
        // target row.
        Q_EMIT pasteRequested(currentNodeId());
        co_return;
    case ShowLevel1:
    case ShowLevel2:
    case ShowLevel3:
    case ShowAllLevels:
        if (tree()) {
            const int levels = action == ShowAllLevels ? 0 : action == ShowLevel1 ? 1
                : action == ShowLevel2                                            ? 2
                                                                                  : 3;
            auto awaited = tree()->expandToLevel(levels);
            co_await std::move(awaited);
        }
        co_return;
    case Copy:
    case Cut:
        if (node) {
            auto awaited = m_screen->copyFlow(node, action == Cut);
            co_await std::move(awaited);
        }
        co_return;
    }
}

QCoro::Task<> OutlineKeyController::runOnBlock(Action action, std::vector<NodePtr> block)
{
    // Reached from run with a block of at least two siblings. The block is handed on by value, so
    // nothing here may use it after the move.
    MainScreen *screen = m_screen;
    if (!screen)
        co_return;
    switch (action) {
    case ToggleTask: {
        auto awaited = outlineblocks::tick(screen, std::move(block));
        co_await std::move(awaited);
        break;
    }
    case Delete: {
        auto awaited = outlineblocks::confirmDelete(screen, std::move(block));
        co_await std::move(awaited);
        break;
    }
    case Copy:
    case Cut: {
        auto awaited = outlineblocks::copy(screen, std::move(block), action == Cut);
        co_await std::move(awaited);
        break;
    }
    case MoveUp:
    case MoveDown:
    case Indent:
    case Outdent: {
        const outlineblocks::Move how = action == MoveUp ? outlineblocks::Move::Up
            : action == MoveDown                         ? outlineblocks::Move::Down
            : action == Indent                           ? outlineblocks::Move::Indent
                                                         : outlineblocks::Move::Outdent;
        // The controller can be destroyed while the moves are suspended; this pointer turns null
        // in that case and the update below is skipped.
        const QPointer<OutlineKeyController> self(this);
        auto awaited = outlineblocks::move(screen, std::move(block), how);
        co_await std::move(awaited);
        // The rows move one by one, and the block was last worked out while they were apart (the
        // current row can stay where it is, as when a closed branch opens to take them).
        if (self)
            updateSelection();
        break;
    }
    default:
        break;
    }
}

QCoro::Task<> OutlineKeyController::expandOrEnter()
{
    const NodePtr node = m_currentNode;
    TreeProvider *t = tree();
    // A leaf ignores the key. A collapsed branch merely opens, and a second press is needed to
    // step onto its first child.
    if (!node || !t || !t->hasChildren(node))
        co_return;
    if (!node->isExpanded) {
        auto awaited = t->toggleExpanded(node);
        co_await std::move(awaited);
        co_return;
    }
    const int row = m_model->rowOf(*node->id);
    const NodePtr next = m_model->nodeAt(row + 1);
    // The row below may belong to another branch, as when the children are hidden although the
    // node is expanded. The parent check keeps the current row from leaving the branch.
    if (next && next->parentId == node->id)
        setCurrentRow(row + 1);
}

QCoro::Task<> OutlineKeyController::collapseOrLeave()
{
    const NodePtr node = m_currentNode;
    TreeProvider *t = tree();
    if (!node || !t)
        co_return;
    // A leaf can carry the expanded flag too. Without the check for children, the key would toggle
    // that flag unseen where it should go to the parent.
    if (node->isExpanded && t->hasChildren(node)) {
        auto awaited = t->toggleExpanded(node);
        co_await std::move(awaited);
        co_return;
    }
    if (node->parentId) {
        const int row = m_model->rowOf(*node->parentId);
        // A parent that has no row in the model leaves the current row where it is.
        if (row >= 0)
            setCurrentRow(row);
    }
}

QCoro::Task<> OutlineKeyController::moveCurrent(Action action)
{
    // Turns the key into a target and a zone for the screen's drop. With siblings A B C and the
    // current row on B, MoveUp is Before A, MoveDown is After C, Indent is Into A and Outdent is
    // After the parent. A move with no target does nothing.
    MainScreen *screen = m_screen;
    const NodePtr node = m_currentNode;
    TreeProvider *t = tree();
    if (!node || !t || !screen)
        co_return;
    // Each key is the drop that makes the same move, under the same rules.
    NodePtr target;
    MainScreen::DropZone zone = MainScreen::Into;
    switch (action) {
    case MoveUp:
        target = t->treeIndex().sibling(node, -1);
        zone = MainScreen::Before;
        // Both fallbacks stop at the zoom's top level, since the branch next to the parent lies
        // outside the zoomed node.
        if (!target && node->parentId && !atZoomTop(node)) {
            // A first child goes on to the end of the branch above its parent's.
            const NodePtr parent = t->nodeById(*node->parentId);
            target = parent ? t->treeIndex().sibling(parent, -1) : nullptr;
            zone = MainScreen::Into;
        }
        break;
    case MoveDown:
        target = t->treeIndex().sibling(node, 1);
        zone = MainScreen::After;
        if (!target && node->parentId && !atZoomTop(node)) {
            // A last child goes on to the start of the branch below its parent's.
            const NodePtr parent = t->nodeById(*node->parentId);
            const NodePtr next = parent ? t->treeIndex().sibling(parent, 1) : nullptr;
            if (next && t->hasChildren(next) && !next->isExpanded) {
                // Opened first, so its children are loaded and the moved row shows.
                auto opened = t->toggleExpanded(next);
                co_await std::move(opened);
            }
            // Fetched after the await above, because opening the branch can load or replace the
            // list this pointer leads into.
            const std::vector<NodePtr> *children = next && next->id ? t->treeIndex().loadedChildren(next->id) : nullptr;
            // Before the first child is the start of the branch. A branch with no loaded children
            // has no such row to aim at, so the node itself becomes the target.
            if (children && !children->empty()) {
                target = children->front();
                zone = MainScreen::Before;
            } else {
                target = next;
                zone = MainScreen::Into;
            }
        }
        break;
    case Indent:
        // A first child has no sibling above it to go into, so target stays null and the key has
        // no effect.
        target = t->treeIndex().sibling(node, -1);
        zone = MainScreen::Into;
        break;
    case Outdent:
        // Not out of the zoomed node: the row would leave the outline.
        target = node->parentId && !atZoomTop(node) ? t->nodeById(*node->parentId) : nullptr;
        zone = MainScreen::After;
        break;
    default:
        co_return;
    }
    // The keys ask the same check as dragging does, so a move refused to the pointer is refused
    // here as well.
    if (!target || !screen->canDrop(node, target, zone))
        co_return;
    auto awaited = screen->dispatchDrop(node, target, zone);
    co_await std::move(awaited);
}

// --- Editing in the row --------------------------------------------------------------------------

void OutlineKeyController::beginEditing(const QString &text, bool rename)
{
    // Typing a title is about one row.
    clearSelection();
    // A rename begun with F2 stays one while the typing goes on to other rows; only its first
    // row opens with the title selected.
    m_renaming = rename || (m_editing && m_renaming);
    if (m_selectTitle != rename) {
        m_selectTitle = rename;
        Q_EMIT selectTitleChanged();
    }
    setEditText(text);
    // The flag changes last, so a handler of editingChanged already finds the new text and the
    // right selectTitle.
    if (!m_editing) {
        m_editing = true;
        Q_EMIT editingChanged();
    }
}

void OutlineKeyController::endEditing()
{
    // An unsaved row is dropped here without being stored. Callers that want to keep the typed
    // text await saveEdit first.
    if (m_model)
        m_model->setPendingRow(std::nullopt);
    m_renaming = false;
    if (m_selectTitle) {
        m_selectTitle = false;
        Q_EMIT selectTitleChanged();
    }
    if (m_editing) {
        m_editing = false;
        Q_EMIT editingChanged();
    }
}

void OutlineKeyController::startNewRow(std::optional<qint64> parentId, std::optional<qint64> afterId, bool first)
{
    if (!m_model)
        return;
    // The new row is current before editing starts, so no other row opens a title field.
    m_currentNode.reset();
    // beginEditing carries this flag over while editing goes on, so it has to be cleared here.
    // Otherwise, after a rename followed by a new row and a step to another one, CancelOrLeave
    // would restore that title when it should save it.
    m_renaming = false;
    m_model->setPendingRow(OutlineModel::PendingRow{parentId, afterId, first});
    // Asked after setPendingRow, since the row has no index until the model has placed it.
    setCurrentRow(m_model->pendingRowIndex());
    beginEditing(QString());
}

void OutlineKeyController::startRowBelow(const NodePtr &node)
{
    // On an expanded parent the row below is its first child: the new row goes there, not
    // after the whole branch.
    const int row = node->id ? m_model->rowOf(*node->id) : -1;
    // An expanded node whose children are hidden has no child row below it; the new row then
    // becomes its next sibling.
    const NodePtr below = row >= 0 ? m_model->nodeAt(row + 1) : nullptr;
    if (node->isExpanded && below && below->parentId == node->id)
        startNewRow(node->id, std::nullopt, true);
    else
        startNewRow(node->parentId, node->id);
}

// Stores the typed title and returns the node it belongs to, leaving the editing state on. An
// existing row is renamed if the trimmed title is neither blank nor unchanged. A pending row is
// created under its parent and then moved to the place where it was typed. A null result means
// there is no row to go on from: a blank new row, a parent that has gone, or no node created.
QCoro::Task<NodePtr> OutlineKeyController::saveEdit()
{
    TreeProvider *t = tree();
    // Copied before the first suspension, so typing that goes on during the write does not change
    // what is stored.
    const QString title = m_editText.trimmed();
    const auto pending = pendingRow();
    if (!t)
        co_return NodePtr();
    if (!pending) {
        const NodePtr node = m_currentNode;
        if (node && !title.isEmpty() && title != node->title) {
            auto pendingRename = recordedRename(t, node, title);
            co_await std::move(pendingRename);
        }
        co_return node;
    }
    // The typed row leaves the model before the real one arrives in its place.
    const int row = m_model->pendingRowIndex();
    // The row's index and its place were copied above because this call clears them in the model.
    m_model->setPendingRow(std::nullopt);
    // With the typed row at index 3, row 2 becomes current. At index 0 the request for -1 is
    // clamped to the first row left.
    if (title.isEmpty()) {
        // Dropped without a trace; the row above (or the first row) becomes current.
        setCurrentRow(row - 1);
        co_return NodePtr();
    }
    const NodePtr parent = pending->parentId ? t->nodeById(*pending->parentId) : nullptr;
    // A null parent means the top level to addChild. Without this exit, a row whose parent was
    // deleted during typing would turn up there.
    if (pending->parentId && !parent)
        co_return NodePtr();
    auto added = t->addChild(parent, title);
    const NodePtr node = co_await std::move(added);
    if (node && pending->afterId) {
        // The anchor is looked up again after the write. If it has gone or has moved to another
        // parent, the new node stays where addChild put it.
        if (const NodePtr anchor = t->nodeById(*pending->afterId); anchor && anchor->parentId == node->parentId) {
            auto awaited = t->reorderSibling(node, anchor, true);
            co_await std::move(awaited);
        }
    } else if (node && pending->first) {
        const std::vector<NodePtr> *siblings = t->treeIndex().loadedChildren(node->parentId);
        // An only child is already in front; the last test keeps the node from being reordered
        // against itself.
        if (siblings && !siblings->empty() && siblings->front() != node) {
            auto awaited = t->reorderSibling(node, siblings->front(), false);
            co_await std::move(awaited);
        }
    }
    if (node && node->id) {
        // One undo step for the typed row, wherever it ended up.
        co_await recordCreation(t, node);
        m_currentNode = node;
        setCurrentRow(m_model->rowOf(*node->id));
        // m_currentNode was set by hand above, so setCurrentRow sees no difference when the row
        // number is the same and stays silent. The view still has to learn that the typed row is
        // now a stored one.
        Q_EMIT currentChanged();
    }
    co_return node;
}

// The order matters: endEditing clears the pending row, and with it the place where saveEdit would
// create the node.
QCoro::Task<> OutlineKeyController::finishEditingFlow()
{
    if (!m_editing)
        co_return;
    auto awaited = saveEdit();
    co_await std::move(awaited);
    endEditing();
}

QCoro::Task<> OutlineKeyController::runEdit(EditAction action)
{
    if (!m_editing || !m_model)
        co_return;
    // A copy from before the save. saveEdit clears the pending row in the model, but the cases
    // below still need to know whether the row was new and where it stood.
    const auto pending = pendingRow();
    TreeProvider *t = tree();
    switch (action) {
    case NoEditAction:
        co_return;
    case SaveAndAddNext: {
        auto awaited = saveEdit();
        const NodePtr saved = co_await std::move(awaited);
        // Confirming a blank new row is how a run of additions ends: nothing was stored, so
        // editing stops.
        if (!saved) {
            endEditing();
            co_return;
        }
        // Editing stays on from row to row, so beginEditing replaces the text without emitting
        // editingChanged again.
        startRowBelow(saved);
        co_return;
    }
    case IndentEdited:
    case OutdentEdited: {
        const bool indent = action == IndentEdited;
        if (pending) {
            // The unsaved row only changes place.
            if (indent) {
                NodePtr above = pending->afterId && t ? t->nodeById(*pending->afterId) : nullptr;
                // A pending row that is neither first nor after a given row stands at the end of
                // its parent's children, so the row above it is the last loaded child.
                if (!pending->afterId && !pending->first && t) {
                    const std::vector<NodePtr> *list = t->treeIndex().loadedChildren(pending->parentId);
                    if (list && !list->empty())
                        above = list->back();
                }
                // Without a row above, as for a first child, the indent leaves the pending row
                // where it is.
                if (above && above->id)
                    m_model->setPendingRow(OutlineModel::PendingRow{above->id, std::nullopt});
            } else if (pending->parentId && !atZoomTop(pending->parentId)) {
                // The unsaved row becomes the next sibling of its former parent, as Outdent does
                // with a stored row.
                const NodePtr parent = t ? t->nodeById(*pending->parentId) : nullptr;
                if (parent)
                    m_model->setPendingRow(OutlineModel::PendingRow{parent->parentId, parent->id});
            }
            setCurrentRow(m_model->pendingRowIndex());
            co_return;
        }
        // A stored row is saved and then moved by the rules that apply outside editing. Its field
        // stays open.
        auto saved = saveEdit();
        co_await std::move(saved);
        auto moved = moveCurrent(indent ? Indent : Outdent);
        co_await std::move(moved);
        // The field is refilled because the stored title can differ from the typed one: spaces
        // around it are trimmed, and a blank title was not saved.
        if (m_currentNode)
            setEditText(m_currentNode->title);
        co_return;
    }
    case SaveAndEditAbove:
    case SaveAndEditBelow: {
        const bool above = action == SaveAndEditAbove;
        // Read before saveEdit removes the row. If a blank new row at index 3 is dropped, the row
        // above is 2, and the row below is 3, since it has moved up into the gap.
        const int pendingAt = pending ? m_model->pendingRowIndex() : -1;
        auto awaited = saveEdit();
        const NodePtr saved = co_await std::move(awaited);
        int target;
        if (saved && saved->id)
            target = m_model->rowOf(*saved->id) + (above ? -1 : 1);
        else
            target = above ? pendingAt - 1 : pendingAt; // the dropped row's neighbours
        if (target < 0 || target >= m_model->count()) {
            // Nothing there: stay on the saved row, still editing it.
            if (saved) {
                setEditText(saved->title);
            } else {
                endEditing();
            }
            co_return;
        }
        setCurrentRow(target);
        if (m_currentNode)
            beginEditing(m_currentNode->title);
        else
            endEditing();
        co_return;
    }
    case SaveAndLeave: {
        auto awaited = finishEditingFlow();
        co_await std::move(awaited);
        co_return;
    }
    case CancelOrLeave: {
        // Giving up the typed text is limited to a rename of a stored row. A new row, or a title
        // reached by other editing, is saved on the way out.
        if (m_renaming && !pending) {
            // Like a tree view's rename: the stored title stays.
            setEditText(m_currentNode ? m_currentNode->title : QString());
            endEditing();
            co_return;
        }
        auto awaited = finishEditingFlow();
        co_await std::move(awaited);
        co_return;
    }
    case PasteLines: {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        auto awaited = pasteWhileEditing(clipboard ? clipboard->text() : QString());
        co_await std::move(awaited);
        co_return;
    }
    case RemoveEmptyAndEditAbove: {
        // A stored row whose title was emptied is not removed by this action; it applies to an
        // unsaved row alone.
        if (!pending)
            co_return;
        const int at = m_model->pendingRowIndex();
        m_model->setPendingRow(std::nullopt);
        setCurrentRow(at - 1);
        if (m_currentNode)
            beginEditing(m_currentNode->title);
        else
            endEditing();
        co_return;
    }
    }
}

QCoro::Task<> OutlineKeyController::pasteWhileEditing(QString text)
{
    MainScreen *screen = m_screen;
    TreeProvider *t = tree();
    if (!m_editing || !screen || !t)
        co_return;
    // Kept from before the save, because a blank new row leaves no node behind and its place is
    // then the one clue to where the lines belong.
    const auto pending = pendingRow();
    auto awaitedSave = saveEdit();
    const NodePtr saved = co_await std::move(awaitedSave);
    // The lines follow the row typed so far; a blank new row leaves its place to them.
    NodePtr anchor = saved;
    bool into = false;
    // A blank row typed after another one pastes after that row. A first row, or one whose
    // siblings are not loaded or do not exist, pastes into its parent. In the remaining case the
    // lines follow the last sibling.
    if (!anchor && pending) {
        if (pending->afterId) {
            anchor = t->nodeById(*pending->afterId);
        } else {
            const std::vector<NodePtr> *siblings = t->treeIndex().loadedChildren(pending->parentId);
            if (pending->first || !siblings || siblings->empty()) {
                anchor = pending->parentId ? t->nodeById(*pending->parentId) : nullptr;
                into = pending->first || pending->parentId.has_value();
            } else {
                anchor = siblings->back();
            }
        }
    }
    // Closed before the paste, so that followCreated, queued by the pasted rows, finds no open
    // field to save first.
    endEditing();
    // The screen's paste makes the first pasted row current (nodeCreated).
    auto awaitedPaste = screen->pasteOutlineFlow(anchor, text, into);
    co_await std::move(awaitedPaste);
}

QCoro::Task<> OutlineKeyController::followCreated(qint64 nodeId)
{
    // Brings a node into view in widening steps. If it has a row, that row is used directly.
    // Otherwise the outline zooms out far enough, the branches above the node are revealed, and
    // the row is looked up again. If there is still none, the current row stays.
    TreeProvider *t = tree();
    if (!t || !m_model)
        co_return;
    if (m_editing) {
        auto awaited = finishEditingFlow();
        co_await std::move(awaited);
    }
    if (m_model->rowOf(nodeId) < 0) {
        NodePtr node = t->nodeById(nodeId);
        // The fetch is limited to a zoomed outline. Without a zoom, an id the tree does not know
        // ends with nothing changed.
        if (!node && t->zoomNodeId()) {
            auto fetched = t->fetchFresh(nodeId);
            node = co_await std::move(fetched);
        }
        if (node && m_screen) {
            // Made outside the zoom (the Inbox, a parent picked elsewhere): out as far as needed.
            auto zoomOut = m_screen->zoomOutToShow(node);
            co_await std::move(zoomOut);
            // Looked up again because zooming out can replace the tree's node objects; the reveal
            // has to work on the one the tree holds now.
            node = t->nodeById(nodeId);
        }
        if (node) {
            auto awaited = t->revealNode(node);
            co_await std::move(awaited);
        }
    }
    const int row = m_model->rowOf(nodeId);
    if (row >= 0) {
        setCurrentRow(row);
        // Announced even when the row stays the same, so the view shows it.
        Q_EMIT currentChanged();
    }
}

QCoro::Task<> OutlineKeyController::setCurrentNodeFlow(qint64 nodeId)
{
    // A plain click ends a block.
    clearSelection();
    // A click into the title being typed must not close its field.
    if (m_editing && nodeId == currentNodeId())
        co_return;
    auto awaited = finishEditingFlow();
    co_await std::move(awaited);
    if (m_model) {
        // The row is looked up after the save, since storing or dropping a typed row shifts the
        // rows below it.
        const int row = m_model->rowOf(nodeId);
        if (row >= 0)
            setCurrentRow(row);
    }
}

// --- For QML -------------------------------------------------------------------------------------

void OutlineKeyController::enqueue(std::function<QCoro::Task<>()> step)
{
    // While a step runs, new ones just wait for the loop in drain. drain sets its flag before it
    // first suspends, so a second loop does not start beside the first.
    m_queue.push_back(std::move(step));
    if (!m_draining)
        detachTask(drain(), lcOutlineKeys, "Key failed:");
}

QCoro::Task<> OutlineKeyController::drain()
{
    // The controller can be destroyed during an await, so the loop and the last line test this
    // pointer before they touch a member.
    QPointer<OutlineKeyController> self(this);
    m_draining = true;
    while (self && !m_queue.empty()) {
        // The function object stays in this frame until its task is done. The queued lambdas that
        // are coroutines read their captures from it, and letting it go earlier would leave them
        // with dangling ones.
        auto step = std::move(m_queue.front());
        m_queue.pop_front();
        auto pendingStep = attempt(step());
        const Attempt<void> done = co_await std::move(pendingStep);
        // A step that fails is logged and the loop goes on, so one error does not block the keys
        // waiting behind it.
        if (done.failed())
            qCWarning(lcOutlineKeys) << "Key failed:" << *done.failure;
    }
    if (self)
        m_draining = false;
}

bool OutlineKeyController::keyPressed(int key, int modifiers)
{
    // The answer comes before the step has run: true means the key is taken, even if the step then
    // finds nothing to do.
    const Action action = actionFor(key, Qt::KeyboardModifiers(modifiers));
    if (action == NoAction)
        return false;
    // Escape without a block goes on to whoever else wants it.
    if (action == ClearSelection && m_selection.empty() && !m_anchorId)
        return false;
    enqueue([this, action] { return run(action); });
    return true;
}

bool OutlineKeyController::editKeyPressed(int key, int modifiers)
{
    if (!m_editing)
        return false;
    // Only a paste of several lines is ours; one line goes into the field as usual.
    bool linesToPaste = false;
    // The clipboard is parsed for Ctrl+V and Shift+Insert alone, not for each letter typed.
    const bool pasteKey = (key == Qt::Key_V && (modifiers & Qt::ControlModifier)) || (key == Qt::Key_Insert && (modifiers & Qt::ShiftModifier));
    if (pasteKey)
        if (const QClipboard *clipboard = QGuiApplication::clipboard())
            linesToPaste = parsePastedOutline(clipboard->text()).size() > 1;
    const EditAction action = editActionFor(key, Qt::KeyboardModifiers(modifiers), m_editText.isEmpty(), linesToPaste);
    if (action == NoEditAction)
        return false;
    enqueue([this, action] { return runEdit(action); });
    return true;
}

void OutlineKeyController::setCurrentNode(qint64 nodeId)
{
    // Queued like the keys, so a click made while a title is being saved takes effect after the
    // save.
    enqueue([this, nodeId] { return setCurrentNodeFlow(nodeId); });
}

void OutlineKeyController::finishEditing()
{
    enqueue([this] { return finishEditingFlow(); });
}

void OutlineKeyController::extendBlockTo(qint64 nodeId)
{
    enqueue([this, nodeId]() -> QCoro::Task<> {
        if (m_editing) {
            auto awaited = finishEditingFlow();
            co_await std::move(awaited);
        }
        // Tree, target and row are read after the await, because saving a typed row can change
        // them.
        TreeProvider *t = tree();
        const NodePtr target = t ? t->nodeById(nodeId) : nullptr;
        const int row = m_model ? m_model->rowOf(nodeId) : -1;
        if (!target || row < 0)
            co_return;
        // Without an anchor the current row is the fixed end: with B current, a Shift+click on its
        // sibling D selects B C D. If there is no current node, or it has another parent, the
        // clicked row becomes the new anchor.
        const NodePtr fixed = m_anchorId ? t->nodeById(*m_anchorId) : m_currentNode;
        if (!fixed || fixed->parentId != target->parentId) {
            // Not a sibling of the block: a fresh start from that row.
            m_anchorId = target->id;
        } else {
            m_anchorId = fixed->id;
        }
        setCurrentRow(row);
        // setCurrentRow does nothing if the clicked row is already current, but the anchor may
        // have changed, so the block is worked out here too.
        updateSelection();
    });
}

// Making the row current goes through setCurrentNodeFlow, which clears the block, so that is left
// out for a row inside it.
void OutlineKeyController::pickUp(qint64 nodeId)
{
    // A row of the block is picked up with the whole block, which stays as it is.
    if (std::find(m_selection.begin(), m_selection.end(), nodeId) == m_selection.end())
        setCurrentNode(nodeId);
}

} // namespace twiglore
