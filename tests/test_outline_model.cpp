// The outline list model: rows follow the tree through precise inserts, removes, moves and data
// changes, checked by QAbstractItemModelTester throughout.

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/outline_model.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Drives an `OutlineModel` over a real `TreeProvider` and a temporary store, and checks the rows
// and the signals that announce them. A test seeds the store first, here also by writing single
// columns of `nodes`, then calls `Fixture::load`, which attaches the listeners and loads the tree.
// Later edits go through the tree and not the model, so every row change has to come from the
// model following its tree. Two checks then work together: `matchesTree` reads the model afresh,
// while `Mirror::matches` looks at a copy kept up to date by signals alone, which shows up a
// change that was made but not announced.
void setColumn(TempStore &store, qint64 id, const QString &column, const QVariant &value)
{
    store.db().execute(QStringLiteral("UPDATE nodes SET %1 = ? WHERE id = ?").arg(column), {value, id});
}

/// Counts every kind of change signal the model sends.
struct SignalLog
{
    // The spies start recording at construction, so `Fixture::load` creates the log before the
    // tree is initialized and the first insert is counted too.
    explicit SignalLog(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          reset(model, &QAbstractItemModel::modelReset), layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    // Called after the setup or between two stages of a test, so that the counts that follow
    // belong to one operation.
    void clear()
    {
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset, &layout})
            spy->clear();
    }
    QSignalSpy inserted, removed, moved, changed, reset, layout;
};

/// What a view that only listens to the change signals would show: rows are read when inserted,
/// re-read only for the rows and roles a dataChanged names, and shuffled as moves say.
class Mirror
{
public:
    explicit Mirror(QAbstractItemModel *model) : m_model(model)
    {
        // The new rows are already in the model when `rowsInserted` arrives, so they can be read
        // at once. Going upwards from `first` keeps each insert position right, because the rows
        // before it are in place by then.
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_rows.insert(row, read(row, {}));
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [this](const QModelIndex &, int first, int last) {
            m_rows.remove(first, last - first + 1);
        });
        // Qt gives `destination` in the numbering from before the move, as the row the block is
        // put in front of. Once the block is cut out, a downward target has shifted up by the
        // block's size. In a list of five, moving rows 0 to 2 to destination 5 inserts at 5 - 3 =
        // 2, while an upward move uses the destination as it is.
        QObject::connect(model, &QAbstractItemModel::rowsMoved, model,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const QList<QMap<int, QVariant>> block = m_rows.mid(first, last - first + 1);
                             m_rows.remove(first, block.size());
                             const int at = destination > last ? destination - int(block.size()) : destination;
                             for (int i = 0; i < block.size(); ++i)
                                 m_rows.insert(at + i, block[i]);
                         });
        // Only the named roles are refreshed, and the others keep their old values. A
        // `dataChanged` that leaves out a role that did change therefore makes `matches` fail
        // later. An empty role list means all roles, which `read` takes care of.
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 const QMap<int, QVariant> fresh = read(row, roles);
                                 for (auto it = fresh.begin(); it != fresh.end(); ++it)
                                     m_rows[row][it.key()] = it.value();
                             }
                         });
        // After a layout change or a reset a view asks for everything again.
        QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [this] { rereadAll(); });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [this] { rereadAll(); });
        rereadAll();
    }

    /// The mirror agrees with the tree's visible rows.
    bool matches(const TreeProvider &tree) const
    {
        const QList<VisibleRow> rows = tree.flatRows();
        // The sizes are compared first because the loop below indexes `m_rows` by the tree's row
        // numbers.
        if (m_rows.size() != rows.size()) {
            qWarning() << "mirror has" << m_rows.size() << "rows, tree" << rows.size();
            return false;
        }
        for (int i = 0; i < rows.size(); ++i) {
            // The id is dereferenced below, so each visible node must already have one.
            const TreeNode &node = *rows[i].node;
            const QMap<int, QVariant> &r = m_rows[i];
            // A root node has no `parentId` and is compared as 0, which is also what `toLongLong`
            // gives for an invalid variant. The due date is compared only for being there or not,
            // not for its value.
            const bool same = r.value(OutlineModel::NodeIdRole).toLongLong() == *node.id
                && r.value(OutlineModel::DepthRole).toInt() == rows[i].depth
                && r.value(OutlineModel::HasChildrenRole).toBool() == rows[i].hasChildren
                && r.value(OutlineModel::TitleRole).toString() == node.title
                && r.value(OutlineModel::IsExpandedRole).toBool() == node.isExpanded
                && r.value(OutlineModel::IsTaskRole).toBool() == node.isTask
                && r.value(OutlineModel::CompletedRole).toBool() == node.completed
                && r.value(OutlineModel::IsCodeRole).toBool() == node.isCode
                && r.value(OutlineModel::ParentIdRole).toLongLong() == node.parentId.value_or(0)
                && r.value(OutlineModel::DueDateRole).isValid() == node.dueDate.has_value();
            if (!same) {
                qWarning() << "mirror row" << i << "differs:" << r.value(OutlineModel::TitleRole) << node.title
                           << "depth" << r.value(OutlineModel::DepthRole) << rows[i].depth;
                return false;
            }
        }
        return true;
    }

