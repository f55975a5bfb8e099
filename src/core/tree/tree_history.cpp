/*
 * Records changes to the tree as steps and plays them back for undo and redo. A change is wrapped
 * by a begin call, which copies the stored state into a draft, and commit(), which reads the store
 * again and keeps a step only if something differs. Creations and restores from the trash are
 * recorded after the fact. run() serves undo, redo and undoing one named step: it takes the step
 * off its stack, compares the store with the state the step expects, replays it through the tree
 * provider and files it on the other stack. A step that no longer fits is refused with a message.
 */
#include "tree_history.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "model/async.h"
#include "model/errors.h"
#include "store/node_repository.h"
#include "tree/tree_provider.h"

namespace twiglore {

namespace {

/// The live rows under `id` that a creation step does not own: removing the step's rows would
/// leave them under a deleted parent.
bool onlyOwnChildren(const SiblingLayout &children, const std::unordered_set<qint64> &own)
{
    // True for a row without children. `own` holds the ids of the step's rows.
    return std::all_of(children.entries.begin(), children.entries.end(),
                       [&own](const SiblingSlot &slot) { return own.count(slot.id) != 0; });
}

} // namespace

// Puts back or takes out the text a tick added to the page while keeping what was typed since.
// With "\nDone" added to "Buy milk" and " soon" typed behind it, undo finds the added text in the
// middle and leaves "Buy milk soon". `step.pageAdded` must not be empty; replay() checks that
// before calling.
std::optional<QString> TreeHistory::tickedPage(const std::optional<QString> &current, const Step &step, bool forward)
{
    const QString &added = step.pageAdded;
    QString page = current.value_or(QString());
    if (forward) {
        // An untouched page takes the recorded content itself rather than a rebuilt string, so a
        // page that was missing before can be missing again after undo.
        if (page == step.before.content.value_or(QString()))
            return step.after.content;
        // Text already at the end is not added a second time.
        return page.endsWith(added) ? page : page + added;
    }
    if (page == step.after.content.value_or(QString()))
        return step.before.content;
    // Typed in since: only the tick's line goes, wherever the typing left it.
    if (page.endsWith(added))
        page.chop(added.size());
    else if (const qsizetype at = page.lastIndexOf(added); at >= 0)
        page.remove(at, added.size());
    else if (const qsizetype line = page.lastIndexOf(added.trimmed()); line >= 0)
        page.remove(line, added.trimmed().size());
    return page;
}

// The tree is the QObject parent, so the history is destroyed together with it.
TreeHistory::TreeHistory(TreeProvider *tree) : QObject(tree), m_tree(tree) {}

TreeHistory::~TreeHistory() = default;

// The actions the screens name their steps by, for the translation tools: stepText() looks the
// action up under "TreeHistory".
[[maybe_unused]] const char *const kStepActions[] = {
    QT_TRANSLATE_NOOP("TreeHistory", "move"), QT_TRANSLATE_NOOP("TreeHistory", "sort"),
    QT_TRANSLATE_NOOP("TreeHistory", "delete"), QT_TRANSLATE_NOOP("TreeHistory", "rename"),
    QT_TRANSLATE_NOOP("TreeHistory", "tick"), QT_TRANSLATE_NOOP("TreeHistory", "creation"),
    QT_TRANSLATE_NOOP("TreeHistory", "capture"), QT_TRANSLATE_NOOP("TreeHistory", "paste"),
    QT_TRANSLATE_NOOP("TreeHistory", "task switch"), QT_TRANSLATE_NOOP("TreeHistory", "code switch"),
    QT_TRANSLATE_NOOP("TreeHistory", "due date"), QT_TRANSLATE_NOOP("TreeHistory", "restore")};

// Both values go in with one arg() call, so a title that itself contains "%1" stays as it is. The
// result is stored in the step, in the language in use when the step was recorded.
QString TreeHistory::stepText(const QString &action, const QString &title)
{
    return QCoreApplication::translate("TreeHistory", "%1 of \"%2\"")
        .arg(QCoreApplication::translate("TreeHistory", action.toUtf8().constData()), title);
}

QString TreeHistory::undoText() const
{
    return m_undo.empty() ? QString() : m_undo.back().text;
}

QString TreeHistory::redoText() const
{
    return m_redo.empty() ? QString() : m_redo.back().text;
}

QString TreeHistory::undoLabel() const
{
    return m_undo.empty() ? QCoreApplication::translate("TreeHistory", "Undo") : QCoreApplication::translate("TreeHistory", "Undo %1").arg(undoText());
}

QString TreeHistory::redoLabel() const
{
    return m_redo.empty() ? QCoreApplication::translate("TreeHistory", "Redo") : QCoreApplication::translate("TreeHistory", "Redo %1").arg(redoText());
}

// An estimate from the capacities of the containers, with two bytes for each UTF-16 unit of a
// string. Text that Qt shares between copies is counted in full for each holder.
qint64 TreeHistory::approximateBytes() const
{
    // A std::function because the lambda calls itself for the parts of a group, which a plain
    // `auto` lambda cannot do by its own name.
    std::function<qint64(const Step &)> stepBytes = [&stepBytes](const Step &step) {
        qint64 bytes = qint64(sizeof(Step)) + step.text.capacity() * 2;
        bytes += qint64(step.rows.capacity() + step.tops.capacity()) * qint64(sizeof(qint64));
        bytes += qint64(step.topParents.capacity()) * qint64(sizeof(std::optional<qint64>));
        for (const NodeFields &fields : step.created)
            bytes += qint64(sizeof(NodeFields)) + (fields.title.capacity() + fields.content.value_or(QString()).capacity()) * 2;
        for (const auto *layouts : {&step.layoutBefore, &step.layoutAfter}) {
            for (const SiblingLayout &layout : *layouts)
                bytes += qint64(sizeof(SiblingLayout)) + qint64(layout.entries.capacity() * sizeof(SiblingSlot));
        }
        bytes += (step.before.title.capacity() + step.after.title.capacity() + step.pageAdded.capacity()) * 2;
        for (const Step &part : step.parts)
            bytes += stepBytes(part);
        return bytes;
    };
    qint64 total = 0;
    for (const Step &step : m_undo)
        total += stepBytes(step);
    for (const Step &step : m_redo)
        total += stepBytes(step);
    return total;
}

void TreeHistory::setBusy(bool busy)
{
    // Signals only on a real change. run() clears m_busy itself at its end, so one historyChanged
    // covers both the flag and the stacks.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT historyChanged();
}

// --- Recording -------------------------------------------------------------------------------

QCoro::Task<std::vector<SiblingLayout>> TreeHistory::layoutsOf(std::vector<std::optional<qint64>> parents)
{
    // One layout per parent, in the order given; a parent of nothing stands for the top level.
    // stepOf() compares two such lists as a whole, so the order matters.
    std::vector<SiblingLayout> layouts;
    for (const std::optional<qint64> &parent : parents) {
        SiblingLayout layout = co_await m_tree->repository()->getSiblingLayout(parent);
        layouts.push_back(std::move(layout));
    }
    co_return layouts;
}

QCoro::Task<NodePtr> TreeHistory::storedCopy(NodePtr node)
{
    // A missing node, or one without an id, gives null, and the begin functions then return their
    // draft without filling it in.
    if (!node || !node->id)
        co_return NodePtr();
    // The store, not the node object: an editor changes its object before it writes.
    co_return co_await m_tree->repository()->getNode(*node->id);
}

// Call this before the change is written: the stored fields copied here are the "before" side of
// the step. commit() reads the "after" side.
QCoro::Task<TreeHistory::Draft> TreeHistory::beginEdit(NodePtr node, QString action)
{
    Draft draft;
    const NodePtr stored = co_await storedCopy(node);
    if (!stored)
        co_return draft;
    draft.m_kind = Draft::Kind::fields;
    draft.m_nodeId = *node->id;
    draft.m_fields = NodeFields::of(*stored);
    // The action name decides how stepOf() treats the page: "restore" lets page content count as a
    // change, and "tick" looks for text added at its end.
    draft.m_withContent = action == QLatin1String("restore");
    draft.m_tick = action == QLatin1String("tick");
    draft.m_text = stepText(action, stored->title);
    co_return draft;
}

QCoro::Task<TreeHistory::Draft> TreeHistory::beginMove(NodePtr node, std::optional<qint64> destinationParentId)
{
    Draft draft;
    const NodePtr stored = co_await storedCopy(node);
    if (!stored)
        co_return draft;
    // A move between parents changes two sibling lists, a move within one parent only one. Listing
    // the same parent twice would record and replay its layout twice.
    std::vector<std::optional<qint64>> parents{stored->parentId};
    if (destinationParentId != stored->parentId)
        parents.push_back(destinationParentId);
    draft.m_kind = Draft::Kind::layout;
    draft.m_nodeId = *node->id;
    draft.m_layouts = co_await layoutsOf(parents);
    draft.m_text = stepText(QStringLiteral("move"), stored->title);
    co_return draft;
}

// A null `parent` means the top level. A parent without an id gives back the draft unfilled, as it
// has no stored children to record.
QCoro::Task<TreeHistory::Draft> TreeHistory::beginSort(NodePtr parent)
{
    Draft draft;
    if (parent && !parent->id)
        co_return draft;
    draft.m_kind = Draft::Kind::layout;
    // A local rather than a braced list in the awaited call (GCC 12 rule, CONTRIBUTING.md).
    std::vector<std::optional<qint64>> parents{parent ? parent->id : std::nullopt};
    draft.m_layouts = co_await layoutsOf(std::move(parents));
    draft.m_text = parent ? stepText(QStringLiteral("sort"), parent->title) : QCoreApplication::translate("TreeHistory", "sort of the top level");
    co_return draft;
}

QCoro::Task<TreeHistory::Draft> TreeHistory::beginDelete(NodePtr node)
{
    Draft draft;
    const NodePtr stored = co_await storedCopy(node);
    if (!stored)
        co_return draft;
    draft.m_kind = Draft::Kind::remove;
    draft.m_nodeId = *node->id;
    draft.m_parentId = stored->parentId;
    // Has to be read before the delete, while the rows are still live; afterwards this list is
    // what undo brings back.
    draft.m_rows = co_await m_tree->repository()->getLiveSubtreeIds(*node->id);
    draft.m_text = stepText(QStringLiteral("delete"), stored->title);
    co_return draft;
}

// Call this after the change has been written. Returns the serial for undoStep(), or 0 when
// nothing changed and no step was recorded.
QCoro::Task<qint64> TreeHistory::commit(Draft draft)
{
    auto pendingStep = stepOf(std::move(draft));
    std::optional<Step> step = co_await std::move(pendingStep);
    if (!step)
        co_return 0;
    co_return push(std::move(*step));
}

// Makes several drafts one step, so a single undo takes them all back. Drafts without a change are
// dropped, and if none is left the result is 0. The order of the drafts matters: replay() runs the
// parts forwards for redo and backwards for undo.
QCoro::Task<qint64> TreeHistory::commitGroup(std::vector<Draft> drafts, QString text)
{
    Step group;
    group.kind = Step::Kind::group;
    group.text = text;
    for (Draft &draft : drafts) {
        auto pendingStep = stepOf(std::move(draft));
        std::optional<Step> step = co_await std::move(pendingStep);
        if (step)
            group.parts.push_back(std::move(*step));
    }
    if (group.parts.empty())
        co_return 0;
    co_return push(std::move(group));
}

// Compares the draft with the store as it is now. Nothing comes back when the draft is empty, the
// node is gone, or the change left no difference.
QCoro::Task<std::optional<TreeHistory::Step>> TreeHistory::stepOf(Draft draft)
{
    NodeRepository *repo = m_tree->repository();
    Step step;
    step.text = draft.m_text;
    switch (draft.m_kind) {
    case Draft::Kind::none:
        co_return std::nullopt;
    case Draft::Kind::fields: {
        const NodePtr stored = co_await repo->getNode(draft.m_nodeId);
        if (!stored)
            co_return std::nullopt;
        const NodeFields after = NodeFields::of(*stored);
        // Compares stored state before with stored state after, and the resulting bits limit what
        // isIntact() checks and replay() writes.
        step.fields = after.differences(draft.m_fields);
        // The page belongs to a step only when restoring a version of it: typing in an editor
        // open meanwhile is not the step's, and its undo must not take it back.
        if (!draft.m_withContent)
            step.fields &= ~NodeFields::Content;
        if (draft.m_tick) {
            // A repeating task's tick notes the day at the end of the page.
            const QString pageBefore = draft.m_fields.content.value_or(QString());
            const QString pageAfter = after.content.value_or(QString());
            // Only a page that grew at its end counts: "ab" becoming "ab\nc" gives "\nc". If the
            // earlier text was altered too, nothing is noted and the page stays out of the step.
            if (pageAfter.size() > pageBefore.size() && pageAfter.startsWith(pageBefore))
                step.pageAdded = pageAfter.mid(pageBefore.size());
        }
        // The page bit was masked out above for a tick, so the added text has to be tested on its
        // own.
        if (step.fields == 0 && step.pageAdded.isEmpty())
            co_return std::nullopt;
        step.kind = Step::Kind::fields;
        step.nodeId = draft.m_nodeId;
        step.before = draft.m_fields;
        step.after = after;
        break;
    }
    case Draft::Kind::layout: {
        // The parents come from the draft, so both lists cover the same sibling lists in the same
        // order and can be compared directly.
        std::vector<std::optional<qint64>> parents;
        for (const SiblingLayout &layout : draft.m_layouts)
            parents.push_back(layout.parentId);
        std::vector<SiblingLayout> after = co_await layoutsOf(parents);
        // Dropping a node back where it was, or sorting a list already in order, records nothing.
        if (after == draft.m_layouts)
            co_return std::nullopt;
        step.kind = Step::Kind::layout;
        step.nodeId = draft.m_nodeId;
        step.layoutBefore = std::move(draft.m_layouts);
        step.layoutAfter = std::move(after);
        break;
    }
    case Draft::Kind::remove: {
        const NodePtr row = co_await repo->getRowAnyState(draft.m_nodeId);
        // The row is fetched in any state because it should be marked deleted by now. If it is
        // not, the delete did not happen and there is no step.
        if (!row || !row->syncDeleted)
            co_return std::nullopt;
        step.kind = Step::Kind::rows;
        step.deletes = true;
        step.rows = std::move(draft.m_rows);
        // `tops` and `topParents` run in parallel: entry i of one belongs to entry i of the other.
        step.tops = {draft.m_nodeId};
        step.topParents = {draft.m_parentId};
        break;
    }
    }
    co_return step;
}

// Call this once the new rows are stored. It records each top row with its live descendants as one
// step; ids no longer found are skipped, and 0 is returned when no top row is left.
QCoro::Task<qint64> TreeHistory::recordCreated(std::vector<qint64> topIds, QString text)
{
    NodeRepository *repo = m_tree->repository();
    Step step;
    step.kind = Step::Kind::rows;
    step.text = text;
    for (const qint64 top : topIds) {
        const std::vector<qint64> ids = co_await repo->getLiveSubtreeIds(top);
        for (const qint64 id : ids) {
            const NodePtr stored = co_await repo->getNode(id);
            if (!stored)
                continue;
            if (id == top) {
                step.tops.push_back(top);
                step.topParents.push_back(stored->parentId);
            }
            // `rows` and `created` grow together, so created[i] holds the fields of rows[i].
            // isIntact() relies on that when it compares them by index.
            step.rows.push_back(id);
            step.created.push_back(NodeFields::of(*stored));
        }
    }
    if (step.tops.empty())
        co_return 0;
    co_return push(std::move(step));
}

// Adds a new step on top of the undo stack and lets the oldest go beyond kLimit. The redo steps
// are dropped because they were taken back from a tree without this change.
qint64 TreeHistory::push(Step step)
{
    step.serial = m_nextSerial++;
    // Kept aside because the step is moved into the stack before the serial is returned.
    const qint64 serial = step.serial;
    m_undo.push_back(std::move(step));
    while (m_undo.size() > size_t(kLimit))
        m_undo.pop_front();
    m_redo.clear();
    Q_EMIT historyChanged();
    return serial;
}

// Returns whether there was anything to forget; an empty history sends no signal.
bool TreeHistory::clear()
{
    if (m_undo.empty() && m_redo.empty())
        return false;
    m_undo.clear();
    m_redo.clear();
    Q_EMIT historyChanged();
    return true;
}

// --- Undo and redo ---------------------------------------------------------------------------

QCoro::Task<bool> TreeHistory::isIntact(const Step &step, bool afterStep)
{
    // Checks that the store still shows what the step expects: the state after it when about to
    // undo (`afterStep` true), the state before it when about to redo. Nothing is written here, so
    // a refused step leaves the tree as it was.
    NodeRepository *repo = m_tree->repository();
    switch (step.kind) {
    case Step::Kind::fields: {
        const NodePtr stored = co_await repo->getNode(step.nodeId);
        // Only the step's own fields must match, so renaming a task does not block undoing its
        // tick. Text a tick added to the page is not tested, since tickedPage() copes with a page
        // edited meanwhile.
        co_return stored && (NodeFields::of(*stored).differences(afterStep ? step.after : step.before) & step.fields) == 0;
    }
    case Step::Kind::layout: {
        const std::vector<SiblingLayout> &expected = afterStep ? step.layoutAfter : step.layoutBefore;
        for (const SiblingLayout &layout : expected) {
            if (layout.parentId) {
                const NodePtr parent = co_await repo->getNode(*layout.parentId);
                if (!parent)
                    co_return false;
            }
            const SiblingLayout current = co_await repo->getSiblingLayout(layout.parentId);
            // The whole sibling list must match, because applying the old layout over a list with
            // new, missing or reordered entries would override that later change.
            if (current != layout)
                co_return false;
        }
        co_return true;
    }
    case Step::Kind::group:
        // All parts are checked before replay() touches the first one, each against the store as
        // it is now.
        for (const Step &part : step.parts) {
            auto pendingPart = isIntact(part, afterStep);
            const bool intact = co_await std::move(pendingPart);
            if (!intact)
                co_return false;
        }
        co_return true;
    case Step::Kind::rows:
        break;
    }

    // Whether the step's rows should be live now. Undoing a creation (true, false) and redoing a
    // delete (false, true) expect live rows; undoing a delete (true, true) and redoing a creation
    // (false, false) expect deleted ones.
    const bool live = afterStep != step.deletes;
    if (live && !step.deletes && !step.restored) {
        // A creation about to be taken back: every row as created, with no one else's children.
        const std::unordered_set<qint64> own(step.rows.begin(), step.rows.end());
        for (size_t i = 0; i < step.rows.size(); ++i) {
            const NodePtr stored = co_await repo->getNode(step.rows[i]);
            // An edited row, page included, blocks the undo of its creation, since removing it
            // would take the later edit along. Restored rows skip this loop, as their step has no
            // `created` list to compare with.
            if (!stored || !NodeFields::of(*stored).sameAs(step.created[i], true))
                co_return false;
            const SiblingLayout children = co_await repo->getSiblingLayout(step.rows[i]);
            if (!onlyOwnChildren(children, own))
                co_return false;
        }
    }
    for (size_t i = 0; i < step.tops.size(); ++i) {
        const NodePtr row = co_await repo->getRowAnyState(step.tops[i]);
        // Refuses when a top row is gone, is already in the state the replay would bring about, or
        // hangs under another parent than the one recorded.
        if (!row || row->syncDeleted == live || row->parentId != step.topParents[i])
            co_return false;
        if (!live && step.topParents[i]) {
            // Rows brought back under a deleted parent would be out of sight.
            const NodePtr parent = co_await repo->getNode(*step.topParents[i]);
            if (!parent)
                co_return false;
        }
    }
    co_return true;
}

// Carries out the step without checking it; run() calls isIntact() first. The step is passed by
// reference because removing rows again may rewrite its row list, and the new list must be there
// for the next replay in the other direction.
QCoro::Task<> TreeHistory::replay(Step &step, bool forward)
{
    switch (step.kind) {
    case Step::Kind::fields: {
        // Only the step's own fields go back; whatever else changed since stays as it is now.
        const NodePtr stored = co_await m_tree->repository()->getNode(step.nodeId);
        if (!stored)
            throw StateError(QCoreApplication::translate("TreeHistory", "The node no longer exists."));
        // Starts from what is stored now and overlays the fields named by the step's bits, so a
        // due date changed later survives the undo of a rename.
        NodeFields fields = NodeFields::of(*stored);
        fields.take(forward ? step.after : step.before, step.fields);
        // Must come after take(): for a tick the page bit is off, so take() leaves the current
        // page in place and tickedPage() edits that.
        if (!step.pageAdded.isEmpty())
            fields.content = tickedPage(fields.content, step, forward);
        co_await m_tree->applyFields(step.nodeId, fields);
        co_return;
    }
    case Step::Kind::layout:
        co_await m_tree->applyLayout(forward ? step.layoutAfter : step.layoutBefore);
        co_return;
    case Step::Kind::group:
        // Taken back last part first; made again in the order it was made.
        for (size_t i = 0; i < step.parts.size(); ++i) {
            // With three parts, undo visits 2, 1, 0 and redo 0, 1, 2. A later part may build on an
            // earlier one, so it has to be taken back first.
            Step &part = step.parts[forward ? i : step.parts.size() - 1 - i];
            auto pendingPart = replay(part, forward);
            co_await std::move(pendingPart);
        }
        co_return;
    case Step::Kind::rows:
        break;
    }
    // Redoing a delete and undoing a creation or a restore remove rows; the other two cases bring
    // them back.
    const bool removing = forward == step.deletes;
    if (!removing) {
        co_await m_tree->restoreRows(step.rows, step.tops);
        co_return;
    }
    if (step.deletes || step.restored) {
        // Deleting again takes the whole live subtree, as the first delete did, so nothing that
        // came under it meanwhile is left under a deleted parent.
        std::vector<qint64> rows;
        for (const qint64 top : step.tops) {
            const std::vector<qint64> ids = co_await m_tree->repository()->getLiveSubtreeIds(top);
            rows.insert(rows.end(), ids.begin(), ids.end());
        }
        // Stored in the step so that the opposite replay brings back exactly the rows removed this
        // time, including those that joined the subtree later.
        step.rows = std::move(rows);
    }
    // For a plain creation the recorded rows are used unchanged, since isIntact() has made sure no
    // foreign children hang under them.
    co_await m_tree->removeRows(step.rows, step.tops);
}

// Takes back the newest step, or the one with `serial`, or with `forward` makes the newest undone
// step again. Returns true only if the step was replayed. A step that is refused or fails is not
// put back on either stack.
QCoro::Task<bool> TreeHistory::run(bool forward, std::optional<qint64> serial)
{
    // The coroutine gives up control while it waits for the store, so a second undo or redo can
    // arrive in the middle; it is turned away.
    if (m_busy)
        co_return false;
    if (forward && m_redo.empty())
        co_return false;
    // A named step goes on even with an empty undo stack, so the code below can tell one already
    // undone from one forgotten.
    if (!forward && m_undo.empty() && !serial)
        co_return false;
    // The iterator stays valid until it is used below, because nothing between here and the erase
    // waits or changes the stack.
    const auto named = serial ? std::find_if(m_undo.begin(), m_undo.end(), [&](const Step &s) { return s.serial == *serial; })
                              : m_undo.end();
    if (serial && named == m_undo.end()) {
        // Taken back already (Ctrl+Z): nothing left to do. Forgotten: say so rather than nothing.
        const bool undone = std::any_of(m_redo.begin(), m_redo.end(), [&](const Step &s) { return s.serial == *serial; });
        if (!undone)
            Q_EMIT message(QString::fromLatin1(kUndoRefused));
        co_return false;
    }
    // A step from the middle of the history: later steps stay, and it is not offered for redo
    // (redoing it would go over them).
    const bool outOfOrder = serial && std::next(named) != m_undo.end();
    // The step leaves its stack before the first wait, so undoText(), holdsStep() and clear() do
    // not deal with it while it is being replayed.
    Step step;
    if (forward) {
        step = std::move(m_redo.back());
        m_redo.pop_back();
    } else if (serial) {
        step = std::move(*named);
        m_undo.erase(named);
    } else {
        step = std::move(m_undo.back());
        m_undo.pop_back();
    }
    setBusy(true);
    const QString refused = QString::fromLatin1(forward ? kRedoRefused : kUndoRefused);
    bool done = false;
    try {
        // Undo expects the state after the step and redo the state before it, hence the negation.
        const bool intact = co_await isIntact(step, !forward);
        if (intact) {
            co_await replay(step, forward);
            done = true;
        } else {
            Q_EMIT message(refused);
        }
    } catch (const StateError &) {
        // The tree no longer allows the step (a node would go under itself): it changed since.
        Q_EMIT message(refused);
    } catch (const std::exception &e) {
        // Other errors, such as a failed store access, are reported with their own text instead of
        // the refusal message.
        Q_EMIT message((forward ? QCoreApplication::translate("TreeHistory", "Redo failed: ") : QCoreApplication::translate("TreeHistory", "Undo failed: ")) + errorText(e));
    }
    // The node the user should see afterwards: the one whose fields changed back, or the
    // first of the rows that live again (a delete undone, a creation redone).
    // A group points where its first part does.
    const Step &lead = step.kind == Step::Kind::group && !step.parts.empty() ? step.parts.front() : step;
    // Stays 0 when there is no row to show, as after a redone delete, and no replayedOn is sent
    // then.
    qint64 shown = 0;
    if (done && lead.kind == Step::Kind::fields)
        shown = lead.nodeId;
    else if (done && lead.kind == Step::Kind::rows && lead.deletes != forward && !lead.tops.empty())
        shown = lead.tops.front();
    // `lead` refers into `step`, so all that is needed from it has to be read before `step` is
    // moved onto a stack below.
    const bool leadRows = lead.kind == Step::Kind::rows;
    // The node an undo was about: the edited or moved node, or the first top row of a delete. A
    // creation or a restore gives 0, and tookBack is then not sent.
    const qint64 concerned = !leadRows ? lead.nodeId : (lead.deletes && !lead.tops.empty() ? lead.tops.front() : 0);
    if (done) {
        if (forward) {
            // The step keeps its serial on the way back, so undoStep() can find it again after a
            // redo. The redo stack is left alone here, unlike in push(), so further redos remain
            // possible.
            m_undo.push_back(std::move(step));
            while (m_undo.size() > size_t(kLimit))
                m_undo.pop_front();
        } else {
            // Rows a step created are gone after its undo: nothing to point at (`concerned`).
            if (!outOfOrder)
                m_redo.push_back(std::move(step));
            if (concerned > 0)
                Q_EMIT tookBack(concerned);
        }
    }
    // Cleared before the signals go out, so a slot connected to them can start the next undo or
    // redo at once.
    m_busy = false;
    Q_EMIT historyChanged();
    if (shown)
        Q_EMIT replayedOn(shown);
    co_return done;
}

QCoro::Task<bool> TreeHistory::undo()
{
    const bool done = co_await run(false, std::nullopt);
    co_return done;
}

QCoro::Task<bool> TreeHistory::redo()
{
    const bool done = co_await run(true, std::nullopt);
    co_return done;
}

// Looks at the undo stack only: false once the step was taken back, pushed out by the limit, or is
// being replayed at the moment.
bool TreeHistory::holdsStep(qint64 serial) const
{
    return std::any_of(m_undo.begin(), m_undo.end(), [serial](const Step &step) { return step.serial == serial; });
}

// Restores the node first and then records it, since its live subtree can be read only once it is
// back. Without a restored node there is no step.
QCoro::Task<NodePtr> TreeHistory::restoreFromTrash(qint64 id)
{
    const NodePtr node = co_await m_tree->restoreFromTrash(id);
    if (!node || !node->id)
        co_return node;
    Step step;
    step.kind = Step::Kind::rows;
    // Marks rows that existed before this step: undo then deletes the whole live subtree again and
    // does not ask whether the rows were edited since.
    step.restored = true;
    step.text = stepText(QStringLiteral("restore"), node->title);
    step.rows = co_await m_tree->repository()->getLiveSubtreeIds(id);
    step.tops = {id};
    step.topParents = {node->parentId};
    push(std::move(step));
    co_return node;
}

// Takes back one particular step by the serial that commit(), commitGroup() or recordCreated()
// returned, even when later steps lie above it. False when it was undone already, is forgotten or
// no longer fits.
QCoro::Task<bool> TreeHistory::undoStep(qint64 serial)
{
    const bool done = co_await run(false, serial);
    co_return done;
}

void TreeHistory::startUndo()
{
    // The history is handed over as a parameter, not captured: a coroutine copies its parameters
    // into its frame, while captures would go away with the temporary lambda at the end of this
    // statement. Nobody waits for the result here.
    detachTask([](TreeHistory *history) -> QCoro::Task<> { co_await history->undo(); }(this), lcTree,
               "TreeHistory.undo failed:");
}

void TreeHistory::startRedo()
{
    detachTask([](TreeHistory *history) -> QCoro::Task<> { co_await history->redo(); }(this), lcTree,
               "TreeHistory.redo failed:");
}

} // namespace twiglore
