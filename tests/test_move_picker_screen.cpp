// The move picker's rows, exclusions and answers, over a repository on a real file.

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "screens/move_picker_screen.h"
#include "held_statement.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Drives the picker without a window: a test wires it to a store, sets what is being moved, awaits
// the load, then toggles, filters or picks and compares the rows as text. visible() reads the
// model's row list and marks disabled rows, while modelRows() goes through data(), so using both
// shows whether list and roles agree. One store, filled before the first test, is shared and
// afterwards only read. Tests that need an empty or damaged database make their own.
QStringList visible(const MovePickerScreen &picker)
{
    QStringList rows;
    for (const auto &row : picker.model()->visibleRows())
        rows << QString(qsizetype(row.depth) * 2, QLatin1Char(' ')) + row.title + (row.disabled ? QStringLiteral(" (x)") : QString());
    return rows;
}

/// The rows as the view reads them, through the model's data.
QStringList modelRows(const MovePickerScreen &picker)
{
    const PickerTreeModel *model = picker.model();
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i);
        // Indents by two spaces a level like visible(), but leaves out the "(x)" mark, so the two
        // lists are equal only while no row is disabled.
        rows << QString(qsizetype(model->data(index, PickerTreeModel::DepthRole).toInt()) * 2, QLatin1Char(' '))
                + model->data(index, PickerTreeModel::TitleRole).toString();
    }
    return rows;
}

/// Where the picker reads its rows.
const QByteArray kHeadingsRead = "SELECT id, parent_id, title, is_task";

/// A picker reading from `store`.
std::unique_ptr<MovePickerScreen> pickerOver(TempStore &store)
{
    // The picker gets a raw pointer, so the store has to outlive it. Callers create the store
    // first, and nothing is read until load() or start().
    auto picker = std::make_unique<MovePickerScreen>();
    picker->setRepository(store.repo.get());
    return picker;
}

} // namespace

// Qt Test calls initTestCase() before the other slots, which is what lets them rely on the tree in
// m_store.
class TestMovePickerScreen : public QObject
{
    Q_OBJECT

    TempStore m_store;
    // Row ids, 0 until initTestCase() has added the rows.
    qint64 m_home = 0, m_work = 0, m_kitchen = 0, m_sink = 0, m_garden = 0, m_report = 0;

private Q_SLOTS:
    void initTestCase();
    void withoutAMovingNodeEverythingCanBePicked();
    void movingNodeExcludesItsSubtreeAndParent();
    void movingARootDisablesTheTopRow();
    void expandingShowsChildrenInOrder();
    void filterFindsTitlesAnywhere_data();
    void filterFindsTitlesAnywhere();
    void emptyDatabaseShowsOnlyTheTopRow();
    void loadFailureShowsTheError_data();
    void loadFailureShowsTheError();
    void unwiredPickerShowsAnError();
    void readsOffTheWindowThread();
    void closedWhileLoading();
    void damagedParentLinksStayFinite();
};

// Builds Home with Kitchen and Garden, Sink below Kitchen, and Report below Work. Tests expect
// siblings in the order added here: Kitchen comes before Garden, which is not alphabetical.
void TestMovePickerScreen::initTestCase()
{
    m_home = m_store.add(QStringLiteral("Home"));
    m_work = m_store.add(QStringLiteral("Work"));
    m_kitchen = m_store.add(QStringLiteral("Kitchen"), m_home);
    m_sink = m_store.add(QStringLiteral("Sink"), m_kitchen);
    m_garden = m_store.add(QStringLiteral("Garden"), m_home);
    m_report = m_store.add(QStringLiteral("Report"), m_work);
    // A deleted row is not offered.
    const qint64 gone = m_store.add(QStringLiteral("Gone"), m_home);
    // Awaited so that the delete is finished before any picker reads.
    await(m_store.repo->deleteNode(gone));
}

