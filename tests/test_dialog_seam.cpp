// The window's dialog host (asks answered, cancelled and abandoned) and the snackbar messenger.

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "screens/qml_dialog_host.h"
#include "screens/snackbar_messenger.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace std::chrono_literals;

// Plays the part of the QML side for the dialog host: an ask goes out through the requested signal
// with an id, a kind and parameters, and the test answers with respond() or cancel() for that id,
// which lets the waiting coroutine go on. The snackbar tests drive a messenger through show() and
// triggerAction() and watch its text, time left and serial. Hosts and messengers are built inside
// each test, so no state passes from one test to the next.
class TestDialogSeam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostAnswersEachAskById();
    void typedAsksDecodeAnswers();
    void confirmSaysWhetherItIsDestructive();
    void destroyedHostCancelsWaitingAsks();
    void componentLookup();
    void importErrorDetails();
    void snackReplacesTheMessageOnScreen();
    void snackClosesAfterItsDuration();
    void snackActionClosesThenRuns();
};

void TestDialogSeam::hostAnswersEachAskById()
{
    QmlDialogHost host;
    QSignalSpy requested(&host, &QmlDialogHost::requested);
    // The outer optional tells whether the coroutine has finished, the inner one whether it got an
    // answer. Unset means still waiting; set but holding an empty optional means cancelled.
    std::optional<std::optional<QVariant>> first, second;
    auto ask = [](QmlDialogHost *h, QString kind, QVariantMap params, std::optional<std::optional<QVariant>> *out) -> QCoro::Task<> {
        auto pendingRequest = h->request(kind, params);
        *out = co_await std::move(pendingRequest);
    };
    const QVariantMap params{{QStringLiteral("k"), 1}};
    // A QCoro task starts running at the call, so both asks have emitted their signal and stand
    // waiting by the time the count is read. Dropping the returned task does not stop the
    // coroutine.
    ask(&host, QStringLiteral("dialogs/A"), params, &first);
    ask(&host, QStringLiteral("dialogs/B"), params, &second);
    QCOMPARE(requested.count(), 2);
    QCOMPARE(host.pendingCount(), 2);
    const int idA = requested[0][0].toInt();
    const int idB = requested[1][0].toInt();
    QCOMPARE(requested[1][1].toString(), QStringLiteral("dialogs/B"));
    QCOMPARE(requested[1][2].toMap().value(QStringLiteral("k")).toInt(), 1);

    // Answer B first; A keeps waiting. Answers from JavaScript arrive as plain variants.
    QJSEngine js;
    // The variant passed in wraps a QJSValue rather than a map, which is the case the toMap()
    // check below is for.
    host.respond(idB, QVariant::fromValue(js.evaluate(QStringLiteral("({ title: 'x', n: 2 })"))));
    QCOMPARE(host.pendingCount(), 1);
    // The pending count falls within respond(), but the result is polled for, so the test does not
    // require the coroutine to resume inside that call.
    QTRY_VERIFY(second.has_value());
    QVERIFY(second->has_value());
    QCOMPARE((*second)->toMap().value(QStringLiteral("title")).toString(), QStringLiteral("x"));
    QVERIFY(!first.has_value());
    host.respond(idB, QStringLiteral("again")); // finished asks ignore later answers
    host.cancel(idA);
    QTRY_VERIFY(first.has_value());
    QVERIFY(!first->has_value());
    QCOMPARE(host.pendingCount(), 0);
}

