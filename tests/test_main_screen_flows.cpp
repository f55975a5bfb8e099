// The outline screen's flows, driven by scripted dialog answers over a real database file.

#include <functional>

#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "scripted_dialog_host.h"
#include "screens/export_flow.h"
#include "screens/main_screen.h"
#include "screens/outline_blocks.h"
#include "screens/outline_drag_controller.h"
#include "screens/snackbar_messenger.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

/// A screen over a fresh store, its tree state loaded.
struct Fixture
{
    // The order of the members matters. The tree is built from the store's repository, so the
    // store comes first. Members are destroyed in reverse, so the drag controller and the screen
    // go before the tree, host and messenger they were given pointers to.
    TempStore store;
    TreeProvider tree{store.repo.get()};
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    MainScreen screen;
    OutlineDragController drag;

    // Only connects the parts and loads nothing. A test can therefore add rows to the store first
    // and then choose between load() and the screen's own start-up, firstDisplay() or startUp().
    Fixture()
    {
        drag.setScreen(&screen);
        screen.setTree(&tree);
        screen.setDialogHost(&host);
        screen.setMessenger(&messenger);
    }

    // Call this after adding rows through the store: they go straight into the file, and the tree
    // learns of them when it loads.
    void load() { await(tree.initialize()); }

    // Gives null for a node that is in the file but not loaded, for example one deep inside
    // collapsed branches. Tests that need a nested node therefore expand its ancestors before
    // load().
    NodePtr node(qint64 id) const { return tree.nodeById(id); }

    /// Live titles under a parent (none: the roots), in display order, read from the file.
    QStringList titlesUnder(std::optional<qint64> parent)
    {
        // The roots need a statement of their own, because in SQL a comparison "parent_id = NULL"
        // matches no row. The id settles the order of rows with the same sort_order.
        const auto rows = parent
            ? store.db().query(QStringLiteral("SELECT title FROM nodes WHERE parent_id = ? AND sync_deleted = 0 ORDER BY sort_order, id"), {*parent})
            : store.db().query(QStringLiteral("SELECT title FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY sort_order, id"));
        QStringList titles;
        for (const Row &row : rows)
            titles << row.value(QStringLiteral("title")).toString();
        return titles;
    }

    // Looks among live rows only, so a deleted node gives nullopt. Tests keep their titles
    // distinct where they use this, and those that dereference the result at once expect the row
    // to exist.
    std::optional<qint64> idOf(const QString &title)
    {
        const QVariant id = store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ? AND sync_deleted = 0"), {title});
        return id.isValid() && !id.isNull() ? std::optional(id.toLongLong()) : std::nullopt;
    }

    /// Everything in the nodes table, to prove that nothing was written.
    QString dump()
    {
        // Deleted rows are included and all columns are written out, so a changed position,
        // expansion flag or sync flag shows up as well as a changed title. An empty table gives an
        // empty string.
        QString text;
        for (const Row &row : store.db().query(QStringLiteral("SELECT * FROM nodes ORDER BY id"))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
            text += QLatin1Char('\n');
        }
        return text;
    }
};

const QString kTitlePrompt = QString::fromLatin1(dialogkind::TitlePrompt);
const QString kDestination = QString::fromLatin1(dialogkind::Destination);
const QString kMovePicker = QString::fromLatin1(dialogkind::MovePicker);
const QString kPageEditor = QString::fromLatin1(dialogkind::PageEditor);

} // namespace

// Each test queues its dialog answers on the scripted host, awaits a flow of the screen, and then
// looks at three places: what the host was asked, what the file holds, and what the messenger
// shows. Answers must be queued before the flow that uses them starts, in the order in which its
// dialogs open.
class TestMainScreenFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancellingWritesNothing_data();
    void cancellingWritesNothing();
    void closedScreenStopsTheFlow_data();
    void closedScreenStopsTheFlow();
    void newNoteAndTaskCreateWhereChosen();
    void newTaskStoresTheChosenDueDay();
    void creatingUnderAnUnloadedParentShowsAllItsChildren_data();
    void creatingUnderAnUnloadedParentShowsAllItsChildren();
    void inboxIsCreatedEvenWhenTheTitleIsCancelled();
    void cancelledPickerReturnsToTheSheet();
    void checklistSkipsBlankLinesAndKeepsOrder();
    void quickCaptureReportsSuccessAndFailure();
    void moveShowsMessagesAndUndoes_data();
    void moveShowsMessagesAndUndoes();
    void deleteAndUndoRestoresInPlace();
    void snackUndoAndCtrlZAreOneStep();
    void flowsRecordOneStepEach();
    void renameAsksForATitleOnly();
    void nodeMenuRunsTheChosenEntry();
    void canDrop_data();
    void canDrop();
    void dispatchDropChoosesReorderOrReparent();
    void dropIntoOwnDescendantIsRefusedWithItsMessage();
    void dragStateFollowsTheZones();
    void autoScrollSpeed_data();
    void autoScrollSpeed();
    void autoScrollTickMovesTheListWithinItsRange();
    void splitLayoutFollowsWindowAndSetting();
    void welcomeOnlyForAnEmptyFirstLoad();
    void filesOpenOneByOneAfterTheTreeShows();
    void goToShowsTheRowOrOpensThePage_data();
    void goToShowsTheRowOrOpensThePage();
    void captureAskedBeforeTheTreeShowsWaitsForIt();
    void zoomIsKeptAcrossRestarts();
    void deletingTheZoomedBranchZoomsOutToWhatStays_data();
    void deletingTheZoomedBranchZoomsOutToWhatStays();
    void zoomedCreationAndCollapseStayInside();
    void blockMovesAreOneStepAndKeepTheTreeInStep();
};

// --- Cancelling ----------------------------------------------------------------------------------

namespace {
// One way to back out of a flow. The test calls script first to queue the answers and then awaits
// the task that run returns.
struct CancelCase
{
    const char *name;
    // The two ids are those of Alpha, which has a child, and Beta, which has none.
    std::function<void(Fixture &, qint64 a, qint64 b)> script;
    std::function<QCoro::Task<>(Fixture &, qint64 a, qint64 b)> run;
};

// Lists the flows with the dialogs at which they can be left. No case chooses the Inbox, because
// that choice creates the Inbox even if the title is cancelled;
// inboxIsCreatedEvenWhenTheTitleIsCancelled() covers it.
std::vector<CancelCase> cancelCases()
{
    using D = DestinationChoice;
    // Flows with two dialogs appear once for each place to stop: a case that leaves the second
    // dialog first gives a normal answer to the one before. A title of blanks and a "no" to the
    // delete question are real answers, yet they too must write nothing.
    return {
        {"new note: sheet dismissed", [](Fixture &f, qint64, qint64) { f.host.cancelNext(kDestination); },
         [](Fixture &f, qint64, qint64) { return f.screen.newNoteFlow(); }},
        {"new note: title cancelled", [](Fixture &f, qint64, qint64) { f.host.answerDestination(D::TopLevel).cancelNext(kTitlePrompt); },
         [](Fixture &f, qint64, qint64) { return f.screen.newNoteFlow(); }},
        {"new task: sheet dismissed", [](Fixture &f, qint64, qint64) { f.host.cancelNext(kDestination); },
         [](Fixture &f, qint64, qint64) { return f.screen.newTaskFlow(); }},
        {"new task: title cancelled", [](Fixture &f, qint64, qint64) { f.host.answerDestination(D::TopLevel).cancelNext(kTitlePrompt); },
         [](Fixture &f, qint64, qint64) { return f.screen.newTaskFlow(); }},
        {"new task: blank title answer", [](Fixture &f, qint64, qint64) { f.host.answerDestination(D::TopLevel).answerTitle(QStringLiteral("   ")); },
         [](Fixture &f, qint64, qint64) { return f.screen.newTaskFlow(); }},
        {"checklist: dialog cancelled", [](Fixture &f, qint64, qint64) { f.host.cancelNext(QString::fromLatin1(dialogkind::Checklist)); },
         [](Fixture &f, qint64, qint64) { return f.screen.newChecklistFlow(); }},
        {"checklist: sheet dismissed", [](Fixture &f, qint64, qint64) { f.host.answerChecklist(QStringLiteral("List"), QStringLiteral("a")).cancelNext(kDestination); },
         [](Fixture &f, qint64, qint64) { return f.screen.newChecklistFlow(); }},
        {"quick capture cancelled", [](Fixture &f, qint64, qint64) { f.host.cancelNext(QString::fromLatin1(dialogkind::QuickCapture)); },
         [](Fixture &f, qint64, qint64) { return f.screen.quickCaptureFlow(); }},
        {"add note under: title cancelled", [](Fixture &f, qint64, qint64) { f.host.cancelNext(kTitlePrompt); },
         [](Fixture &f, qint64 a, qint64) { return f.screen.addNoteUnder(f.node(a)); }},
        {"add task under: title cancelled", [](Fixture &f, qint64, qint64) { f.host.cancelNext(kTitlePrompt); },
         [](Fixture &f, qint64 a, qint64) { return f.screen.addTaskUnder(f.node(a)); }},
        {"rename cancelled", [](Fixture &f, qint64, qint64) { f.host.cancelNext(kTitlePrompt); },
         [](Fixture &f, qint64 a, qint64) { return f.screen.renameNode(f.node(a)); }},
        {"move: picker left", [](Fixture &f, qint64, qint64) { f.host.cancelNext(kMovePicker); },
         [](Fixture &f, qint64, qint64 b) { return f.screen.moveNode(f.node(b)); }},
        {"sort: sheet dismissed", [](Fixture &f, qint64, qint64) { f.host.cancelNext(QString::fromLatin1(dialogkind::SortMode)); },
         [](Fixture &f, qint64, qint64) { return f.screen.sortChildrenOf(nullptr); }},
        {"delete: dismissed", [](Fixture &f, qint64, qint64) { f.host.cancelNext(QString::fromLatin1(dialogkind::Confirm)); },
         [](Fixture &f, qint64 a, qint64) { return f.screen.confirmDelete(f.node(a)); }},
        {"delete: answered no", [](Fixture &f, qint64, qint64) { f.host.answerConfirm(false); },
         [](Fixture &f, qint64 a, qint64) { return f.screen.confirmDelete(f.node(a)); }},
        {"node menu dismissed", [](Fixture &f, qint64, qint64) { f.host.cancelNext(QString::fromLatin1(dialogkind::NodeMenu)); },
         [](Fixture &f, qint64 a, qint64) { return f.screen.showContextMenuFlow(f.node(a)); }},
    };
}
} // namespace

