// The index of the loaded tree on its own, without a store: renumbering sibling lists, the cycle
// check, child-list and sibling lookups, the visible rows with collapsed parents, and removal.

#include <QScopeGuard>
#include <QTest>

#include "tree/tree_index.h"

using namespace twiglore;

namespace {

/// One node of a test tree: its id, its parent (0: a root) and whether it is expanded. Titles are
/// "n<id>"; children are listed in the order given.
struct PlannedNode
{
    qint64 id;
    qint64 parent;
    bool expanded;
};

/// Fills `index` with the nodes of `planned` (parents listed before their children). Every node that
/// got a child counts as loaded and as a parent.
void build(TreeIndex &index, const std::vector<PlannedNode> &planned)
{
    for (const PlannedNode &entry : planned) {
        auto node = TreeNode::create(QStringLiteral("n%1").arg(entry.id));
        node->id = entry.id;
        node->isExpanded = entry.expanded;
        std::vector<NodePtr> *list = &index.roots();
        if (entry.parent) {
            node->parentId = entry.parent;
            const NodePtr parent = index.nodeById(entry.parent);
            QVERIFY(parent);
            list = &parent->children;
            index.setChildrenLoaded(entry.parent, true);
            index.markParent(entry.parent);
        }
        node->sortOrder = qint64(list->size());
        list->push_back(node);
        index.add(node);
    }
}

/// 1 ─ 2 ─ 3, 1 ─ 4, and 5 ─ 6 as the second root.
const std::vector<PlannedNode> kTree = {{1, 0, true}, {2, 1, true}, {3, 2, false}, {4, 1, false}, {5, 0, false}, {6, 5, false}};

QStringList titles(const std::vector<NodePtr> &nodes)
{
    QStringList out;
    for (const NodePtr &node : nodes)
        out << node->title;
    return out;
}

/// "title/depth" of every visible row, with a "+" for rows that show an expand mark.
QStringList rowText(const QList<VisibleRow> &rows)
{
    QStringList out;
    for (const VisibleRow &row : rows)
        out << QStringLiteral("%1/%2%3").arg(row.node->title).arg(row.depth).arg(row.hasChildren ? QStringLiteral("+") : QString());
    return out;
}

} // namespace

class TestTreeIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void renumber_data()
    {
        // The positions the nodes hold after the list in memory changed, in list order, and the
        // titles the renumbering reports as changed (the rows that must be written).
        QTest::addColumn<QList<qint64>>("orders");
        QTest::addColumn<QStringList>("changed");
        // n0, n1, n2 were at 0, 1, 2; the list now holds them in this order with these positions.
        QTest::newRow("unchanged") << QList<qint64>{0, 1, 2} << QStringList{};
        QTest::newRow("insert in the middle") << QList<qint64>{0, -1, 1, 2} << QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")};
        QTest::newRow("append") << QList<qint64>{0, 1, 2, -1} << QStringList{QStringLiteral("n3")};
        QTest::newRow("move last to first") << QList<qint64>{2, 0, 1} << QStringList{QStringLiteral("n0"), QStringLiteral("n1"), QStringLiteral("n2")};
        QTest::newRow("swap the last two") << QList<qint64>{0, 2, 1} << QStringList{QStringLiteral("n1"), QStringLiteral("n2")};
        QTest::newRow("remove the first") << QList<qint64>{1, 2} << QStringList{QStringLiteral("n0"), QStringLiteral("n1")};
        QTest::newRow("remove the last") << QList<qint64>{0, 1} << QStringList{};
        QTest::newRow("gaps and ties") << QList<qint64>{0, 4, 4, 9} << QStringList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")};
        QTest::newRow("empty") << QList<qint64>{} << QStringList{};
    }

    void renumber()
    {
        QFETCH(QList<qint64>, orders);
        QFETCH(QStringList, changed);
        std::vector<NodePtr> list;
        for (qsizetype i = 0; i < orders.size(); ++i) {
            auto node = TreeNode::create(QStringLiteral("n%1").arg(i));
            node->sortOrder = orders.at(i);
            list.push_back(node);
        }
        QCOMPARE(titles(TreeIndex::renumber(list)), changed);
        for (size_t i = 0; i < list.size(); ++i)
            QCOMPARE(list[i]->sortOrder, qint64(i));
        // A second pass has nothing left to write.
        QVERIFY(TreeIndex::renumber(list).empty());
    }

    void cycleCheck_data()
    {
        QTest::addColumn<qint64>("node");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("cycle");
        QTest::newRow("onto itself") << qint64(1) << qint64(1) << true;
        QTest::newRow("under its child") << qint64(1) << qint64(2) << true;
        QTest::newRow("under its grandchild") << qint64(1) << qint64(3) << true;
        QTest::newRow("under its parent") << qint64(2) << qint64(1) << false;
        QTest::newRow("under a sibling") << qint64(2) << qint64(4) << false;
        QTest::newRow("under another root's child") << qint64(1) << qint64(6) << false;
        QTest::newRow("leaf under anything") << qint64(3) << qint64(5) << false;
    }

    void cycleCheck()
    {
        QFETCH(qint64, node);
        QFETCH(qint64, target);
        QFETCH(bool, cycle);
        TreeIndex index;
        build(index, kTree);
        QCOMPARE(index.wouldBeCycle(index.nodeById(node), target), cycle);
        // A loose copy of the node (read from the store, no children) is judged by the loaded one.
        auto loose = TreeNode::create(QStringLiteral("copy"));
        loose->id = node;
        QCOMPARE(index.wouldBeCycle(loose, target), cycle);
    }

    void cycleCheckEndsOnLoopingLinks()
    {
        // A damaged file can make a node its own descendant; the walk must still end.
        TreeIndex index;
        build(index, {{1, 0, true}, {2, 1, true}});
        const NodePtr looping = index.nodeById(2);
        looping->children.push_back(index.nodeById(1));
        // The loop of shared pointers would keep both nodes alive after the test.
        const auto unlink = qScopeGuard([&] { looping->children.clear(); });
        QVERIFY(!index.wouldBeCycle(index.nodeById(1), 99));
        QVERIFY(index.wouldBeCycle(index.nodeById(2), 1));
        QVERIFY(!index.wouldBeCycle(nullptr, 1));
    }

    void childLookups_data()
    {
        QTest::addColumn<qint64>("node");
        QTest::addColumn<QString>("above");
        QTest::addColumn<QString>("below");
        QTest::newRow("first root") << qint64(1) << QString() << QStringLiteral("n5");
        QTest::newRow("last root") << qint64(5) << QStringLiteral("n1") << QString();
        QTest::newRow("first child") << qint64(2) << QString() << QStringLiteral("n4");
        QTest::newRow("last child") << qint64(4) << QStringLiteral("n2") << QString();
        QTest::newRow("only child") << qint64(3) << QString() << QString();
    }

    void childLookups()
    {
        QFETCH(qint64, node);
        QFETCH(QString, above);
        QFETCH(QString, below);
        TreeIndex index;
        build(index, kTree);
        const NodePtr found = index.nodeById(node);
        QVERIFY(found);
        const NodePtr before = index.sibling(found, -1);
        const NodePtr after = index.sibling(found, 1);
        QCOMPARE(before ? before->title : QString(), above);
        QCOMPARE(after ? after->title : QString(), below);
        // The node's own list is where it lives.
        const std::vector<NodePtr> *list = index.childList(found->parentId);
        QVERIFY(list);
        QVERIFY(std::find(list->begin(), list->end(), found) != list->end());
    }

    void childListsOfUnknownAndUnloadedParents()
    {
        TreeIndex index;
        build(index, kTree);
        QCOMPARE(titles(*index.childList(std::nullopt)), (QStringList{QStringLiteral("n1"), QStringLiteral("n5")}));
        QCOMPARE(titles(*index.childList(1)), (QStringList{QStringLiteral("n2"), QStringLiteral("n4")}));
        QVERIFY(!index.childList(99));
        // Node 4 is known but its children were never read: its list exists, yet is not complete.
        QVERIFY(index.childList(4));
        QVERIFY(!index.loadedChildren(4));
        QCOMPARE(index.loadedChildren(1), index.childList(1));
        QCOMPARE(index.loadedChildren(std::nullopt), &index.roots());
        QVERIFY(!index.sibling(nullptr, 1));
        auto stranger = TreeNode::create(QStringLiteral("stranger"));
        stranger->id = 42;
        stranger->parentId = 1;
        QVERIFY(!index.sibling(stranger, -1));
    }

    void flatRows_data()
    {
        QTest::addColumn<QList<qint64>>("collapsed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("as built")
            << QList<qint64>{}
            << QStringList{QStringLiteral("n1/0+"), QStringLiteral("n2/1+"), QStringLiteral("n3/2"), QStringLiteral("n4/1"), QStringLiteral("n5/0+")};
        QTest::newRow("inner parent collapsed")
            << QList<qint64>{2} << QStringList{QStringLiteral("n1/0+"), QStringLiteral("n2/1+"), QStringLiteral("n4/1"), QStringLiteral("n5/0+")};
        QTest::newRow("top parent collapsed hides its expanded child")
            << QList<qint64>{1} << QStringList{QStringLiteral("n1/0+"), QStringLiteral("n5/0+")};
    }

    void flatRows()
    {
        QFETCH(QList<qint64>, collapsed);
        QFETCH(QStringList, rows);
        TreeIndex index;
        build(index, kTree);
        for (const qint64 id : collapsed)
            index.nodeById(id)->isExpanded = false;
        QCOMPARE(rowText(index.flatRows()), rows);
        QCOMPARE(index.visibleRowCount(), rows.size());
    }

    void flatRowsOfAnExpandedSecondRoot()
    {
        TreeIndex index;
        build(index, kTree);
        index.nodeById(5)->isExpanded = true;
        QCOMPARE(rowText(index.flatRows()),
                 (QStringList{QStringLiteral("n1/0+"), QStringLiteral("n2/1+"), QStringLiteral("n3/2"), QStringLiteral("n4/1"),
                              QStringLiteral("n5/0+"), QStringLiteral("n6/1")}));
        QCOMPARE(index.visibleRowCount(), 6);
        // The expand mark comes from the store's answer, also for a node whose children are not read.
        index.markParent(4);
        QVERIFY(index.hasChildren(index.nodeById(4)));
        QVERIFY(rowText(index.flatRows()).contains(QStringLiteral("n4/1+")));
    }

    void removeDropsTheLoadedSubtree()
    {
        TreeIndex index;
        build(index, kTree);
        index.remove(index.nodeById(1));
        for (const qint64 id : {1, 2, 3, 4})
            QVERIFY2(!index.nodeById(id), qPrintable(QString::number(id)));
        QVERIFY(index.nodeById(5));
        QVERIFY(index.nodeById(6));
    }

    void removeOfAStaleCopyKeepsLiveDescendants()
    {
        // A copy read from the store before a move: its children are copies too. The node named
        // goes; the live object of its old child stays indexed.
        TreeIndex index;
        build(index, kTree);
        auto staleChild = TreeNode::create(QStringLiteral("stale child"));
        staleChild->id = 6;
        auto stale = TreeNode::create(QStringLiteral("stale"));
        stale->id = 5;
        stale->children.push_back(staleChild);
        const NodePtr liveChild = index.nodeById(6);
        index.remove(stale);
        QVERIFY(!index.nodeById(5));
        QCOMPARE(index.nodeById(6), liveChild);

        index.clear();
        QVERIFY(index.roots().empty());
        QVERIFY(index.nodesById().empty());
        QVERIFY(index.loadedIds().empty());
        QVERIFY(index.parentIds().empty());
    }
};

QTEST_GUILESS_MAIN(TestTreeIndex)
#include "test_tree_index.moc"