void TestMovePickerScreen::withoutAMovingNodeEverythingCanBePicked()
{
    auto picker = pickerOver(m_store);
    picker->setRequestedTitle(QStringLiteral("Choose parent"));
    picker->setRequestedTopLevelSubtitle(QStringLiteral("Add as a root node"));
    await(picker->load());
    QCOMPARE(picker->title(), QStringLiteral("Choose parent"));
    QCOMPARE(picker->topLevelSubtitle(), QStringLiteral("Add as a root node"));
    QVERIFY(picker->topLevelEnabled());
    // Only the two roots show, as every row starts collapsed.
    QCOMPARE(visible(*picker), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));

    QSignalSpy chosen(picker.get(), &MovePickerScreen::chosen);
    picker->selectTopLevel();
    QCOMPARE(chosen.count(), 1);
    // The top level is answered with a null parentId. Converting it to a number would give 0 and
    // hide the difference, so the test asks for null.
    QVERIFY(chosen[0][0].toMap().value(QStringLiteral("parentId")).isNull());
    picker->select(m_work);
    QCOMPARE(chosen[1][0].toMap().value(QStringLiteral("parentId")).toLongLong(), m_work);
    QCOMPARE(chosen[1][0].toMap().value(QStringLiteral("parentTitle")).toString(), QStringLiteral("Work"));

    // A second picker with no requested texts shows the default wording.
    auto plain = pickerOver(m_store);
    QCOMPARE(plain->title(), QStringLiteral("Pick a node"));
    QCOMPARE(plain->topLevelSubtitle(), QStringLiteral("Make this a root node"));
}

void TestMovePickerScreen::movingNodeExcludesItsSubtreeAndParent()
{
    auto picker = pickerOver(m_store);
    picker->setMovingNodeId(m_kitchen);
    picker->setMovingTitle(QStringLiteral("Kitchen"));
    picker->setMovingParentId(m_home);
    await(picker->load());
    QCOMPARE(picker->title(), QStringLiteral("Move \"Kitchen\""));
    QCOMPARE(picker->topLevelSubtitle(), QStringLiteral("Make this a root node"));
    QVERIFY(picker->topLevelEnabled());

    // The current parent is disabled but opens; so does the moving node's own row.
    picker->toggleExpanded(m_home);
    picker->toggleExpanded(m_kitchen);
    // Moving a node into itself or its subtree would make a loop, and moving it to its present
    // parent would change nothing, so these rows are disabled. Its sibling Garden stays open to
    // choice.
    QCOMPARE(visible(*picker), (QStringList{QStringLiteral("Home (x)"), QStringLiteral("  Kitchen (x)"), QStringLiteral("    Sink (x)"), QStringLiteral("  Garden"), QStringLiteral("Work")}));
    QCOMPARE(picker->model()->rowCount(), 5);
    // Row 2 is Sink, which is disabled only because it lies below the moving node.
    QCOMPARE(picker->model()->data(picker->model()->index(2), PickerTreeModel::DisabledRole).toBool(), true);
    QCOMPARE(picker->model()->data(picker->model()->index(1), PickerTreeModel::HasChildrenRole).toBool(), true);
    QCOMPARE(picker->model()->data(picker->model()->index(1), PickerTreeModel::ExpandedRole).toBool(), true);

    QSignalSpy chosen(picker.get(), &MovePickerScreen::chosen);
    // Disabled rows are ignored without a signal. The pick of Garden afterwards shows that the
    // same spy does record a valid choice.
    picker->select(m_sink);
    picker->select(m_kitchen);
    picker->select(m_home);
    QCOMPARE(chosen.count(), 0);
    picker->select(m_garden);
    QCOMPARE(chosen.count(), 1);
}

// No parent id is set, so the moving node counts as a root. The top row would then change nothing:
// it is disabled, and selecting it sends no answer.
void TestMovePickerScreen::movingARootDisablesTheTopRow()
{
    auto picker = pickerOver(m_store);
    picker->setMovingNodeId(m_work);
    picker->setMovingTitle(QStringLiteral("Work"));
    await(picker->load());
    QVERIFY(!picker->topLevelEnabled());
    QCOMPARE(picker->topLevelSubtitle(), QStringLiteral("Already at the top"));
    QSignalSpy chosen(picker.get(), &MovePickerScreen::chosen);
    picker->selectTopLevel();
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(visible(*picker), (QStringList{QStringLiteral("Home"), QStringLiteral("Work (x)")}));
}

void TestMovePickerScreen::filterFindsTitlesAnywhere_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");
    // Matches are listed flat, without indent, even though Sink lies two levels down in a closed
    // branch. Tree order puts Kitchen and Sink, both under Home, before Work.
    QTest::newRow("any case, in tree order, collapsed branches too") << "k" << QStringList{"Kitchen", "Sink", "Work"};
    QTest::newRow("below a collapsed row") << "REPORT" << QStringList{"Report"};
    QTest::newRow("no match") << "zzz" << QStringList{};
    // A filter of spaces counts as no filter, so the indent and Home's open state are back.
    QTest::newRow("blank: the tree as it was opened") << "  " << QStringList{"Home", "  Kitchen", "  Garden", "Work"};
}