void TestMainScreenFlows::cancellingWritesNothing_data()
{
    // The table carries an index because the functions themselves are no convenient column type.
    // The test builds the list again and picks by this index, so cancelCases() has to return the
    // same order on every call.
    QTest::addColumn<int>("index");
    const auto cases = cancelCases();
    for (size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

void TestMainScreenFlows::cancellingWritesNothing()
{
    QFETCH(int, index);
    const CancelCase c = cancelCases()[size_t(index)];
    Fixture f;
    const qint64 b = f.store.add(QStringLiteral("Beta"));
    const qint64 a = f.store.add(QStringLiteral("Alpha"));
    f.store.add(QStringLiteral("Alpha child"), a);
    f.load();
    // Taken after loading, so that only what the flow itself writes can make a difference.
    const QString before = f.dump();
    c.script(f, a, b);
    await(c.run(f, a, b));
    // Gives work that the flow may have put into the event loop a chance to run, so that a late
    // write would be seen in the comparison.
    QCoreApplication::processEvents();
    QCOMPARE(f.dump(), before);
    // Proves that the flow got as far as the scripted dialog. A flow that stopped earlier would
    // write nothing either and pass the check above for the wrong reason.
    QCOMPARE(f.host.remaining(), 0);
    QVERIFY(!f.messenger.showing());
}

// --- Screen closed while a dialog is open ---------------------------------------------------------

void TestMainScreenFlows::closedScreenStopsTheFlow_data()
{
    // The number selects the case of the switch in closedScreenStopsTheFlow().
    QTest::addColumn<int>("flow");
    QTest::newRow("new note, closed at the title prompt") << 0;
    QTest::newRow("quick capture, closed in the dialog") << 1;
    QTest::newRow("delete, closed at the question") << 2;
    QTest::newRow("move, closed in the picker") << 3;
    QTest::newRow("go to, closed in the dialog") << 4;
}

void TestMainScreenFlows::closedScreenStopsTheFlow()
{
    QFETCH(int, flow);
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("Alpha"));
    const qint64 b = f.store.add(QStringLiteral("Beta"));
    f.load();
    const QString before = f.dump();
    // Going to a node announces itself by this signal, so an unchanged table alone would not prove
    // that the flow stopped.
    QSignalSpy shown(&f.screen, &MainScreen::nodeShownInOutline);
    // Handed to the host together with an accepting answer. The flow thus gets a reply it could
    // act on, but from a screen that was closed in the meantime, and it has to check for that
    // after the wait.
    const auto closeScreen = [&f] { f.screen.close(); };
    switch (flow) {
    case 0:
        // The first dialog is answered as usual with the screen still open; the screen closes at
        // the second one.
        f.host.answerDestination(DestinationChoice::TopLevel);
        f.host.answer(kTitlePrompt, QVariantMap{{QStringLiteral("title"), QStringLiteral("New")}}, closeScreen);
        await(f.screen.newNoteFlow());
        break;
    case 1:
        f.host.answer(QString::fromLatin1(dialogkind::QuickCapture), QVariantMap{{QStringLiteral("text"), QStringLiteral("x")}}, closeScreen);
        await(f.screen.quickCaptureFlow());
        break;
    case 2:
        f.host.answer(QString::fromLatin1(dialogkind::Confirm), true, closeScreen);
        await(f.screen.confirmDelete(f.node(a)));
        break;
    case 3:
        // A valid target, the other root. Without the closing this answer would move Beta under
        // Alpha, and the dump would differ.
        f.host.answer(kMovePicker, QVariantMap{{QStringLiteral("parentId"), a}, {QStringLiteral("parentTitle"), QStringLiteral("Alpha")}}, closeScreen);
        await(f.screen.moveNode(f.node(b)));
        break;
    case 4:
        f.host.answer(QString::fromLatin1(dialogkind::GoTo), QVariantMap{{QStringLiteral("showInOutline"), a}}, closeScreen);
        await(f.screen.goToFlow());
        break;
    }
    QCOMPARE(f.dump(), before);
    QVERIFY(!f.messenger.showing());
    QCOMPARE(shown.count(), 0);
}

// --- Creating -------------------------------------------------------------------------------------

void TestMainScreenFlows::newNoteAndTaskCreateWhereChosen()
{
    Fixture f;
    const qint64 parent = f.store.add(QStringLiteral("Projects"));
    f.load();

    // A root note, created from the top-level choice; Enter/Save does not open the editor.
    f.host.answerDestination(DestinationChoice::TopLevel).answerTitle(QStringLiteral("  Groceries  "));
    await(f.screen.newNoteFlow());
    // The host keeps its asks in order: the destination sheet is at index 0 and the title prompt
    // at index 1.
    QCOMPARE(f.host.asks()[0].params.value(QStringLiteral("heading")).toString(), QStringLiteral("New note — where?"));
    QCOMPARE(f.host.asks()[1].params.value(QStringLiteral("heading")).toString(), QStringLiteral("New root note"));
    QCOMPARE(f.host.asks()[1].params.value(QStringLiteral("taskMode")).toBool(), false);
    // The blanks around the typed title are gone, and the new root stands after the one that was
    // there.
    QCOMPARE(f.titlesUnder(std::nullopt), (QStringList{QStringLiteral("Projects"), QStringLiteral("Groceries")}));
    QCOMPARE(f.store.column(*f.idOf(QStringLiteral("Groceries")), QStringLiteral("is_task")).toInt(), 0);

    // A task under a parent picked with "Choose…", opened with "Edit" as a full-screen page.
    f.host.answerDestination(DestinationChoice::Choose)
        .answerParent(parent, QStringLiteral("Projects"))
        .answerTitle(QStringLiteral("Ship it"), std::nullopt, true)
        .cancelNext(kPageEditor);
    await(f.screen.newTaskFlow());
    // Skips the two asks of the first flow. What remains is the sheet, the parent picker, the
    // title prompt and the editor page, at indexes 0 to 3.
    const auto asks = f.host.asks().mid(2);
    QCOMPARE(asks[0].params.value(QStringLiteral("heading")).toString(), QStringLiteral("New task — where?"));
    QCOMPARE(asks[1].params.value(QStringLiteral("title")).toString(), QStringLiteral("Choose parent"));
    QCOMPARE(asks[1].params.value(QStringLiteral("topLevelSubtitle")).toString(), QStringLiteral("Add as a root node"));
    QCOMPARE(asks[2].params.value(QStringLiteral("heading")).toString(), QStringLiteral("New task in \"Projects\""));
    QCOMPARE(asks[2].params.value(QStringLiteral("taskMode")).toBool(), true);
    QCOMPARE(asks[3].kind, kPageEditor);
    const qint64 task = *f.idOf(QStringLiteral("Ship it"));
    // The editor must be opened for the node just created, so its id is compared with the one read
    // from the file.
    QCOMPARE(asks[3].params.value(QStringLiteral("nodeId")).toLongLong(), task);
    QCOMPARE(f.store.column(task, QStringLiteral("parent_id")).toLongLong(), parent);
    QCOMPARE(f.store.column(task, QStringLiteral("is_task")).toInt(), 1);
    QVERIFY(f.store.column(task, QStringLiteral("due_date")).isNull());
    // The parent was expanded so the new row shows.
    QCOMPARE(f.store.column(parent, QStringLiteral("is_expanded")).toInt(), 1);
    // The answer to the editor page can still be under way when newTaskFlow() has returned, so
    // this waits for it instead of checking once.
    QTRY_COMPARE(f.host.remaining(), 0);
}

void TestMainScreenFlows::creatingUnderAnUnloadedParentShowsAllItsChildren_data()
{
    // Names the branch of the test that creates the node. All three ways share the same checks
    // afterwards.
    QTest::addColumn<QString>("way");
    QTest::newRow("new note, Choose…") << QStringLiteral("choose");
    QTest::newRow("add task under a node from outside the tree") << QStringLiteral("task under");
    QTest::newRow("Inbox") << QStringLiteral("inbox");
}

void TestMainScreenFlows::creatingUnderAnUnloadedParentShowsAllItsChildren()
{
    QFETCH(QString, way);
    Fixture f;
    // Work › Clients › Acme (two children), and an Inbox with one; everything collapsed.
    const qint64 work = f.store.add(QStringLiteral("Work"));
    const qint64 clients = f.store.add(QStringLiteral("Clients"), work);
    const qint64 acme = f.store.add(QStringLiteral("Acme"), clients);
    f.store.add(QStringLiteral("Contract"), acme);
    f.store.add(QStringLiteral("Invoice"), acme);
    const qint64 inbox = f.store.add(QStringLiteral("Inbox"));
    f.store.add(QStringLiteral("Earlier idea"), inbox);
    f.load();
    // Makes sure of the starting point: Acme is in the file but not in memory. If it were loaded
    // already, the test would say nothing about unloaded parents.
    QVERIFY(!f.node(acme));

    qint64 parent = acme;
    if (way == QStringLiteral("choose")) {
        f.host.answerDestination(DestinationChoice::Choose)
            .answerParent(acme, QStringLiteral("Acme"))
            .answerTitle(QStringLiteral("Meeting notes"));
        await(f.screen.newNoteFlow());
    } else if (way == QStringLiteral("task under")) {
        f.host.answerTitle(QStringLiteral("Meeting notes"));
        // f.node(acme) is null at this point, so the node is fetched from the store and handed to
        // the flow as an object that did not come from the tree.
        await(f.screen.addTaskUnder(await(f.tree.fetchFresh(acme))));
    } else {
        parent = inbox;
        f.host.answerDestination(DestinationChoice::Inbox).answerTitle(QStringLiteral("Meeting notes"));
        await(f.screen.newNoteFlow());
    }
    QVERIFY(f.idOf(QStringLiteral("Meeting notes")));

    // Open the branch the way a user would; the parent lists its old children and the new one.
    const QList<NodePtr> path = await(f.tree.breadcrumbFor(await(f.tree.fetchFresh(parent))));
    // Goes from the top down, because a lower node can be found in the tree only after the branch
    // above it has been opened: Work brings in Clients, and Clients brings in Acme.
    for (const NodePtr &crumb : path) {
        const NodePtr shown = f.node(*crumb->id);
        QVERIFY2(shown, qPrintable(crumb->title));
        // The creation may already have expanded this node, and toggling it then would close it
        // again.
        if (!shown->isExpanded)
            await(f.tree.toggleExpanded(shown));
    }
    QStringList listed;
    for (const NodePtr &child : f.node(parent)->children)
        listed << child->title;
    // Compares the children in memory with the rows in the file. A parent that took in the new
    // child without reading its older ones would list just "Meeting notes" and fail here.
    QCOMPARE(listed, f.titlesUnder(parent));
    // Acme had two children and the Inbox one, so with the new node there are three and two.
    QCOMPARE(listed.size(), parent == inbox ? 2 : 3);
    // Being in the children list is not enough; the titles must also be among the rows that the
    // outline displays.
    QStringList visible;
    for (const VisibleRow &row : f.tree.flatRows())
        visible << row.node->title;
    for (const QString &title : std::as_const(listed))
        QVERIFY2(visible.contains(title), qPrintable(title));
}

void TestMainScreenFlows::newTaskStoresTheChosenDueDay()
{
    Fixture f;
    f.load();
    const QDate day(2026, 3, 5);
    f.host.answerDestination(DestinationChoice::TopLevel).answerTitle(QStringLiteral("Dentist"), day);
    await(f.screen.newTaskFlow());
    const qint64 id = *f.idOf(QStringLiteral("Dentist"));
    const auto due = DateTime::parse(f.store.column(id, QStringLiteral("due_date")).toString());
    QVERIFY(due);
    // The day is stored as the moment of local midnight, converted to UTC. In a zone one hour
    // ahead of UTC, 5 March 2026 is stored as 4 March, 23:00, so the stored text can name another
    // day than the chosen one.
    QCOMPARE(*due, DateTime::localMidnight(day).toUtc());
    QVERIFY(f.store.column(id, QStringLiteral("due_date")).toString().endsWith(QLatin1Char('Z')));

    // A note never takes a due date, even if the dialog sent one.
    f.host.answerDestination(DestinationChoice::TopLevel).answerTitle(QStringLiteral("Plain"), day);
    await(f.screen.newNoteFlow());
    QVERIFY(f.store.column(*f.idOf(QStringLiteral("Plain")), QStringLiteral("due_date")).isNull());
}

void TestMainScreenFlows::inboxIsCreatedEvenWhenTheTitleIsCancelled()
{
    Fixture f;
    f.store.add(QStringLiteral("Existing"));
    f.load();
    // The Inbox is created when it is chosen, before the title prompt opens. Cancelling the prompt
    // leaves it in place, empty.
    f.host.answerDestination(DestinationChoice::Inbox).cancelNext(kTitlePrompt);
    await(f.screen.newNoteFlow());
    QCOMPARE(f.titlesUnder(std::nullopt), (QStringList{QStringLiteral("Existing"), QStringLiteral("Inbox")}));
    const qint64 inbox = *f.idOf(QStringLiteral("Inbox"));
    QVERIFY(f.titlesUnder(inbox).isEmpty());
    // The Inbox's creation is a step of its own, and the tree remembers it as its Inbox.
    QCOMPARE(f.tree.history()->undoCount(), 1);
    QCOMPARE(f.tree.findInbox(), f.node(inbox));

    // The next time the same Inbox is used, and the heading names it.
    f.host.answerDestination(DestinationChoice::Inbox).answerTitle(QStringLiteral("Idea"));
    await(f.screen.newNoteFlow());
    QCOMPARE(f.host.asks().last().params.value(QStringLiteral("heading")).toString(), QStringLiteral("New note in \"Inbox\""));
    QCOMPARE(f.titlesUnder(inbox), QStringList{QStringLiteral("Idea")});
    // A second use must find the Inbox that is there and not add another root of the same name.
    QCOMPARE(f.titlesUnder(std::nullopt).count(QStringLiteral("Inbox")), 1);
    // One step for the Inbox and one for the note; finding the existing Inbox added none.
    QCOMPARE(f.tree.history()->undoCount(), 2);
}

void TestMainScreenFlows::cancelledPickerReturnsToTheSheet()
{
    Fixture f;
    f.load();
    // Two rounds are scripted. Leaving the picker leads back to the sheet, while a parent of
    // nullopt is a real answer from the picker and means the top level.
    f.host.answerDestination(DestinationChoice::Choose)
        .cancelNext(kMovePicker)
        .answerDestination(DestinationChoice::Choose)
        .answerParent(std::nullopt)
        .answerTitle(QStringLiteral("Root via picker"));
    await(f.screen.newNoteFlow());
    // The order of the dialogs is what is tested: sheet, picker, the sheet again, picker, and only
    // then the title.
    QCOMPARE(f.host.askedKinds(), (QStringList{kDestination, kMovePicker, kDestination, kMovePicker, kTitlePrompt}));
    QCOMPARE(f.host.asks()[4].params.value(QStringLiteral("heading")).toString(), QStringLiteral("New root note"));
    QCOMPARE(f.titlesUnder(std::nullopt), QStringList{QStringLiteral("Root via picker")});
}

void TestMainScreenFlows::checklistSkipsBlankLinesAndKeepsOrder()
{
    Fixture f;
    f.load();
    // The items text has three lines. The empty one in the middle is dropped and "   tickets   "
    // loses its blanks, so two items are left. The title is trimmed in the same way.
    f.host.answerChecklist(QStringLiteral("  Trip  "), QStringLiteral("passport\n\n   tickets   "))
        .answerDestination(DestinationChoice::TopLevel);
    await(f.screen.newChecklistFlow());
    // A checklist asks for its content first and for the place second, the other way round from a
    // new note, so the sheet is at index 1.
    QCOMPARE(f.host.asks()[1].params.value(QStringLiteral("heading")).toString(), QStringLiteral("New checklist — where?"));
    const qint64 list = *f.idOf(QStringLiteral("Trip"));
    // The list itself is a plain note; its items are the tasks.
    QCOMPARE(f.store.column(list, QStringLiteral("is_task")).toInt(), 0);
    QCOMPARE(f.titlesUnder(list), (QStringList{QStringLiteral("passport"), QStringLiteral("tickets")}));
    QCOMPARE(f.store.column(*f.idOf(QStringLiteral("tickets")), QStringLiteral("is_task")).toInt(), 1);
    QVERIFY(!f.messenger.showing());

    // An empty items field makes the note alone.
    f.host.answerChecklist(QStringLiteral("Empty"), QString()).answerDestination(DestinationChoice::TopLevel);
    await(f.screen.newChecklistFlow());
    QVERIFY(f.titlesUnder(*f.idOf(QStringLiteral("Empty"))).isEmpty());
}

void TestMainScreenFlows::quickCaptureReportsSuccessAndFailure()
{
    Fixture f;
    f.load();
    // Two lines with blanks at both ends. The first line, trimmed, becomes the title of the new
    // node.
    f.host.answerQuickCapture(QStringLiteral("  call the plumber\nabout the sink  "), true);
    await(f.screen.quickCaptureFlow());
    // The store started empty, so the capture had to create the Inbox as well.
    const qint64 inbox = *f.idOf(QStringLiteral("Inbox"));
    QCOMPARE(f.titlesUnder(inbox), QStringList{QStringLiteral("call the plumber")});
    QVERIFY(f.messenger.showing());
    QCOMPARE(f.messenger.text(), QStringLiteral("Added to Inbox"));
    QCOMPARE(f.messenger.actionLabel(), QStringLiteral("Open"));
    QCOMPARE(f.messenger.duration(), 4000);
    // "Open" opens the captured node (a full-screen page here).
    f.host.cancelNext(kPageEditor);
    // The answer for the editor has to be queued before this call, because the action opens the
    // page without another step by the user.
    f.messenger.triggerAction();
    // Waits, since the page can open after triggerAction() has returned.
    QTRY_COMPARE(f.host.asks().last().kind, kPageEditor);
    QCOMPARE(f.host.asks().last().params.value(QStringLiteral("nodeId")).toLongLong(), *f.idOf(QStringLiteral("call the plumber")));

    // A store failure is reported with its text.
    f.store.db().exec(QStringLiteral("ALTER TABLE nodes RENAME TO nodes_elsewhere"));
    // The table was renamed after the tree had loaded, so the flow gets through its dialog and
    // fails at the store.
    f.host.answerQuickCapture(QStringLiteral("lost thought"));
    await(f.screen.quickCaptureFlow());
    QVERIFY(f.messenger.text().startsWith(QStringLiteral("Capture failed: ")));
    // The text of the error names the table that could not be found, which shows that the cause is
    // passed on and not replaced by a general phrase.
    QVERIFY2(f.messenger.text().contains(QStringLiteral("nodes")), qPrintable(f.messenger.text()));
    // Nothing was captured, so there is nothing to open and the message has no action.
    QVERIFY(f.messenger.actionLabel().isEmpty());
    QCOMPARE(f.messenger.duration(), 4000);
}

// --- Moving, deleting, renaming ------------------------------------------------------------------

void TestMainScreenFlows::moveShowsMessagesAndUndoes_data()
{
    QTest::addColumn<bool>("toTop");
    QTest::newRow("to the top level") << true;
    QTest::newRow("under another parent") << false;
}

void TestMainScreenFlows::moveShowsMessagesAndUndoes()
{
    QFETCH(bool, toTop);
    Fixture f;
    const qint64 home = f.store.add(QStringLiteral("Home"));
    const qint64 work = f.store.add(QStringLiteral("Work"));
    const qint64 first = f.store.add(QStringLiteral("First"), home);
    // Placed between two siblings on purpose: an undo that restored only the parent and put the
    // node last would give First, Last, Leak.
    const qint64 moving = f.store.add(QStringLiteral("Leak"), home);
    const qint64 last = f.store.add(QStringLiteral("Last"), home);
    Q_UNUSED(first);
    Q_UNUSED(last);
    // Expanded in the file before loading, so that the children of Home are read and
    // f.node(moving) is not null.
    await(f.store.repo->setExpanded(home, true));
    f.load();

    if (toTop)
        f.host.answerParent(std::nullopt);
    else
        f.host.answerParent(work, QStringLiteral("Work"));
    await(f.screen.moveNode(f.node(moving)));

    // The move was the first flow of this test and asked one question, so the first ask is the
    // picker.
    const auto &ask = f.host.asks().first();
    QCOMPARE(ask.kind, kMovePicker);
    QCOMPARE(ask.params.value(QStringLiteral("movingNodeId")).toLongLong(), moving);
    QCOMPARE(ask.params.value(QStringLiteral("movingParentId")).toLongLong(), home);
    QCOMPARE(ask.params.value(QStringLiteral("topLevelLabel")).toString(), QStringLiteral("Top level"));
    // A move leaves the picker's title and subtitle unset. The flows that create a node pass both,
    // for example "Choose parent" and "Add as a root node".
    QVERIFY(!ask.params.contains(QStringLiteral("title")));
    QVERIFY(!ask.params.contains(QStringLiteral("topLevelSubtitle")));

    QCOMPARE(f.messenger.text(), toTop ? QStringLiteral("Moved \"Leak\" to top level") : QStringLiteral("Moved \"Leak\" under \"Work\""));
    QCOMPARE(f.messenger.actionLabel(), QStringLiteral("Undo"));
    QCOMPARE(f.messenger.duration(), 5000);
    if (toTop)
        QVERIFY(f.store.column(moving, QStringLiteral("parent_id")).isNull());
    else
        QCOMPARE(f.store.column(moving, QStringLiteral("parent_id")).toLongLong(), work);

    f.messenger.triggerAction();
    // The message goes away at once, whereas the undo works through the event loop; that is why
    // the next check has to wait.
    QVERIFY(!f.messenger.showing());
    QTRY_COMPARE(f.titlesUnder(home), (QStringList{QStringLiteral("First"), QStringLiteral("Leak"), QStringLiteral("Last")}));
}

void TestMainScreenFlows::deleteAndUndoRestoresInPlace()
{
    Fixture f;
    const qint64 parent = f.store.add(QStringLiteral("Parent"));
    const qint64 a = f.store.add(QStringLiteral("A"), parent);
    // A child of the node to be deleted. It shows that the whole subtree goes and comes back, not
    // just the node that was named.
    const qint64 a1 = f.store.add(QStringLiteral("A1"), a);
    f.store.add(QStringLiteral("B"), parent);
    f.store.add(QStringLiteral("C"), parent);
    await(f.store.repo->setExpanded(parent, true));
    f.load();

    f.host.answerConfirm(true);
    await(f.screen.confirmDelete(f.node(a)));
    const auto &ask = f.host.asks().first();
    QCOMPARE(ask.params.value(QStringLiteral("title")).toString(), QStringLiteral("Delete node?"));
    QCOMPARE(ask.params.value(QStringLiteral("text")).toString(), QStringLiteral("\"A\" and any descendants will go to the Trash."));
    QCOMPARE(ask.params.value(QStringLiteral("confirmLabel")).toString(), QStringLiteral("Delete"));
    // The query leaves out rows marked as deleted, so A is missing here although its row can still
    // be in the table.
    QCOMPARE(f.titlesUnder(parent), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    QCOMPARE(f.messenger.text(), QStringLiteral("Deleted \"A\""));
    QCOMPARE(f.messenger.actionLabel(), QStringLiteral("Undo"));
    QCOMPARE(f.messenger.duration(), 5000);
    QCOMPARE(f.tree.history()->undoText(), QStringLiteral("delete of \"A\""));

    // The Undo is the history's step: the same rows come back where they were.
    f.messenger.triggerAction();
    QTRY_COMPARE(f.titlesUnder(parent), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The ids are unchanged, so references to these nodes hold again after the undo. New rows with
    // the same titles would fail here.
    QCOMPARE(*f.idOf(QStringLiteral("A")), a);
    QCOMPARE(*f.idOf(QStringLiteral("A1")), a1);
    // The message used up the history's own step, which now waits on the redo side. Nothing is
    // left for a second undo.
    QVERIFY(!f.tree.history()->canUndo());
    QCOMPARE(f.tree.history()->redoText(), QStringLiteral("delete of \"A\""));
}

void TestMainScreenFlows::snackUndoAndCtrlZAreOneStep()
{
    Fixture f;
    const qint64 home = f.store.add(QStringLiteral("Home"));
    const qint64 work = f.store.add(QStringLiteral("Work"));
    const qint64 leak = f.store.add(QStringLiteral("Leak"), home);
    await(f.store.repo->setExpanded(home, true));
    f.load();
    f.host.answerParent(work, QStringLiteral("Work"));
    await(f.screen.moveNode(f.node(leak)));
    // The move made through the picker is a step of the history, the same one that the message
    // offers to undo.
    QCOMPARE(f.tree.history()->undoText(), QStringLiteral("move of \"Leak\""));
    // Ctrl+Z first; the message's Undo afterwards must not move it a second time.
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.titlesUnder(home), QStringList{QStringLiteral("Leak")});
    // Undo and redo once more before using the message, so its Undo is pressed while its step lies
    // on the redo side.
    QVERIFY(await(f.tree.history()->redo()));
    QCOMPARE(f.titlesUnder(work), QStringList{QStringLiteral("Leak")});
    QVERIFY(await(f.tree.history()->undo()));
    f.messenger.triggerAction();
    // The test waits for something that must not happen, so there is no condition to wait for; a
    // fixed pause gives a wrong second undo the time to show itself.
    QTest::qWait(50);
    QCOMPARE(f.titlesUnder(home), QStringList{QStringLiteral("Leak")});
    // The step is still waiting to be redone: the late Undo neither ran it again nor removed it.
    QCOMPARE(f.tree.history()->redoCount(), 1);
}

void TestMainScreenFlows::flowsRecordOneStepEach()
{
    Fixture f;
    const qint64 home = f.store.add(QStringLiteral("Home"));
    f.load();
    TreeHistory &history = *f.tree.history();

    // A checklist of three tasks: one step, undone in one go.
    f.host.answerChecklist(QStringLiteral("Packing"), QStringLiteral("socks\ntent\nmap"));
    f.host.answerDestination(DestinationChoice::TopLevel);
    await(f.screen.newChecklistFlow());
    QCOMPARE(history.undoText(), QStringLiteral("creation of \"Packing\""));
    QCOMPARE(f.titlesUnder(*f.idOf(QStringLiteral("Packing"))).size(), 3);
    QVERIFY(await(history.undo()));
    // The lookup sees live rows only, so a missing id means that the undo took the node away. The
    // check after it does the same for one of the items.
    QVERIFY(!f.idOf(QStringLiteral("Packing")));
    QVERIFY(!f.idOf(QStringLiteral("tent")));

    // Rename, then the row's check box, then the sort: each its own step with its text.
    f.host.answerTitle(QStringLiteral("House"));
    await(f.screen.renameNode(f.node(home)));
    QCOMPARE(history.undoText(), QStringLiteral("rename of \"Home\""));
    // One, not two: the checklist step was undone above and no longer counts on the undo side.
    QCOMPARE(history.undoCount(), 1);
    QVERIFY(await(history.undo()));
    QCOMPARE(f.store.column(home, QStringLiteral("title")).toString(), QStringLiteral("Home"));

    // A refusal is told as a message.
    f.host.answerTitle(QStringLiteral("House"));
    await(f.screen.renameNode(f.node(home)));
    // Changes the title behind the history's back, as another writer of the file might. The step
    // expects to find "House" and must refuse, or the undo would overwrite "Elsewhere".
    f.store.db().execute(QStringLiteral("UPDATE nodes SET title = 'Elsewhere' WHERE id = ?"), {home});
    QVERIFY(!await(history.undo()));
    QCOMPARE(f.messenger.text(), QStringLiteral("Can't undo: the note changed since."));
    QCOMPARE(f.store.column(home, QStringLiteral("title")).toString(), QStringLiteral("Elsewhere"));
}

void TestMainScreenFlows::renameAsksForATitleOnly()
{
    Fixture f;
    const qint64 task = f.store.add(QStringLiteral("Old name"));
    f.load();
    // The node is made a task first, so that taskMode being false below comes from the rename and
    // not from the kind of node.
    await(f.tree.updateNodeText(f.node(task), {.isTask = true}));
    // The scripted answer also carries a due date. A rename takes the title alone, and the column
    // has to stay null.
    f.host.answerTitle(QStringLiteral("  New name "), QDate(2030, 1, 1));
    await(f.screen.renameNode(f.node(task)));
    const auto &params = f.host.asks().first().params;
    QCOMPARE(params.value(QStringLiteral("heading")).toString(), QStringLiteral("Rename node"));
    QCOMPARE(params.value(QStringLiteral("initialText")).toString(), QStringLiteral("Old name"));
    QCOMPARE(params.value(QStringLiteral("taskMode")).toBool(), false);
    QCOMPARE(params.value(QStringLiteral("showSaveAndEdit")).toBool(), false);
    QCOMPARE(f.store.column(task, QStringLiteral("title")).toString(), QStringLiteral("New name"));
    QVERIFY(f.store.column(task, QStringLiteral("due_date")).isNull());
    QVERIFY(!f.messenger.showing());
}

void TestMainScreenFlows::nodeMenuRunsTheChosenEntry()
{
    Fixture f;
    const qint64 leaf = f.store.add(QStringLiteral("Leaf"));
    const qint64 parent = f.store.add(QStringLiteral("Parent"));
    f.store.add(QStringLiteral("b"), parent);
    f.store.add(QStringLiteral("a"), parent);
    f.load();

    // "Sort children…" of a leaf is greyed out; an answer anyway asks nothing further.
    f.host.answerNodeMenu(NodeMenuEntry::SortChildren);
    await(f.screen.showContextMenuFlow(f.node(leaf)));
    QCOMPARE(f.host.asks().first().params.value(QStringLiteral("canSortChildren")).toBool(), false);
    // A chosen entry can go on after showContextMenuFlow() has returned. This gives it the chance
    // to ask something more before the asks are counted.
    QCoreApplication::processEvents();
    // Only the menu itself was asked; the sort sheet did not open.
    QCOMPARE(f.host.asks().size(), 1);

    // For a parent it sorts after asking the mode.
    f.host.answerNodeMenu(NodeMenuEntry::SortChildren).answerSortMode(SortMode::titleAsc);
    await(f.screen.showContextMenuFlow(f.node(parent)));
    QCOMPARE(f.host.asks()[1].params.value(QStringLiteral("canSortChildren")).toBool(), true);
    // The children were added as b, a, so this order can only come from the sort.
    QTRY_COMPARE(f.titlesUnder(parent), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // "Export subtree…" leads to the save-or-share choice; backing out of it shows nothing.
    f.host.answerNodeMenu(NodeMenuEntry::ExportSubtree).cancelNext(QString::fromLatin1(dialogkind::ExportActionSheet));
    await(f.screen.showContextMenuFlow(f.node(parent)));
    // Waits until the export sheet has taken its scripted cancel, because the entry runs apart
    // from the menu flow.
    QTRY_COMPARE(f.host.remaining(), 0);
    QCOMPARE(f.host.asks().last().kind, QString::fromLatin1(dialogkind::ExportActionSheet));
    QCoreApplication::processEvents();
    QCOMPARE(f.messenger.showing(), false);

    // "Add Task" leads to the title prompt naming the node.
    f.host.answerNodeMenu(NodeMenuEntry::AddTask).answerTitle(QStringLiteral("c"));
    await(f.screen.showContextMenuFlow(f.node(parent)));
    QTRY_COMPARE(f.titlesUnder(parent), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(f.host.asks().last().params.value(QStringLiteral("heading")).toString(), QStringLiteral("New task in \"Parent\""));
}

// --- Drag and drop --------------------------------------------------------------------------------

void TestMainScreenFlows::canDrop_data()
{
    // Tree: R1 { A { A1 { A11 } }, B }, R2 — all expanded.
    QTest::addColumn<QString>("dragged");
    // Both nodes are given by title; the test looks up their ids after building the tree.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("allowed");
    // The zones are kept as plain numbers because the column is an int. The test casts them back
    // for the screen and passes them unchanged to the drag controller.
    const int before = MainScreen::Before, into = MainScreen::Into, after = MainScreen::After;
    for (int zone : {before, into, after})
        QTest::newRow(qPrintable(QStringLiteral("self, zone %1").arg(zone))) << "A"
                                                                             << "A" << zone << false;
    QTest::newRow("into own child") << "A"
                                    << "A1" << into << false;
    QTest::newRow("into own grandchild") << "A"
                                         << "A11" << into << false;
    // Before and after place the node beside the target, under the target's parent. Beside A11
    // means inside A1, which belongs to A's own subtree, so this is as impossible as dropping into
    // it.
    QTest::newRow("before own grandchild") << "A"
                                           << "A11" << before << false;
    QTest::newRow("after own child") << "A"
                                     << "A1" << after << false;
    // A is a child of R1 already, so dropping it into R1 is not offered.
    QTest::newRow("into current parent") << "A"
                                         << "R1" << into << false;
    QTest::newRow("before sibling") << "A"
                                    << "B" << before << true;
    QTest::newRow("after sibling") << "B"
                                   << "A" << after << true;
    QTest::newRow("into sibling") << "B"
                                  << "A" << into << true;
    // Beside the parent is a different place from inside it: A would leave R1 and become a root.
    QTest::newRow("before own parent") << "A"
                                       << "R1" << before << true;
    QTest::newRow("root into a nested row") << "R2"
                                            << "A1" << into << true;
    QTest::newRow("root after a nested row") << "R2"
                                             << "A11" << after << true;
    QTest::newRow("root before the other root") << "R2"
                                                << "R1" << before << true;
    QTest::newRow("parent into its descendant") << "R1"
                                                << "A11" << into << false;
}

void TestMainScreenFlows::canDrop()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(int, zone);
    QFETCH(bool, allowed);
    Fixture f;
    const qint64 r1 = f.store.add(QStringLiteral("R1"));
    const qint64 a = f.store.add(QStringLiteral("A"), r1);
    const qint64 a1 = f.store.add(QStringLiteral("A1"), a);
    f.store.add(QStringLiteral("A11"), a1);
    f.store.add(QStringLiteral("B"), r1);
    f.store.add(QStringLiteral("R2"));
    // All branches are opened in the file before loading, because the lookup by id below gives
    // null for rows that were not loaded.
    for (qint64 id : {r1, a, a1})
        await(f.store.repo->setExpanded(id, true));
    f.load();
    // The screen decides on node objects and the controller on ids. Both are asked, because the
    // two answers have to agree for the indicator to match what a drop will do.
    QCOMPARE(f.screen.canDrop(f.node(*f.idOf(dragged)), f.node(*f.idOf(target)), MainScreen::DropZone(zone)), allowed);
    QCOMPARE(f.drag.canDrop(*f.idOf(dragged), *f.idOf(target), zone), allowed);
}

void TestMainScreenFlows::dispatchDropChoosesReorderOrReparent()
{
    Fixture f;
    const qint64 r1 = f.store.add(QStringLiteral("R1"));
    f.store.add(QStringLiteral("A"), r1);
    f.store.add(QStringLiteral("B"), r1);
    f.store.add(QStringLiteral("C"), r1);
    f.store.add(QStringLiteral("R2"));
    const qint64 folder = f.store.add(QStringLiteral("Folder"));
    f.store.add(QStringLiteral("inside"), folder);
    await(f.store.repo->setExpanded(r1, true));
    f.load();
    // Looks the node up anew at each use, so that after a move the next drop starts from the node
    // as the tree holds it then.
    auto n = [&f](const char *title) { return f.node(*f.idOf(QString::fromLatin1(title))); };

    // Same parent: a silent reorder.
    await(f.screen.dispatchDrop(n("A"), n("C"), MainScreen::After));
    // A was put after C, so A, B, C became B, C, A.
    QCOMPARE(f.titlesUnder(r1), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    QVERIFY(!f.messenger.showing());

    // Another parent: moved next to the target, with "Moved" and a working Undo.
    await(f.screen.dispatchDrop(n("R2"), n("B"), MainScreen::Before));
    // R2 was a root and now stands right before B, not at the end of its new parent.
    QCOMPARE(f.titlesUnder(r1), (QStringList{QStringLiteral("R2"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    QCOMPARE(f.messenger.text(), QStringLiteral("Moved \"R2\""));
    QCOMPARE(f.messenger.actionLabel(), QStringLiteral("Undo"));
    QCOMPARE(f.messenger.duration(), 5000);
    f.messenger.triggerAction();
    // The Undo brings R2 back between R1 and Folder, its old place among the roots.
    QTRY_COMPARE(f.titlesUnder(std::nullopt), (QStringList{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("Folder")}));

    // Into a collapsed row: last child, row expanded, both titles in the message.
    await(f.screen.dispatchDrop(n("B"), n("Folder"), MainScreen::Into));
    QCOMPARE(f.titlesUnder(folder), (QStringList{QStringLiteral("inside"), QStringLiteral("B")}));
    QCOMPARE(f.store.column(folder, QStringLiteral("is_expanded")).toInt(), 1);
    QCOMPARE(f.messenger.text(), QStringLiteral("Moved \"B\" under \"Folder\""));
    f.messenger.triggerAction();
    // B returns to the first place, where it was before the drop: the earlier reorder of A is a
    // separate step and stays.
    QTRY_COMPARE(f.titlesUnder(r1), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
}

void TestMainScreenFlows::dropIntoOwnDescendantIsRefusedWithItsMessage()
{
    Fixture f;
    const qint64 top = f.store.add(QStringLiteral("Top"));
    const qint64 child = f.store.add(QStringLiteral("Child"), top);
    await(f.store.repo->setExpanded(top, true));
    f.load();
    QVERIFY(!f.screen.canDrop(f.node(top), f.node(child), MainScreen::Into));
    // Calls the drop directly, past the canDrop() check that comes first in normal use. The
    // refusal therefore has to come from the move itself and end in a message.
    await(f.screen.reparentAsChildDrop(f.node(top), child));
    QCOMPARE(f.messenger.text(), QStringLiteral("Cannot move a node into its own descendant."));
    QVERIFY(f.messenger.actionLabel().isEmpty());
    // A null parent means that Top is still a root and nothing was moved.
    QVERIFY(f.store.column(top, QStringLiteral("parent_id")).isNull());
}

void TestMainScreenFlows::dragStateFollowsTheZones()
{
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("A"));
    const qint64 b = f.store.add(QStringLiteral("B"));
    const qint64 child = f.store.add(QStringLiteral("child"), a);
    await(f.store.repo->setExpanded(a, true));
    f.load();
    // Counts the changes of the drop indicator, to show that repeated events of a drag over the
    // same zone cause no new signal.
    QSignalSpy zones(&f.drag, &OutlineDragController::dropZoneChanged);

    f.drag.dragStart(a);
    QVERIFY(f.drag.isDragging());
    QCOMPARE(f.drag.draggedNodeId(), a);

    f.drag.dragOver(b, MainScreen::Before);
    QCOMPARE(f.drag.dropNodeId(), b);
    QCOMPARE(f.drag.dropZoneValue(), int(MainScreen::Before));
    f.drag.dragOver(b, MainScreen::Before); // the same zone again changes nothing
    QCOMPARE(zones.count(), 1);
    f.drag.dragOver(b, MainScreen::Into);
    QCOMPARE(f.drag.dropZoneValue(), int(MainScreen::Into));
    // A refused zone (into its own child) clears the indicator and sets none.
    f.drag.dragOver(child, MainScreen::Into);
    // An id of -1 stands for no drop target.
    QCOMPARE(f.drag.dropNodeId(), qint64(-1));
    f.drag.dragOver(b, MainScreen::After);
    QCOMPARE(f.drag.dropNodeId(), b);
    // A pair of -1 tells the controller that the pointer is over no row, and the indicator must
    // go.
    f.drag.dragOver(-1, -1);
    QCOMPARE(f.drag.dropNodeId(), qint64(-1));

    // Dropping on a refused zone does nothing and ends the drag.
    f.drag.dropOn(child, MainScreen::Into);
    QVERIFY(!f.drag.isDragging());
    // A move that was started by mistake would run in the event loop, so it is given the chance
    // before the check.
    QCoreApplication::processEvents();
    QCOMPARE(f.titlesUnder(a), QStringList{QStringLiteral("child")});

    // Dropping into B moves A there.
    f.drag.dragStart(a);
    f.drag.dragOver(b, MainScreen::Into);
    // The drop ends the drag at once, while the move and its message follow through the event
    // loop; the two waiting checks below allow for that.
    f.drag.dropOn(b, MainScreen::Into);
    QVERIFY(!f.drag.isDragging());
    QTRY_COMPARE(f.titlesUnder(b), QStringList{QStringLiteral("A")});
    QTRY_COMPARE(f.messenger.text(), QStringLiteral("Moved \"A\" under \"B\""));
}

void TestMainScreenFlows::autoScrollSpeed_data()
{
    QTest::addColumn<double>("y");
    // The speeds fit a band of 80 pixels at each end, with a step that grows evenly to 8 at the
    // edge. At y = 20 the pointer is 60 pixels deep in the top band: 8 * 60 / 80 = 6, negative
    // because the list scrolls up. Outside the list the step stays at 8.
    QTest::addColumn<double>("speed");
    // A list 600 pixels high.
    QTest::newRow("40 px below the top") << 40.0 << -4.0;
    QTest::newRow("at the top edge") << 0.0 << -8.0;
    QTest::newRow("above the list") << -30.0 << -8.0;
    QTest::newRow("20 px below the top") << 20.0 << -6.0;
    QTest::newRow("inner edge of the top band") << 80.0 << 0.0;
    QTest::newRow("middle") << 300.0 << 0.0;
    QTest::newRow("inner edge of the bottom band") << 520.0 << 0.0;
    QTest::newRow("40 px above the bottom") << 560.0 << 4.0;
    QTest::newRow("at the bottom edge") << 600.0 << 8.0;
    QTest::newRow("below the list") << 680.0 << 8.0;
}

void TestMainScreenFlows::autoScrollSpeed()
{
    QFETCH(double, y);
    QFETCH(double, speed);
    QCOMPARE(OutlineDragController::autoScrollSpeed(y, 600.0), speed);
}

void TestMainScreenFlows::autoScrollTickMovesTheListWithinItsRange()
{
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("A"));
    f.load();
    // A list 600 px high whose content scrolls between 0 and 1400.
    auto tick = [&f](double pointerY, double contentY) { return f.drag.nextContentY(pointerY, 600, contentY, 0, 1400); };

    // Not dragging: nothing moves, even in the edge band.
    f.drag.pointerMove(40);
    // During a drag this pointer would move the content by -4 to 496, so an unchanged 500 shows
    // that the drag state is checked.
    QCOMPARE(tick(40, 500), 500.0);

    // From here on each tick adds the step for the pointer to the content position and keeps the
    // result within 0 and 1400. At 1397 with a step of 8 the sum is 1405, which is cut to 1400.
    f.drag.dragStart(a);
    // At the start of the range, scrolling up changes nothing.
    QCOMPARE(tick(40, 0), 0.0);
    // 40 px above the list's bottom: 4 px down per tick.
    QCOMPARE(tick(560, 0), 4.0);
    // In the middle nothing moves.
    QCOMPARE(tick(300, 4), 4.0);
    // Near the end the step is cut at the end of the range, then nothing moves.
    QCOMPARE(tick(600, 1397), 1400.0);
    QCOMPARE(tick(600, 1400), 1400.0);
    // Pointer above the list: full speed up.
    QCOMPARE(tick(-50, 1400), 1392.0);
    // Content shorter than the list: the range is empty and nothing moves.
    QCOMPARE(f.drag.nextContentY(590, 600, 0, 0, -200), 0.0);
    f.drag.dragEnd();
    // The pointer is at the bottom edge, where a drag would give 708. After dragEnd() the position
    // stays.
    QCOMPARE(tick(600, 700), 700.0);
}

// --- Layout and start-up -------------------------------------------------------------------------

void TestMainScreenFlows::splitLayoutFollowsWindowAndSetting()
{
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("A"));
    const qint64 b = f.store.add(QStringLiteral("B"));
    f.load();
    SettingsRepository settingsRepo(f.store.helper.get());
    SettingsProvider settings(&settingsRepo);
    await(settings.load());
    f.screen.setSettings(&settings);
    QSignalSpy split(&f.screen, &MainScreen::splitActiveChanged);

    // Wider than high, so the size alone would allow the split; the setting still forbids it.
    f.screen.setWindowSize(QSizeF(1280, 800));
    QVERIFY(!f.screen.isSplitActive()); // setting off
    // The split must follow the setting at once, without waiting for another change of the window
    // size.
    await(settings.setSplitInLandscape(true));
    QVERIFY(f.screen.isSplitActive());
    // One signal for one change: setting the window size before had no effect on the split and
    // must not have been announced.
    QCOMPARE(split.count(), 1);

    // In the pane: no page is pushed, and tapping the shown node again changes nothing.
    f.screen.openEditor(a);
    QCOMPARE(f.screen.selectedNodeId(), a);
    QSignalSpy selected(&f.screen, &MainScreen::selectedNodeChanged);
    f.screen.openEditor(a);
    QCOMPARE(selected.count(), 0);
    // The editor opened in the pane, so the host was not asked for a page.
    QVERIFY(f.host.asks().isEmpty());

    // A square window is not landscape: the selection stays, taps push pages.
    f.screen.setWindowSize(QSizeF(800, 800));
    QVERIFY(!f.screen.isSplitActive());
    QCOMPARE(f.screen.selectedNodeId(), a);
    f.host.cancelNext(kPageEditor);
    f.screen.openEditor(b);
    // Opening as a page goes through the dialog host, which can happen after openEditor() has
    // returned.
    QTRY_COMPARE(f.host.asks().size(), 1);
    QCOMPARE(f.host.asks().first().params.value(QStringLiteral("title")).toString(), QStringLiteral("B"));
    f.screen.setWindowSize(QSizeF(1000, 800));
    QVERIFY(f.screen.isSplitActive());
    // B was opened as a page in between, and that did not touch the selection of the pane: A is
    // shown again when there is room.
    QCOMPARE(f.screen.selectedNodeId(), a);

    // The pane's own actions.
    f.screen.selectNode(b);
    QCOMPARE(f.screen.selectedNodeId(), b);
    f.screen.clearSelection();
    // The value -1 stands for no selection.
    QCOMPARE(f.screen.selectedNodeId(), qint64(-1));

    // Turning the setting off removes the pane at once.
    await(settings.setSplitInLandscape(false));
    QVERIFY(!f.screen.isSplitActive());
}

void TestMainScreenFlows::welcomeOnlyForAnEmptyFirstLoad()
{
    {
        Fixture f;
        f.host.answer(QString::fromLatin1(dialogkind::Welcome), true);
        // load() is not called in these blocks, because firstDisplay() loads the tree itself and
        // then decides about the welcome.
        await(f.screen.firstDisplay());
        QVERIFY(f.screen.welcomeShown());
        QCOMPARE(f.host.askedKinds(), QStringList{QString::fromLatin1(dialogkind::Welcome)});
        await(f.screen.firstDisplay()); // at most once per screen
        // Still one ask after the second call. No answer was queued for it either.
        QCOMPARE(f.host.asks().size(), 1);
        // "Help" shows it regardless.
        f.host.answer(QString::fromLatin1(dialogkind::Welcome), true);
        await(f.screen.openHelpFlow());
        QCOMPARE(f.host.asks().size(), 2);
    }
    {
        Fixture f;
        f.store.add(QStringLiteral("Something"));
        await(f.screen.firstDisplay());
        QVERIFY(f.tree.isLoaded());
        QVERIFY(!f.screen.welcomeShown());
        QVERIFY(f.host.asks().isEmpty());
    }
    {
        Fixture f;
        f.store.db(); // opens and creates the file
        // The file and its tables have to exist before the rename below; the failure is then one
        // of reading the tree, not of opening the database.
        await(f.store.helper->database());
        f.store.db().exec(QStringLiteral("ALTER TABLE nodes RENAME TO nodes_elsewhere"));
        await(f.screen.firstDisplay());
        QVERIFY(f.tree.hasLoadError());
        // After a failed load the tree has no rows either. It must not be taken for an empty tree,
        // or a user with a damaged file would be greeted as a new one.
        QVERIFY(!f.screen.welcomeShown());
        QVERIFY(f.host.asks().isEmpty());
    }
}

// A file the app is opened with waits for the tree (and the welcome of an empty one), then shows
// the settings screen's import for it; several files come one after another.
void TestMainScreenFlows::filesOpenOneByOneAfterTheTreeShows()
{
    const QString welcome = QString::fromLatin1(dialogkind::Welcome);
    const QString settings = QString::fromLatin1(dialogkind::Settings);
    Fixture f;
    // Both files are handed over before start-up. They have to be remembered in this order, and
    // nothing may be asked until the tree has loaded.
    f.screen.openFile(QStringLiteral("/data/a.tree"));
    f.screen.openFile(QStringLiteral("/data/b.tree"));
    QCoreApplication::processEvents();
    QVERIFY(f.host.asks().isEmpty());

    // The answers are queued in the expected order: the welcome of the empty tree, then one
    // settings screen for each file.
    f.host.answer(welcome, true);
    f.host.cancelNext(settings);
    f.host.cancelNext(settings);
    await(f.screen.startUp());
    QVERIFY(f.tree.isLoaded());
    // The second settings screen comes after the first has been left, so the two imports never
    // compete for the same dialog.
    QCOMPARE(f.host.askedKinds(), (QStringList{welcome, settings, settings}));
    QCOMPARE(f.host.asks().at(1).params.value(QStringLiteral("importFile")).toString(), QStringLiteral("/data/a.tree"));
    QCOMPARE(f.host.asks().at(2).params.value(QStringLiteral("importFile")).toString(), QStringLiteral("/data/b.tree"));

    // Once the tree shows, a file handed over later opens at once.
    f.host.cancelNext(settings);
    f.screen.openFile(QStringLiteral("/data/c.tree"));
    QTRY_COMPARE(f.host.asks().size(), 4);
    QCOMPARE(f.host.asks().at(3).params.value(QStringLiteral("importFile")).toString(), QStringLiteral("/data/c.tree"));
    // The host hands its answer over from the event loop, just after recording the ask.
    QTRY_COMPARE(f.host.remaining(), 0);
    // Each settings screen was cancelled, so no import ran and the table is still empty.
    QCOMPARE(f.dump(), QString());
}

// --- Go to ----------------------------------------------------------------------------------------

void TestMainScreenFlows::goToShowsTheRowOrOpensThePage_data()
{
    // The key is the entry that the dialog's answer carries. It decides between the row and the
    // page, and it is empty when the dialog is cancelled.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("Enter: the row in the outline") << QStringLiteral("showInOutline") << false;
    QTest::newRow("Alt+Enter: the page") << QStringLiteral("open") << false;
    QTest::newRow("Escape") << QString() << true;
}

// Home › Garden › Deep, all collapsed; Alpha and Beta were opened before, Alpha last.
void TestMainScreenFlows::goToShowsTheRowOrOpensThePage()
{
    QFETCH(QString, key);
    QFETCH(bool, cancelled);
    Fixture f;
    const qint64 alpha = f.store.add(QStringLiteral("Alpha"));
    const qint64 beta = f.store.add(QStringLiteral("Beta"));
    const qint64 home = f.store.add(QStringLiteral("Home"));
    const qint64 garden = f.store.add(QStringLiteral("Garden"), home);
    const qint64 deep = f.store.add(QStringLiteral("Deep"), garden);
    f.load();
    for (const qint64 id : {alpha, beta, alpha})
        f.tree.noteOpened(id); // as the page editor does when a page opens

    QSignalSpy shown(&f.screen, &MainScreen::nodeShownInOutline);
    const QString goTo = QString::fromLatin1(dialogkind::GoTo);
    if (cancelled)
        f.host.cancelNext(goTo);
    else
        f.host.answer(goTo, QVariantMap{{key, deep}});
    // Opening the page asks the host a second time, so this case needs one more answer in the
    // queue.
    if (key == QStringLiteral("open"))
        f.host.answer(kPageEditor, QVariant());
    await(f.screen.goToFlow());
    QTRY_COMPARE(f.host.remaining(), 0);

    // The dialog is offered the pages opened lately, newest first, each once.
    const qsizetype asked = f.host.askedKinds().indexOf(goTo);
    // Guards the index used in the next check, since indexOf() gives -1 if the dialog was never
    // asked.
    QVERIFY(asked >= 0);
    // Alpha was opened twice, first and last. It is listed once, at its latest place, so the list
    // is Alpha, Beta.
    QCOMPARE(f.host.asks().at(asked).params.value(QStringLiteral("recent")).toList(), (QVariantList{alpha, beta}));

    const bool toRow = key == QStringLiteral("showInOutline");
    QCOMPARE(shown.count(), toRow ? 1 : 0);
    if (toRow)
        QCOMPARE(shown.first().first().toLongLong(), deep);
    // Only the way to the row opens the branches above it.
    QCOMPARE(f.node(home)->isExpanded, toRow);
    // Garden is loaded only if Home was opened. When it is missing, the null pointer makes the
    // left side false, which is the expected value in the cases that do not lead to the row.
    QCOMPARE(f.node(garden) && f.node(garden)->isExpanded, toRow);
    if (toRow)
        QVERIFY(f.node(deep)); // loaded, so the outline has its row

    const bool opened = key == QStringLiteral("open");
    // Looks at everything asked after the dialog: the editor page in one case and nothing at all
    // in the other two.
    QCOMPARE(f.host.askedKinds().mid(asked + 1), opened ? QStringList{kPageEditor} : QStringList());
    if (opened)
        QCOMPARE(f.host.asks().last().params.value(QStringLiteral("nodeId")).toLongLong(), deep);
}

void TestMainScreenFlows::captureAskedBeforeTheTreeShowsWaitsForIt()
{
    // The tray's "Quick capture…" or --quick-capture at start, before the roots are read: the
    // capture waits for them and goes into the Inbox that is there, not into a second one.
    Fixture f;
    // In the file but not yet in the tree. A capture that ran now would find no Inbox in memory
    // and could create a second one.
    const qint64 inbox = f.store.add(QStringLiteral("Inbox"));
    // Only notes the wish: the tree has not been loaded, and the check below shows that no dialog
    // has opened.
    f.screen.quickCapture();
    QCoreApplication::processEvents();
    QVERIFY(f.host.asks().isEmpty());

    f.host.answerQuickCapture(QStringLiteral("Buy stamps"), false);
    await(f.screen.startUp());
    QTRY_COMPARE(f.titlesUnder(inbox), QStringList{QStringLiteral("Buy stamps")});
    // Still a single root, so the capture used the Inbox that startUp() had loaded.
    QCOMPARE(f.titlesUnder(std::nullopt), QStringList{QStringLiteral("Inbox")});
    // The tree was not empty, so no welcome came before the capture.
    QCOMPARE(f.host.askedKinds(), QStringList{QString::fromLatin1(dialogkind::QuickCapture)});
}

// The slots defined further down run as well: the class above declares them, and the order of
// their bodies in the source does not matter.
QTEST_MAIN(TestMainScreenFlows)
#include "test_main_screen_flows.moc"

void TestMainScreenFlows::zoomIsKeptAcrossRestarts()
{
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("A"));
    const qint64 b = f.store.add(QStringLiteral("B"), a);
    f.store.add(QStringLiteral("C"), b);
    SettingsRepository settingsRepo(f.store.helper.get());
    SettingsProvider settings(&settingsRepo);
    await(settings.load());
    f.screen.setSettings(&settings);
    // The settings were loaded and attached before this call, because the screen reads the stored
    // zoom when it first shows the tree.
    await(f.screen.firstDisplay());
    await(f.screen.zoomToFlow(f.node(a)));
    // B can be looked up here because zooming into A has brought in A's children; at the start the
    // branch was collapsed.
    await(f.screen.zoomToFlow(f.node(b)));
    QCOMPARE(f.tree.zoomNodeId(), b);
    // The zoomed node is not a row itself. Its child C is the first row, and depths count from the
    // zoom, so C has depth 0.
    QCOMPARE(f.tree.flatRows().size(), 1);
    QCOMPARE(f.tree.flatRows().first().node->title, QStringLiteral("C"));
    QCOMPARE(f.tree.flatRows().first().depth, 0);
    QVariantList path = f.screen.zoomPath();
    // The path names both levels, A and then B, with the zoomed node last.
    QCOMPARE(path.size(), 2);
    QCOMPARE(path.last().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("B"));
    // The setting is this device's own row, not a node and nothing sync carries.
    QTRY_COMPARE(f.store.db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'outline_zoom'")).toString(),
                 QString::number(b));
    // The three rows added at the start are the ones marked for sync; zooming added no other.
    QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT count(*) FROM nodes WHERE sync_dirty = 1")).toInt(), 3);

    // The next start: a new tree state and settings over the same file come back zoomed in.
    TreeProvider again(f.store.repo.get());
    // Nothing in memory is shared with the first screen's tree and settings, so the zoom can only
    // come back from the file.
    SettingsProvider settingsAgain(&settingsRepo);
    await(settingsAgain.load());
    MainScreen screen;
    screen.setTree(&again);
    screen.setSettings(&settingsAgain);
    screen.setDialogHost(&f.host);
    screen.setMessenger(&f.messenger);
    await(screen.firstDisplay());
    QCOMPARE(again.zoomNodeId(), b);
    QCOMPARE(again.flatRows().size(), 1);
    QCOMPARE(screen.zoomPath().size(), 2);
    // The tree has nodes, so the second start shows no welcome.
    QVERIFY(!screen.welcomeShown());

    // Zoom out one level, then all the way; the setting follows.
    await(screen.zoomOutFlow());
    QCOMPARE(again.zoomNodeId(), a);
    await(screen.zoomOutFlow());
    // No value means that the whole tree is shown.
    QCOMPARE(again.zoomNodeId(), std::nullopt);
    QCOMPARE(again.flatRows().size(), 1); // A, collapsed
    // A missing row, a null and an empty text all read as an empty string here, and all of them
    // mean no zoom.
    QTRY_COMPARE(f.store.db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'outline_zoom'")).toString(), QString());

    // A setting that names nothing (a bad row, a node gone from the file) is the whole tree.
    f.store.db().execute(QStringLiteral("UPDATE settings SET value = 'x9' WHERE key = 'outline_zoom'"));
    // A new provider is loaded for each bad value, so that it reads the row anew and keeps nothing
    // from an earlier load.
    SettingsProvider settingsBad(&settingsRepo);
    await(settingsBad.load());
    // "x9" is not a number, so the settings already give no id and the tree never hears of it.
    QCOMPARE(settingsBad.zoomNodeId(), std::nullopt);
    f.store.db().execute(QStringLiteral("UPDATE settings SET value = '99999' WHERE key = 'outline_zoom'"));
    SettingsProvider settingsGone(&settingsRepo);
    await(settingsGone.load());
    TreeProvider third(f.store.repo.get());
    // "99999" is a proper number, but no node has that id. The tree is told before initialize()
    // and has to drop the zoom when it finds nothing to show.
    third.setInitialZoom(settingsGone.zoomNodeId());
    await(third.initialize());
    QCOMPARE(third.zoomNodeId(), std::nullopt);
    QCOMPARE(third.flatRows().size(), 1);
}

void TestMainScreenFlows::deletingTheZoomedBranchZoomsOutToWhatStays_data()
{
    // The word selects how the zoomed node C disappears. The zoom must then move to the nearest
    // ancestor that is still there.
    QTest::addColumn<QString>("how");
    QTest::newRow("the zoomed node, here") << QStringLiteral("here");
    QTest::newRow("an ancestor, here") << QStringLiteral("ancestor");
    QTest::newRow("by sync, then a reload") << QStringLiteral("sync");
    QTest::newRow("undo of its creation") << QStringLiteral("undo");
}

void TestMainScreenFlows::deletingTheZoomedBranchZoomsOutToWhatStays()
{
    QFETCH(QString, how);
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("A"));
    const qint64 b = f.store.add(QStringLiteral("B"), a);
    // Written straight to the file before loading, so that A and B are both in the tree and
    // f.node(b) is found.
    f.store.db().execute(QStringLiteral("UPDATE nodes SET is_expanded = 1"));
    f.load();
    // C is made in the app, so its creation is a step of the history.
    const NodePtr c = await(f.tree.addChild(f.node(b), QStringLiteral("C")));
    await(f.tree.addChild(c, QStringLiteral("D")));
    // The id of the step is kept, so that the last case can undo exactly this step. Only C is
    // named in it, though C has a child by now.
    const qint64 created = await(f.tree.history()->recordCreated({*c->id}, QStringLiteral("creation")));
    QVERIFY(created > 0);
    await(f.screen.zoomToFlow(f.node(*c->id)));
    QCOMPARE(f.tree.zoomNodeId(), *c->id);
    // B is the parent of C and the right answer whenever only C goes. The cases that also lose B
    // change this to A.
    std::optional<qint64> expected = b;
    if (how == QLatin1String("here")) {
        await(f.tree.deleteNode(f.node(*c->id)));
    } else if (how == QLatin1String("ancestor")) {
        await(f.tree.deleteNode(f.node(b)));
        expected = a;
    } else if (how == QLatin1String("sync")) {
        // Marks the rows as deleted without telling the tree, as a sync would; the tree notices on
        // reload(). With both B and C gone, A is the first one left on the way up.
        f.store.db().execute(QStringLiteral("UPDATE nodes SET sync_deleted = 1 WHERE id IN (?, ?)"), {b, *c->id});
        await(f.tree.reload());
        expected = a;
    } else {
        // Undoing the creation removes C while the screen is zoomed into it, and the zoom has to
        // leave it just as after a delete.
        QVERIFY(await(f.tree.history()->undoStep(created)));
    }
    // With -1 in place of a missing value, a zoom that was lost altogether shows up as a plain
    // wrong number.
    QCOMPARE(f.tree.zoomNodeId().value_or(-1), expected.value_or(-1));
    // The path on the screen must end at the same node as the zoom of the tree, so that the two do
    // not show different places.
    QCOMPARE(f.screen.zoomPath().last().toMap().value(QStringLiteral("nodeId")).toLongLong(), *expected);
    // What the zoom shows now is the branch that stayed.
    for (const VisibleRow &row : f.tree.flatRows())
        QVERIFY(f.tree.isInZoom(row.node));
}

void TestMainScreenFlows::zoomedCreationAndCollapseStayInside()
{
    Fixture f;
    const qint64 a = f.store.add(QStringLiteral("A"));
    const qint64 b = f.store.add(QStringLiteral("B"), a);
    const qint64 c = f.store.add(QStringLiteral("C"), b);
    f.store.add(QStringLiteral("D"), c);
    f.store.db().execute(QStringLiteral("UPDATE nodes SET is_expanded = 1"));
    f.load();
    await(f.screen.zoomToFlow(f.node(b)));
    // B is the zoomed node and has no row of its own.
    QCOMPARE(f.tree.flatRows().size(), 2); // C and D
    // "Top level" in the "where?" sheet is the zoomed node; the sheet names it.
    f.host.answerDestination(DestinationChoice::TopLevel).answerTitle(QStringLiteral("New"));
    await(f.screen.newNoteFlow());
    // The new note went under B although the answer was the top level, and it stands after C.
    QCOMPARE(f.titlesUnder(b), (QStringList{QStringLiteral("C"), QStringLiteral("New")}));
    QCOMPARE(f.host.asks().first().params.value(QStringLiteral("zoomTitle")).toString(), QStringLiteral("B"));
    // Collapse all closes what is inside the zoom only.
    await(f.tree.expandToLevel(1));
    // The level counts from the zoomed node: level 1 leaves C as a closed row, while A above the
    // zoom stays open in the file.
    QCOMPARE(f.store.column(c, QStringLiteral("is_expanded")).toInt(), 0);
    QCOMPARE(f.store.column(a, QStringLiteral("is_expanded")).toInt(), 1);
    QCOMPARE(f.tree.flatRows().size(), 2); // C, New
    // Expand all opens what is inside only, and the zoom stays.
    f.store.db().execute(QStringLiteral("UPDATE nodes SET is_expanded = 0 WHERE id = ?"), {a});
    // Level 0 opens all levels. A was closed directly in the file just before, so that a call
    // reaching outside the zoom would be seen reopening it.
    await(f.tree.expandToLevel(0));
    QCOMPARE(f.tree.zoomNodeId(), b);
    QCOMPARE(f.store.column(c, QStringLiteral("is_expanded")).toInt(), 1);
    QCOMPARE(f.store.column(a, QStringLiteral("is_expanded")).toInt(), 0);
    // C, its child D, and New.
    QCOMPARE(f.tree.flatRows().size(), 3);
    // Without zoom the welcome still asks only about an empty tree, not an empty branch.
    QVERIFY(!f.screen.welcomeShown());
}

void TestMainScreenFlows::blockMovesAreOneStepAndKeepTheTreeInStep()
{
    Fixture f;
    QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    std::vector<qint64> ids;
    for (const QString &name : names)
        ids.push_back(f.store.add(name));
    f.load();
    // The middle two of the four roots. They are looked up again for each move, so that each move
    // works on the nodes as the tree holds them at that moment.
    auto block = [&] { return std::vector<NodePtr>{f.node(ids[1]), f.node(ids[2])}; };
    // The in-memory tree agrees with the file after every step: parents of the objects too.
    auto inStep = [&] {
        // Reads the stored parent of each node and compares it with the one in the object. Roots
        // have a null on one side and an empty optional on the other; both become -1 so that they
        // can be compared.
        for (const qint64 id : ids) {
            const QVariant parent = f.store.column(id, QStringLiteral("parent_id"));
            const qint64 stored = parent.isNull() ? -1 : parent.toLongLong();
            if (f.node(id)->parentId.value_or(-1) != stored)
                return false;
        }
        return true;
    };
    await(outlineblocks::move(&f.screen, block(), outlineblocks::Move::Indent));
    // Indenting puts both nodes under A, the row just above the block, in their old order.
    QCOMPARE(f.titlesUnder(ids[0]), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    QVERIFY(inStep());
    // Two nodes were moved, yet the history holds a single step, so one undo takes the whole block
    // back.
    QCOMPARE(f.tree.history()->undoCount(), 1);
    await(outlineblocks::move(&f.screen, block(), outlineblocks::Move::Outdent));
    // Outdenting puts the block right after its former parent A and before D, which is the order
    // at the start.
    QCOMPARE(f.titlesUnder(std::nullopt), names);
    QVERIFY(inStep());
    await(outlineblocks::move(&f.screen, block(), outlineblocks::Move::Indent));
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.titlesUnder(std::nullopt), names);
    QVERIFY(inStep());
    QVERIFY(await(f.tree.history()->redo()));
    // The redo has to give the same order among the children, not only the same parent.
    QCOMPARE(f.titlesUnder(ids[0]), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    QVERIFY(inStep());
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.titlesUnder(std::nullopt), names);
    QVERIFY(inStep());
    await(outlineblocks::move(&f.screen, block(), outlineblocks::Move::Down));
    // The block moves past D as a whole: A, B, C, D becomes A, D, B, C. The parents stay the same,
    // so this order in the file is the real check of the step.
    QCOMPARE(f.titlesUnder(std::nullopt), (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("C")}));
    QVERIFY(inStep());
}
