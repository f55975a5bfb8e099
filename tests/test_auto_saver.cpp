// The auto-save of the page editor on its own: edits close together make one write, one write is
// in flight at a time, a failed write keeps the edit for the next try, and "Saved" shows only
// after a write that succeeded.

#include <limits>

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "screens/auto_saver.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A write that counts itself, can be held in flight, and can be told to fail. While `hold` is set
// no write finishes; `finishAllowed` lets only that many finish in all, so the next one is held
// in flight as soon as it starts.
struct ScriptedWrite
{
    int started = 0;
    int finished = 0;
    bool hold = false;
    int finishAllowed = std::numeric_limits<int>::max();
    std::optional<QString> failWith;

    AutoSaver::Write write()
    {
        return [this]() -> QCoro::Task<> {
            ++started;
            while (hold || finished >= finishAllowed)
                co_await QCoro::sleepFor(5ms);
            if (failWith)
                throw DatabaseError(*std::exchange(failWith, std::nullopt));
            ++finished;
        };
    }
};

} // namespace

class TestAutoSaver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsCloseTogetherMakeOneWrite();
    void aSecondWriteWaitsForTheFirst();
    void failedWriteKeepsTheEditForTheNextOne();
    void savedShowsOnlyAfterASuccessfulWrite();
    void stoppedSaverWritesNothingMore();
};

void TestAutoSaver::editsCloseTogetherMakeOneWrite()
{
    ScriptedWrite script;
    AutoSaver saver;
    saver.setWrite(script.write());
    saver.setDelay(400ms);
    QVERIFY(!saver.dirty());

    for (int i = 0; i < 5; ++i) {
        saver.edited();
        QVERIFY(saver.dirty());
        QVERIFY(saver.pending());
        QTest::qWait(100);
    }
    // Each edit restarted the delay: nothing written yet, though more than the delay has passed.
    QCOMPARE(script.started, 0);
    QTRY_COMPARE(script.finished, 1);
    QVERIFY(!saver.dirty());
    QVERIFY(!saver.pending());
    QTest::qWait(500);
    QCOMPARE(script.started, 1);

    // Nothing unsaved: an explicit save writes nothing.
    await(saver.save());
    QCOMPARE(script.started, 1);
}

void TestAutoSaver::aSecondWriteWaitsForTheFirst()
{
    ScriptedWrite script;
    AutoSaver saver;
    saver.setWrite(script.write());
    saver.setDelay(20ms);
    script.hold = true;

    saver.edited();
    QTRY_COMPARE(script.started, 1);
    QVERIFY(saver.saving());
    // An edit while the write runs: its delay passes and an explicit save is asked for, yet no
    // second write starts beside the first.
    saver.edited();
    QTest::qWait(80);
    await(saver.save());
    QCOMPARE(script.started, 1);

    // Let the first write end, and hold the one that follows.
    script.finishAllowed = 1;
    script.hold = false;
    QTRY_COMPARE(script.finished, 1);
    // The text changed while it was written: no "Saved" for the first write.
    QVERIFY(!saver.showSaved());

    // The dropped save is made up for after the first write, without another edit.
    QTRY_COMPARE(script.started, 2);
    QVERIFY(!saver.showSaved());
    script.finishAllowed = 2;
    QTRY_COMPARE(script.finished, 2);
    QCOMPARE(script.started, 2);
    QVERIFY(!saver.dirty());
    QVERIFY(saver.showSaved());
}

void TestAutoSaver::failedWriteKeepsTheEditForTheNextOne()
{
    ScriptedWrite script;
    AutoSaver saver;
    saver.setWrite(script.write());
    saver.setDelay(20ms);
    QSignalSpy failed(&saver, &AutoSaver::failed);
    script.failWith = u"Not enough disk space to save."_s;

    saver.edited();
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), u"Not enough disk space to save."_s);
    QVERIFY(saver.dirty());
    QVERIFY(!saver.saving());
    QVERIFY(!saver.showSaved());
    // No retry on its own.
    QTest::qWait(80);
    QCOMPARE(script.started, 1);

    saver.edited();
    QTRY_COMPARE(script.finished, 1);
    QCOMPARE(script.started, 2);
    QVERIFY(!saver.dirty());
    QCOMPARE(failed.count(), 1);
}

void TestAutoSaver::savedShowsOnlyAfterASuccessfulWrite()
{
    ScriptedWrite script;
    AutoSaver saver;
    saver.setWrite(script.write());
    saver.setDelay(20ms);
    saver.setFlashDuration(500ms);
    QSignalSpy state(&saver, &AutoSaver::stateChanged);

    saver.edited();
    QVERIFY(!saver.showSaved());
    QTRY_VERIFY(saver.showSaved());
    QVERIFY(!saver.dirty());
    QVERIFY(state.count() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!saver.showSaved(), 3000);

    script.failWith = u"The database file is read-only."_s;
    saver.edited();
    QTRY_COMPARE(script.started, 2);
    QTRY_VERIFY(!saver.saving());
    QTest::qWait(30);
    QVERIFY(!saver.showSaved());
}

void TestAutoSaver::stoppedSaverWritesNothingMore()
{
    ScriptedWrite script;
    AutoSaver saver;
    saver.setWrite(script.write());
    saver.setDelay(20ms);

    // An edit whose delay is still running is not written after stopping; it stays unsaved for
    // the owner's last write.
    saver.edited();
    saver.stop();
    QVERIFY(!saver.pending());
    QTest::qWait(60);
    QCOMPARE(script.started, 0);
    QVERIFY(saver.dirty());
    saver.edited();
    await(saver.save());
    QCOMPARE(script.started, 0);

    // A write in flight when the saver stops lands without marking anything saved.
    ScriptedWrite inFlight;
    AutoSaver second;
    second.setWrite(inFlight.write());
    second.setDelay(10ms);
    inFlight.hold = true;
    second.edited();
    QTRY_COMPARE(inFlight.started, 1);
    second.stop();
    inFlight.hold = false;
    QTRY_COMPARE(inFlight.finished, 1);
    QTest::qWait(20);
    QVERIFY(!second.showSaved());
}

QTEST_GUILESS_MAIN(TestAutoSaver)
#include "test_auto_saver.moc"