void TestMovePickerScreen::filterFindsTitlesAnywhere()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    auto picker = pickerOver(m_store);
    // The tester watches the model's signals and fails the test if rows change without matching
    // notices.
    QAbstractItemModelTester tester(picker->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    await(picker->load());
    picker->toggleExpanded(m_home);
    // This matches no title, so the filter under test replaces another filter and an empty list,
    // not the plain tree.
    picker->model()->setFilter(QStringLiteral("something"));
    picker->model()->setFilter(filter);
    QCOMPARE(modelRows(*picker), rows);
    QCOMPARE(visible(*picker), rows);
    if (!filter.trimmed().isEmpty()) {
        // Rows found by name are picked, not opened.
        for (int i = 0; i < picker->model()->rowCount(); ++i)
            QVERIFY(!picker->model()->data(picker->model()->index(i), PickerTreeModel::HasChildrenRole).toBool());
        // Work has a child, so a toggle that took effect under the filter would show up in the
        // last check as an extra Report row.
        picker->toggleExpanded(m_work);
        QCOMPARE(modelRows(*picker), rows);
    }
    // Cleared, the tree shows as it was opened.
    picker->model()->setFilter(QString());
    QCOMPARE(modelRows(*picker), (QStringList{"Home", "  Kitchen", "  Garden", "Work"}));
}

