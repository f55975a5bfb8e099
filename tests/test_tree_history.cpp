// The undo history of the tree: every kind of step undone and redone against snapshots of the
// store, a random walk against the sequence of store states it must reproduce, refusals after
// changes from elsewhere, and the bound.

#include <algorithm>
#include <deque>
#include <functional>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Compared word for word with the message signal, so a change to the wording in the history has to
// be made here too.
const QString kRefused = QStringLiteral("Can't undo: the note changed since.");

/// Everything a step may change, for every live row, without the timestamps, the dirty mark and
/// the expansion (view state, never undone). Deleted rows are left out: an undone creation leaves
/// tombstones behind for sync, which no read ever shows.
QStringList storeSnapshot(TempStore &store)
{
    // One line per live row, cells joined by "|" in the order of the column list. Other helpers
    // rely on that order: section 0 is the id, section 3 the title and section 8 the code flag.
    // Sorting by id makes two snapshots comparable as plain lists, whatever order the rows were
    // written in.
    QStringList out;
    for (const Row &row : store.db().query(QStringLiteral(
             "SELECT id, parent_id, sort_order, title, content, is_task, completed, due_date, is_code "
             "FROM nodes WHERE sync_deleted = 0 ORDER BY id"))) {
        QStringList cells;
        for (const char *column : {"id", "parent_id", "sort_order", "title", "content", "is_task", "completed",
                                   "due_date", "is_code"}) {
            const QVariant v = row.value(QString::fromLatin1(column));
            // NULL becomes "-" so that it stays distinct from an empty text: a step that turned a
            // missing due date or parent into an empty string would show up as a difference.
            cells << (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("-"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

/// Rows that differ between two snapshots (by id).
QList<qint64> changedRows(const QStringList &a, const QStringList &b)
{
    // Keyed by id, so a row counts as changed by its content and not by its place in the list,
    // which shifts as soon as another row appears or disappears.
    QMap<qint64, QString> left, right;
    for (const QString &line : a)
        left.insert(line.section(QLatin1Char('|'), 0, 0).toLongLong(), line);
    for (const QString &line : b)
        right.insert(line.section(QLatin1Char('|'), 0, 0).toLongLong(), line);
    QList<qint64> ids;
    for (auto it = right.begin(); it != right.end(); ++it) {
        // A row missing on the left reads as a null string and so differs from its line on the
        // right; this one test catches both edited and added rows.
        if (left.value(it.key()) != it.value())
            ids << it.key();
    }
    for (auto it = left.begin(); it != left.end(); ++it) {
        // Rows only on the left are the ones that vanished. With rows 1 and 2 before, and an
        // edited 1 and a new 3 after, the first loop yields 1 and 3 and this one adds 2.
        if (!right.contains(it.key()))
            ids << it.key();
    }
    return ids;
}

/// The in-memory tree agrees with the store for every list it has loaded: same nodes, same order,
/// same positions. Returns a description of the first difference, or "". With `storedOrderOnly`
/// the memory lists are compared in stored order: a plain move into a list with gaps appends a
/// node in memory whose position ties with a sibling's in the store (until the next reload).
QString memoryMismatch(TreeProvider &tree, NodeRepository &repo, bool storedOrderOnly = false)
{
    // A work list that starts with the roots and grows while it is walked: each node whose
    // children are loaded appends its own list. The lists are borrowed pointers into the tree, so
    // nothing here may reload or change it.
    std::vector<std::pair<std::optional<qint64>, const std::vector<NodePtr> *>> lists{{std::nullopt, &tree.roots()}};
    for (size_t i = 0; i < lists.size(); ++i) {
        // Copies the pair rather than referring to it, since the emplace_back below can reallocate
        // the vector. The loop counts by index for the same reason.
        const auto [parent, list] = lists[i];
        const SiblingLayout stored = await(repo.getSiblingLayout(parent));
        SiblingLayout memory{parent, {}};
        for (const NodePtr &node : *list) {
            memory.entries.push_back({node->id.value_or(-1), node->sortOrder});
            if (node->parentId != parent)
                return QStringLiteral("node %1 has parent %2 in memory").arg(*node->id).arg(node->parentId.value_or(-1));
            // Compares pointers, not ids: a node in a list that differs from the indexed one would
            // receive changes the other never sees.
            if (tree.nodeById(*node->id) != node)
                return QStringLiteral("node %1 is not the indexed object").arg(*node->id);
            // Children that were not loaded have nothing in memory to compare, so their lists are
            // skipped rather than reported as missing.
            if (tree.isChildrenLoaded(*node->id))
                lists.emplace_back(node->id, &node->children);
        }
        // Only the order in memory is normalised; the positions are still compared below. Ties go
        // to the lower id, so nodes 7 and 4, both at position 2, compare as 4 then 7.
        if (storedOrderOnly)
            std::stable_sort(memory.entries.begin(), memory.entries.end(), [](const SiblingSlot &a, const SiblingSlot &b) {
                return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
            });
        if (memory != stored) {
            // Spelled out as id@position, so a failure shows at once whether the nodes, their
            // order or just the numbers differ. -1 stands for the top level.
            QStringList a, b;
            for (const SiblingSlot &s : memory.entries)
                a << QStringLiteral("%1@%2").arg(s.id).arg(s.sortOrder);
            for (const SiblingSlot &s : stored.entries)
                b << QStringLiteral("%1@%2").arg(s.id).arg(s.sortOrder);
            return QStringLiteral("list of %1: memory [%2] store [%3]")
                .arg(parent.value_or(-1))
                .arg(a.join(QLatin1Char(',')), b.join(QLatin1Char(',')));
        }
    }
    return QString();
}

/// A store holding
///   A (0): A1 (0), A2 (2): [A2a, A2b], A3 (5)     (gaps in the positions on purpose)
///   B (1): B1
///   C (2)
/// with its tree loaded and A, A2 expanded.
struct Fixture
{
    // Declared before the tree, which holds a pointer to the repository: members are destroyed in
    // reverse, so the tree goes first.
    TempStore store;
    std::unique_ptr<TreeProvider> tree;
    // Maps the short names used in the tests to row ids. Names stay tied to the row even after a
    // step changes its title, so "A2" still finds the node once it is called "Renamed". Tests may
    // add entries for nodes they create.
    QMap<QString, qint64> ids;

    Fixture()
    {
        ids[QStringLiteral("A")] = store.add(QStringLiteral("A"));
        ids[QStringLiteral("B")] = store.add(QStringLiteral("B"));
        ids[QStringLiteral("C")] = store.add(QStringLiteral("C"));
        for (const char *name : {"A1", "A2", "A3"})
            ids[QString::fromLatin1(name)] = store.add(QString::fromLatin1(name), ids[QStringLiteral("A")]);
        ids[QStringLiteral("A2a")] = store.add(QStringLiteral("A2a"), ids[QStringLiteral("A2")]);
        ids[QStringLiteral("A2b")] = store.add(QStringLiteral("A2b"), ids[QStringLiteral("A2")]);
        ids[QStringLiteral("B1")] = store.add(QStringLiteral("B1"), ids[QStringLiteral("B")]);
        set(QStringLiteral("A2"), QStringLiteral("sort_order"), 2);
        set(QStringLiteral("A3"), QStringLiteral("sort_order"), 5);
        set(QStringLiteral("A"), QStringLiteral("is_expanded"), 1);
        set(QStringLiteral("A2"), QStringLiteral("is_expanded"), 1);
        set(QStringLiteral("A"), QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00.000Z"));
        set(QStringLiteral("B"), QStringLiteral("created_at"), QStringLiteral("2024-01-02T00:00:00.000Z"));
        set(QStringLiteral("C"), QStringLiteral("created_at"), QStringLiteral("2024-01-03T00:00:00.000Z"));
        // Built only after the direct SQL writes above, so that initialize() reads the gaps,
        // expansion and creation times. Later calls to set() go past the tree as well and need a
        // reload() before memory shows them.
        tree = std::make_unique<TreeProvider>(store.repo.get());
        await(tree->initialize());
    }
    void set(const QString &name, const QString &column, const QVariant &value)
    {
        // A column name cannot be bound as a parameter, so it is spliced into the statement and
        // has to be a literal from the test code; the value and the id are bound.
        store.db().execute(QStringLiteral("UPDATE nodes SET %1 = ? WHERE id = ?").arg(column), {value, ids.value(name)});
    }
    NodePtr node(const QString &name)
    {
        // The index covers what the tree has loaded; anything else, such as a child of a collapsed
        // node, is read from the store. Callers ask by name each time instead of keeping a
        // pointer, because a reload may replace the objects.
        if (NodePtr n = tree->nodeById(ids.value(name)))
            return n;
        return await(tree->fetchFresh(ids.value(name)));
    }
    TreeHistory &history() { return *tree->history(); }
    // Wipes the marks left by set-up and by the step itself, so that whatever is dirty afterwards
    // was marked by the undo or redo under test.
    void clean() { store.db().execute(QStringLiteral("UPDATE nodes SET sync_dirty = 0")); }
    // Deleted rows are included, unlike in storeSnapshot(): undoing a creation leaves a tombstone,
    // and that row too must be marked for the next sync.
    QList<qint64> dirty()
    {
        QList<qint64> out;
        for (const Row &row : store.db().query(QStringLiteral("SELECT id FROM nodes WHERE sync_dirty = 1 ORDER BY id")))
            out << row.value(QStringLiteral("id")).toLongLong();
        return out;
    }
    /// A row version from another device: the row as stored, changed by `edit`, one second newer.
    void remoteEdit(const QString &name, const std::function<void(SyncNodePayload &)> &edit)
    {
        // Reads the row even when it is deleted, which the case of a node deleted here and kept
        // alive on another device depends on.
        const NodePtr row = await(store.repo->getRowAnyState(ids.value(name)));
        QVERIFY(row);
        SyncNodePayload payload;
        payload.syncId = *row->syncId;
        // Payloads name the parent by its sync id, as local row ids mean nothing on another
        // device. For a root the field stays unset.
        if (row->parentId)
            payload.parentSyncId = await(store.repo->getRowAnyState(*row->parentId))->syncId;
        payload.title = row->title;
        payload.content = row->content;
        payload.sortOrder = row->sortOrder;
        payload.isTask = row->isTask;
        payload.completed = row->completed;
        payload.dueDate = row->dueDate;
        payload.isCode = row->isCode;
        payload.createdAt = row->createdAt;
        // Adds 1,000,000 microseconds, one second, to the current time. The local step was written
        // moments ago, and the incoming version has to be newer than it to be applied.
        payload.updatedAt = DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() + 1000000, true);
        payload.deleted = row->syncDeleted;
        payload.revision = 7;
        // Runs after the payload is filled, so the callback overrides just the fields it cares
        // about and the rest repeats the stored row.
        edit(payload);
        // The payload has to be accepted, or the test would go on to check a refusal with no
        // foreign change in place. The reload after it brings memory in line with the store, which
        // applyRemote() wrote to directly.
        QVERIFY(await(store.repo->applyRemote(payload)));
        await(tree->reload());
    }
};

// The steps that perform() knows, one for each row of undoAndRedo_data(). A new value needs a case
// there and a row with its expected text.
enum class Op {
    createRoot,
    createChild,
    checklist,
    firstCapture,
    rename,
    tick,
    dueDate,
    taskSwitch,
    codeSwitch,
    moveTo,
    dropBefore,
    dropAfterSibling,
    dropInto,
    reorder,
    sort,
    sortRoots,
    deleteSubtree,
    deleteLeaf
};

/// Runs one operation the way the screens do, recording it. Yields the step's serial.
qint64 perform(Fixture &f, Op op)
{
    TreeProvider &tree = *f.tree;
    TreeHistory &history = f.history();
    // Changes to existing nodes are bracketed: the draft is begun before the tree call, while the
    // old state can still be read, and committed after it. Creations have no earlier state and are
    // recorded afterwards by id. A commit that finds no change yields 0 instead of a serial.
    switch (op) {
    case Op::createRoot: {
        const NodePtr n = await(tree.addChild(nullptr, QStringLiteral("New")));
        // recordCreated() uses the text as given, so the quoted title has to be put in with
        // stepText(): "creation" and "New" become creation of "New". The begin functions take the
        // bare word and add the title themselves.
        return await(history.recordCreated({*n->id}, TreeHistory::stepText(QStringLiteral("creation"), n->title)));
    }
    case Op::createChild: {
        const NodePtr n = await(tree.addChild(f.node(QStringLiteral("A2")), QStringLiteral("New"), true));
        return await(history.recordCreated({*n->id}, QStringLiteral("creation")));
    }
    case Op::checklist: {
        const NodePtr list = await(tree.addChild(f.node(QStringLiteral("B")), QStringLiteral("List")));
        for (int i = 0; i < 10; ++i)
            await(tree.addChild(list, QStringLiteral("item %1").arg(i), true));
        // Only the list's id is recorded, not those of its ten items. Undo must still remove all
        // eleven nodes, which the snapshot comparison checks.
        return await(history.recordCreated({*list->id}, QStringLiteral("creation of checklist")));
    }
    case Op::firstCapture: {
        const NodePtr n = await(tree.captureToInbox(QStringLiteral("buy milk\nand bread")));
        // Records the Inbox and not the note: the fixture has no Inbox, so the capture creates
        // one, and undoing its creation has to take the note inside away with it.
        return await(history.recordCreated({*n->parentId}, QStringLiteral("capture")));
    }
    case Op::rename: {
        auto draft = await(history.beginEdit(f.node(QStringLiteral("A2")), QStringLiteral("rename")));
        await(tree.rename(f.node(QStringLiteral("A2")), QStringLiteral("Renamed")));
        return await(history.commit(std::move(draft)));
    }
    case Op::tick: {
        // Made a task before the draft is begun, so the step holds the tick alone and undoing it
        // leaves A1 a task. The reload is needed because set() does not touch the tree in memory.
        f.set(QStringLiteral("A1"), QStringLiteral("is_task"), 1);
        await(tree.reload());
        auto draft = await(history.beginEdit(f.node(QStringLiteral("A1")), QStringLiteral("tick")));
        await(tree.toggleTaskComplete(f.node(QStringLiteral("A1"))));
        return await(history.commit(std::move(draft)));
    }
    case Op::dueDate: {
        auto draft = await(history.beginEdit(f.node(QStringLiteral("C")), QStringLiteral("due date")));
        await(tree.setDueDate(f.node(QStringLiteral("C")), DateTime::localMidnight(QDate(2027, 3, 7)).toUtc()));
        return await(history.commit(std::move(draft)));
    }
    case Op::taskSwitch: {
        auto draft = await(history.beginEdit(f.node(QStringLiteral("C")), QStringLiteral("task switch")));
        TreeProvider::TextUpdate update;
        update.isTask = true;
        await(tree.updateNodeText(f.node(QStringLiteral("C")), update));
        return await(history.commit(std::move(draft)));
    }
    case Op::codeSwitch: {
        auto draft = await(history.beginEdit(f.node(QStringLiteral("C")), QStringLiteral("code switch")));
        TreeProvider::TextUpdate update;
        update.isCode = true;
        await(tree.updateNodeText(f.node(QStringLiteral("C")), update));
        return await(history.commit(std::move(draft)));
    }
    case Op::moveTo: {
        // beginMove() takes the destination as well as the node, as a move can shift positions in
        // both the list it leaves and the list it enters.
        auto draft = await(history.beginMove(f.node(QStringLiteral("A2")), f.ids.value(QStringLiteral("B"))));
        await(tree.moveTo(f.node(QStringLiteral("A2")), f.ids.value(QStringLiteral("B"))));
        return await(history.commit(std::move(draft)));
    }
    case Op::dropBefore: {
        const NodePtr anchor = f.node(QStringLiteral("A3"));
        // The destination is the anchor's parent, since a drop beside a row lands in that row's
        // list: B1 leaves B and goes into A, just before A3. The false passed below means before
        // the anchor, true means after.
        auto draft = await(history.beginMove(f.node(QStringLiteral("B1")), anchor->parentId));
        await(tree.moveAndPositionAt(anchor, false, f.node(QStringLiteral("B1"))));
        return await(history.commit(std::move(draft)));
    }
    case Op::dropAfterSibling: {
        const NodePtr anchor = f.node(QStringLiteral("C"));
        auto draft = await(history.beginMove(f.node(QStringLiteral("A")), anchor->parentId));
        await(tree.moveAndPositionAt(anchor, true, f.node(QStringLiteral("A"))));
        return await(history.commit(std::move(draft)));
    }
    case Op::dropInto: {
        const NodePtr target = f.node(QStringLiteral("C"));
        // Here the row dropped on becomes the parent, so the destination is the target's own id
        // and not its parent's, as it is for a drop beside a row.
        auto draft = await(history.beginMove(f.node(QStringLiteral("A2")), target->id));
        await(tree.moveAsLastChild(target, f.node(QStringLiteral("A2"))));
        return await(history.commit(std::move(draft)));
    }
    case Op::reorder: {
        const NodePtr anchor = f.node(QStringLiteral("A1"));
        // Source and destination are the same list. A3 goes from last to first among siblings at
        // 0, 2 and 5, so undo has to bring back those exact positions, gaps included, and not just
        // the order.
        auto draft = await(history.beginMove(f.node(QStringLiteral("A3")), anchor->parentId));
        await(tree.reorderSibling(f.node(QStringLiteral("A3")), anchor, false));
        return await(history.commit(std::move(draft)));
    }
    case Op::sort: {
        // With their first titles the children are already in alphabetical order. Retitled, A1
        // must go from first to last: A2, A3, z last.
        f.set(QStringLiteral("A1"), QStringLiteral("title"), QStringLiteral("z last"));
        await(tree.reload());
        auto draft = await(history.beginSort(f.node(QStringLiteral("A"))));
        await(tree.sortChildren(f.node(QStringLiteral("A")), SortMode::titleAsc));
        return await(history.commit(std::move(draft)));
    }
    case Op::sortRoots: {
        // A null parent stands for the top level. The fixture dates A, B and C one day apart, so
        // newest first turns them into C, B, A.
        auto draft = await(history.beginSort(nullptr));
        await(tree.sortChildren(nullptr, SortMode::newestFirst));
        return await(history.commit(std::move(draft)));
    }
    case Op::deleteSubtree: {
        auto draft = await(history.beginDelete(f.node(QStringLiteral("A2"))));
        await(tree.deleteNode(f.node(QStringLiteral("A2"))));
        return await(history.commit(std::move(draft)));
    }
    case Op::deleteLeaf: {
        auto draft = await(history.beginDelete(f.node(QStringLiteral("A1"))));
        await(tree.deleteNode(f.node(QStringLiteral("A1"))));
        return await(history.commit(std::move(draft)));
    }
    }
    return 0;
}

} // namespace

// Each test builds its own Fixture, so no history or store state carries over. The usual pattern
// is to take a snapshot, run a step through perform(), undo or redo it and compare the store with
// the snapshot, then check memory against the store with memoryMismatch().
class TestTreeHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoAndRedo_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("text");
        QTest::newRow("create a root") << Op::createRoot << QStringLiteral("creation of \"New\"");
        QTest::newRow("create a child task") << Op::createChild << QStringLiteral("creation");
        QTest::newRow("checklist of ten tasks, one step") << Op::checklist << QStringLiteral("creation of checklist");
        QTest::newRow("first capture with its new Inbox") << Op::firstCapture << QStringLiteral("capture");
        // The text names the node as it was when the draft was begun: it still says "A2" although
        // the step has changed the title to "Renamed".
        QTest::newRow("rename") << Op::rename << QStringLiteral("rename of \"A2\"");
        QTest::newRow("tick") << Op::tick << QStringLiteral("tick of \"A1\"");
        QTest::newRow("due date") << Op::dueDate << QStringLiteral("due date of \"C\"");
        QTest::newRow("task switch") << Op::taskSwitch << QStringLiteral("task switch of \"C\"");
        QTest::newRow("code switch") << Op::codeSwitch << QStringLiteral("code switch of \"C\"");
        QTest::newRow("move to another parent") << Op::moveTo << QStringLiteral("move of \"A2\"");
        QTest::newRow("drop before a row of another parent") << Op::dropBefore << QStringLiteral("move of \"B1\"");
        QTest::newRow("drop a root after the last root") << Op::dropAfterSibling << QStringLiteral("move of \"A\"");
        QTest::newRow("drop onto a row") << Op::dropInto << QStringLiteral("move of \"A2\"");
        QTest::newRow("reorder among siblings with gaps") << Op::reorder << QStringLiteral("move of \"A3\"");
        QTest::newRow("sort children") << Op::sort << QStringLiteral("sort of \"A\"");
        QTest::newRow("sort the roots") << Op::sortRoots << QStringLiteral("sort of the top level");
        QTest::newRow("delete a subtree") << Op::deleteSubtree << QStringLiteral("delete of \"A2\"");
        QTest::newRow("delete a leaf") << Op::deleteLeaf << QStringLiteral("delete of \"A1\"");
    }

    void undoAndRedo()
    {
        QFETCH(Op, op);
        QFETCH(QString, text);
        Fixture f;
        // Set-up writes of an operation (making A1 a task, retitling for the sort) happen inside
        // `perform`; the snapshot before is taken after a dry run of them where they exist.
        if (op == Op::tick) {
            f.set(QStringLiteral("A1"), QStringLiteral("is_task"), 1);
        } else if (op == Op::sort) {
            f.set(QStringLiteral("A1"), QStringLiteral("title"), QStringLiteral("z last"));
        }
        await(f.tree->reload());
        const QStringList before = storeSnapshot(f.store);
        // Created after the set-up, so the signals counted below come from recording the step.
        QSignalSpy historyChanged(&f.history(), &TreeHistory::historyChanged);

        const qint64 serial = perform(f, op);
        QVERIFY(serial > 0);
        const QStringList after = storeSnapshot(f.store);
        // Guards the rest of the test: if the operation did nothing, undo could do nothing as well
        // and still match the snapshot.
        QVERIFY(after != before);
        QCOMPARE(f.history().undoText(), text);
        QCOMPARE(f.history().undoLabel(), QStringLiteral("Undo ") + text);
        QVERIFY(f.history().canUndo());
        QVERIFY(!f.history().canRedo());
        QVERIFY(historyChanged.count() > 0);

        // Without this the rows would still be dirty from the operation, and an undo that forgot
        // to mark them would pass.
        f.clean();
        QVERIFY(await(f.history().undo()));
        QCOMPARE(storeSnapshot(f.store), before);
        QCOMPARE(memoryMismatch(*f.tree, *f.store.repo), QString());
        // Every row the undo changed goes out with the next sync.
        const QList<qint64> undone = changedRows(after, before);
        QVERIFY(!undone.isEmpty());
        for (const qint64 id : undone)
            QVERIFY2(f.dirty().contains(id), qPrintable(QStringLiteral("row %1 not dirty").arg(id)));
        QCOMPARE(f.history().redoText(), text);
        QCOMPARE(f.history().redoLabel(), QStringLiteral("Redo ") + text);
        // The fixture starts with an empty history, so taking back its single step must leave
        // nothing more to undo.
        QVERIFY(!f.history().canUndo());

        f.clean();
        QVERIFY(await(f.history().redo()));
        QCOMPARE(storeSnapshot(f.store), after);
        QCOMPARE(memoryMismatch(*f.tree, *f.store.repo), QString());
        // Redo is a change of its own for sync: it must mark the same rows again, after the marks
        // of the undo were wiped above.
        for (const qint64 id : changedRows(before, after))
            QVERIFY(f.dirty().contains(id));

        // And back once more: a redone step undoes like the original.
        QVERIFY(await(f.history().undo()));
        QCOMPARE(storeSnapshot(f.store), before);
        QCOMPARE(memoryMismatch(*f.tree, *f.store.repo), QString());
    }

    void deleteUndoKeepsIdsAndChildrenShow()
    {
        Fixture f;
        auto draft = await(f.history().beginDelete(f.node(QStringLiteral("A2"))));
        await(f.tree->deleteNode(f.node(QStringLiteral("A2"))));
        await(f.history().commit(std::move(draft)));
        // Deleting A2 also takes its children out of the index, so finding A2a again after the
        // undo proves that it was put back.
        QVERIFY(!f.tree->nodeById(f.ids.value(QStringLiteral("A2a"))));
        QVERIFY(await(f.history().undo()));
        // Same ids, no new rows; the expanded node shows its children again, in place.
        QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong(), 9);
        const NodePtr a = f.tree->nodeById(f.ids.value(QStringLiteral("A")));
        // Index 1 lies between A1 and A3: the node returns to its old place and is not appended at
        // the end.
        QCOMPARE(a->children.at(1)->id, f.ids.value(QStringLiteral("A2")));
        QVERIFY(f.tree->nodeById(f.ids.value(QStringLiteral("A2a"))));
        // The rows are A, A1, A2, A2a, A2b, A3, B and C. B1 is not among them, because B is
        // collapsed; the ninth row of the store is therefore missing here.
        QCOMPARE(f.tree->flatRows().size(), 8);
    }

    void newStepClearsRedoAndNothingChangedRecordsNothing()
    {
        Fixture f;
        perform(f, Op::rename);
        QVERIFY(await(f.history().undo()));
        QVERIFY(f.history().canRedo());
        perform(f, Op::codeSwitch);
        QVERIFY(!f.history().canRedo());
        QCOMPARE(f.history().redoLabel(), QStringLiteral("Redo"));
        // With nothing to redo the call returns false and does not throw, which the loops and the
        // random walk below count on for undo as well.
        QVERIFY(!await(f.history().redo()));

        // A rename to the same title, a move to the same parent: no step.
        auto draft = await(f.history().beginEdit(f.node(QStringLiteral("B")), QStringLiteral("rename")));
        // The spaces around the title are dropped on rename, so the stored title stays "B" and the
        // commit finds nothing to record.
        await(f.tree->rename(f.node(QStringLiteral("B")), QStringLiteral(" B ")));
        QCOMPARE(await(f.history().commit(std::move(draft))), 0);
        auto move = await(f.history().beginMove(f.node(QStringLiteral("B1")), f.ids.value(QStringLiteral("B"))));
        await(f.tree->moveTo(f.node(QStringLiteral("B1")), f.ids.value(QStringLiteral("B"))));
        QCOMPARE(await(f.history().commit(std::move(move))), 0);
        // Only the code switch is left: the rename went to the redo side when it was undone and
        // was then cleared, and the last two drafts recorded nothing.
        QCOMPARE(f.history().undoCount(), 1);
    }

    void snackUndoIsTheSameStep()
    {
        Fixture f;
        const qint64 serial = perform(f, Op::moveTo);
        const QStringList moved = storeSnapshot(f.store);
        QVERIFY(await(f.history().undo())); // Ctrl+Z first
        const QStringList undone = storeSnapshot(f.store);
        QVERIFY(undone != moved);
        QVERIFY(!await(f.history().undoStep(serial))); // then the snack's Undo: nothing left to do
        QCOMPARE(storeSnapshot(f.store), undone);
        QVERIFY(await(f.history().redo()));
        QVERIFY(await(f.history().undoStep(serial))); // the redone step is still the snack's step
        QCOMPARE(storeSnapshot(f.store), undone);
        // A step recorded later (another node's field) stays: the snack's Undo takes back its own
        // step from under it, and Ctrl+Z still takes back the later one.
        QVERIFY(await(f.history().redo()));
        perform(f, Op::codeSwitch);
        const QString later = f.history().undoText();
        const int steps = f.history().undoCount();
        QVERIFY(await(f.history().undoStep(serial)));
        // Puts together the expected store by hand, since this state never existed before: the
        // move was made before the code switch but is undone alone, from beneath it.
        QCOMPARE(storeSnapshot(f.store), [&] {
            // As after the code switch alone: the move is back, C is code.
            QStringList expected = undone;
            for (QString &line : expected) {
                // Finds C by its title in section 3, keeps sections 0 to 7 and replaces the last
                // one, the code flag, with 1. A row ending in "|-|0" becomes one ending in "|-|1".
                if (line.section(QLatin1Char('|'), 3, 3) == QLatin1String("C"))
                    line = line.section(QLatin1Char('|'), 0, 7) + QStringLiteral("|1");
            }
            return expected;
        }());
        QCOMPARE(f.history().undoText(), later);
        // Two steps were on the stack, the move and the code switch; taking the move out of the
        // middle leaves one.
        QCOMPARE(f.history().undoCount(), steps - 1);
        QVERIFY(!await(f.history().undoStep(serial))); // once only
    }

    void refusesAfterChangesFromElsewhere_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("change");
        // 0: title changed on another device, 1: moved on another device, 2: deleted on another
        // device, 3: brought back (undeleted) on another device, 4: page edited in the editor
        QTest::newRow("rename, then a remote title") << Op::rename << 0;
        QTest::newRow("rename, then deleted remotely") << Op::rename << 2;
        QTest::newRow("move, then moved remotely") << Op::moveTo << 1;
        QTest::newRow("move, then deleted remotely") << Op::moveTo << 2;
        QTest::newRow("sort, then one child moved remotely") << Op::sort << 1;
        QTest::newRow("delete, then edited remotely (alive there)") << Op::deleteSubtree << 3;
        QTest::newRow("create, then written in the editor") << Op::createChild << 4;
        QTest::newRow("rename, then the title typed in the editor") << Op::rename << 4;
    }

    void refusesAfterChangesFromElsewhere()
    {
        QFETCH(Op, op);
        QFETCH(int, change);
        Fixture f;
        // Sets a due date on C, a field that none of the later steps or changes touches, so this
        // step must still be undoable after the newer one is refused.
        perform(f, Op::dueDate); // an older step that stays undoable
        perform(f, op);
        // The node the step is about.
        QString subject = QStringLiteral("A2");
        // A sort has no single subject, so one of the children it put in order stands in; moving
        // that child elsewhere must block the undo of the whole sort.
        if (op == Op::sort)
            subject = QStringLiteral("A3");
        if (op == Op::createChild) {
            subject = QStringLiteral("New");
            // The new node was appended, so it is the last child of A2. Its id is stored under
            // "New" so that node() and remoteEdit() can find it by name.
            f.ids[subject] = *f.node(QStringLiteral("A2"))->children.back()->id;
        }

        switch (change) {
        case 0:
            f.remoteEdit(subject, [](SyncNodePayload &p) { p.title = QStringLiteral("From the phone"); });
            break;
        case 1: {
            const QString parentSync = *await(f.store.repo->getRowAnyState(f.ids.value(QStringLiteral("C"))))->syncId;
            // Moves the row under C, a parent that neither the original state nor the step gave
            // it, so undo cannot mistake the result for its own.
            f.remoteEdit(subject, [parentSync](SyncNodePayload &p) { p.parentSyncId = parentSync; p.sortOrder = 9; });
            break;
        }
        case 2:
            f.remoteEdit(subject, [](SyncNodePayload &p) { p.deleted = true; });
            break;
        case 3:
            // The local step deleted the row, while the other device's newer version is alive and
            // retitled. Undoing the delete would put back the old title over "Kept", so it has to
            // be refused.
            f.remoteEdit(subject, [](SyncNodePayload &p) { p.deleted = false; p.title = QStringLiteral("Kept"); });
            break;
        case 4: {
            TreeProvider::TextUpdate update;
            update.title = QStringLiteral("Typed");
            update.content = QStringLiteral("typed text");
            // Goes straight to the tree without a draft, as typing does, so the history gets no
            // step of its own and must notice the change by comparing the node.
            await(f.tree->updateNodeText(f.node(subject), update));
            break;
        }
        }
        // Taken after the foreign change and before the undo, so the comparison below shows that a
        // refused undo writes nothing at all, not even a part of the step.
        const QStringList changed = storeSnapshot(f.store);
        QSignalSpy messages(&f.history(), &TreeHistory::message);
        QVERIFY(!await(f.history().undo()));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), kRefused);
        QCOMPARE(storeSnapshot(f.store), changed); // nothing written over the newer change
        QCOMPARE(memoryMismatch(*f.tree, *f.store.repo), QString());
        // The refused step is dropped; the older one is next and still works.
        QCOMPARE(f.history().undoText(), QStringLiteral("due date of \"C\""));
        // The refused step is dropped for good and must not turn up on the redo side, where it
        // could be applied over the newer change.
        QVERIFY(!f.history().canRedo());
        QVERIFY(await(f.history().undo()));
        // The date was unset at the start. A missing value may arrive as an invalid or as a null
        // variant, and either one counts as cleared.
        QVERIFY(!f.store.column(f.ids.value(QStringLiteral("C")), QStringLiteral("due_date")).isValid()
                || f.store.column(f.ids.value(QStringLiteral("C")), QStringLiteral("due_date")).isNull());
    }

    void fieldStepKeepsOtherFieldsChangedSince()
    {
        Fixture f;
        // A field step guards its own field only: it holds the code flag, so the title typed
        // afterwards is no reason to refuse. Compare the rename cases above, where the changed
        // field is the one the step wants back.
        perform(f, Op::codeSwitch);
        TreeProvider::TextUpdate update;
        update.title = QStringLiteral("Typed");
        await(f.tree->updateNodeText(f.node(QStringLiteral("C")), update));
        QVERIFY(await(f.history().undo()));
        QCOMPARE(f.store.column(f.ids.value(QStringLiteral("C")), QStringLiteral("is_code")).toLongLong(), 0);
        QCOMPARE(f.store.column(f.ids.value(QStringLiteral("C")), QStringLiteral("title")).toString(), QStringLiteral("Typed"));
        QCOMPARE(f.node(QStringLiteral("C"))->title, QStringLiteral("Typed"));
    }

    void redoRefusedAfterAnEditorChange()
    {
        Fixture f;
        perform(f, Op::rename);
        QVERIFY(await(f.history().undo()));
        TreeProvider::TextUpdate update;
        update.title = QStringLiteral("Typed meanwhile");
        // After the undo the title is "A2" again, and that is what the redo expects to find. The
        // typed title breaks this, so the redo is refused and dropped instead of writing "Renamed"
        // over it.
        await(f.tree->updateNodeText(f.node(QStringLiteral("A2")), update));
        QSignalSpy messages(&f.history(), &TreeHistory::message);
        QVERIFY(!await(f.history().redo()));
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Can't redo: the note changed since."));
        QCOMPARE(f.store.column(f.ids.value(QStringLiteral("A2")), QStringLiteral("title")).toString(),
                 QStringLiteral("Typed meanwhile"));
        QVERIFY(!f.history().canRedo());
    }

    void boundKeepsTheLastSteps()
    {
        Fixture f;
        const NodePtr c = f.node(QStringLiteral("C"));
        // Five steps more than the history holds, so the first five must fall out. Every rename
        // uses a new title, as a repeated one would record no step.
        for (int i = 1; i <= TreeHistory::kLimit + 5; ++i) {
            auto draft = await(f.history().beginEdit(c, QStringLiteral("rename")));
            await(f.tree->rename(c, QStringLiteral("C%1").arg(i)));
            QVERIFY(await(f.history().commit(std::move(draft))) > 0);
        }
        QCOMPARE(f.history().undoCount(), TreeHistory::kLimit);
        // Shows the title before the last rename. The limit is 200, so the loop ends at C205, and
        // that step started from C204.
        QCOMPARE(f.history().undoText(), QStringLiteral("rename of \"C204\""));
        int undone = 0;
        while (await(f.history().undo()))
            ++undone;
        QCOMPARE(undone, TreeHistory::kLimit);
        // The steps to C1 through C5 were dropped. The oldest one kept changed C5 into C6, so
        // undoing all that is left ends at C5 and not at the first title, C.
        QCOMPARE(f.store.column(f.ids.value(QStringLiteral("C")), QStringLiteral("title")).toString(), QStringLiteral("C5"));
        QCOMPARE(f.history().redoCount(), TreeHistory::kLimit);
        // clear() tells whether there was anything to drop: true here with 200 steps waiting to be
        // redone, false on the second call.
        QVERIFY(f.history().clear());
        QVERIFY(!f.history().canRedo());
        QVERIFY(!f.history().clear());
    }

    void randomWalk()
    {
        Fixture f;
        TreeProvider &tree = *f.tree;
        TreeHistory &history = f.history();
        // A fixed seed gives the same sequence of draws on every run, so a failure at a given step
        // can be repeated.
        QRandomGenerator random(20261215);
        // The model: the store state before and after each step, as stacks like the history's.
        std::deque<std::pair<QStringList, QStringList>> undoModel;
        std::vector<std::pair<QStringList, QStringList>> redoModel;
        int recorded = 0, undos = 0, redos = 0;

        // Operations act on visible rows, as the screens do.
        auto liveIds = [&tree]() {
            QList<qint64> out;
            for (const VisibleRow &row : tree.flatRows())
                out << *row.node->id;
            return out;
        };
        auto pick = [&](const QList<qint64> &ids) -> NodePtr {
            // bounded() excludes its upper limit, so the index stays within the list. An empty
            // list gives null and never reaches bounded().
            return ids.isEmpty() ? nullptr : tree.nodeById(ids.at(random.bounded(int(ids.size()))));
        };

        for (int stepNo = 0; stepNo < 500; ++stepNo) {
            const QStringList before = storeSnapshot(f.store);
            const QList<qint64> live = liveIds();
            // Three in ten steps undo, two redo, half are operations 0 … 7.
            const int draw = random.bounded(20);
            // Draws 0 to 5 undo (6 of 20) and 6 to 9 redo (4 of 20). Draws 10 to 19 become 0 to 9
            // and wrap at 8, so 18 and 19 fall on kinds 0 and 1 again: creating and renaming come
            // up twice as often as the other operations.
            const int kind = draw < 6 ? 8 : draw < 10 ? 9
                                                      : (draw - 10) % 8;
            const QString where = QStringLiteral("step %1 kind %2").arg(stepNo).arg(kind);
            if (kind == 8 || kind == 9) {
                const bool forward = kind == 9;
                const bool done = forward ? await(history.redo()) : await(history.undo());
                // Nothing changes the store behind the history's back here, so no step may be
                // refused: undo and redo must succeed exactly when the model has a step left.
                QCOMPARE(done, forward ? !redoModel.empty() : !undoModel.empty());
                if (done && forward) {
                    QCOMPARE(storeSnapshot(f.store), redoModel.back().second);
                    undoModel.push_back(redoModel.back());
                    redoModel.pop_back();
                    ++redos;
                } else if (done) {
                    // Undo must lead to the state before the step and redo to the one after it.
                    // The pair then moves to the other stack unchanged, so the same step can be
                    // checked again in both directions.
                    QCOMPARE(storeSnapshot(f.store), undoModel.back().first);
                    redoModel.push_back(undoModel.back());
                    undoModel.pop_back();
                    ++undos;
                }
            } else {
                qint64 serial = 0;
                NodePtr node = pick(live);
                try {
                    // Below three visible rows the walk creates a node whatever was drawn. This
                    // keeps deletes from emptying the tree and means that the other kinds have a
                    // node to work on; with no row at all the null node makes a root.
                    if (kind == 0 || live.size() < 3) {
                        const NodePtr parent = random.bounded(4) == 0 ? NodePtr() : node;
                        const NodePtr n = await(tree.addChild(parent, QStringLiteral("n%1").arg(stepNo), random.bounded(2) == 1));
                        serial = await(history.recordCreated({*n->id}, QStringLiteral("creation")));
                    } else if (kind == 1) {
                        auto draft = await(history.beginEdit(node, QStringLiteral("rename")));
                        await(tree.rename(node, QStringLiteral("r%1").arg(stepNo)));
                        serial = await(history.commit(std::move(draft)));
                    } else if (kind == 2) {
                        auto draft = await(history.beginEdit(node, QStringLiteral("tick")));
                        TreeProvider::TextUpdate update;
                        update.isTask = true;
                        // Flipping the tick makes sure that something changes, even on a node that
                        // already is a task. On others the step covers two fields, which must be
                        // undone together.
                        update.completed = !node->completed;
                        await(tree.updateNodeText(node, update));
                        serial = await(history.commit(std::move(draft)));
                    } else if (kind == 3) {
                        const NodePtr target = pick(live);
                        // One move in five goes to the top level. The target is picked freely and
                        // may be the node itself or lie below it; such a move throws, and the
                        // catch below checks that it left no trace.
                        const std::optional<qint64> dest = random.bounded(5) == 0 ? std::nullopt : target->id;
                        auto draft = await(history.beginMove(node, dest));
                        await(tree.moveTo(node, dest));
                        serial = await(history.commit(std::move(draft)));
                    } else if (kind == 4) {
                        // A drop next to `target` lands in the target's list.
                        const NodePtr target = pick(live);
                        auto draft = await(history.beginMove(node, target->parentId));
                        await(tree.moveAndPositionAt(target, random.bounded(2) == 1, node));
                        serial = await(history.commit(std::move(draft)));
                    } else if (kind == 5) {
                        const NodePtr anchorList = random.bounded(3) == 0 ? NodePtr() : node;
                        auto draft = await(history.beginSort(anchorList));
                        await(tree.sortChildren(anchorList, random.bounded(2) ? SortMode::titleAsc : SortMode::newestFirst));
                        serial = await(history.commit(std::move(draft)));
                    } else if (kind == 6) {
                        const NodePtr &current = node;
                        const std::vector<NodePtr> *siblings = nullptr;
                        if (!current->parentId)
                            siblings = &tree.roots();
                        else if (NodePtr parent = tree.nodeById(*current->parentId))
                            siblings = &parent->children;
                        if (siblings && siblings->size() > 1) {
                            // The anchor may be the node itself. If the reorder then changes
                            // nothing, the commit yields 0 and the check after the loop body's
                            // operation expects an unchanged store.
                            const NodePtr anchor = siblings->at(random.bounded(int(siblings->size())));
                            auto draft = await(history.beginMove(current, current->parentId));
                            await(tree.reorderSibling(current, anchor, random.bounded(2) == 1));
                            serial = await(history.commit(std::move(draft)));
                        }
                    } else {
                        auto draft = await(history.beginDelete(node));
                        await(tree.deleteNode(node));
                        serial = await(history.commit(std::move(draft)));
                    }
                } catch (const StateError &) {
                    // A refused move (under its own descendant) changes nothing.
                    QCOMPARE(storeSnapshot(f.store), before);
                }
                const QStringList after = storeSnapshot(f.store);
                if (serial > 0) {
                    // The model repeats the rules of the history: a new step goes on top, the
                    // oldest falls out beyond the limit, and whatever could be redone is
                    // forgotten.
                    undoModel.emplace_back(before, after);
                    while (undoModel.size() > size_t(TreeHistory::kLimit))
                        undoModel.pop_front();
                    redoModel.clear();
                    ++recorded;
                } else {
                    // The other direction of the rule: without a serial the store must be exactly
                    // as before, so a change that escaped the history fails here and names the
                    // step and the kind.
                    QVERIFY2(after == before, qPrintable(where + QStringLiteral(": change without a step")));
                }
            }
            QCOMPARE(history.undoCount(), int(undoModel.size()));
            QCOMPARE(history.redoCount(), int(redoModel.size()));
            // Compares in stored order, because the walk makes plain moves into lists with gaps,
            // where memory and store may order tied positions differently.
            const QString mismatch = memoryMismatch(tree, *f.store.repo, true);
            QVERIFY2(mismatch.isEmpty(), qPrintable(where + QStringLiteral(": ") + mismatch));
        }
        qInfo("random walk: %d steps recorded, %d undone, %d redone", recorded, undos, redos);
        // Guards against a walk that proves little. Of 500 draws about 150 ask for an undo, 100
        // for a redo and 250 for an operation, but many redos find nothing, as each new step
        // clears them; hence the low bound there.
        QVERIFY(undos > 50 && redos > 20 && recorded > 150);
    }
};

QTEST_MAIN(TestTreeHistory)
#include "test_tree_history.moc"
