// Tree state: moving, reordering, undoing moves and sorting.

#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Checks how TreeProvider moves, reorders, sorts and undoes moves, both in its loaded nodes and in
// the SQLite rows behind them. A test adds rows to a temporary store, may patch columns with
// direct SQL, then calls Fixture::load(), which builds the tree and starts two signal spies. It
// then compares the titles and positions in memory, the order read back through the repository,
// and the counts of change notices and announced writes. Setup therefore comes before load(), or
// is followed by reload(). The text below is matched exactly against the message of a refused
// move.
const QString kCycle = QStringLiteral("Cannot move a node into its own descendant.");

// Goes past the repository with direct SQL to set up states such as an expanded parent. The column
// name is pasted into the statement because a placeholder can stand for a value but not for an
// identifier; the value and the id are bound. An id that matches no row changes nothing.
void setColumn(TempStore &store, qint64 id, const QString &column, const QVariant &value)
{
    store.db().execute(QStringLiteral("UPDATE nodes SET %1 = ? WHERE id = ?").arg(column), {value, id});
}

// Keeps the list order, so one comparison checks both which nodes are present and how they are
// arranged.
QStringList titlesOf(const std::vector<NodePtr> &list)
{
    QStringList out;
    for (const NodePtr &n : list)
        out << n->title;
    return out;
}

// Reads the positions held in memory. storedOrder() reads those in the database, and a test
// compares both where the two have to agree.
QList<qint64> sortOrdersOf(const std::vector<NodePtr> &list)
{
    QList<qint64> out;
    for (const NodePtr &n : list)
        out << n->sortOrder;
    return out;
}

/// Titles of the live children of `parent` (roots when none) in stored order.
QStringList storedOrder(TempStore &store, std::optional<qint64> parent)
{
    // Asks the repository and not the tree, so the result shows what is stored even for a parent
    // whose children the tree has not loaded. An entry joins title and position, as in "C:1", so a
    // wrong position shows up even when the order is right.
    const QList<NodePtr> nodes = parent ? await(store.repo->getChildren(*parent)) : await(store.repo->getRootNodes());
    QStringList out;
    for (const NodePtr &n : nodes)
        out << QStringLiteral("%1:%2").arg(n->title).arg(n->sortOrder);
    return out;
}