void TestMovePickerScreen::expandingShowsChildrenInOrder()
{
    auto picker = pickerOver(m_store);
    QAbstractItemModelTester tester(picker->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    await(picker->load());
    // Expanding and collapsing insert and remove only the rows below, never reset the list (a
    // reset sends the view back to the top).
    QSignalSpy resets(picker->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(picker->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(picker->model(), &QAbstractItemModel::rowsRemoved);
    picker->toggleExpanded(m_home);
    const QStringList open{QStringLiteral("Home"), QStringLiteral("  Kitchen"), QStringLiteral("  Garden"), QStringLiteral("Work")};
    QCOMPARE(visible(*picker), open);
    QCOMPARE(modelRows(*picker), open);
    // One notice covers both children. Its arguments are parent, first and last row, here 1 and 2
    // for Kitchen and Garden.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 1);
    QCOMPARE(inserted[0][2].toInt(), 2);
    QVERIFY(picker->model()->data(picker->model()->index(0), PickerTreeModel::ExpandedRole).toBool());

    picker->toggleExpanded(m_kitchen);
    QCOMPARE(modelRows(*picker), (QStringList{QStringLiteral("Home"), QStringLiteral("  Kitchen"), QStringLiteral("    Sink"), QStringLiteral("  Garden"), QStringLiteral("Work")}));
    // Collapsing Home takes Kitchen's open subtree away with it.
    picker->toggleExpanded(m_home);
    QCOMPARE(visible(*picker), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
    QCOMPARE(modelRows(*picker), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
    // The open subtree goes in a single removal: rows 1 to 3 are Kitchen, Sink and Garden.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][1].toInt(), 1);
    QCOMPARE(removed[0][2].toInt(), 3);
    QVERIFY(!picker->model()->data(picker->model()->index(0), PickerTreeModel::ExpandedRole).toBool());
    // Kitchen stays open underneath.
    picker->toggleExpanded(m_home);
    QCOMPARE(modelRows(*picker).size(), 5);
    // A leaf row changes only its own mark.
    picker->toggleExpanded(m_garden);
    // Garden has no children, so the list keeps its five rows.
    QCOMPARE(modelRows(*picker).size(), 5);
    QCOMPARE(resets.count(), 0);
}

// An empty store is a valid result: loading ends without an error, and the top level can still be
// chosen.
void TestMovePickerScreen::emptyDatabaseShowsOnlyTheTopRow()
{
    TempStore empty;
    auto picker = pickerOver(empty);
    await(picker->load());
    QVERIFY(!picker->loading());
    QVERIFY(picker->errorText().isEmpty());
    QCOMPARE(picker->model()->rowCount(), 0);
    QVERIFY(picker->topLevelEnabled());
}

// The first row makes the statement itself fail. The other two leave it valid but put a value of
// the wrong kind into one row, which SQLite allows in an ordinary typed column.
void TestMovePickerScreen::loadFailureShowsTheError_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("no table") << QStringLiteral("ALTER TABLE nodes RENAME TO nodes_elsewhere");
    QTest::newRow("task flag of the wrong kind") << QStringLiteral("UPDATE nodes SET is_task = 'yes' WHERE title = 'Child'");
    QTest::newRow("title of the wrong kind") << QStringLiteral("UPDATE nodes SET title = x'00ff' WHERE title = 'Child'");
}

void TestMovePickerScreen::loadFailureShowsTheError()
{
    QFETCH(QString, damage);
    TempStore broken;
    // The inner call runs first, as its id is the parent passed to the outer one.
    broken.add(QStringLiteral("Child"), broken.add(QStringLiteral("Root")));
    broken.db().exec(damage);
    auto picker = pickerOver(broken);
    await(picker->load());
    QVERIFY(picker->errorText().startsWith(QStringLiteral("Error: ")));
    // Nothing is listed, not even the undamaged Root: a failed load shows no partial tree.
    QCOMPARE(picker->model()->rowCount(), 0);
}

void TestMovePickerScreen::unwiredPickerShowsAnError()
{
    // No repository handed in: an error instead of a list that never fills.
    MovePickerScreen unwired;
    // The load has to finish even with nothing to read from, or this await would not return
    // normally.
    await(unwired.load());
    QVERIFY(!unwired.loading());
    QVERIFY(unwired.errorText().startsWith(QStringLiteral("Error: ")));
    QCOMPARE(unwired.model()->rowCount(), 0);
}

void TestMovePickerScreen::readsOffTheWindowThread()
{
    // Set up before start(), so the read cannot get past before it is held. The text has to match
    // the query the picker runs.
    HeldStatement held(kHeadingsRead);
    auto picker = pickerOver(m_store);
    picker->start();
    QVERIFY(picker->loading());
    QVERIFY(held.waitUntilReached());
    QVERIFY(held.thread() != QThread::currentThread());
    // The read is still going on, and the event loop turns meanwhile.
    bool turned = false;
    // A zero timer fires only when the event loop gets control. If the read blocked this thread,
    // turned would stay false.
    QTimer::singleShot(0, picker.get(), [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY(picker->loading());
    QCOMPARE(picker->model()->rowCount(), 0);

    // Only now can the read end. Its result reaches the picker through the event loop, which
    // QTRY_VERIFY keeps turning.
    held.release();
    QTRY_VERIFY(!picker->loading());
    QVERIFY(picker->errorText().isEmpty());
    QCOMPARE(visible(*picker), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
}

void TestMovePickerScreen::closedWhileLoading()
{
    HeldStatement held(kHeadingsRead);
    auto picker = pickerOver(m_store);
    // A QPointer becomes null when its object is destroyed, so the check after reset() proves that
    // the model goes with the picker.
    QPointer<PickerTreeModel> model = picker->model();
    picker->start();
    QVERIFY(held.waitUntilReached());
    // Closed and destroyed while the read is still held, so the result arrives with no picker to
    // receive it.
    picker->close();
    picker.reset();
    QVERIFY(!model);
    // The read ends on its own thread after the picker has gone; nothing is left waiting.
    held.release();
    // First the worker must end, then one turn of the event loop delivers whatever it queued. In
    // the other order a late delivery could go unnoticed.
    await(m_store.helper->workersDone());
    QTest::qWait(0);

    // The store is free for the next picker.
    auto next = pickerOver(m_store);
    await(next->load());
    QCOMPARE(visible(*next), (QStringList{QStringLiteral("Home"), QStringLiteral("Work")}));
}

void TestMovePickerScreen::damagedParentLinksStayFinite()
{
    // Two rows that name each other as parent, one of them its own too: unreachable from the
    // roots, so never shown, and excluding below one of them ends.
    TempStore damaged;
    const qint64 root = damaged.add(QStringLiteral("Root"));
    const qint64 a = damaged.add(QStringLiteral("A"), root);
    const qint64 b = damaged.add(QStringLiteral("B"), a);
    const qint64 self = damaged.add(QStringLiteral("Self"), root);
    // The values bind in order, so A now has B as its parent while B still has A. Links can only
    // be bent this way after both rows exist.
    damaged.db().execute(QStringLiteral("UPDATE nodes SET parent_id = ? WHERE id = ?"), {b, a});
    damaged.db().execute(QStringLiteral("UPDATE nodes SET parent_id = ? WHERE id = ?"), {self, self});
    // Going down from A leads to B and back to A, and from Self straight to itself, so the load
    // ends only if rows already met are not followed again.
    for (const qint64 moving : {a, self}) {
        auto picker = pickerOver(damaged);
        picker->setMovingNodeId(moving);
        picker->setMovingParentId(root);
        await(picker->load());
        QVERIFY(picker->errorText().isEmpty());
        picker->toggleExpanded(root);
        // Root is marked because it was given as the current parent. It opens to nothing, since
        // neither A nor Self names it as parent any more.
        QCOMPARE(visible(*picker), (QStringList{QStringLiteral("Root (x)")}));
    }
}

// No GUI is needed, but the core application provides the event loop that the timers and loads
// depend on.
QTEST_GUILESS_MAIN(TestMovePickerScreen)
#include "test_move_picker_screen.moc"