void TestDialogSeam::typedAsksDecodeAnswers()
{
    QmlDialogHost host;
    // The slot runs directly inside the signal, so these answers arrive while the host is still
    // emitting, before the asking coroutine can wait for them.
    connect(&host, &QmlDialogHost::requested, &host, [&host](int id, const QString &kind, const QVariantMap &params) {
        if (kind == QLatin1String(dialogkind::TitlePrompt))
            host.respond(id, QVariantMap{{QStringLiteral("title"), QStringLiteral("  T ")}, {QStringLiteral("dueDate"), QStringLiteral("2026-03-05")}, {QStringLiteral("openEditor"), params.value(QStringLiteral("taskMode"))}});
        else if (kind == QLatin1String(dialogkind::SortMode))
            host.respond(id, QStringLiteral("newestFirst"));
        else if (kind == QLatin1String(dialogkind::Confirm))
            host.cancel(id);
        else if (kind == QLatin1String(dialogkind::Checklist))
            host.respond(id, QVariantMap{{QStringLiteral("title"), QStringLiteral("   ")}});
        else
            host.respond(id, QStringLiteral("nonsense"));
    });
    // The reply holds "  T ", which must come back trimmed to "T". openEditor echoes the taskMode
    // parameter, so it also proves that the mode was sent along.
    const auto task = await(host.promptTitle({.heading = QStringLiteral("h"), .mode = NodeMode::Task}));
    QVERIFY(task);
    QCOMPARE(task->title, QStringLiteral("T"));
    QVERIFY(task->openEditor);
    QCOMPARE(*task->dueDate, DateTime::localMidnight(QDate(2026, 3, 5)).toUtc());
    // The handler sends the same due date for a note, and decoding must drop it.
    const auto note = await(host.promptTitle({.heading = QStringLiteral("h"), .mode = NodeMode::Note}));
    QVERIFY(note && !note->dueDate);
    QCOMPARE(await(host.pickSortMode()), std::optional(SortMode::newestFirst));
    // A cancelled confirm decodes to a plain false, so callers have no third outcome to handle.
    QCOMPARE(await(host.confirm({.title = QStringLiteral("?")})), false);
    QVERIFY(!await(host.askChecklist())); // an empty name is no answer
    // The handler answers both of these asks with the string "nonsense". A reply of the wrong
    // shape counts as no answer.
    QVERIFY(!await(host.askDestination(QStringLiteral("where"))));
    QVERIFY(!await(host.showNodeMenu(QStringLiteral("n"), true)));
}

void TestDialogSeam::confirmSaysWhetherItIsDestructive()
{
    // One confirm dialog for every yes/no question: an action that cannot be taken back is a flag
    // of the ask, not a dialog of its own.
    QmlDialogHost host;
    QStringList kinds;
    QList<QVariantMap> asked;
    connect(&host, &QmlDialogHost::requested, &host, [&](int id, const QString &kind, const QVariantMap &params) {
        kinds << kind;
        asked << params;
        host.respond(id, true);
    });
    QVERIFY(await(host.confirm({.title = QStringLiteral("Rename?"), .confirmLabel = QStringLiteral("Rename")})));
    QVERIFY(await(host.confirm({.title = QStringLiteral("Replace?"), .confirmLabel = QStringLiteral("Replace"), .destructive = true})));
    QCOMPARE(kinds, QStringList(2, QString::fromLatin1(dialogkind::Confirm)));
    // The flag has to be sent even when it is false: a missing key would yield an invalid variant,
    // which differs from QVariant(false).
    QCOMPARE(asked[0].value(QStringLiteral("destructive")), QVariant(false));
    QCOMPARE(asked[1].value(QStringLiteral("destructive")), QVariant(true));
    QCOMPARE(asked[1].value(QStringLiteral("confirmLabel")).toString(), QStringLiteral("Replace"));
    // Neither ask sets a cancel label, so this is the default.
    QCOMPARE(asked[1].value(QStringLiteral("cancelLabel")).toString(), QStringLiteral("Cancel"));
}

void TestDialogSeam::destroyedHostCancelsWaitingAsks()
{
    auto host = std::make_unique<QmlDialogHost>();
    std::optional<std::optional<QVariant>> answer;
    // The lambda object is a temporary that is gone once this statement ends, while its coroutine
    // still waits. Both pointers are therefore parameters, which are copied into the coroutine
    // frame; captures would dangle.
    [](QmlDialogHost *h, std::optional<std::optional<QVariant>> *out) -> QCoro::Task<> {
        auto pendingRequest = h->request(QStringLiteral("dialogs/X"), {});
        *out = co_await std::move(pendingRequest);
    }(host.get(), &answer);
    QVERIFY(!answer);
    // The checks that follow do not poll: the cancelled result must be in place when the
    // destructor returns, with no turn of the event loop.
    host.reset();
    QVERIFY(answer.has_value());
    QVERIFY(!answer->has_value());
}

