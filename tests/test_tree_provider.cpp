// Tree state: loading, expansion, visible rows, pass-throughs and the editing operations.

#include <memory>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "model/errors.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "transfer/pasted_outline.h"
#include "tree/tree_provider.h"

namespace {

/// A text with its NULs kept (a literal read as a C string would end at the first).
template <std::size_t N>
QString withNul(const char16_t (&text)[N])
{
    return QString(reinterpret_cast<const QChar *>(text), qsizetype(N - 1));
}

} // namespace

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Writes straight to the table, past the repository and the tree. A provider that has already
// loaded the node keeps its old values in memory, so most tests set columns before initialize().
// The column name is spliced in because SQL parameters can stand for values but not for
// identifiers.
void setColumn(TempStore &store, qint64 id, const QString &column, const QVariant &value)
{
    // Column names come from the tests themselves.
    store.db().execute(QStringLiteral("UPDATE nodes SET %1 = ? WHERE id = ?").arg(column), {value, id});
}

/// "title/depth" for every visible row, in order.
QStringList rowText(const TreeProvider &tree)
{
    // Descendants of a collapsed node are missing here, since flatRows() gives only what the
    // outline shows. Comparing the whole list therefore checks order, depth and expansion at once.
    QStringList out;
    for (const VisibleRow &row : tree.flatRows())
        out << QStringLiteral("%1/%2").arg(row.node->title).arg(row.depth);
    return out;
}

qint64 liveCount(TempStore &store)
{
    // Deleting a node marks its row with sync_deleted and leaves it in the table, so a plain
    // COUNT(*) would still include deleted nodes.
    return store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0")).toLongLong();
}

