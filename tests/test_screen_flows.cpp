// The helpers the screens' flows share: a piece of work whose failure is told on the screen's
// messenger (while shown, or also after the screen closed), and the message that offers a history
// step as "Undo".

#include <QCoroTimer>
#include <QTest>

#include "screens/screen_flows.h"
#include "screens/snackbar_messenger.h"
#include "test_support.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// Yields 7 after a moment, or fails with "Disk full".
QCoro::Task<int> work(bool fail)
{
    // The pause makes the task suspend before it ends, which gives the caller time to close or
    // delete the screen while the work is still pending.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (fail)
        throw StateError(u"Disk full"_s);
    co_return 7;
}

// Reads the top level from memory, not from the file; children are not listed.
QStringList liveTitles(const TreeProvider &tree)
{
    QStringList titles;
    for (const NodePtr &node : tree.roots())
        titles << node->title;
    return titles;
}

} // namespace

class TestScreenFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attemptOrSnack_data()
    {
        QTest::addColumn<bool>("fail");
        // The last two columns separate when a failure is told from whether it happened: after a
        // close or a delete, the same failure is silent or told depending on evenAfterClose alone.
        QTest::addColumn<QString>("meanwhile"); // "", "close" or "delete": what happens to the screen
        QTest::addColumn<bool>("evenAfterClose");
        QTest::addColumn<QString>("told");
        QTest::newRow("success") << false << QString() << false << QString();
        QTest::newRow("success after close") << false << u"close"_s << true << QString();
        QTest::newRow("failure while shown") << true << QString() << false << u"Move failed: Disk full"_s;
        QTest::newRow("failure after close") << true << u"close"_s << false << QString();
        QTest::newRow("failure after close, told anyway") << true << u"close"_s << true << u"Move failed: Disk full"_s;
        QTest::newRow("failure after the screen was deleted") << true << u"delete"_s << false << QString();
        QTest::newRow("failure after the screen was deleted, told anyway")
            << true << u"delete"_s << true << u"Move failed: Disk full"_s;
    }

    void attemptOrSnack()
    {
        QFETCH(bool, fail);
        QFETCH(QString, meanwhile);
        QFETCH(bool, evenAfterClose);
        QFETCH(QString, told);
        SnackbarMessenger messenger;
        // Held by a plain pointer so that a case can delete the screen halfway through. The
        // messenger lives on the stack and outlasts it, which the "told anyway" cases depend on.
        auto *screen = new ScreenState;
        screen->setMessenger(&messenger);
        // A QCoro task starts running when it is called, so the work has already reached its pause
        // when this returns, and the steps below happen in the middle of it.
        auto pending = twiglore::attemptOrSnack(screen, work(fail), failedWith(u"Move failed: "_s),
                                                evenAfterClose ? TellFailure::EvenAfterClose : TellFailure::WhileShown);
        if (meanwhile == u"close")
            screen->close();
        else if (meanwhile == u"delete")
            delete std::exchange(screen, nullptr);
        // The exchange above leaves a null pointer after a delete, so the delete that follows this
        // wait does nothing in those cases and frees the screen in the others.
        const Attempt<int> outcome = await(std::move(pending));
        delete screen;

        // The caller gets the full outcome, with the described failure, even where the messenger
        // stays silent.
        QCOMPARE(outcome.failed(), fail);
        QCOMPARE(outcome.value.has_value(), !fail);
        if (fail)
            QCOMPARE(*outcome.failure, u"Move failed: Disk full"_s);
        else
            QCOMPARE(*outcome.value, 7);
        QCOMPARE(messenger.showing(), !told.isEmpty());
        QCOMPARE(messenger.text(), told);
    }

    void attemptDescribesTheFailure()
    {
        // Without a description the error's own text; a description may treat kinds apart.
        const Attempt<int> plain = await(twiglore::attempt(work(true)));
        QCOMPARE(*plain.failure, u"Disk full"_s);
        // The description receives the exception itself and not just its text, so it can choose
        // its words by type: a StateError gives "refused" here.
        const Attempt<int> described = await(twiglore::attempt(work(true), [](const std::exception &e) -> QString {
            return dynamic_cast<const StateError *>(&e) ? u"refused"_s : u"other"_s;
        }));
        QCOMPARE(*described.failure, u"refused"_s);
        // Work without a result has an outcome too. The lambda captures nothing, so its coroutine
        // does not depend on the temporary closure, which is gone after this statement.
        const Attempt<void> done = await(twiglore::attempt([]() -> QCoro::Task<> { co_return; }()));
        QVERIFY(!done.failed());
    }

    void cancelledWorkIsNeitherDoneNorTold()
    {
        // The user stopped it (Cancel beside the progress): no result, no failure, no message.
        SnackbarMessenger messenger;
        ScreenState screen;
        screen.setMessenger(&messenger);
        auto cancelled = []() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw CancelledError();
        };
        // The screen is open and telling is allowed even after a close, so the cancellation is the
        // one reason left for the silence.
        const Attempt<int> outcome = await(twiglore::attemptOrSnack(&screen, cancelled(), failedWith(u"Export failed: "_s),
                                                                    TellFailure::EvenAfterClose));
        QVERIFY(outcome.cancelled);
        // Cancelling is a third outcome: failed() is false and yet there is no value, so code that
        // reads the value after checking failed() alone would find it empty.
        QVERIFY(!outcome.failed());
        QVERIFY(!outcome.value);
        QVERIFY(!messenger.showing());
    }

    void undoSnackTakesBackItsStepOnly()
    {
        TempStore store;
        TreeProvider tree(store.repo.get());
        await(tree.initialize());
        SnackbarMessenger messenger;
        ScreenState screen;
        screen.setMessenger(&messenger);

        const NodePtr first = await(tree.addChild(nullptr, u"First"_s));
        const qint64 firstStep = await(tree.history()->recordCreated({*first->id}, u"creation of First"_s));
        QVERIFY(firstStep > 0);
        showUndoSnack(&screen, &tree, u"Made \"First\""_s, firstStep);
        QCOMPARE(messenger.text(), u"Made \"First\""_s);
        QCOMPARE(messenger.actionLabel(), u"Undo"_s);
        QCOMPARE(messenger.duration(), int(SnackbarUtils::kUndoDuration.count()));

        // Another step came after it: the old message's Undo still takes back its own step
        // only, and leaves the later one (still Ctrl+Z's).
        const NodePtr second = await(tree.addChild(nullptr, u"Second"_s));
        const qint64 secondStep = await(tree.history()->recordCreated({*second->id}, u"creation of Second"_s));
        messenger.triggerAction();
        QTRY_COMPARE(liveTitles(tree), QStringList{u"Second"_s});
        QCOMPARE(tree.history()->undoText(), u"creation of Second"_s);

        // The latest step's Undo takes it back, like Ctrl+Z.
        showUndoSnack(&screen, &tree, u"Made \"Second\""_s, secondStep);
        messenger.triggerAction();
        QTRY_COMPARE(liveTitles(tree), QStringList{});
    }

    void undoActionOutlivesItsTree()
    {
        std::function<void()> action;
        {
            // Both objects die at the end of this block, the tree before the store it uses, while
            // the action kept outside lives on.
            TempStore store;
            TreeProvider tree(store.repo.get());
            action = undoStepAction(&tree, 1);
        }
        // The action must notice by itself that its tree is gone, because a message can stay on
        // screen longer than the tree it refers to.
        action(); // the tree is gone: nothing happens, nothing crashes
        QVERIFY(action);
    }
};

QTEST_GUILESS_MAIN(TestScreenFlows)
#include "test_screen_flows.moc"