private:
    // An empty `roles` means every role in `roleNames()`, as in Qt's own `dataChanged` convention.
    // Inserts and full rereads pass an empty list for that reason.
    QMap<int, QVariant> read(int row, const QList<int> &roles) const
    {
        QMap<int, QVariant> out;
        const QList<int> wanted = roles.isEmpty() ? m_model->roleNames().keys() : roles;
        for (int role : wanted)
            out.insert(role, m_model->index(row, 0).data(role));
        return out;
    }
    void rereadAll()
    {
        m_rows.clear();
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_rows.append(read(row, {}));
    }

    QAbstractItemModel *m_model;
    // One map of role to value for each row, in row order. Apart from full rereads, it changes
    // only by what the signals say.
    QList<QMap<int, QVariant>> m_rows;
};

// Members are destroyed in reverse order of declaration, so the model goes before the tree it
// reads, and the tree before the store whose `repo` it was given. New members have to keep that
// order.
struct Fixture
{
    TempStore store;
    std::unique_ptr<TreeProvider> tree;
    std::unique_ptr<OutlineModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<SignalLog> log;
    std::unique_ptr<Mirror> mirror;

    // Call this after seeding the store. The tester, the log and the mirror are attached while the
    // tree is not yet loaded, so that they see the first load as ordinary inserts. Creating them
    // after `initialize` would leave `firstLoadInsertsRows` with nothing to count.
    void load()
    {
        tree = std::make_unique<TreeProvider>(store.repo.get());
        model = std::make_unique<OutlineModel>(tree.get());
        // In `QtTest` mode a broken model rule is reported as a failure of the running test. The
        // tester listens to the model's signals, so it keeps checking through every later edit.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        log = std::make_unique<SignalLog>(model.get());
        mirror = std::make_unique<Mirror>(model.get());
        await(tree->initialize());
    }
    // Looks the node up in the tree on each call. Tests keep ids rather than nodes, since a reload
    // can replace the node objects.
    NodePtr node(qint64 id) const { return tree->nodeById(id); }
};

/// The model shows exactly what `flatRows` says, field for field.
bool matchesTree(const OutlineModel &model, const TreeProvider &tree)
{
    const QList<VisibleRow> rows = tree.flatRows();
    if (model.rowCount() != rows.size()) {
        qWarning() << "row count" << model.rowCount() << "expected" << rows.size();
        return false;
    }
    for (int i = 0; i < rows.size(); ++i) {
        const QModelIndex index = model.index(i);
        const TreeNode &node = *rows[i].node;
        // Besides the values, the last condition wants the very same node object as the tree has,
        // so a row still holding an outdated object fails even when its fields are equal.
        // `IsCodeRole` and `ParentIdRole` are compared in `Mirror::matches` only.
        const bool same = index.data(OutlineModel::NodeIdRole).toLongLong() == *node.id
            && index.data(OutlineModel::DepthRole).toInt() == rows[i].depth
            && index.data(OutlineModel::HasChildrenRole).toBool() == rows[i].hasChildren
            && index.data(OutlineModel::TitleRole).toString() == node.title
            && index.data(OutlineModel::IsExpandedRole).toBool() == node.isExpanded
            && index.data(OutlineModel::IsTaskRole).toBool() == node.isTask
            && index.data(OutlineModel::CompletedRole).toBool() == node.completed
            && index.data(OutlineModel::DueDateRole).isValid() == node.dueDate.has_value()
            && model.nodeAt(i).get() == rows[i].node.get();
        if (!same) {
            qWarning() << "row" << i << "differs:" << index.data(OutlineModel::TitleRole) << node.title;
            return false;
        }
    }
    return true;
}

