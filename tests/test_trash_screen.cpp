// The trash screen's flows with scripted answers: its lines, "Restore" as one undoable step,
// "Delete forever" and "Empty trash" behind their confirmations, and a closed screen that stops.

#include <QTest>

#include "model/timestamps.h"
#include "screens/snackbar_messenger.h"
#include "screens/trash_screen.h"
#include "scripted_dialog_host.h"
#include "test_support.h"
#include "tree/tree_history.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// A trash with known contents: Home stays live, Work was deleted together with its child Plan, and
// Later was deleted on its own. The tree and the screen work on the same store. Members are
// destroyed in reverse order, so the screen goes before the messenger, host, tree and store it was
// given.
struct Fixture
{
    TempStore store;
    TreeProvider tree{store.repo.get()};
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    TrashScreen screen;
    qint64 home = 0, work = 0, plan = 0, later = 0;

    Fixture()
    {
        home = store.add(QStringLiteral("Home"));
        work = store.add(QStringLiteral("Work"), home);
        plan = store.add(QStringLiteral("Plan"), work);
        later = store.add(QStringLiteral("Later"));
        // Written before initialize(), so the tree loads with Home already expanded; Work, a child
        // of Home, is looked up with nodeById() below.
        await(store.repo->setExpanded(home, true));
        await(tree.initialize());
        // Later is deleted first and Work second, so a newest-first list must start with Work.
        // Ordering by creation instead would put Later on top.
        await(tree.deleteNode(tree.nodeById(later)));
        await(tree.deleteNode(tree.nodeById(work)));
        screen.setTree(&tree);
        screen.setDialogHost(&host);
        screen.setMessenger(&messenger);
        await(screen.load());
    }

    QStringList lines()
    {
        QStringList out;
        TrashLinesModel *model = screen.lines();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i);
            // A detail reads "Home · deleted … · 2 nodes". Section 0 is the path and section 2
            // onwards the count; section 1 carries the time of the delete, which differs on each
            // run, and is left out. Work thus gives "Work|Home|2 nodes".
            out << model->data(index, TrashLinesModel::TitleRole).toString() + QLatin1Char('|')
                    + model->data(index, TrashLinesModel::DetailRole).toString().section(QStringLiteral(" · "), 0, 0)
                    + QLatin1Char('|')
                    + model->data(index, TrashLinesModel::DetailRole).toString().section(QStringLiteral(" · "), 2);
        }
        return out;
    }

    int deleted(qint64 id) { return store.column(id, QStringLiteral("sync_deleted")).toInt(); }
    // A row in the trash still has its id, so this stays true after an ordinary delete and turns
    // false once the row is gone for good.
    bool exists(qint64 id) { return store.column(id, QStringLiteral("id")).isValid(); }
};

} // namespace

class TestTrashScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesNewestFirst()
    {
        Fixture f;
        QCOMPARE(f.lines(), (QStringList{QStringLiteral("Work|Home|2 nodes"), QStringLiteral("Later|top level|1 node")}));
        QVERIFY(!f.screen.empty());
    }

    void eachLineSaysWhereTheDeleteCameFrom_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("detail");
        // Built through the local zone because the line shows local time: 10:20 UTC reads 12:20 on
        // a machine at UTC+2, so a fixed text would depend on where the test runs.
        const QString at = DateTime::parse(QStringLiteral("2027-03-03T10:20:00.000Z"))->toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QTest::newRow("this device") << int(TrashOrigin::ThisDevice) << qint64(1)
                                     << QStringLiteral("Home · deleted %1 on this device · 1 node").arg(at);
        QTest::newRow("another device") << int(TrashOrigin::OtherDevice) << qint64(2)
                                        << QStringLiteral("Home · deleted %1 on another device · 2 nodes").arg(at);
        QTest::newRow("Replace all") << int(TrashOrigin::ReplaceAll) << qint64(40)
                                     << QStringLiteral("Home · removed %1 by Replace all · 40 nodes").arg(at);
    }

    void eachLineSaysWhereTheDeleteCameFrom()
    {
        QFETCH(int, origin);
        QFETCH(qint64, count);
        QFETCH(QString, detail);
        TrashEntry entry;
        entry.path = QStringLiteral("Home");
        entry.deletedAt = QStringLiteral("2027-03-03T10:20:00.000Z");
        entry.origin = TrashOrigin(origin);
        entry.nodeCount = count;
        QCOMPARE(TrashLinesModel::detailOf(entry), detail);
    }

    void restoreIsOneStepAndSaysSo()
    {
        Fixture f;
        await(f.screen.restoreFlow(f.work));
        // Plan was deleted along with Work, so the one restore has to bring back both.
        QCOMPARE(f.deleted(f.work), 0);
        QCOMPARE(f.deleted(f.plan), 0);
        QCOMPARE(f.messenger.text(), QStringLiteral("Restored \"Work\""));
        QCOMPARE(f.lines(), QStringList{QStringLiteral("Later|top level|1 node")});
        QCOMPARE(f.tree.history()->undoText(), QStringLiteral("restore of \"Work\""));
        // A line the trash no longer holds (restored elsewhere meanwhile) says so.
        await(f.screen.restoreFlow(f.work));
        QCOMPARE(f.messenger.text(), QStringLiteral("Can't restore: it is no longer in the trash."));
    }

    void confirmationsDecide_data()
    {
        QTest::addColumn<bool>("emptyAll");
        QTest::addColumn<bool>("yes");
        QTest::newRow("delete forever, confirmed") << false << true;
        QTest::newRow("delete forever, cancelled") << false << false;
        QTest::newRow("empty trash, confirmed") << true << true;
        QTest::newRow("empty trash, cancelled") << true << false;
    }

    void confirmationsDecide()
    {
        QFETCH(bool, emptyAll);
        QFETCH(bool, yes);
        Fixture f;
        f.host.answerConfirm(yes);
        if (emptyAll)
            await(f.screen.emptyTrashFlow());
        else
            await(f.screen.deleteForeverFlow(f.work));
        // value(0) yields a default-constructed entry when no dialog was opened, so a missing
        // confirmation fails in the next comparison instead of reading past the end of the list.
        const auto ask = f.host.asks().value(0);
        QCOMPARE(ask.params.value(QStringLiteral("destructive")).toBool(), true);
        // The 3 counts nodes, not lines: Work, Plan and Later, shown as two lines in the trash.
        QCOMPARE(ask.params.value(QStringLiteral("text")).toString(),
                 emptyAll ? QStringLiteral("3 deleted nodes will be removed from this device for good.")
                          : QStringLiteral("\"Work\" and everything in it will be removed from this device for good."));
        QCOMPARE(f.exists(f.work), !yes);
        QCOMPARE(f.exists(f.plan), !yes);
        // Later goes only when the whole trash is emptied: a confirmed "Delete forever" gives
        // !(true && false), so it must still exist.
        QCOMPARE(f.exists(f.later), !(yes && emptyAll));
        QVERIFY(f.exists(f.home));
        QCOMPARE(f.screen.empty(), yes && emptyAll);
        if (yes)
            QCOMPARE(f.messenger.text(), emptyAll ? QStringLiteral("Emptied the trash") : QStringLiteral("Removed \"Work\" for good"));
    }

    void closedScreenStopsTheFlow()
    {
        Fixture f;
        // The answer is yes, but its callback closes the screen before the flow can act on it.
        // Work must survive, which shows that the flow checks for a closed screen after the dialog
        // and not just for the answer.
        f.host.answer(QString::fromLatin1(dialogkind::Confirm), QVariant(true), [&] { f.screen.close(); });
        await(f.screen.deleteForeverFlow(f.work));
        QVERIFY(f.exists(f.work));
    }
};

QTEST_GUILESS_MAIN(TestTrashScreen)
#include "test_trash_screen.moc"