void TestDialogSeam::componentLookup()
{
    QmlDialogHost host;
    QCOMPARE(host.componentUrl(QStringLiteral("tasks/TasksScreen")), QStringLiteral("qrc:/Twiglore/qml/tasks/TasksScreen.qml"));
    // A dialog kind doubles as the component path, so a kind without its QML component would fail
    // here.
    QVERIFY(host.hasComponent(QString::fromLatin1(dialogkind::TitlePrompt)));
    QVERIFY(host.hasComponent(QString::fromLatin1(dialogkind::MovePicker)));
    QVERIFY(!host.hasComponent(QStringLiteral("nowhere/Nothing")));
}

void TestDialogSeam::importErrorDetails()
{
    // The qualifier is needed because the test method of the same name hides the free function.
    QCOMPARE(twiglore::importErrorDetails(FormatError(QStringLiteral("Missing \"version\"."))), QStringLiteral("Missing \"version\"."));
    // A format error without a message falls back to a general sentence.
    QCOMPARE(twiglore::importErrorDetails(FormatError(QString())), QStringLiteral("The file could not be parsed."));
    QCOMPARE(twiglore::importErrorDetails(std::runtime_error("No such file")), QStringLiteral("No such file"));
}

void TestDialogSeam::snackReplacesTheMessageOnScreen()
{
    SnackbarMessenger messenger;
    QSignalSpy changed(&messenger, &SnackbarMessenger::changed);
    SnackbarUtils::showSnackOnce(&messenger, {.text = QStringLiteral("first")});
    QVERIFY(messenger.showing());
    QCOMPARE(messenger.duration(), 4000);
    const int firstSerial = messenger.serial();
    // Uses up part of the first message's 4000 ms. Had its timer simply run on, at most about 3950
    // ms would remain, and the check for more than 4000 below would fail.
    QTest::qWait(50);
    SnackbarUtils::showSnackOnce(&messenger, {.text = QStringLiteral("second"), .actionLabel = QStringLiteral("Undo"), .action = [] {}, .duration = SnackbarUtils::kUndoDuration});
    QCOMPARE(messenger.text(), QStringLiteral("second"));
    QCOMPARE(messenger.actionLabel(), QStringLiteral("Undo"));
    QCOMPARE(messenger.duration(), 5000);
    QVERIFY(messenger.serial() > firstSerial);
    // The second message gets its own full duration.
    QVERIFY(messenger.remainingTime() > 4000);
    SnackbarUtils::showSnackOnce(nullptr, {.text = QStringLiteral("nowhere")}); // no messenger: nothing
    QCOMPARE(messenger.text(), QStringLiteral("second"));
}

void TestDialogSeam::snackClosesAfterItsDuration()
{
    SnackbarMessenger messenger;
    bool ran = false;
    messenger.show({.text = QStringLiteral("short"), .actionLabel = QStringLiteral("Undo"), .action = [&ran] { ran = true; }, .duration = 150ms});
    QVERIFY(messenger.showing());
    QTRY_VERIFY_WITH_TIMEOUT(!messenger.showing(), 2000);
    // An action of a closed message no longer runs.
    messenger.triggerAction();
    QVERIFY(!ran);
    // A replaced message does not close its successor early.
    messenger.show({.text = QStringLiteral("a"), .duration = 100ms});
    messenger.show({.text = QStringLiteral("b"), .duration = 400ms});
    // At 200 ms the first message's 100 ms are over and the second's 400 ms are not, so a leftover
    // timer would show up here.
    QTest::qWait(200);
    QVERIFY(messenger.showing());
    QCOMPARE(messenger.text(), QStringLiteral("b"));
}

void TestDialogSeam::snackActionClosesThenRuns()
{
    SnackbarMessenger messenger;
    int runs = 0;
    // Starts as true so that the later check passes only if the action ran and found the message
    // already closed.
    bool showingDuringAction = true;
    messenger.show({.text = QStringLiteral("Moved"), .actionLabel = QStringLiteral("Undo"), .action = [&] { ++runs; showingDuringAction = messenger.showing(); }});
    messenger.triggerAction();
    // The first trigger closed the message, so this one finds no action to run.
    messenger.triggerAction();
    QCOMPARE(runs, 1);
    QVERIFY(!showingDuringAction);
    QVERIFY(!messenger.showing());
}

// The test class is declared in a .cpp file, so its moc output has to be included below for
// Q_OBJECT to link.
QTEST_MAIN(TestDialogSeam)
#include "test_dialog_seam.moc"