// Lets the random test try moves that the tree may refuse: an `Error` ends the task quietly, and
// the rows are still compared afterwards. Any other exception passes through to the caller.
QCoro::Task<> ignoreErrors(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const Error &) {
    }
}

} // namespace

// Each test builds its own `Fixture`, so no store, tree or log is shared and the tests can run in
// any order or alone.
class TestOutlineModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstLoadInsertsRows()
    {
        Fixture f;
        f.store.add(QStringLiteral("A"));
        f.store.add(QStringLiteral("B"));
        f.load();
        QCOMPARE(f.model->count(), 2);
        // Both roots arrive in one `rowsInserted`, not one signal per row and not a reset.
        QCOMPARE(f.log->inserted.count(), 1);
        QCOMPARE(f.log->reset.count(), 0);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
        const QHash<int, QByteArray> roles = f.model->roleNames();
        for (const char *name : {"nodeId", "title", "depth", "hasChildren", "isExpanded", "isTask", "completed",
                                 "dueDate", "isCode", "parentId", "hasContent"})
            QVERIFY2(roles.values().contains(name), name);
    }

    // Opening or closing a node has to be announced as one block of rows, plus a data change for
    // the node's own expand mark.
    void expandAndCollapseAreBlocks()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        for (int i = 0; i < 3; ++i)
            f.store.add(QStringLiteral("A%1").arg(i), a);
        f.store.add(QStringLiteral("B"));
        f.load();
        f.log->clear();

        await(f.tree->toggleExpanded(f.node(a)));
        QCOMPARE(f.log->inserted.count(), 1);
        // Arguments 1 and 2 of `rowsInserted` are the first and last new row. A is row 0, so its
        // three children take rows 1 to 3 and B goes from row 1 to row 4.
        QCOMPARE(f.log->inserted.first().at(1).toInt(), 1);
        QCOMPARE(f.log->inserted.first().at(2).toInt(), 3);
        QCOMPARE(f.log->changed.count(), 1); // the expand mark of A
        QCOMPARE(f.log->changed.first().at(0).value<QModelIndex>().row(), 0);
        QVERIFY(f.log->changed.first().at(2).value<QList<int>>().contains(OutlineModel::IsExpandedRole));
        // Counts cannot be negative, so a sum of 0 proves that each of these signals stayed
        // silent.
        QCOMPARE(f.log->removed.count() + f.log->moved.count() + f.log->reset.count(), 0);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));

        f.log->clear();
        await(f.tree->toggleExpanded(f.node(a)));
        QCOMPARE(f.log->removed.count(), 1);
        QCOMPARE(f.log->inserted.count() + f.log->moved.count() + f.log->reset.count(), 0);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
    }

    // Each data row names an edit, which the test turns into a tree call, and the role that the
    // resulting `dataChanged` must include.
    void editsAreDataChangesOfOneRow_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("role");
        QTest::newRow("rename") << QStringLiteral("rename") << int(OutlineModel::TitleRole);
        QTest::newRow("complete") << QStringLiteral("complete") << int(OutlineModel::CompletedRole);
        QTest::newRow("due date") << QStringLiteral("due") << int(OutlineModel::DueDateRole);
        QTest::newRow("code mode") << QStringLiteral("code") << int(OutlineModel::IsCodeRole);
    }

    void editsAreDataChangesOfOneRow()
    {
        QFETCH(QString, edit);
        QFETCH(int, role);
        Fixture f;
        f.store.add(QStringLiteral("A"));
        const qint64 b = f.store.add(QStringLiteral("B"));
        f.store.add(QStringLiteral("C"));
        // B is made a task before loading so that the "complete" case has a task to toggle. The
        // other cases run with the same setting.
        setColumn(f.store, b, QStringLiteral("is_task"), 1);
        f.load();
        f.log->clear();
        if (edit == QLatin1String("rename")) {
            await(f.tree->rename(f.node(b), QStringLiteral("Bee")));
        } else if (edit == QLatin1String("complete")) {
            await(f.tree->toggleTaskComplete(f.node(b)));
        } else if (edit == QLatin1String("due")) {
            await(f.tree->setDueDate(f.node(b), DateTime::localMidnight(QDate(2031, 5, 6))));
            QCOMPARE(f.model->index(1).data(OutlineModel::DueDateRole).toDateTime().date(), QDate(2031, 5, 6));
        } else {
            // Only `isCode` is set in the update. This last branch serves the "code" row of the
            // data table.
            TreeProvider::TextUpdate update;
            update.isCode = true;
            await(f.tree->updateNodeText(f.node(b), update));
        }
        QCOMPARE(f.log->changed.count(), 1);
        const QList<QVariant> args = f.log->changed.first();
        // The first and last index of the change are both row 1, which is B, so neither A nor C is
        // announced as changed.
        QCOMPARE(args.at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(args.at(1).value<QModelIndex>().row(), 1);
        QVERIFY(args.at(2).value<QList<int>>().contains(role));
        QCOMPARE(f.log->inserted.count() + f.log->removed.count() + f.log->moved.count() + f.log->reset.count(), 0);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
    }

    // The visible rows start as A, A1, A1x, B, with both A and A1 open. Adding, deleting and
    // restoring must each come out as a single block.
    void addAndDelete()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        const qint64 a1 = f.store.add(QStringLiteral("A1"), a);
        f.store.add(QStringLiteral("A1x"), a1);
        f.store.add(QStringLiteral("B"));
        setColumn(f.store, a, QStringLiteral("is_expanded"), 1);
        setColumn(f.store, a1, QStringLiteral("is_expanded"), 1);
        f.load();
        f.log->clear();

        await(f.tree->addChild(f.node(a), QStringLiteral("A2")));
        QCOMPARE(f.log->inserted.count(), 1);
        // A2 comes after the whole open subtree of A1, not right after A1 itself: A1x is at row 2,
        // so A2 gets row 3 and B moves on to row 4.
        QCOMPARE(f.log->inserted.first().at(1).toInt(), 3);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));

        f.log->clear();
        const auto snapshot = await(f.tree->deleteNode(f.node(a1)));
        QCOMPARE(f.log->removed.count(), 1);
        // Deleting A1 takes its visible child along, so rows 1 to 2 go in one signal.
        QCOMPARE(f.log->removed.first().at(1).toInt(), 1);
        QCOMPARE(f.log->removed.first().at(2).toInt(), 2);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));

        f.log->clear();
        // The snapshot from the deletion brings back A1 together with A1x, and both must return in
        // one insert.
        await(f.tree->restoreSnapshot(*snapshot));
        QCOMPARE(f.log->inserted.count(), 1);
        QCOMPARE(f.log->reset.count(), 0);
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
    }

    void reorderMovesRowsAndKeepsPersistentIndexes()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        f.store.add(QStringLiteral("A1"), a);
        f.store.add(QStringLiteral("A2"), a);
        f.store.add(QStringLiteral("B"));
        const qint64 c = f.store.add(QStringLiteral("C"));
        setColumn(f.store, a, QStringLiteral("is_expanded"), 1);
        f.load();
        // A persistent index is adjusted by the model as rows move. It stands for a view's
        // selection or current item, which has to stay with its node.
        const QPersistentModelIndex held(f.model->index(2)); // A2
        f.log->clear();

        // The order goes from A, A1, A2, B, C to B, C, A, A1, A2. The held A2 was at row 2 and
        // must end up at row 4 without being removed and inserted again.
        await(f.tree->reorderSibling(f.node(a), f.node(c), true));
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
        QCOMPARE(f.log->moved.count(), 1); // A with its children, as one block
        QCOMPARE(f.log->inserted.count() + f.log->removed.count() + f.log->reset.count(), 0);
        QVERIFY(held.isValid());
        QCOMPARE(held.data(OutlineModel::TitleRole).toString(), QStringLiteral("A2"));
        QCOMPARE(held.row(), 4);
    }

    // Sorting 200 children could take a great many single moves. The model is expected to announce
    // it as one `layoutChanged` and still carry persistent indexes along.
    void wideSortIsOneLayoutChange()
    {
        Fixture f;
        const qint64 p = f.store.add(QStringLiteral("P"));
        // The fixed seed gives the same titles on every run.
        QRandomGenerator random(7);
        for (int i = 0; i < 200; ++i)
            f.store.add(QStringLiteral("n%1").arg(random.bounded(100000), 6, 10, QLatin1Char('0')), p);
        setColumn(f.store, p, QStringLiteral("is_expanded"), 1);
        f.load();
        const QPersistentModelIndex held(f.model->index(100));
        // The row is remembered by id because two random titles may be equal.
        const qint64 heldId = held.data(OutlineModel::NodeIdRole).toLongLong();
        f.log->clear();

        await(f.tree->sortChildren(f.node(p), SortMode::titleAsc));
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
        QCOMPARE(f.log->reset.count(), 0);
        QCOMPARE(f.log->inserted.count() + f.log->removed.count(), 0);
        QCOMPARE(f.log->layout.count(), 1);
        QVERIFY(f.model->lastDiff().layoutChanged);
        QCOMPARE(held.data(OutlineModel::NodeIdRole).toLongLong(), heldId);
        // Checks the same id through the model's own lookup at the new row, so the persistent
        // index and the row list have to agree.
        QCOMPARE(f.model->nodeIdAt(held.row()), heldId);
    }

    // The rows go from A, A1, A2, B to A, A2, B, B1, A1. One operation thus mixes a move, a depth
    // change and the opening of the new parent.
    void moveBetweenParents()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        const qint64 a1 = f.store.add(QStringLiteral("A1"), a);
        f.store.add(QStringLiteral("A2"), a);
        const qint64 b = f.store.add(QStringLiteral("B"));
        f.store.add(QStringLiteral("B1"), b);
        setColumn(f.store, a, QStringLiteral("is_expanded"), 1);
        f.load();
        f.log->clear();
        // A1 goes under collapsed B: B opens and shows B1 and A1.
        await(f.tree->moveTo(f.node(a1), b));
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
        QCOMPARE(f.log->reset.count(), 0);
        // A1 keeps its delegate: it is moved (with a new depth), and only B1 is new.
        QCOMPARE(f.model->lastDiff().removed, 0);
        // `lastDiff` tells how the model got to the new rows. Removing A1 and inserting it again
        // would give the same final list, but with `removed` at 1 and `inserted` at 2.
        QCOMPARE(f.model->lastDiff().inserted, 1);
        QCOMPARE(f.model->lastDiff().moveSignals, 1);
    }

    void reloadKeepsRowsUntilLoaded()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        f.store.add(QStringLiteral("A1"), a);
        f.store.add(QStringLiteral("B"));
        setColumn(f.store, a, QStringLiteral("is_expanded"), 1);
        f.load();
        // B is at row 2, behind A and A1. C is added as a root after it, so the held index must
        // still say row 2 after the reload.
        const QPersistentModelIndex held(f.model->index(2)); // B
        f.store.add(QStringLiteral("C"));                    // arrives from elsewhere
        f.log->clear();
        QList<int> countsAtNotify;
        // Records the row count at each `changed` signal, since a list that is emptied and
        // refilled during the reload would look right again by the time `reload` ends.
        connect(f.tree.get(), &TreeProvider::changed, this, [&] { countsAtNotify << f.model->count(); });

        await(f.tree->reload());
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
        QCOMPARE(f.log->removed.count() + f.log->reset.count(), 0);
        QCOMPARE(f.log->inserted.count(), 1);
        QVERIFY(!countsAtNotify.contains(0));
        QCOMPARE(held.row(), 2);
        // The rows now hold the reloaded objects.
        QCOMPARE(f.model->nodeAt(0).get(), f.tree->roots().front().get());
    }

    // Unlike a successful reload, a failed one leaves no rows behind. The failure is reported
    // through `hasLoadError` and not thrown out of `reload`.
    void failedReloadEmptiesRows()
    {
        Fixture f;
        const qint64 a = f.store.add(QStringLiteral("A"));
        f.load();
        // Puts text where the loader expects a task flag, so that reading the node fails.
        setColumn(f.store, a, QStringLiteral("is_task"), QStringLiteral("bad"));
        // Has to be set up before the reload, because it applies to messages still to come. The
        // test also fails if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^TreeProvider\\.initialize error: ")));
        await(f.tree->reload());
        QVERIFY(f.tree->hasLoadError());
        QCOMPARE(f.model->count(), 0);
    }

    // Giving the model another tree, or none, is a case where a full reset is expected. With a
    // null tree the model is valid and has no rows.
    void switchingTreesResets()
    {
        Fixture f;
        f.store.add(QStringLiteral("A"));
        f.load();
        QSignalSpy reset(f.model.get(), &QAbstractItemModel::modelReset);
        f.model->setTree(nullptr);
        QCOMPARE(f.model->count(), 0);
        QCOMPARE(reset.count(), 1);
        f.model->setTree(f.tree.get());
        QCOMPARE(f.model->count(), 1);
        // `nodeIdAt` and `rowOf` undo each other for a row that exists, and an id without a row
        // gives -1.
        QCOMPARE(f.model->rowOf(f.model->nodeIdAt(0)), 0);
        QCOMPARE(f.model->rowOf(123456), -1);
    }

    // Runs up to 300 random edits and compares the model and the mirror with the tree after each
    // one, to reach mixtures the small tests do not cover. The seed is fixed, so a failing step
    // number can be reproduced as long as the order of the random draws stays the same.
    void randomOperationsStayInStep()
    {
        Fixture f;
        QRandomGenerator random(20240611);
        QList<qint64> ids;
        for (int i = 0; i < 60; ++i) {
            std::optional<qint64> parent;
            // About two in three nodes get a parent, picked from the ids already added, so the
            // parent exists and no cycle can form. The first node is always a root because `ids`
            // is still empty.
            if (!ids.isEmpty() && random.bounded(3) != 0)
                parent = ids[random.bounded(int(ids.size()))];
            ids << f.store.add(QStringLiteral("n%1").arg(i), parent);
            if (random.bounded(2))
                setColumn(f.store, ids.last(), QStringLiteral("is_expanded"), 1);
        }
        f.load();
        QVERIFY(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree));
        // The log is cleared only here, so the counts at the end cover all the steps together.
        f.log->clear();

        // `bounded` needs a range that is not empty, so a model without rows gives a null node, on
        // which the loop stops.
        auto pickVisible = [&]() -> NodePtr {
            const int rows = f.model->rowCount();
            return rows ? f.model->nodeAt(random.bounded(rows)) : NodePtr();
        };
        for (int step = 0; step < 300; ++step) {
            const NodePtr node = pickVisible();
            // May be the same node as `node`, so the moves below can be asked to put a node in
            // relation to itself.
            const NodePtr other = pickVisible();
            if (!node)
                break;
            switch (random.bounded(9)) {
            case 0:
            case 1:
                await(f.tree->toggleExpanded(node));
                break;
            case 2:
                // One time in four the parent is null, which adds a root node.
                await(f.tree->addChild(random.bounded(4) ? node : NodePtr(), QStringLiteral("s%1").arg(step)));
                break;
            case 3:
                // A deletion takes the whole subtree with it. Skipping it at 20 visible rows or
                // fewer keeps enough rows for the remaining steps.
                if (f.model->rowCount() > 20)
                    await(f.tree->deleteNode(node));
                break;
            case 4:
                // One time in five there is no target id, which asks for a move to the top level.
                await(ignoreErrors(f.tree->moveTo(node, random.bounded(5) ? other->id : std::nullopt)));
                break;
            case 5:
                // The wrapper coroutine gives `ignoreErrors` the `Task<>` it takes and drops any
                // result of the move. The lambda captures by reference and is a temporary, which
                // lives until the end of this whole statement. The task must therefore be awaited
                // here and not stored for later.
                await(ignoreErrors([&]() -> QCoro::Task<> {
                    co_await f.tree->moveAndPositionAt(other, random.bounded(2) != 0, node);
                }()));
                break;
            case 6:
                // One time in three the parent is null, which sorts the root nodes. The cast
                // covers the sort modes with values 0 to 2.
                await(f.tree->sortChildren(random.bounded(3) ? node : NodePtr(),
                                           SortMode(random.bounded(3))));
                break;
            case 7:
                await(f.tree->rename(node, QStringLiteral("r%1").arg(step)));
                break;
            case 8:
                await(f.tree->toggleTaskComplete(node));
                break;
            }
            // Checked inside the loop so that the message names the first step that went wrong,
            // not some later result of it.
            QVERIFY2(matchesTree(*f.model, *f.tree) && f.mirror->matches(*f.tree), qPrintable(QStringLiteral("after step %1").arg(step)));
        }
        QCOMPARE(f.log->reset.count(), 0);
        // Makes sure the run really had rows change places, by move or layout change, so the
        // comparisons did not pass on inserts and removes alone.
        QVERIFY(f.log->moved.count() + f.log->layout.count() > 0);
    }
};

// Models, signals and awaited tasks need an event loop but no window, so the test runs on a
// `QCoreApplication` and works without a display.
QTEST_GUILESS_MAIN(TestOutlineModel)
#include "test_outline_model.moc"