// Runs the task to its end and turns a thrown Error into its message. A task that finishes
// normally gives an empty string, so a test that does not pin the wording just checks that the
// result is not empty. Exceptions of other types pass through and fail the test.
QString expectThrow(QCoro::Task<> &&task)
{
    try {
        await(std::move(task));
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

/// A store with its tree loaded; `local` counts the repository's write announcements.
struct Fixture
{
    TempStore store;
    std::unique_ptr<TreeProvider> tree;
    std::unique_ptr<QSignalSpy> changed;
    std::unique_ptr<QSignalSpy> local;

    // The order matters. The tree is initialized and pending events are processed before the spies
    // exist, so signals from setup and loading are not counted and both counts start at zero.
    // Nodes whose children should be loaded here need is_expanded set beforehand.
    void load()
    {
        tree = std::make_unique<TreeProvider>(store.repo.get());
        await(tree->initialize());
        QCoreApplication::processEvents(); // let earlier announcements go by
        changed = std::make_unique<QSignalSpy>(tree.get(), &TreeProvider::changed);
        local = std::make_unique<QSignalSpy>(store.repo.get(), &NodeRepository::localChange);
    }
    // Looks the node up afresh on each call, so a test holds no pointer across a reload. The
    // result is null for a node the tree has not loaded, as for Dest in
    // moveUnderNeverLoadedDestination.
    NodePtr node(qint64 id) const { return tree->nodeById(id); }
    // The count runs from load() onwards and is not reset by reading it: sortEdgeCases reads 3,
    // sorts again without a write, and reads 3 again.
    int writes() { return settleAndCount(*local); }
};

} // namespace

// Tests that need a tree build their own Fixture as a local, so signal counts do not carry over
// from one test or data row to the next. Q_OBJECT on a class defined in a .cpp file is the reason
// the generated .moc is included at the end.
class TestTreeMoves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first, then runs the test of the same name once
    // per row added here.
    void moveToNoOps_data()
    {
        // The strings are keys for the if-chain in the test. "unsaved" is matched by the final
        // else, so a new key needs its own branch before that one.
        QTest::addColumn<QString>("target");
        QTest::newRow("to its current parent") << QStringLiteral("parent");
        QTest::newRow("to itself") << QStringLiteral("self");
        QTest::newRow("root to the roots") << QStringLiteral("roots-of-root");
        QTest::newRow("node without id") << QStringLiteral("unsaved");
    }

    void moveToNoOps()
    {
        QFETCH(QString, target);
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        const qint64 a = f.store.add(QStringLiteral("A"), p);
        // P has to be expanded for A to be loaded, because the moves below need f.node(a) to
        // return a node.
        setColumn(f.store, p, QStringLiteral("is_expanded"), 1);
        f.load();
        if (target == QLatin1String("parent"))
            await(f.tree->moveTo(f.node(a), p));
        else if (target == QLatin1String("self"))
            await(f.tree->moveTo(f.node(a), a));
        else if (target == QLatin1String("roots-of-root"))
            await(f.tree->moveTo(f.node(p), std::nullopt));
        else
            await(f.tree->moveTo(TreeNode::create(QStringLiteral("unsaved")), p));
        // A move that changes nothing has to be silent as well: no notice to listeners and no
        // announced write. The titles then show that the unsaved node was not attached to P
        // either.
        QCOMPARE(f.changed->count(), 0);
        QCOMPARE(f.writes(), 0);
        QCOMPARE(titlesOf(f.node(p)->children), QStringList{"A"});
    }

    void moveIntoLoadedDescendantIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("moveTo") << QStringLiteral("moveTo");
        QTest::newRow("moveAsLastChild") << QStringLiteral("lastChild");
        QTest::newRow("moveAndPositionAt") << QStringLiteral("positionAt");
    }

    // Builds the chain A > B > C > D and tries to put A under its own grandchild C through three
    // entry points. All of them have to refuse with the same message and leave memory, the
    // database and the signal counts untouched.
    void moveIntoLoadedDescendantIsRefused()
    {
        QFETCH(QString, how);
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        const qint64 b = f.store.add(QStringLiteral("B"), a);
        const qint64 c = f.store.add(QStringLiteral("C"), b);
        const qint64 d = f.store.add(QStringLiteral("D"), c);
        // Expanding A, B and C gets the whole chain down to D loaded, so the cycle can be seen in
        // memory. moveUnderNeverLoadedDescendantIsRefused covers the case where it cannot.
        setColumn(f.store, a, QStringLiteral("is_expanded"), 1);
        setColumn(f.store, b, QStringLiteral("is_expanded"), 1);
        setColumn(f.store, c, QStringLiteral("is_expanded"), 1);
        f.load();
        // The second argument is the intended parent. A under C closes a loop, and so does A under
        // itself, while C under A only moves C up the chain and is allowed.
        QVERIFY(f.tree->wouldBeCycle(f.node(a), c));
        QVERIFY(f.tree->wouldBeCycle(f.node(a), a));
        QVERIFY(!f.tree->wouldBeCycle(f.node(c), a));

        QString message;
        // expectThrow() takes a task without a result, so the two calls that return a snapshot are
        // wrapped in a coroutine lambda that drops it. The lambda's captures live in the closure
        // object, which must outlast the coroutine; it does, because expectThrow() awaits the task
        // within the same full expression.
        if (how == QLatin1String("moveTo"))
            message = expectThrow(f.tree->moveTo(f.node(a), c));
        else if (how == QLatin1String("lastChild"))
            message = expectThrow([&]() -> QCoro::Task<> { co_await f.tree->moveAsLastChild(f.node(c), f.node(a)); }());
        else // dropping A next to D would make A a child of C
            message = expectThrow([&]() -> QCoro::Task<> { co_await f.tree->moveAndPositionAt(f.node(d), false, f.node(a)); }());
        // The message is checked first: an empty one would mean that the move went through.
        QCOMPARE(message, kCycle);
        QCOMPARE(f.changed->count(), 0);
        QCOMPARE(f.writes(), 0);
        QVERIFY(!f.node(a)->parentId);
        // A root is stored with a NULL parent_id, which reads back as an invalid QVariant.
        QCOMPARE(f.store.column(a, QStringLiteral("parent_id")), QVariant());
        QCOMPARE(titlesOf(f.node(c)->children), QStringList{"D"});
    }

    // Moves B from the loaded parent P to the collapsed parent Q. P has to close the hole B
    // leaves, and Q has to be loaded, extended and expanded, all under a single change notice.
    void moveMiddleSiblingToCollapsedParent()
    {
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        f.store.add(QStringLiteral("A"), p);
        const qint64 b = f.store.add(QStringLiteral("B"), p);
        f.store.add(QStringLiteral("C"), p);
        const qint64 q = f.store.add(QStringLiteral("Q"));
        f.store.add(QStringLiteral("Q1"), q);
        const qint64 gap = f.store.add(QStringLiteral("gap"), q);
        f.store.add(QStringLiteral("Q3"), q);
        await(f.store.repo->deleteNode(gap)); // leaves Q's positions 0 and 2
        setColumn(f.store, p, QStringLiteral("is_expanded"), 1);
        f.load();
        // Confirms the starting point: the move itself has to read Q's children before it can
        // append to them.
        QVERIFY(!f.tree->isChildrenLoaded(q));

        await(f.tree->moveTo(f.node(b), q));
        QCOMPARE(f.changed->count(), 1);
        // Q's is_expanded is stored as well, as checked at the end, yet the announced writes stay
        // at two.
        QCOMPARE(f.writes(), 2); // C renumbered, B moved
        QCOMPARE(titlesOf(f.node(p)->children), (QStringList{"A", "C"}));
        QCOMPARE(sortOrdersOf(f.node(p)->children), (QList<qint64>{0, 1}));
        QCOMPARE(storedOrder(f.store, p), (QStringList{"A:0", "C:1"}));
        // Appended at the list's length, even though that shares a position across the gap.
        QCOMPARE(titlesOf(f.node(q)->children), (QStringList{"Q1", "Q3", "B"}));
        // Q1 and Q3 make a list of length 2, so B gets position 2, which Q3 already holds.
        // Positions in a list with gaps are therefore not unique, and the in-memory order comes
        // from appending B at the end.
        QCOMPARE(f.node(b)->sortOrder, 2);
        QCOMPARE(f.node(b)->parentId, std::optional<qint64>(q));
        QCOMPARE(f.store.column(b, QStringLiteral("parent_id")).toLongLong(), q);
        QCOMPARE(f.store.column(b, QStringLiteral("sort_order")).toLongLong(), 2);
        QVERIFY(f.node(q)->isExpanded);
        QCOMPARE(f.store.column(q, QStringLiteral("is_expanded")).toLongLong(), 1);
    }

    // Follows hasChildren() while one node travels from P to the roots, into a leaf, and back to
    // P. The answer has to change for the parent that loses its last child and for the one that
    // gains its first, without a reload in between.
    void moveToRootsAndParentIds()
    {
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        const qint64 only = f.store.add(QStringLiteral("only"), p);
        setColumn(f.store, p, QStringLiteral("is_expanded"), 1);
        f.load();
        QVERIFY(f.tree->hasChildren(f.node(p)));
        await(f.tree->moveTo(f.node(only), std::nullopt));
        QCOMPARE(titlesOf(f.tree->roots()), (QStringList{"P", "only"}));
        // P holds position 0 among the roots, so the newcomer is appended at 1.
        QCOMPARE(f.node(only)->sortOrder, 1);
        QVERIFY(!f.tree->hasChildren(f.node(p)));
        QVERIFY(f.store.column(only, QStringLiteral("parent_id")).isNull());

        // Into a leaf, which becomes a parent, and back again.
        const qint64 leafId = f.store.add(QStringLiteral("leaf"));
        // The leaf was added straight to the store after load(), so the tree needs a reload before
        // f.node(leafId) can find it.
        await(f.tree->reload());
        QVERIFY(!f.tree->hasChildren(f.node(leafId)));
        await(f.tree->moveTo(f.node(only), leafId));
        QVERIFY(f.tree->hasChildren(f.node(leafId)));
        QVERIFY(!f.tree->hasChildren(f.node(p)));
        await(f.tree->moveTo(f.node(only), p));
        QVERIFY(f.tree->hasChildren(f.node(p)));
        QVERIFY(!f.tree->hasChildren(f.node(leafId)));
    }

    // The destination is two levels below a collapsed root, so the tree knows it by id alone. The
    // move has to bring in Top > Mid > Dest before it can attach N.
    void moveUnderNeverLoadedDestination()
    {
        Fixture f;
        const qint64 n = f.store.add(QStringLiteral("N"));
        const qint64 top = f.store.add(QStringLiteral("Top"));
        const qint64 mid = f.store.add(QStringLiteral("Mid"), top);
        const qint64 dest = f.store.add(QStringLiteral("Dest"), mid);
        f.store.add(QStringLiteral("existing"), dest);
        f.load();
        QVERIFY(!f.node(dest));

        await(f.tree->moveTo(f.node(n), dest));
        // Loading the path, moving the node and expanding the destination add up to one notice.
        QCOMPARE(f.changed->count(), 1);
        QCOMPARE(f.store.column(n, QStringLiteral("parent_id")).toLongLong(), dest);
        // "existing" holds position 0 under Dest, so N is appended at 1.
        QCOMPARE(f.store.column(n, QStringLiteral("sort_order")).toLongLong(), 1);
        const NodePtr destination = f.node(dest);
        QVERIFY(destination);
        QCOMPARE(titlesOf(destination->children), (QStringList{"existing", "N"}));
        // Compares the pointers: the child in the list and the node found by id have to be one
        // object, or a later change to one would not show in the other.
        QCOMPARE(destination->children.back(), f.node(n));
        QVERIFY(destination->isExpanded);
        QCOMPARE(f.store.column(dest, QStringLiteral("is_expanded")).toLongLong(), 1);
        // The path down to it is loaded but keeps its collapsed state.
        QVERIFY(!f.node(top)->isExpanded);
        QCOMPARE(titlesOf(f.tree->roots()), QStringList{"Top"});
        // N held position 0 among the roots, so Top has to move up from 1 to 0 in the store too.
        QCOMPARE(storedOrder(f.store, std::nullopt), QStringList{"Top:0"});
    }

    // N's children are not loaded, so a check on the loaded nodes alone would let N move below its
    // own grandchild. moveTo() has to find the stored ancestry as well, and do so before it writes
    // or notifies.
    void moveUnderNeverLoadedDescendantIsRefused()
    {
        Fixture f;
        const qint64 n = f.store.add(QStringLiteral("N"));
        const qint64 child = f.store.add(QStringLiteral("child"), n);
        const qint64 deep = f.store.add(QStringLiteral("deep"), child);
        f.load();
        QVERIFY(!f.tree->isChildrenLoaded(n));
        QVERIFY(!f.tree->wouldBeCycle(f.node(n), deep)); // the loaded tree cannot tell

        QCOMPARE(expectThrow(f.tree->moveTo(f.node(n), deep)), kCycle);
        QCOMPARE(f.changed->count(), 0);
        QCOMPARE(f.writes(), 0);
        QVERIFY(f.store.column(n, QStringLiteral("parent_id")).isNull());
        QCOMPARE(titlesOf(f.tree->roots()), QStringList{"N"});
    }

    // Covers a destination that was deleted and an id that was not handed out in this test. The
    // message is left open; what counts is that the move throws and that N stays a root.
    void moveUnderMissingDestinationFails()
    {
        Fixture f;
        const qint64 n = f.store.add(QStringLiteral("N"));
        const qint64 top = f.store.add(QStringLiteral("Top"));
        const qint64 gone = f.store.add(QStringLiteral("gone"), top);
        await(f.store.repo->deleteNode(gone));
        f.load();
        QVERIFY(!expectThrow(f.tree->moveTo(f.node(n), gone)).isEmpty());
        // Using the same N again also shows that the first failure left the tree usable.
        QVERIFY(!expectThrow(f.tree->moveTo(f.node(n), 9999)).isEmpty());
        QCOMPARE(f.changed->count(), 0);
        QCOMPARE(f.writes(), 0);
        QVERIFY(f.store.column(n, QStringLiteral("parent_id")).isNull());
    }

    // Puts the first root after the last one, which shifts all three rows: A goes from 0 to 2, B
    // from 1 to 0 and C from 2 to 1.
    void reorderAAfterC()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        f.store.add(QStringLiteral("B"));
        const qint64 c = f.store.add(QStringLiteral("C"));
        f.load();
        QStringList storedAtNotify;
        // Reads the database from inside the notification, which is how the test can tell that
        // listeners hear of the new order while the old one is still stored. The tree is created
        // by load(), so the connection has to come after it.
        connect(f.tree.get(), &TreeProvider::changed, this,
                [&] { storedAtNotify = storedOrder(f.store, std::nullopt); });

        await(f.tree->reorderSibling(f.node(a), f.node(c), true));
        QCOMPARE(titlesOf(f.tree->roots()), (QStringList{"B", "C", "A"}));
        QCOMPARE(sortOrdersOf(f.tree->roots()), (QList<qint64>{0, 1, 2}));
        QCOMPARE(f.changed->count(), 1);
        QCOMPARE(storedAtNotify, (QStringList{"A:0", "B:1", "C:2"})); // notified before the writes
        QCOMPARE(f.writes(), 3);
        QCOMPARE(storedOrder(f.store, std::nullopt), (QStringList{"B:0", "C:1", "A:2"}));
    }

    // Rows whose position stays the same must not be rewritten. With D placed before C the order
    // is A0 B1 D2 C3 E4, so A, B and E keep their numbers and two writes remain.
    void reorderWritesOnlyChangedRows()
    {
        Fixture f;
        QList<qint64> ids;
        for (const char *t : {"A", "B", "C", "D", "E"})
            ids << f.store.add(QString::fromLatin1(t));
        f.load();
        // D before C: only C and D change position.
        await(f.tree->reorderSibling(f.node(ids[3]), f.node(ids[2]), false));
        QCOMPARE(titlesOf(f.tree->roots()), (QStringList{"A", "B", "D", "C", "E"}));
        QCOMPARE(f.writes(), 2);
        QCOMPARE(f.changed->count(), 1);
    }

    // Reordering works within one parent. A1 and A have different parents, and a node has no
    // position relative to itself, so both calls have to return without a notice or a write.
    void reorderIgnoresNonSiblings()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        const qint64 a1 = f.store.add(QStringLiteral("A1"), a);
        setColumn(f.store, a, QStringLiteral("is_expanded"), 1);
        f.load();
        await(f.tree->reorderSibling(f.node(a1), f.node(a), true));
        await(f.tree->reorderSibling(f.node(a), f.node(a), true));
        QCOMPARE(f.changed->count(), 0);
        QCOMPARE(f.writes(), 0);
    }

    // Drops M from the middle of Q in front of X, the first child of P, then takes it back. The
    // drop is a move that appends M after Y followed by a reorder to the front, so both parents
    // end up numbered from 0 without gaps.
    void dropBeforeFirstChildFromAnotherParent()
    {
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        const qint64 x = f.store.add(QStringLiteral("X"), p);
        f.store.add(QStringLiteral("Y"), p);
        const qint64 q = f.store.add(QStringLiteral("Q"));
        f.store.add(QStringLiteral("Q0"), q);
        const qint64 m = f.store.add(QStringLiteral("M"), q);
        f.store.add(QStringLiteral("Q2"), q);
        setColumn(f.store, p, QStringLiteral("is_expanded"), 1);
        setColumn(f.store, q, QStringLiteral("is_expanded"), 1);
        f.load();

        // The second argument is false for "before X"; true would mean "after", as in
        // reorderSibling().
        const auto snapshot = await(f.tree->moveAndPositionAt(f.node(x), false, f.node(m)));
        QVERIFY(snapshot);
        // The snapshot holds where M was before the move: under Q at position 1, between Q0 and
        // Q2. undoMove() needs these old values because Q is renumbered by the move and no longer
        // shows the place.
        QCOMPARE(snapshot->nodeId, m);
        QCOMPARE(snapshot->oldParentId, std::optional<qint64>(q));
        QCOMPARE(snapshot->oldSortOrder, 1);
        QCOMPARE(snapshot->title, QStringLiteral("M"));
        QCOMPARE(titlesOf(f.node(p)->children), (QStringList{"M", "X", "Y"}));
        QCOMPARE(storedOrder(f.store, p), (QStringList{"M:0", "X:1", "Y:2"}));
        QCOMPARE(storedOrder(f.store, q), (QStringList{"Q0:0", "Q2:1"}));
        QCOMPARE(f.changed->count(), 2); // the move, then the reorder

        // Undo: back under Q at its old position.
        await(f.tree->undoMove(*snapshot));
        // Q0 and Q2 had closed up to 0 and 1. Taking M back at position 1 pushes Q2 to 2 again,
        // and P closes up behind M.
        QCOMPARE(titlesOf(f.node(q)->children), (QStringList{"Q0", "M", "Q2"}));
        QCOMPARE(storedOrder(f.store, q), (QStringList{"Q0:0", "M:1", "Q2:2"}));
        QCOMPARE(storedOrder(f.store, p), (QStringList{"X:0", "Y:1"}));
    }

    void undoMoveClampsPosition_data()
    {
        QTest::addColumn<qint64>("oldSortOrder");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("notifications");
        // undoMove() first appends M, giving A, B, M, and then reorders if the wanted place
        // differs. Position 0 needs both steps and gives two notices. Position 7 is cut to the
        // last place, where M already is, so one notice is left. Position -3 is raised to 0 and
        // acts like the first row.
        QTest::newRow("in range") << qint64(0) << QStringList{"M", "A", "B"} << 2;
        QTest::newRow("beyond the end") << qint64(7) << QStringList{"A", "B", "M"} << 1;
        QTest::newRow("negative") << qint64(-3) << QStringList{"M", "A", "B"} << 2;
    }

    void undoMoveClampsPosition()
    {
        QFETCH(qint64, oldSortOrder);
        QFETCH(QStringList, expected);
        QFETCH(int, notifications);
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        f.store.add(QStringLiteral("A"), p);
        f.store.add(QStringLiteral("B"), p);
        const qint64 m = f.store.add(QStringLiteral("M"));
        setColumn(f.store, p, QStringLiteral("is_expanded"), 1);
        f.load();
        // The snapshot is built by hand. M is a root that was not under P in this test, which
        // shows that undoMove() works from the snapshot's values alone.
        await(f.tree->undoMove(MoveSnapshot{m, p, oldSortOrder, QStringLiteral("M")}));
        QCOMPARE(titlesOf(f.node(p)->children), expected);
        QCOMPARE(f.changed->count(), notifications);
        // Derives the stored form from the expected titles, numbered from 0, so a clamped position
        // has to be stored as the real index and not as 7 or -3.
        QStringList stored;
        for (int i = 0; i < expected.size(); ++i)
            stored << QStringLiteral("%1:%2").arg(expected[i]).arg(i);
        QCOMPARE(storedOrder(f.store, p), stored);
    }

    // A snapshot can outlive its node. Undoing a move of a node deleted in the meantime has to end
    // quietly: no exception and no notice.
    void undoMoveOfDeletedNodeDoesNothing()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        f.load();
        await(f.tree->deleteNode(f.node(a)));
        // Drops the notices caused by the deletion, so the count below covers undoMove() alone.
        f.changed->clear();
        await(f.tree->undoMove(MoveSnapshot{a, std::nullopt, 0, QStringLiteral("A")}));
        QCOMPARE(f.changed->count(), 0);
    }

    // The target parent comes first and the moved node second, the reverse of moveTo(). An empty
    // result means that nothing was moved, so there is nothing to undo.
    void moveAsLastChild()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        const qint64 b = f.store.add(QStringLiteral("B"));
        const qint64 b1 = f.store.add(QStringLiteral("B1"), b);
        f.load();
        QVERIFY(!await(f.tree->moveAsLastChild(f.node(b), f.node(b)))); // itself
        const auto snapshot = await(f.tree->moveAsLastChild(f.node(b), f.node(a)));
        QVERIFY(snapshot);
        // An empty old parent means that A was a root, not that the value is unknown.
        QVERIFY(!snapshot->oldParentId);
        QCOMPARE(snapshot->oldSortOrder, 0);
        // B was collapsed when the tree was loaded, so B1 appearing before A shows that the stored
        // children were read before A was appended.
        QCOMPARE(titlesOf(f.node(b)->children), (QStringList{"B1", "A"}));
        QCOMPARE(f.changed->count(), 1);
        // Already a child there: nothing.
        QVERIFY(!await(f.tree->moveAsLastChild(f.node(b), f.node(b1))));
        QCOMPARE(f.changed->count(), 1);
    }

    void sortChildren_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("expected");
        // The mode travels through the data table as an int and is cast back to SortMode in the
        // test.
        QTest::newRow("title, case ignored") << int(SortMode::titleAsc) << QStringList{"b", "A", "c"}
                                             << QStringList{"A", "b", "c"};
        QTest::newRow("oldest first") << int(SortMode::oldestFirst) << QStringList{"x", "y", "z"}
                                      << QStringList{"z", "y", "x"};
        // The rows are stored in this order already, so this case expects the order to stay while
        // the notice is still sent.
        QTest::newRow("newest first") << int(SortMode::newestFirst) << QStringList{"x", "y", "z"}
                                      << QStringList{"x", "y", "z"};
    }

    void sortChildren()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, expected);
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        // Keeps the ids in the order of the titles, because the creation date is derived from the
        // index: 0 gives January 9th, 1 the 8th and 2 the 7th.
        QList<qint64> ids;
        for (const QString &t : titles)
            ids << f.store.add(t, p);
        // Created newest first: the first listed is the most recent.
        for (int i = 0; i < ids.size(); ++i)
            setColumn(f.store, ids[i], QStringLiteral("created_at"),
                      QStringLiteral("2024-01-0%1T10:00:00.000Z").arg(9 - i));
        f.load(); // P collapsed and never loaded: sorting reads its children first
        await(f.tree->sortChildren(f.node(p), SortMode(mode)));
        QCOMPARE(titlesOf(f.node(p)->children), expected);
        QCOMPARE(f.changed->count(), 1);
        QStringList stored;
        for (int i = 0; i < expected.size(); ++i)
            stored << QStringLiteral("%1:%2").arg(expected[i]).arg(i);
        QCOMPARE(storedOrder(f.store, p), stored);
    }

    // Covers a list too short to sort, the roots as the sorted list, and a list that is in order
    // already.
    void sortEdgeCases()
    {
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        f.store.add(QStringLiteral("only"), p);
        f.store.add(QStringLiteral("b"));
        f.store.add(QStringLiteral("c"));
        f.load();
        // One child: nothing, not even a notification.
        await(f.tree->sortChildren(f.node(p), SortMode::titleAsc));
        QCOMPARE(f.changed->count(), 0);
        // Every root changes place here: three writes.
        await(f.tree->sortChildren(nullptr, SortMode::titleAsc));
        // Passing nullptr sorts the roots. Case is ignored, so P comes last; by character code the
        // capital P (80) would come before b (98). The positions change from P0 b1 c2 to b0 c1 P2.
        QCOMPARE(titlesOf(f.tree->roots()), (QStringList{"b", "c", "P"}));
        QCOMPARE(f.writes(), 3);
        // Sorting a sorted list writes nothing but still notifies.
        await(f.tree->sortChildren(nullptr, SortMode::titleAsc));
        QCOMPARE(f.changed->count(), 2);
        QCOMPARE(f.writes(), 3);
    }

    void sortModeLabels()
    {
        // The escape is the right arrow, U+2192.
        QCOMPARE(sortModeLabel(SortMode::titleAsc), QStringLiteral("Title A \u2192 Z"));
        QCOMPARE(sortModeLabel(SortMode::oldestFirst), QStringLiteral("Oldest first"));
        QCOMPARE(sortModeLabel(SortMode::newestFirst), QStringLiteral("Newest first"));
    }

    void renumberingIsOneTransaction()
    {
        // A write that fails part-way through a renumbering leaves no position written.
        Fixture f;
        // The titles are stored in descending order, so the sort has to move all four rows: d from
        // 0 to 3, c from 1 to 2, b from 2 to 1 and a from 3 to 0.
        QList<qint64> ids;
        for (const char *t : {"d", "c", "b", "a"})
            ids << f.store.add(QString::fromLatin1(t));
        f.load();
        // The trigger rejects the position update of d alone. In SQLite, RAISE(ABORT) undoes the
        // failing statement but keeps what earlier statements in the transaction did, so the old
        // order survives only if the whole renumbering is rolled back. The trigger is created
        // after the rows are in place and the tree is loaded.
        f.store.db().exec(QStringLiteral(
            "CREATE TRIGGER refuse_d BEFORE UPDATE OF sort_order ON nodes WHEN NEW.title = 'd' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY(!expectThrow(f.tree->sortChildren(nullptr, SortMode::titleAsc)).isEmpty());
        QCOMPARE(storedOrder(f.store, std::nullopt), (QStringList{"d:0", "c:1", "b:2", "a:3"}));
        // The tree in memory is read back from the store, so it shows what is stored.
        QCOMPARE(titlesOf(f.tree->roots()), (QStringList{"d", "c", "b", "a"}));
    }
};

// Runs on a QCoreApplication, which provides the event loop that processEvents() works with and
// needs no display.
QTEST_GUILESS_MAIN(TestTreeMoves)
#include "test_tree_moves.moc"