// Runs the task to its end and returns the message of the Error it threw. An empty result means
// that no Error was thrown. Exceptions of other types pass through and fail the test.
QString expectThrow(QCoro::Task<> &&task)
{
    try {
        await(std::move(task));
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

/// One insert of the tree state, by name: "child", "inbox" or "capture".
QCoro::Task<> insertOf(TreeProvider *tree, QString what)
{
    // The name is taken by value so that the coroutine frame owns its copy and can read it after a
    // suspension. Any name other than the two tested here adds a root called "child".
    if (what == QLatin1String("inbox"))
        co_await tree->ensureInbox();
    else if (what == QLatin1String("capture"))
        co_await tree->captureToInbox(QStringLiteral("a thought"));
    else
        co_await tree->addChild(nullptr, QStringLiteral("child"));
}

} // namespace

// Nearly every test builds its own TempStore and then a TreeProvider on the store's repository, so
// tests share no rows. The store is declared first because the tree holds a raw pointer to the
// repository and must be destroyed before it. Results are checked from three sides: the visible
// rows in memory, the columns in the store, and the number of changed() signals.
class TestTreeProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- loading -----------------------------------------------------------------------
    void emptyStoreLoads()
    {
        TempStore store;
        TreeProvider tree(store.repo.get());
        QSignalSpy spy(&tree, &TreeProvider::changed);
        QVERIFY(!tree.isLoaded());
        await(tree.initialize());
        QVERIFY(tree.isLoaded());
        QVERIFY(!tree.hasLoadError());
        QVERIFY(tree.flatRows().isEmpty());
        // A load that finds no rows still counts as a successful load and notifies once.
        QCOMPARE(spy.count(), 1);
        // A second call after a successful load does nothing at all.
        await(tree.initialize());
        QCOMPARE(spy.count(), 1);
    }

    // The expansion flags are written before the provider exists, so initialize() finds A and A1
    // expanded and A2 and B collapsed. It has to follow the flags down and stop at each collapsed
    // node.
    void loadReadsOnlyExpandedLevels()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        const qint64 a1 = store.add(QStringLiteral("A1"), a);
        const qint64 a1x = store.add(QStringLiteral("A1x"), a1);
        const qint64 a2 = store.add(QStringLiteral("A2"), a);
        store.add(QStringLiteral("A2x"), a2); // under a collapsed child
        const qint64 b = store.add(QStringLiteral("B"));
        store.add(QStringLiteral("B1"), b); // under a collapsed root
        setColumn(store, a, QStringLiteral("is_expanded"), 1);
        setColumn(store, a1, QStringLiteral("is_expanded"), 1);

        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // Seven nodes are stored and five are shown. A2x and B1 sit under collapsed parents, so
        // they are neither visible nor in the index, which is why nodesById() has size 5 below.
        QCOMPARE(rowText(tree), (QStringList{"A/0", "A1/1", "A1x/2", "A2/1", "B/0"}));
        QVERIFY(tree.isChildrenLoaded(a));
        QVERIFY(tree.isChildrenLoaded(a1));
        QVERIFY(!tree.isChildrenLoaded(a2));
        QVERIFY(!tree.isChildrenLoaded(b));
        QVERIFY(tree.nodeById(a1x));
        // An empty child list in memory does not mean a leaf. B has a stored child, so code that
        // needs to know must ask isChildrenLoaded() or hasChildren() and not look at the list.
        QVERIFY(tree.nodeById(b)->children.empty());
        QCOMPARE(tree.nodesById().size(), size_t(5));
        // The expand mark shows for the collapsed nodes whose children were never read.
        QVERIFY(tree.hasChildren(tree.nodeById(b)));
        QVERIFY(tree.hasChildren(tree.nodeById(a2)));
        QVERIFY(!tree.hasChildren(tree.nodeById(a1x)));
        // The index holds the very objects the lists hold.
        QCOMPARE(tree.nodeById(a1).get(), tree.roots().front()->children.front().get());
    }

    void loadFailureIsRecordedAndRetried()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        // A flag column holding text is a damaged row: reading it fails.
        setColumn(store, a, QStringLiteral("is_code"), QStringLiteral("yes"));

        TreeProvider tree(store.repo.get());
        QSignalSpy spy(&tree, &TreeProvider::changed);
        // The expected warning has to be announced before the call that logs it. QTest also fails
        // the test if the message never arrives, so this line checks that the failure is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TreeProvider\\.initialize error: .+\\n")));
        // The failure does not come out of the awaited call as an exception. Callers learn of it
        // through hasLoadError() and loadError(), and through the one changed() signal.
        await(tree.initialize());
        QVERIFY(!tree.isLoaded());
        QVERIFY(tree.hasLoadError());
        QVERIFY(!tree.loadError().isEmpty());
        QCOMPARE(spy.count(), 1);

        setColumn(store, a, QStringLiteral("is_code"), 0);
        // The same provider can try again because a failed load leaves isLoaded() false. After a
        // successful load this call would do nothing, as emptyStoreLoads() shows.
        await(tree.initialize());
        QVERIFY(tree.isLoaded());
        QVERIFY(!tree.hasLoadError());
        QCOMPARE(rowText(tree), QStringList{"A/0"});
        QCOMPARE(spy.count(), 2);
    }

    void reloadDropsStateAndLoadsAgain()
    {
        TempStore store;
        store.add(QStringLiteral("A"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        await(tree.captureToInbox(QStringLiteral("note")));
        QVERIFY(tree.inboxNode());
        // Holding the old root keeps that object alive through the reload. Its address cannot be
        // reused for a new node, so the pointer comparison at the end is meaningful.
        const NodePtr before = tree.roots().front();
        store.add(QStringLiteral("B")); // written behind the tree's back

        QSignalSpy spy(&tree, &TreeProvider::changed);
        QList<bool> loadedAtNotify;
        // Records the state seen by a listener at the moment of each signal. A reload notifies
        // twice: first with the old state dropped and isLoaded() false, then with the new rows in
        // place.
        connect(&tree, &TreeProvider::changed, this, [&] { loadedAtNotify << tree.isLoaded(); });
        await(tree.reload());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(loadedAtNotify, (QList<bool>{false, true}));
        QCOMPARE(rowText(tree), (QStringList{"A/0", "Inbox/0", "note/1", "B/0"}));
        // The Inbox row is still there and is shown as a root, but the remembered pointer is
        // dropped with the old objects. It is not set again until something asks for the Inbox.
        QVERIFY(!tree.inboxNode());
        QVERIFY(tree.roots().front() != before); // new objects
    }

    void hasChildrenIgnoresDeletedChildren()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        const qint64 child = store.add(QStringLiteral("gone"), a);
        // The row stays in the table with a deleted mark, so the child check must count live rows
        // only. Otherwise A would show an expand mark that opens onto nothing.
        await(store.repo->deleteNode(child));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QVERIFY(!tree.hasChildren(tree.nodeById(a)));
        QVERIFY(!tree.hasChildren(TreeNode::create(QStringLiteral("no id"))));
        QVERIFY(!tree.hasChildren(nullptr));
    }

    void deepExpandedChainLoads_data()
    {
        // The two cases reach the deep read by different paths: true goes through initialize(),
        // false through toggleExpanded() on the top node.
        QTest::addColumn<bool>("expandedAtStart");
        QTest::newRow("expanded when the tree loads") << true;
        QTest::newRow("top expanded by hand") << false;
    }

    void deepExpandedChainLoads()
    {
        // A chain of expanded levels far deeper than any outline is written by hand (sync or an
        // import can bring one) loads, and goes away, without a nested call per level. On a
        // thread with a small stack, as threads get on some platforms, such a walk would run out
        // of it long before the end of the chain.
        QFETCH(bool, expandedAtStart);
        constexpr int kLevels = 10'000;
        TempStore store;
        {
            // One transaction around the ten thousand inserts spares SQLite a commit for each row.
            Transaction tx(store.db());
            // Empty for the first level only, which makes L0 the root. After that each new row
            // becomes the parent of the next one.
            std::optional<qint64> parent;
            for (int level = 0; level < kLevels; ++level) {
                store.db().execute(QStringLiteral("INSERT INTO nodes (parent_id, title, is_expanded) VALUES (?, ?, 1)"),
                                   {parent ? QVariant(*parent) : QVariant(), QStringLiteral("L%1").arg(level)});
                parent = store.db().lastInsertRowId();
            }
            tx.commit();
        }
        // L0 is the one row without a parent, so this query finds the top of the chain.
        const qint64 top = store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE parent_id IS NULL")).toLongLong();
        // Only the top flag is cleared. The 9,999 levels below stay marked as expanded, so a
        // single toggle has to read them all.
        if (!expandedAtStart)
            setColumn(store, top, QStringLiteral("is_expanded"), 0);

        // The worker only fills these variables, and the checks run on the test thread after
        // wait() has returned. A failing QCOMPARE inside the lambda would only leave the lambda,
        // not the test.
        QString loadError;
        QStringList ends;
        int rowCount = 0;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            // The tree lives entirely inside the thread function, so its destruction also runs on
            // the small stack. A destructor that nests once per level would overflow there, just
            // as a recursive load would.
            TreeProvider tree(store.repo.get());
            await(tree.initialize());
            loadError = tree.loadError();
            if (!expandedAtStart)
                await(tree.toggleExpanded(tree.nodeById(top)));
            const QList<VisibleRow> rows = tree.flatRows();
            rowCount = int(rows.size());
            // The first, last but one and last rows are enough to show that depth and the expand
            // mark stay right to the end. Each is written as title/depth/hasChildren.
            for (const VisibleRow &row : {rows.first(), rows.at(rows.size() - 2), rows.last()})
                ends << QStringLiteral("%1/%2/%3").arg(row.node->title).arg(row.depth).arg(row.hasChildren);
        }));
        // The stack size takes effect only if it is set before start().
        thread->setStackSize(256 * 1024);
        thread->start();
        QVERIFY(thread->wait(120'000));
        QCOMPARE(loadError, QString());
        QCOMPARE(rowCount, kLevels);
        // With 10,000 levels the rows are L0/0/1, L9998/9998/1 and L9999/9999/0. Only the last
        // level has no children.
        QCOMPARE(ends, (QStringList{QStringLiteral("L0/0/1"), QStringLiteral("L%1/%2/1").arg(kLevels - 2).arg(kLevels - 2), QStringLiteral("L%1/%2/0").arg(kLevels - 1).arg(kLevels - 1)}));
    }

    void toggleExpandedReadsChildrenOnce()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        store.add(QStringLiteral("A1"), a);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        const QVariant updatedBefore = store.column(a, QStringLiteral("updated_at"));
        // Clears the dirty mark so that a 0 at the end proves the toggles did not set it.
        setColumn(store, a, QStringLiteral("sync_dirty"), 0);
        QSignalSpy spy(&tree, &TreeProvider::changed);

        const NodePtr node = tree.nodeById(a);
        await(tree.toggleExpanded(node));
        QCOMPARE(rowText(tree), (QStringList{"A/0", "A1/1"}));
        QCOMPARE(store.column(a, QStringLiteral("is_expanded")).toLongLong(), 1);
        QCOMPARE(spy.count(), 1);

        await(tree.toggleExpanded(node));
        QCOMPARE(rowText(tree), QStringList{"A/0"});
        QCOMPARE(store.column(a, QStringLiteral("is_expanded")).toLongLong(), 0);
        QVERIFY(tree.isChildrenLoaded(a)); // collapsing keeps the list

        // A child that appears in the store now is not read: expanding again only writes the flag.
        store.add(QStringLiteral("A2"), a);
        // Runs events that are already queued before the spy is attached, so that effects of the
        // add above are not counted against the toggle.
        QCoreApplication::processEvents();
        QSignalSpy local(store.repo.get(), &NodeRepository::localChange);
        await(tree.toggleExpanded(node));
        // A2 is in the store but not in the rows, because the list read by the first expansion is
        // used again. Only a reload would pick it up.
        QCOMPARE(rowText(tree), (QStringList{"A/0", "A1/1"}));
        // Three toggles give three signals: expand, collapse and expand again.
        QCOMPARE(spy.count(), 3);
        // Expansion is local only: no dirty mark, no new timestamp, no local change.
        QCOMPARE(store.column(a, QStringLiteral("sync_dirty")).toLongLong(), 0);
        QCOMPARE(store.column(a, QStringLiteral("updated_at")), updatedBefore);
        QCOMPARE(settleAndCount(local), 0);
    }

    void revealNode_data()
    {
        QTest::addColumn<bool>("parentLoaded");
        QTest::newRow("parent loaded") << true;
        QTest::newRow("parent not loaded") << false;
    }

    // Revealing a node opens the ancestors that the tree has already read. If the parent was never
    // read, the call leaves the rows and the stored flags as they are.
    void revealNode()
    {
        QFETCH(bool, parentLoaded);
        TempStore store;
        const qint64 top = store.add(QStringLiteral("Top"));
        const qint64 mid = store.add(QStringLiteral("Mid"), top);
        const qint64 task = store.add(QStringLiteral("Task"), mid);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        if (parentLoaded) {
            // Open and close the chain once so both levels are loaded but collapsed.
            await(tree.toggleExpanded(tree.nodeById(top)));
            // Top has to be opened first, since Mid enters the index only when Top's children are
            // read. Opening Mid then reads Task. Collapsing keeps both lists, so the chain ends up
            // loaded but closed.
            await(tree.toggleExpanded(tree.nodeById(mid)));
            await(tree.toggleExpanded(tree.nodeById(mid)));
            await(tree.toggleExpanded(tree.nodeById(top)));
        }
        QCOMPARE(rowText(tree), QStringList{"Top/0"});

        const NodePtr fresh = await(tree.fetchFresh(task)); // as the tasks screen hands it back
        QVERIFY(fresh);
        QSignalSpy spy(&tree, &TreeProvider::changed);
        await(tree.revealNode(fresh));
        // One signal is sent in both cases, even when nothing could be opened. On success it
        // covers all the opened levels together.
        QCOMPARE(spy.count(), 1);
        if (parentLoaded) {
            QCOMPARE(rowText(tree), (QStringList{"Top/0", "Mid/1", "Task/2"}));
            QCOMPARE(store.column(top, QStringLiteral("is_expanded")).toLongLong(), 1);
            QCOMPARE(store.column(mid, QStringLiteral("is_expanded")).toLongLong(), 1);
        } else {
            // With the parent unread, Top is left collapsed in memory and in the store, so the
            // branch is not left half open.
            QCOMPARE(rowText(tree), QStringList{"Top/0"});
            QCOMPARE(store.column(top, QStringLiteral("is_expanded")).toLongLong(), 0);
        }
    }

    void passThroughs()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        const qint64 b = store.add(QStringLiteral("B"), a);
        setColumn(store, b, QStringLiteral("is_task"), 1);
        // initialize() is deliberately not called here. The calls below read the store directly
        // and do not depend on a loaded tree.
        TreeProvider tree(store.repo.get());
        // A node without an id has no place in the store, so its breadcrumb is empty. A null node
        // gets the same answer, not an error.
        QVERIFY(await(tree.breadcrumbFor(TreeNode::create(QStringLiteral("unsaved")))).isEmpty());
        QVERIFY(await(tree.breadcrumbFor(nullptr)).isEmpty());
        auto fresh = await(tree.fetchFresh(b));
        const QList<NodePtr> chain = await(tree.breadcrumbFor(fresh));
        // The chain runs from the root down and includes the node itself: A, then B.
        QCOMPARE(chain.size(), 2);
        QCOMPARE(chain.first()->title, QStringLiteral("A"));
        const QList<NodePtr> tasks = await(tree.incompleteTasks());
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first()->id, std::optional<qint64>(b));
        // Fresh objects are not indexed.
        QVERIFY(!tree.nodeById(b));
    }

    void qmlConveniences()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        const qint64 a1 = store.add(QStringLiteral("A1"), a);
        setColumn(store, a1, QStringLiteral("is_task"), 1);
        TreeProvider tree(store.repo.get());
        // This call returns nothing to await, yet isLoaded() is checked on the next line. The test
        // relies on the load being finished when the call returns.
        tree.startInitialize();
        QVERIFY(tree.isLoaded());
        QCOMPARE(tree.visibleRowCount(), 1);
        QVERIFY(tree.hasChildrenById(a));
        tree.toggleExpandedById(a);
        QCOMPARE(tree.visibleRowCount(), 2);
        // The arguments are the node to move and its new parent. Moving A under its own child A1
        // would close a loop, while A1 under A is where it already is. An unknown id gives false.
        QVERIFY(tree.wouldBeCycleById(a, a1));
        QVERIFY(!tree.wouldBeCycleById(a1, a));
        QVERIFY(!tree.wouldBeCycleById(999, a));
        tree.toggleTaskCompleteById(a1);
        QCOMPARE(store.column(a1, QStringLiteral("completed")).toLongLong(), 1);
        tree.toggleExpandedById(999); // unknown ids are ignored
        tree.startReload();
        QVERIFY(tree.isLoaded());
        // The reload reads A's expansion flag back from the store, where toggleExpandedById()
        // wrote it, so both rows are visible again.
        QCOMPARE(tree.visibleRowCount(), 2);
        // Reads the properties by name through the meta-object system, the way QML does. Renaming
        // one would still compile but would fail here.
        QCOMPARE(tree.property("visibleRowCount").toInt(), 2);
        QCOMPARE(tree.property("isLoaded").toBool(), true);
    }

    // --- editing -------------------------------------------------------------------------
    void addChildUnderCollapsedUnloadedParent()
    {
        TempStore store;
        const qint64 p = store.add(QStringLiteral("P"));
        store.add(QStringLiteral("old"), p);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QVERIFY(!tree.isChildrenLoaded(p));
        QSignalSpy spy(&tree, &TreeProvider::changed);

        // The unread list has to be loaded before the new node is appended. If "new" went into the
        // empty list alone, "old" would be missing from the outline. The parent is then opened in
        // memory and in the store, all with one signal.
        const NodePtr added = await(tree.addChild(tree.nodeById(p), QStringLiteral("new"), true));
        QCOMPARE(spy.count(), 1);
        QVERIFY(added && added->id);
        QVERIFY(added->isTask);
        QCOMPARE(rowText(tree), (QStringList{"P/0", "old/1", "new/1"}));
        QCOMPARE(store.column(p, QStringLiteral("is_expanded")).toLongLong(), 1);
        // One sibling stands before it, and positions count from 0, so the new child gets 1.
        QCOMPARE(store.column(*added->id, QStringLiteral("sort_order")).toLongLong(), 1);
        QCOMPARE(tree.nodeById(*added->id), added);
        QVERIFY(tree.hasChildren(tree.nodeById(p)));
    }

    // A node handed in from outside the loaded tree (picker, fetchFresh, tasks, search) joins the
    // tree before anything is appended or sorted under it, so the outline shows all its children.
    void operationsOnOutsideNodesKeepTheTreeWhole_data()
    {
        // The rows differ in order as well as in number. g2 was stored before g1, so addChild
        // keeps that order and puts "new" last, while sorting by title swaps the two.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("addChild") << QStringLiteral("addChild")
                                  << QStringList{"R/0", "A/1", "G/2", "g2/3", "g1/3", "new/3"};
        QTest::newRow("sortChildren") << QStringLiteral("sortChildren") << QStringList{"R/0", "A/1", "G/2", "g1/3", "g2/3"};
    }

    void operationsOnOutsideNodesKeepTheTreeWhole()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, rows);
        TempStore store;
        const qint64 r = store.add(QStringLiteral("R"));
        const qint64 a = store.add(QStringLiteral("A"), r);
        const qint64 g = store.add(QStringLiteral("G"), a);
        store.add(QStringLiteral("g2"), g);
        store.add(QStringLiteral("g1"), g);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // Confirms the starting point: R is collapsed, so nothing below it has been read and G is
        // unknown to the tree.
        QVERIFY(!tree.nodeById(g));

        const NodePtr outside = await(tree.fetchFresh(g));
        if (operation == QStringLiteral("addChild"))
            await(tree.addChild(outside, QStringLiteral("new")));
        else
            await(tree.sortChildren(outside, SortMode::titleAsc));

        // The branch above opens as a user would open it; every child shows.
        if (!tree.nodeById(r)->isExpanded)
            await(tree.toggleExpanded(tree.nodeById(r)));
        // Nodes are opened from the top down and only if still closed, because the operation may
        // have opened some of them itself and a toggle would then close them.
        if (!tree.nodeById(a)->isExpanded)
            await(tree.toggleExpanded(tree.nodeById(a)));
        if (!tree.nodeById(g)->isExpanded)
            await(tree.toggleExpanded(tree.nodeById(g)));
        QCOMPARE(rowText(tree), rows);
        // The tree holds its own object for G, not the one handed in. After such a call, look the
        // node up by id, because the outside copy is not the one the outline shows.
        QVERIFY(tree.nodeById(g) != outside);
    }

    void addChildUnderAParentDeletedMeanwhileIsRefused()
    {
        TempStore store;
        const qint64 r = store.add(QStringLiteral("R"));
        const qint64 a = store.add(QStringLiteral("A"), r);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // This copy is taken while A is still live. Deleting R then takes A with it, but the copy
        // carries no sign of that, so addChild() has to check the store.
        const NodePtr picked = await(tree.fetchFresh(a));
        await(store.repo->deleteNode(r));
        // The lambda captures by reference, and its coroutine uses those captures for as long as
        // it runs. Creating, calling and awaiting it within one expression keeps the closure alive
        // long enough; storing only the task would leave the captures dangling.
        QCOMPARE(expectThrow([&]() -> QCoro::Task<> { co_await tree.addChild(picked, QStringLiteral("lost")); }()),
                 QStringLiteral("The destination node no longer exists."));
        // The count has no filter on sync_deleted, so it shows that no row was written at all, not
        // even one marked as deleted.
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE title = 'lost'")).toLongLong(), 0);
    }

    void addChildWithoutParentAppendsRoot()
    {
        TempStore store;
        store.add(QStringLiteral("A"));
        store.add(QStringLiteral("B"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        const NodePtr added = await(tree.addChild(nullptr, QStringLiteral("C")));
        QCOMPARE(rowText(tree), (QStringList{"A/0", "B/0", "C/0"}));
        QVERIFY(!added->parentId);
        // Roots have positions of their own. A and B take 0 and 1, so C gets 2.
        QCOMPARE(store.column(*added->id, QStringLiteral("sort_order")).toLongLong(), 2);
        // A parent that was never stored is refused.
        QVERIFY(!expectThrow([&]() -> QCoro::Task<> {
                     // A parent without an id is an error and is not taken for "no parent".
                     // Otherwise the child would quietly turn up as a root.
                     co_await tree.addChild(TreeNode::create(QStringLiteral("unsaved")), QStringLiteral("x"));
                 }())
                     .isEmpty());
    }

    void captureTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString sixty(60, QLatin1Char('a'));
        const QString sixtyOne(61, QLatin1Char('b'));
        // Exactly 60 characters is the longest title that is kept whole.
        QTest::newRow("60 kept") << sixty << sixty;
        // A longer line is cut to 57 characters plus one ellipsis character, so a cut title has 58
        // characters, not 60.
        QTest::newRow("61 cut") << sixtyOne << QString(57, QLatin1Char('b')) + QChar(0x2026);
        QTest::newRow("first line only") << QStringLiteral("Buy milk\nand bread\nand eggs") << QStringLiteral("Buy milk");
        // The spaces and the carriage return before the line break are trimmed away, so Windows
        // line ends leave no trace in the title.
        QTest::newRow("first line trimmed") << QStringLiteral("Call Ann   \r\nabout it") << QStringLiteral("Call Ann");
        // The length is measured on the first line alone, and the ellipsis stands for the rest of
        // that line. Following lines are dropped without a mark, as the "Buy milk" case shows.
        QTest::newRow("long first line, short rest")
            << sixtyOne + QStringLiteral("\nshort") << QString(57, QLatin1Char('b')) + QChar(0x2026);
        // 56 letters, then an emoji (two code units) straddling the cut: it is not split.
        QTest::newRow("no half emoji") << QString(56, QLatin1Char('c')) + QStringLiteral("\U0001F600") + QString(10, QLatin1Char('d'))
                                       << QString(56, QLatin1Char('c')) + QChar(0x2026);
    }

    void captureTitle()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(TreeProvider::captureTitle(text), title);
    }

    void captureCreatesThenReusesInbox()
    {
        TempStore store;
        store.add(QStringLiteral("Work"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QSignalSpy spy(&tree, &TreeProvider::changed);

        // The text has blanks at both ends, a first line of 61 characters and a second line, so
        // trimming, cutting and keeping the full content are all tested together.
        const QString text = QStringLiteral("  %1\nsecond line  ").arg(QString(61, QLatin1Char('x')));
        const NodePtr first = await(tree.captureToInbox(text));
        const NodePtr inbox = tree.inboxNode();
        QVERIFY(inbox);
        QCOMPARE(inbox->title, QStringLiteral("Inbox"));
        QVERIFY(!inbox->parentId);
        QCOMPARE(tree.roots().back(), inbox); // after the existing roots
        QCOMPARE(first->parentId, inbox->id);
        // The first line of 61 characters is cut to 57 plus the ellipsis, which makes 58.
        QCOMPARE(first->title.size(), 58);
        // The title may be cut, so the whole trimmed text, second line included, goes into the
        // content and nothing typed is lost.
        QCOMPARE(first->content, std::optional<QString>(text.trimmed()));
        QCOMPARE(store.column(*first->id, QStringLiteral("content_text")).toString(), text.trimmed());
        QCOMPARE(spy.count(), 2); // the Inbox, then the capture
        QCOMPARE(rowText(tree).last(), QStringLiteral("%1/1").arg(first->title));
        // The Inbox is stored as expanded, so captures are visible right away and remain so after
        // a reload.
        QCOMPARE(store.column(*inbox->id, QStringLiteral("is_expanded")).toLongLong(), 1);

        // The second capture goes into the remembered Inbox.
        const NodePtr second = await(tree.captureToInbox(QStringLiteral("again"), true));
        QCOMPARE(second->parentId, inbox->id);
        QVERIFY(second->isTask);
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE title = 'Inbox'")).toLongLong(), 1);
        // Only the capture itself notifies this time, since no Inbox had to be created: 2 + 1 = 3.
        QCOMPARE(spy.count(), 3);
    }

    void captureFindsExistingInboxByExactTitle()
    {
        TempStore store;
        store.add(QStringLiteral("inbox")); // letter case counts
        const qint64 inbox = store.add(QStringLiteral("Inbox"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // Found by its title before anything was captured; finding creates nothing.
        QCOMPARE(tree.findInbox(), tree.nodeById(inbox));
        // ensureInbox() returns the existing root and also remembers it, which the check of
        // inboxNode() confirms. Without the exact match a second Inbox would be created here.
        QCOMPARE(await(tree.ensureInbox()), tree.nodeById(inbox));
        QCOMPARE(tree.inboxNode(), tree.nodeById(inbox));
        const NodePtr captured = await(tree.captureToInbox(QStringLiteral("thought")));
        QCOMPARE(captured->parentId, std::optional<qint64>(inbox));
        QCOMPARE(tree.roots().size(), size_t(2));
    }

    void captureRejectsBlankText()
    {
        TempStore store;
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QSignalSpy spy(&tree, &TreeProvider::changed);
        const QString message = expectThrow([&]() -> QCoro::Task<> { co_await tree.captureToInbox(QStringLiteral(" \n\t ")); }());
        QCOMPARE(message, QStringLiteral("captureToInbox requires non-empty text."));
        // The text is checked before the Inbox is looked for or created. In the other order, a
        // rejected capture would leave an empty Inbox behind.
        QCOMPARE(liveCount(store), 0);
        QVERIFY(!tree.inboxNode());
        QCOMPARE(spy.count(), 0);
    }

    void inboxForgottenWhenDeleted_data()
    {
        QTest::addColumn<int>("where");
        QTest::newRow("the Inbox itself") << 0;
        QTest::newRow("Inbox filed under the deleted node") << 1;
        QTest::newRow("Inbox moved elsewhere, below an unloaded node") << 2;
    }

    // Once the Inbox is deleted, by itself or along with an ancestor, the tree must stop
    // remembering it. Otherwise the next capture would be filed under a deleted node and never be
    // seen.
    void inboxForgottenWhenDeleted()
    {
        QFETCH(int, where);
        TempStore store;
        const qint64 archive = store.add(QStringLiteral("Archive"));
        const qint64 shelf = store.add(QStringLiteral("Shelf"), archive);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        await(tree.captureToInbox(QStringLiteral("one")));
        const NodePtr inbox = tree.inboxNode();
        // The id is copied now so that the old row can still be checked after the deletion.
        const qint64 inboxId = *inbox->id;
        NodePtr victim = inbox;
        if (where == 1) {
            await(tree.moveTo(inbox, shelf)); // the user files the Inbox away
            victim = tree.nodeById(archive);
        } else if (where == 2) {
            // Moved by another device; this tree has not reloaded and never read Archive's children.
            await(store.repo->moveNode(inboxId, shelf));
            victim = tree.nodeById(archive);
            // Guards the point of this case: nothing in memory connects the Inbox to Archive. The
            // tree still shows it as a root, so only the store can tell that deleting Archive
            // deletes it too.
            QVERIFY(!tree.isChildrenLoaded(archive));
        }
        // Moving the Inbox does not make the tree forget it, whether the tree or the repository
        // made the move. Only the deletion below does.
        QCOMPARE(tree.inboxNode(), inbox);

        const auto snapshot = await(tree.deleteNode(victim));
        QVERIFY(snapshot);
        QVERIFY(!tree.inboxNode());
        // In the last two cases the Inbox lies two levels below the deleted node, as Archive,
        // Shelf, Inbox. The mark has to reach every level.
        QCOMPARE(store.column(inboxId, QStringLiteral("sync_deleted")).toLongLong(), 1);

        const NodePtr next = await(tree.captureToInbox(QStringLiteral("two")));
        QVERIFY(tree.inboxNode());
        // A new id shows that a new Inbox was created and that the deleted row was not brought
        // back.
        QVERIFY(*tree.inboxNode()->id != inboxId);
        QCOMPARE(next->parentId, tree.inboxNode()->id);
        QCOMPARE(store.column(*tree.inboxNode()->id, QStringLiteral("sync_deleted")).toLongLong(), 0);
    }

    void inboxKeptWhenSomethingElseIsDeleted()
    {
        TempStore store;
        const qint64 other = store.add(QStringLiteral("Other"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        await(tree.captureToInbox(QStringLiteral("one")));
        const NodePtr inbox = tree.inboxNode();
        await(tree.deleteNode(tree.nodeById(other)));
        // The same object is expected, not just an Inbox with the same title. An unrelated
        // deletion must not clear the remembered node.
        QCOMPARE(tree.inboxNode(), inbox);
    }

    void renameRules_data()
    {
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("notifications");
        // The last column is the expected number of changed() signals. It also serves as the
        // expected dirty mark, because a rename that changes nothing must not write the row.
        QTest::newRow("new title, trimmed") << QStringLiteral("  Plans ") << QStringLiteral("Plans") << 1;
        // The trimmed title equals the stored one, so the rename counts as no change.
        QTest::newRow("same after trimming") << QStringLiteral(" Old ") << QStringLiteral("Old") << 0;
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("Old") << 0;
        QTest::newRow("control characters left out")
            << withNul(u"Pl\u0000an\u0007s\u001b\tx") << withNul(u"Plans\tx") << 1;
        // Removing the control characters leaves an empty title, which is then treated like a
        // blank one, and the old title stays. This works only if the cleaning comes before the
        // check for blanks.
        QTest::newRow("nothing but control characters") << withNul(u"\u0000\u0001") << QStringLiteral("Old") << 0;
    }

    void newNodesLeaveControlCharactersOut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("new child") << QStringLiteral("child");
        QTest::newRow("quick capture") << QStringLiteral("capture");
        QTest::newRow("pasted outline") << QStringLiteral("paste");
    }

    void newNodesLeaveControlCharactersOut()
    {
        QFETCH(QString, how);
        TempStore store;
        const qint64 anchor = store.add(QStringLiteral("Anchor"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // The NUL and the escape character are removed and the space is kept, so all three ways of
        // adding a node must arrive at "Buy milk".
        const QString typed = withNul(u"Bu\u0000y\u001b milk");
        NodePtr made;
        if (how == QLatin1String("child")) {
            made = await(tree.addChild(tree.nodeById(anchor), typed));
        } else if (how == QLatin1String("capture")) {
            made = await(tree.captureToInbox(typed));
        } else {
            // The call returns the top-level nodes it created, so a single pasted line gives
            // exactly one.
            const std::vector<NodePtr> roots = await(tree.insertOutline(tree.nodeById(anchor), {PastedLine{0, typed}}));
            QCOMPARE(roots.size(), size_t(1));
            made = roots.front();
        }
        QVERIFY(made && made->id);
        QCOMPARE(made->title, QStringLiteral("Buy milk"));
        QCOMPARE(store.column(*made->id, QStringLiteral("title")).toString(), QStringLiteral("Buy milk"));
        // A capture writes its text twice, as title and as content, so the content needs the same
        // cleaning.
        if (how == QLatin1String("capture"))
            QCOMPARE(store.column(*made->id, QStringLiteral("content")).toString(), QStringLiteral("Buy milk"));
    }

    void editorTextIsWrittenWithoutControlCharacters()
    {
        TempStore store;
        const qint64 id = store.add(QStringLiteral("Old"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        TreeProvider::TextUpdate update;
        update.title = withNul(u"Ti\u0000tle");
        // Line breaks and tabs are control characters that carry meaning, so they are treated
        // differently: the tab stays, and \r\n becomes a plain \n. The NUL and the backspace are
        // dropped.
        update.content = withNul(u"line one\r\n\tline\u0000 two\u0008");
        // The plain text is stored in its own column, content_text, so it is cleaned and checked
        // separately from the content.
        update.plainText = update.content;
        await(tree.updateNodeText(tree.nodeById(id), update));
        QCOMPARE(store.column(id, QStringLiteral("title")).toString(), QStringLiteral("Title"));
        QCOMPARE(store.column(id, QStringLiteral("content")).toString(), QStringLiteral("line one\n\tline two"));
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QStringLiteral("line one\n\tline two"));
        // The node in memory must hold the cleaned text as well, or it would differ from its row
        // until the next load.
        QCOMPARE(tree.nodeById(id)->content, QStringLiteral("line one\n\tline two"));
    }

    void renameRules()
    {
        QFETCH(QString, newTitle);
        QFETCH(QString, stored);
        QFETCH(int, notifications);
        TempStore store;
        const qint64 id = store.add(QStringLiteral("Old"));
        // Starts with a clean mark so that the check below can tell a rename that wrote the row
        // from one that did nothing.
        setColumn(store, id, QStringLiteral("sync_dirty"), 0);
        // A rename carries no plain text. This value shows that it leaves the stored plain text
        // alone and does not overwrite it with nothing.
        setColumn(store, id, QStringLiteral("content_text"), QStringLiteral("plain"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QSignalSpy spy(&tree, &TreeProvider::changed);
        await(tree.rename(tree.nodeById(id), newTitle));
        QCOMPARE(spy.count(), notifications);
        QCOMPARE(store.column(id, QStringLiteral("title")).toString(), stored);
        QCOMPARE(tree.nodeById(id)->title, stored);
        // Signal and dirty mark go together: a real rename gives 1 and 1, an ignored one gives 0
        // and 0.
        QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), notifications ? 1 : 0);
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QStringLiteral("plain"));
    }

    void updateNodeTextWritesGivenValues()
    {
        TempStore store;
        const qint64 id = store.add(QStringLiteral("Page"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        const NodePtr node = tree.nodeById(id);
        await(tree.setDueDate(node, DateTime::localMidnight(QDate(2030, 1, 2))));
        // Local midnight is stored as text with a trailing Z, that is as a UTC time, so the stored
        // date can differ from the local one.
        QVERIFY(store.column(id, QStringLiteral("due_date")).toString().endsWith(QLatin1Char('Z')));

        // The editor works on a copy from the store; the indexed object is what changes.
        const NodePtr copy = await(tree.fetchFresh(id));
        QSignalSpy spy(&tree, &TreeProvider::changed);
        TreeProvider::TextUpdate update;
        // A blank title does not reject the update. The title stays "Page" and the other fields
        // are still written.
        update.title = QStringLiteral("   ");
        update.content = QStringLiteral("<b>body</b>");
        update.plainText = QStringLiteral("body");
        update.isCode = true;
        update.isTask = true;
        update.clearDueDate = true;
        await(tree.updateNodeText(copy, update));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(node->title, QStringLiteral("Page"));
        QCOMPARE(node->content, std::optional<QString>(QStringLiteral("<b>body</b>")));
        // These checks read the indexed node although the copy was passed in, so the update must
        // find its target by id.
        QVERIFY(node->isCode && node->isTask && !node->dueDate);
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QStringLiteral("body"));
        QCOMPARE(store.column(id, QStringLiteral("is_code")).toLongLong(), 1);
        QVERIFY(store.column(id, QStringLiteral("due_date")).isNull());

        // Without plain text the stored plain text stays; the row is written even unchanged.
        setColumn(store, id, QStringLiteral("sync_dirty"), 0);
        await(tree.updateNodeText(node, TreeProvider::TextUpdate{}));
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QStringLiteral("body"));
        QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), 1);
        QCOMPARE(spy.count(), 2);
    }

    void toggleTaskComplete()
    {
        TempStore store;
        const qint64 note = store.add(QStringLiteral("note"));
        const qint64 task = store.add(QStringLiteral("task"));
        setColumn(store, task, QStringLiteral("is_task"), 1);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QSignalSpy spy(&tree, &TreeProvider::changed);
        // The note is not a task, so the call does nothing: no signal, and no write to the
        // completed column.
        await(tree.toggleTaskComplete(tree.nodeById(note)));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(store.column(note, QStringLiteral("completed")).toLongLong(), 0);
        await(tree.toggleTaskComplete(tree.nodeById(task)));
        QCOMPARE(spy.count(), 1);
        QVERIFY(tree.nodeById(task)->completed);
        QCOMPARE(store.column(task, QStringLiteral("completed")).toLongLong(), 1);
        await(tree.toggleTaskComplete(tree.nodeById(task)));
        QCOMPARE(store.column(task, QStringLiteral("completed")).toLongLong(), 0);
    }

    void deleteAndRestore()
    {
        TempStore store;
        const qint64 p = store.add(QStringLiteral("P"));
        const qint64 a = store.add(QStringLiteral("A"), p);
        const qint64 a1 = store.add(QStringLiteral("A1"), a);
        store.add(QStringLiteral("A1x"), a1);
        const qint64 gone = store.add(QStringLiteral("gone"), a);
        store.add(QStringLiteral("B"), p);
        // This child is deleted before the snapshot is taken, so restoring A later must not bring
        // it back.
        await(store.repo->deleteNode(gone));
        // P and A are expanded but A1 is not, so A1x is never read into memory. The snapshot can
        // get it only from the store.
        setColumn(store, p, QStringLiteral("is_expanded"), 1);
        setColumn(store, a, QStringLiteral("is_expanded"), 1);
        setColumn(store, a1, QStringLiteral("content_text"), QStringLiteral("words"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QCOMPARE(rowText(tree), (QStringList{"P/0", "A/1", "A1/2", "B/1"}));

        QSignalSpy spy(&tree, &TreeProvider::changed);
        const auto snapshot = await(tree.deleteNode(tree.nodeById(a)));
        QVERIFY(snapshot);
        QCOMPARE(snapshot->title(), QStringLiteral("A"));
        QCOMPARE(snapshot->parentId, std::optional<qint64>(p));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(rowText(tree), (QStringList{"P/0", "B/1"}));
        // The index has to lose the descendants along with the node, or nodeById() would go on
        // returning nodes that are no longer in the outline.
        QVERIFY(!tree.nodeById(a) && !tree.nodeById(a1));
        // Five nodes were live. Deleting A takes A1 and A1x with it, which leaves P and B.
        QCOMPARE(liveCount(store), 2);

        const NodePtr restored = await(tree.restoreSnapshot(*snapshot));
        // Restoring inserts new rows and does not unmark the old ones, so the ids change. Ids
        // remembered from before the deletion do not lead to the restored nodes.
        QVERIFY(restored && restored->id && *restored->id != a);
        QCOMPARE(spy.count(), 2);
        // Back as the last child, expanded as it was, with its live descendants only.
        QCOMPARE(rowText(tree), (QStringList{"P/0", "B/1", "A/1", "A1/2"}));
        // P and B plus the restored A, A1 and A1x make five. A sixth would mean that "gone" had
        // come back, and four that the unread A1x had been lost.
        QCOMPARE(liveCount(store), 5);
        const NodePtr restoredA1 = restored->children.front();
        QCOMPARE(store.column(*restoredA1->id, QStringLiteral("content_text")).toString(), QStringLiteral("words"));
        // A1 was collapsed, so its child is restored in the store and shows up here only through
        // the expand mark.
        QVERIFY(tree.hasChildren(restoredA1));
        QCOMPARE(tree.nodeById(*restoredA1->id), restoredA1);
    }

    void deleteOfGoneNodeGivesNoSnapshot()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        await(store.repo->deleteNode(a)); // deleted elsewhere
        QSignalSpy spy(&tree, &TreeProvider::changed);
        // The tree still holds A because it has not reloaded. There is nothing left to restore, so
        // no snapshot comes back, but the stale node still leaves the outline and listeners are
        // told.
        const auto snapshot = await(tree.deleteNode(tree.nodeById(a)));
        QVERIFY(!snapshot);
        QVERIFY(tree.roots().empty());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!await(tree.deleteNode(TreeNode::create(QStringLiteral("unsaved")))));
    }

    void restoreUnderUnloadedParentLeavesMemoryAlone()
    {
        TempStore store;
        const qint64 p = store.add(QStringLiteral("P"));
        const qint64 a = store.add(QStringLiteral("A"), p);
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // The snapshot is built by hand without deleting A, so P stays as it is, and restoring
        // adds a second copy beside the original.
        const auto snapshot = DeletedSnapshot{*await(store.repo->getSubtreeRaw(a)), p};
        const NodePtr restored = await(tree.restoreSnapshot(snapshot));
        QVERIFY(restored);
        // The list was never read and has to stay empty. With only the restored node in it, it
        // would look like P's full list while the original A was missing.
        QVERIFY(tree.nodeById(p)->children.empty());
        // The restored node is in the index even though its parent's list does not show it yet.
        QCOMPARE(tree.nodeById(*restored->id), restored);
        QVERIFY(tree.hasChildren(tree.nodeById(p)));
    }

    void restoreOfBadSnapshotLeavesNothingBehind()
    {
        TempStore store;
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        QVariantMap bad{{QStringLiteral("title"), QStringLiteral("Broken")}};
        // The first child is valid and the second has text in a flag field. The failure therefore
        // comes only after part of the subtree has been accepted.
        bad.insert(QStringLiteral("children"),
                   QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("ok")}},
                                QVariantMap{{QStringLiteral("title"), QStringLiteral("bad")},
                                            {QStringLiteral("is_task"), QStringLiteral("yes")}}});
        QSignalSpy spy(&tree, &TreeProvider::changed);
        const DeletedSnapshot snapshot{bad, std::nullopt};
        const QString message = expectThrow([&]() -> QCoro::Task<> { co_await tree.restoreSnapshot(snapshot); }());
        QVERIFY(!message.isEmpty());
        // The count includes rows marked as deleted, so zero means that "Broken" and "ok" are not
        // in the table either. The restore succeeds as a whole or leaves no row.
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong(), 0);
        QVERIFY(tree.roots().empty());
        QCOMPARE(spy.count(), 0);
    }

    void unreadableInsertSaysWhatFailed_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message"); // %1: the new row's id
        QTest::newRow("a node") << "child"
                                << "Inserted node id=%1 could not be reloaded.";
        QTest::newRow("the Inbox") << "inbox"
                                   << "Failed to create Inbox node.";
        QTest::newRow("a capture") << "capture"
                                   << "Capture insert id=%1 could not be reloaded.";
    }

    void unreadableInsertSaysWhatFailed()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        TempStore store;
        // The Inbox must already exist in this case. Otherwise creating it would be the first
        // insert to hit the trigger, and the Inbox message would come instead of the capture
        // message.
        if (what == QLatin1String("capture"))
            store.add(QStringLiteral("Inbox"));
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        // A row that is gone as soon as it is written: reading it back finds nothing.
        store.db().exec(QStringLiteral("CREATE TEMP TRIGGER vanish AFTER INSERT ON nodes BEGIN "
                                       "UPDATE nodes SET sync_deleted = 1 WHERE id = NEW.id; END"));
        // Works out the id the next insert will get, because the message names it and the failed
        // call returns no node. In an empty table COALESCE turns NULL into 0, which gives 1.
        const qint64 next = store.db().scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM nodes")).toLongLong();
        const QString failure = expectThrow(insertOf(&tree, what));
        // The Inbox message has no placeholder, and QString::arg() logs a warning when there is
        // nothing to replace, so the id is filled in only where %1 occurs.
        QCOMPARE(failure, message.contains(QLatin1String("%1")) ? message.arg(next) : message);
    }

    void snapshotTitleFallsBack()
    {
        DeletedSnapshot snapshot;
        QCOMPARE(snapshot.title(), QStringLiteral("Untitled"));
        // A number is not converted to the title "5". Only a real string counts, so a damaged
        // snapshot still gets a readable title.
        snapshot.subtree.insert(QStringLiteral("title"), 5);
        QCOMPARE(snapshot.title(), QStringLiteral("Untitled"));
        snapshot.subtree.insert(QStringLiteral("title"), QStringLiteral("T"));
        QCOMPARE(snapshot.title(), QStringLiteral("T"));
    }
};

// Runs the tests with a QCoreApplication, which gives them an event loop without needing a
// display. The .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestTreeProvider)
#include "test_tree_provider.moc"
