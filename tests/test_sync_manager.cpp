// SyncManager against real SQLite files and the in-process fake server: runs signed out, pull then
// push, failures and partial acknowledgements, the debounce, parent-first ordering, live events
// (including dropped and late ones), the recovery actions, status notifications and debug lines.

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "fake_sync_backend.h"
#include "model/errors.h"
#include "screens/long_work_status.h"
#include "store/sqlite.h"
#include "sync/sync_manager.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::FakeDevice;
using twiglore::test::FakeSyncServer;
using twiglore::test::settleAndCount;

namespace {

const QString kUser = QStringLiteral("user-1");

qint64 totalChanges(FakeDevice &d)
{
    return d.store.db().scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
}

qint64 dirtyCount(FakeDevice &d)
{
    return d.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_dirty = 1")).toLongLong();
}

qint64 rowCount(FakeDevice &d)
{
    return d.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
}

QString syncIdOf(FakeDevice &d, qint64 id)
{
    return d.store.column(id, QStringLiteral("sync_id")).toString();
}

std::optional<qint64> idOfSyncId(FakeDevice &d, const QString &syncId)
{
    const QVariant v = d.store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE sync_id = ?"), {syncId});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

QString titleOf(FakeDevice &d, const QString &syncId)
{
    return d.store.db().scalar(QStringLiteral("SELECT title FROM nodes WHERE sync_id = ?"), {syncId}).toString();
}

SyncNodePayload serverRow(const QString &syncId, const QString &title, std::optional<QString> parent = std::nullopt)
{
    SyncNodePayload p;
    p.syncId = syncId;
    p.parentSyncId = std::move(parent);
    p.title = title;
    p.createdAt = DateTime::nowUtc();
    p.updatedAt = DateTime::nowUtc();
    return p;
}

// Lets queued signal deliveries (live events, remote-applied announcements) arrive.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

DirtyNode dirtyRow(qint64 id, const QString &syncId, std::optional<QString> parent)
{
    auto node = TreeNode::create(syncId);
    node->id = id;
    node->syncId = syncId;
    return DirtyNode{node, std::move(parent), QString(), std::nullopt};
}

// Collects the debug lines of the sync category.
struct LogCapture
{
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;
    LogCapture()
    {
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("twiglore.sync.debug=true"));
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
            if (ctx.category && QByteArray(ctx.category) == "twiglore.sync")
                lines.append(msg);
            else if (previous)
                previous(type, ctx, msg);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

} // namespace

class TestSyncManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The outline's indicator: nothing while all is well, and what is wrong otherwise.
    void attentionSaysWhatIsWrong()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        await(d.manager.loadWatermark());
        QSignalSpy announced(&d.manager, &SyncManager::attentionChanged);
        QVERIFY(!await(d.manager.syncNow()).error);
        QCOMPARE(d.manager.attention(), QString());

        d.backend.failNextPull(QStringLiteral("server down"));
        QVERIFY(await(d.manager.syncNow()).error);
        QCOMPARE(d.manager.attention(), QStringLiteral("Sync is failing: server down"));
        QVERIFY(!await(d.manager.syncNow()).error);
        QCOMPARE(d.manager.attention(), QString());

        d.manager.startRealtime();
        Q_EMIT d.backend.streamFailed(QStringLiteral("live connection lost"));
        QTRY_COMPARE(d.manager.attention(), QStringLiteral("Offline: live connection lost"));

        d.backend.signOut();
        d.manager.notifyListeners();
        QCOMPARE(d.manager.attention(), QStringLiteral("Signed out of cloud sync"));
        QCOMPARE(announced.count(), 4);
        // Without a keychain the sign-in cannot outlive the run: the indicator says why.
        d.backend.setKeepsSessions(false);
        d.manager.notifyListeners();
        QCOMPARE(d.manager.attention(), QStringLiteral("Signed out: no keychain keeps the sign-in"));

        // A device that never synced has nothing to miss.
        FakeDevice fresh(&server);
        fresh.backend.signOut();
        QCOMPARE(fresh.manager.attention(), QString());
    }

    // A failed run is tried again after 1 s, then 2 s, ... up to 5 minutes; the retry that gets
    // through pushes what was edited meanwhile, and resets the wait.
    void failedRunsAreRetriedWithBackoff()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("Edited while the server was away"));
        d.backend.failNextPull(QStringLiteral("offline"), 2);
        d.manager.startSyncNow();
        QTRY_VERIFY(d.manager.hasPendingRetry());
        QCOMPARE(d.manager.nextRetryDelayMs(), 2000); // the first wait was 1 s
        QCOMPARE(d.backend.pushCalls(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(d.backend.pullCalls(), 2, 3000);
        QTRY_COMPARE(d.manager.nextRetryDelayMs(), 4000);
        QVERIFY(d.manager.hasPendingRetry());
        QTRY_COMPARE_WITH_TIMEOUT(d.backend.pushCalls(), 1, 5000);
        QTRY_COMPARE(d.manager.nextRetryDelayMs(), SyncManager::kRetryFirstMs);
        QVERIFY(!d.manager.hasPendingRetry());
        QCOMPARE(server.rows(QStringLiteral("user-1")).size(), 1);
    }

    void retryWaitStopsDoublingAtFiveMinutes()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.backend.failNextPull(QStringLiteral("offline"), 12);
        for (int i = 0; i < 11; ++i) {
            d.manager.startSyncNow();
            QTRY_COMPARE(d.backend.pullCalls(), i + 1);
            settle();
        }
        QCOMPARE(d.manager.nextRetryDelayMs(), SyncManager::kRetryLongestMs);
    }

    void syncResultIsNoOp_data()
    {
        QTest::addColumn<qint64>("pushed");
        QTest::addColumn<qint64>("pulled");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<bool>("noOp");
        QTest::newRow("nothing") << 0LL << 0LL << false << true;
        QTest::newRow("error only") << 0LL << 0LL << true << false;
        QTest::newRow("pulled 2") << 0LL << 2LL << false << false;
        QTest::newRow("pushed 1") << 1LL << 0LL << false << false;
    }
    void syncResultIsNoOp()
    {
        QFETCH(qint64, pushed);
        QFETCH(qint64, pulled);
        QFETCH(bool, hasError);
        QFETCH(bool, noOp);
        const SyncResult r{pushed, pulled, hasError ? std::optional<QString>(QStringLiteral("x")) : std::nullopt};
        QCOMPARE(r.isNoOp(), noOp);
    }

    void pullResultWatermark()
    {
        QCOMPARE(SyncPullResult::fromNodes({}, 7).maxRevision, 7LL);
        QCOMPARE(SyncPullResult::fromNodes({serverRow("a", "A"), serverRow("b", "B")}, 7).maxRevision, 7LL);
        SyncNodePayload a = serverRow("a", "A");
        a.revision = 12;
        SyncNodePayload b = serverRow("b", "B");
        b.revision = 9;
        QCOMPARE(SyncPullResult::fromNodes({a, b, serverRow("c", "C")}, 7).maxRevision, 12LL);
    }

    void topoSort_data()
    {
        // Rows as "syncId:parent" in ascending id order; expected output order of sync ids.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("child with a lower id than its dirty parent")
            << QStringList{"c:p", "p:", "x:"} << QStringList{"p", "x", "c"};
        QTest::newRow("dirty child of a clean parent goes in the first pass")
            << QStringList{"c:clean", "d:"} << QStringList{"c", "d"};
        QTest::newRow("chain given backwards")
            << QStringList{"g:c", "c:p", "p:"} << QStringList{"p", "c", "g"};
        QTest::newRow("parent before child within one pass")
            << QStringList{"p:", "c:p", "g:c"} << QStringList{"p", "c", "g"};
        QTest::newRow("two-row cycle goes last in id order")
            << QStringList{"a:b", "b:a", "z:"} << QStringList{"z", "a", "b"};
    }
    void topoSort()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QList<DirtyNode> dirty;
        qint64 id = 1;
        for (const QString &row : rows) {
            const QStringList ids = row.split(QLatin1Char(':')); // "child:parent"
            dirty.append(dirtyRow(id++, ids[0], ids[1].isEmpty() ? std::nullopt : std::optional<QString>(ids[1])));
        }
        QStringList order;
        for (const DirtyNode &row : SyncManager::topoSort(dirty))
            order.append(*row.node->syncId);
        QCOMPARE(order, expected);
    }

    void rowsOfAnUnrecordedAccount_data()
    {
        QTest::addColumn<bool>("restoredAtStartUp");
        QTest::addColumn<bool>("pending");
        QTest::newRow("session restored at start-up: adopted") << true << false;
        QTest::newRow("fresh sign-in: the user chooses") << false << true;
    }

    void rowsOfAnUnrecordedAccount()
    {
        // Rows synced before the device recorded whose they were.
        QFETCH(bool, restoredAtStartUp);
        QFETCH(bool, pending);
        FakeSyncServer server;
        FakeDevice d(&server);
        QVERIFY(await(d.repo().applyRemote(server.store(kUser, serverRow(QStringLiteral("s1"), QStringLiteral("Old"))))));
        await(d.repo().setSetting(QStringLiteral("sync_last_revision"), QStringLiteral("1")));
        await(d.manager.loadWatermark());
        QCOMPARE(await(d.manager.checkAccount(restoredAtStartUp)), !pending);
        QCOMPARE(d.manager.accountChoicePending(), pending);
        QCOMPARE(d.manager.lastRevision(), 1LL);
        const SyncResult result = await(d.manager.syncNow());
        QCOMPARE(result.error.has_value(), pending);
        QCOMPARE(d.backend.pullCalls(), pending ? 0 : 1);
        // Signed out, nothing is pending; the stored account is the adopted one.
        d.backend.signOut();
        QVERIFY(!d.manager.accountChoicePending());
        QCOMPARE(await(d.repo().getSetting(QString::fromLatin1(SyncManager::kAccountUserKey))),
                 pending ? std::nullopt : std::optional<QString>(kUser));
    }

    void signedOutRunsAreNoOpsTouchingNothing()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("Local"));
        d.backend.signOut();
        QSignalSpy changed(&d.manager, &SyncManager::changed);
        const qint64 before = totalChanges(d);

        const SyncResult result = await(d.manager.syncNow());
        QVERIFY(result.isNoOp());
        QCOMPARE(await(d.manager.pull()), 0LL);
        QCOMPARE(await(d.manager.push()), 0LL);
        QCOMPARE(await(d.manager.pushAllFromScratch()), 0LL);
        await(d.manager.replaceLocalFromServer());
        d.manager.startRealtime();

        QCOMPARE(d.manager.status(), SyncStatus::Idle);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(totalChanges(d), before);
        QCOMPARE(d.backend.pullCalls() + d.backend.pushCalls() + d.backend.channelOpens(), 0);
        QVERIFY(!d.manager.isRealtimeActive());
        QCOMPARE(dirtyCount(d), 1LL);
    }

    void syncNowPullsThenPushesParentsFirst()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        // Another device already stored a row.
        server.store(kUser, serverRow(QStringLiteral("remote-1"), QStringLiteral("From elsewhere")));
        const qint64 child = d.store.add(QStringLiteral("Child"));
        const qint64 parent = d.store.add(QStringLiteral("Parent"));
        await(d.repo().moveNode(child, parent));

        QList<SyncStatus> statuses;
        connect(&d.manager, &SyncManager::changed, this, [&] { statuses.append(d.manager.status()); });
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);

        const SyncResult result = await(d.manager.syncNow());
        QCOMPARE(result.pulled, 1LL);
        QCOMPARE(result.pushed, 2LL);
        QVERIFY(!result.error);
        QCOMPARE(statuses, (QList<SyncStatus>{SyncStatus::Pulling, SyncStatus::Idle, SyncStatus::Pushing, SyncStatus::Idle}));
        QCOMPARE(settleAndCount(remoteApplied), 1);

        // The parent went up before its child (which has the lower id), without revisions.
        const QList<SyncNodePayload> sent = d.backend.pushedBatches().constLast();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].syncId, syncIdOf(d, parent));
        QCOMPARE(sent[1].parentSyncId.value_or(QString()), syncIdOf(d, parent));
        QVERIFY(!sent[0].revision && !sent[1].revision);

        // Acknowledged rows are clean with the stored revision; the watermark is stored.
        QCOMPARE(dirtyCount(d), 0LL);
        QCOMPARE(d.store.column(child, "sync_revision").toLongLong(),
                 *server.row(kUser, syncIdOf(d, child))->revision);
        QCOMPARE(d.manager.lastRevision(), 1LL);
        QCOMPARE(await(d.repo().getSetting(QStringLiteral("sync_last_revision"))).value_or(QString()), QStringLiteral("1"));

        // A second run has nothing to do: our own rows come back unchanged and announce nothing.
        remoteApplied.clear();
        const SyncResult again = await(d.manager.syncNow());
        QCOMPARE(again.pulled, 0LL);
        QCOMPARE(again.pushed, 0LL);
        QVERIFY(again.isNoOp());
        QCOMPARE(settleAndCount(remoteApplied), 0);
        QCOMPARE(d.backend.pullWatermarks().constLast(), 1LL);
    }

    void failingPullSkipsThePush()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("Local"));
        d.backend.failNextPull(QStringLiteral("server unreachable"));
        const SyncResult result = await(d.manager.syncNow());
        QCOMPARE(result.pulled, 0LL);
        QCOMPARE(result.pushed, 0LL);
        QCOMPARE(result.error.value_or(QString()), QStringLiteral("server unreachable"));
        QVERIFY(!result.isNoOp());
        QCOMPARE(d.manager.status(), SyncStatus::Error);
        QCOMPARE(d.manager.lastErrorText(), QStringLiteral("server unreachable"));
        QCOMPARE(d.backend.pushCalls(), 0);
        QCOMPARE(dirtyCount(d), 1LL);
        QCOMPARE(d.manager.lastRevision(), 0LL);

        // The next run starts over and clears the error.
        QVERIFY(!await(d.manager.syncNow()).error);
        QCOMPARE(d.manager.status(), SyncStatus::Idle);
        QVERIFY(!d.manager.hasLastError());
        QCOMPARE(dirtyCount(d), 0LL);
    }

    void failingPushKeepsRowsDirty()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("A"));
        d.store.add(QStringLiteral("B"));
        d.backend.failNextPushAfterStore(QStringLiteral("answer lost"));
        const SyncResult result = await(d.manager.syncNow());
        QCOMPARE(result.pushed, 0LL);
        QCOMPARE(result.error.value_or(QString()), QStringLiteral("answer lost"));
        QCOMPARE(d.manager.status(), SyncStatus::Error);
        QCOMPARE(dirtyCount(d), 2LL);
        // Sent again next time under the same sync ids: the server still holds two rows.
        QCOMPARE(await(d.manager.syncNow()).pushed, 2LL);
        QCOMPARE(server.rows(kUser).size(), 2);
        QCOMPARE(dirtyCount(d), 0LL);
    }

    void partialAcknowledgementLeavesTheRestDirty()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        const qint64 a = d.store.add(QStringLiteral("A"));
        const qint64 b = d.store.add(QStringLiteral("B"));
        const qint64 c = d.store.add(QStringLiteral("C"));
        d.backend.setAckFilter([](const SyncNodePayload &p) { return p.title != QLatin1String("B"); });
        QCOMPARE(await(d.manager.push()), 2LL);
        QCOMPARE(d.store.column(a, "sync_dirty").toLongLong(), 0LL);
        QCOMPARE(d.store.column(b, "sync_dirty").toLongLong(), 1LL);
        QVERIFY(d.store.column(b, "sync_revision").isNull());
        QCOMPARE(d.store.column(c, "sync_dirty").toLongLong(), 0LL);
        d.backend.setAckFilter({});
        QCOMPARE(await(d.manager.push()), 1LL);
        QCOMPARE(d.backend.pushedBatches().constLast().size(), 1);
        QCOMPARE(d.backend.pushedBatches().constLast().first().title, QStringLiteral("B"));
    }

    void rowEditedDuringAPushStaysDirty()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        const qint64 id = d.store.add(QStringLiteral("Before"));
        d.backend.setDuringPush([&d, id]() -> QCoro::Task<> {
            // A person's next edit comes at least a millisecond after the row was read for the
            // push; the acknowledgement tells the two apart by their updated_at texts.
            QThread::msleep(2);
            NodePtr node = co_await d.repo().getNode(id);
            node->title = QStringLiteral("Typed during the push");
            co_await d.repo().updateNode(node);
        });
        QCOMPARE(await(d.manager.push()), 1LL);
        d.backend.setDuringPush({});
        QCOMPARE(d.store.column(id, "sync_dirty").toLongLong(), 1LL);
        QVERIFY(d.store.column(id, "sync_revision").isNull());
        QCOMPARE(server.row(kUser, syncIdOf(d, id))->title, QStringLiteral("Before"));

        // The newer edit goes out with the next run, and wins over the echo of the older one.
        QVERIFY(!await(d.manager.syncNow()).error);
        QCOMPARE(server.row(kUser, syncIdOf(d, id))->title, QStringLiteral("Typed during the push"));
        QCOMPARE(d.store.column(id, "title").toString(), QStringLiteral("Typed during the push"));
        QCOMPARE(dirtyCount(d), 0LL);
    }

    // A run asked for while one is under way (the first sync after a sign-in, and the one the
    // rejoined live channel asks for) waits for it: the dirty row goes out once, not twice.
    void overlappingRunsTakeTurns()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("Note"));
        server.setManualNetwork(true);
        auto first = d.manager.syncNow();
        auto second = d.manager.syncNow();
        QVERIFY(d.manager.isRunning());
        // Only the first run's pull is out; the second has not begun.
        QCOMPARE(server.pendingCalls(), 1);
        const qint64 before = server.currentRevision();
        // (Calls started meanwhile answer too: the second run's, once the first has ended.)
        server.resumeAll();
        QVERIFY(first.isReady());
        QVERIFY(second.isReady());
        const SyncResult one = await(std::move(first));
        const SyncResult two = await(std::move(second));
        QVERIFY(!one.error);
        QVERIFY(!two.error);
        QCOMPARE(one.pushed, 1);
        QCOMPARE(two.pushed, 0);
        QCOMPARE(server.currentRevision(), before + 1); // stored once
        QVERIFY(!d.manager.isRunning());
        QCOMPARE(d.backend.pushedBatches().size(), 1);
    }

    void threeChangesWithinTwoSecondsGiveOneRun()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        QElapsedTimer clock;
        clock.start();
        d.manager.syncDebounced();
        QTest::qWait(400);
        d.manager.syncDebounced();
        QTest::qWait(400);
        d.manager.syncDebounced();
        const qint64 lastCall = clock.elapsed();
        QVERIFY(d.manager.hasPendingRun());

        // Nothing before two seconds after the last call (allowing for coarse timer slack)...
        QTest::qWait(1500);
        QCOMPARE(d.backend.pullCalls(), 0);
        // ...then exactly one run.
        QTRY_COMPARE_WITH_TIMEOUT(d.backend.pullCalls(), 1, 5000);
        QVERIFY(clock.elapsed() - lastCall >= 1800);
        QVERIFY(!d.manager.hasPendingRun());
        QTest::qWait(2500);
        QCOMPARE(d.backend.pullCalls(), 1);
    }

    void pushAllFromScratch()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("A"));
        const qint64 b = d.store.add(QStringLiteral("B"));
        await(d.repo().deleteNode(b));

        // Every row is dirty already: nothing newly flagged, yet everything is pushed.
        QCOMPARE(await(d.manager.pushAllFromScratch()), 0LL);
        QCOMPARE(d.backend.pushedBatches().constLast().size(), 2);
        QCOMPARE(dirtyCount(d), 0LL);

        // A new (empty) server: both rows, the tombstone too, are flagged and sent again.
        FakeSyncServer fresh;
        d.backend.signOut();
        test::FakeSyncBackend moved(&fresh);
        moved.signIn(kUser);
        SyncManager manager(&moved, d.store.repo.get());
        await(manager.loadWatermark()); // as start-up does: the rows are this same account's
        QCOMPARE(await(manager.pushAllFromScratch()), 2LL);
        QCOMPARE(fresh.rows(kUser).size(), 2);
        QVERIFY(fresh.row(kUser, syncIdOf(d, b))->deleted);

        // A failed push still reports the flagged count, with the failure in status and lastError.
        moved.failNextPush(QStringLiteral("refused"));
        QCOMPARE(await(manager.pushAllFromScratch()), 2LL);
        QCOMPARE(manager.status(), SyncStatus::Error);
        QCOMPARE(manager.lastErrorText(), QStringLiteral("refused"));
        QCOMPARE(dirtyCount(d), 2LL);
    }

    void replaceLocalFromServer()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("Local, unpushed"));
        SyncNodePayload p = serverRow(QStringLiteral("s-parent"), QStringLiteral("Server parent"));
        server.store(kUser, serverRow(QStringLiteral("s-child"), QStringLiteral("Server child"), QStringLiteral("s-parent")));
        server.store(kUser, p);
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);

        await(d.manager.replaceLocalFromServer());
        QCOMPARE(d.manager.status(), SyncStatus::Idle);
        QCOMPARE(rowCount(d), 2LL);
        QCOMPARE(d.store.db().scalar(QStringLiteral("SELECT parent_id FROM nodes WHERE sync_id = 's-child'")).toLongLong(),
                 *idOfSyncId(d, QStringLiteral("s-parent")));
        QCOMPARE(dirtyCount(d), 0LL);
        QCOMPARE(d.manager.lastRevision(), 2LL);
        QCOMPARE(settleAndCount(remoteApplied), 1);
    }

    void replaceLocalFromAnAllTombstoneServerEmptiesTheStoreAndStillFires()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.store.add(QStringLiteral("Local"));
        SyncNodePayload gone = serverRow(QStringLiteral("gone"), QStringLiteral("Gone"));
        gone.deleted = true;
        server.store(kUser, gone);
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);
        await(d.manager.replaceLocalFromServer());
        QCOMPARE(rowCount(d), 0LL);
        QCOMPARE(settleAndCount(remoteApplied), 1);
        QCOMPARE(d.manager.lastRevision(), 1LL);
    }

    void failedReplaceLeavesTheLocalTableAlone()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        const qint64 id = d.store.add(QStringLiteral("Local"));
        await(d.repo().setSetting(QStringLiteral("sync_last_revision"), QStringLiteral("4")));
        await(d.manager.loadWatermark());
        d.backend.failNextPull(QStringLiteral("offline"));
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);
        await(d.manager.replaceLocalFromServer());
        QCOMPARE(d.manager.status(), SyncStatus::Error);
        QCOMPARE(d.manager.lastErrorText(), QStringLiteral("offline"));
        // Nothing was removed before the server's rows were in hand.
        QCOMPARE(rowCount(d), 1LL);
        QCOMPARE(d.store.column(id, "title").toString(), QStringLiteral("Local"));
        QCOMPARE(d.manager.lastRevision(), 4LL);
        QCOMPARE(settleAndCount(remoteApplied), 0);
    }

    void cancelledReplaceLeavesTheLocalTableAlone()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        const qint64 id = d.store.add(QStringLiteral("Local"));
        await(d.repo().setSetting(QStringLiteral("sync_last_revision"), QStringLiteral("4")));
        await(d.manager.loadWatermark());
        for (int i = 0; i < 3; ++i)
            server.store(kUser, serverRow(QStringLiteral("s-%1").arg(i), QStringLiteral("Server %1").arg(i)));
        const CancelToken cancel = std::make_shared<std::atomic_bool>(false);
        d.manager.setCancelToken(cancel);
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);
        LongWorkStatus shown;
        QList<bool> activity;
        connect(&d.manager, &SyncManager::progress, &shown, &LongWorkStatus::report);
        connect(&shown, &LongWorkStatus::changed, this, [&] { activity << shown.active(); });

        // The rebuild runs on a connection of its own, so holding the store here makes it wait
        // before it has written anything; "Cancel" is pressed meanwhile.
        d.store.db().exec(QStringLiteral("BEGIN IMMEDIATE"));
        auto replacing = d.manager.replaceLocalFromServer();
        QTest::qWait(300);
        cancel->store(true);
        d.store.db().exec(QStringLiteral("COMMIT"));
        await(std::move(replacing));

        QCOMPARE(d.manager.status(), SyncStatus::Idle);
        QVERIFY(!d.manager.lastError());
        QCOMPARE(rowCount(d), 1LL);
        QCOMPARE(d.store.column(id, "title").toString(), QStringLiteral("Local"));
        QCOMPARE(d.manager.lastRevision(), 4LL);
        QCOMPARE(await(d.repo().getSetting(QStringLiteral("sync_last_revision"))), std::optional<QString>(QStringLiteral("4")));
        QCOMPARE(settleAndCount(remoteApplied), 0);
        // The progress shown started and ended.
        QVERIFY(activity.contains(true));
        QVERIFY(!shown.active());

        // Without a cancel the same rebuild goes through.
        await(d.manager.replaceLocalFromServer());
        QCOMPARE(rowCount(d), 3LL);
    }

    void resyncFromScratchRelinksOrphans()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        server.store(kUser, serverRow(QStringLiteral("p"), QStringLiteral("Parent")));
        server.store(kUser, serverRow(QStringLiteral("c"), QStringLiteral("Child"), QStringLiteral("p")));
        QVERIFY(!await(d.manager.syncNow()).error);
        // Damage: the child lost its parent link locally (an old bug), the watermark is current.
        d.store.db().execute(QStringLiteral("UPDATE nodes SET parent_id = NULL WHERE sync_id = 'c'"));
        QCOMPARE(await(d.manager.pull()), 0LL);
        QVERIFY(d.store.db().scalar(QStringLiteral("SELECT parent_id FROM nodes WHERE sync_id = 'c'")).isNull());

        settle();
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);
        await(d.manager.resyncFromScratch());
        QCOMPARE(d.backend.pullWatermarks().constLast(), 0LL);
        QCOMPARE(d.store.db().scalar(QStringLiteral("SELECT parent_id FROM nodes WHERE sync_id = 'c'")).toLongLong(),
                 *idOfSyncId(d, QStringLiteral("p")));
        QCOMPARE(settleAndCount(remoteApplied), 1);
        QCOMPARE(d.manager.lastRevision(), 2LL);

        // Signed out it only resets the watermark.
        d.backend.signOut();
        await(d.manager.resyncFromScratch());
        QCOMPARE(d.manager.lastRevision(), 0LL);
        QCOMPARE(await(d.repo().getSetting(QStringLiteral("sync_last_revision"))).value_or(QString()), QStringLiteral("0"));
    }

    void loadWatermark_data()
    {
        QTest::addColumn<QString>("stored"); // "<none>" = no row
        QTest::addColumn<qint64>("expected");
        QTest::newRow("absent") << "<none>" << 0LL;
        QTest::newRow("number") << "1234" << 1234LL;
        QTest::newRow("not a number") << "12abc" << 0LL;
    }
    void loadWatermark()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, expected);
        FakeSyncServer server;
        FakeDevice d(&server);
        if (stored != QLatin1String("<none>"))
            await(d.repo().setSetting(QStringLiteral("sync_last_revision"), stored));
        await(d.manager.loadWatermark());
        QCOMPARE(d.manager.lastRevision(), expected);
    }

    void realtimeAppliesOtherDevicesRowsAndEchoesAreQuiet()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        QSignalSpy remoteApplied(&d.manager, &SyncManager::remoteApplied);
        QSignalSpy changed(&d.manager, &SyncManager::changed);
        d.manager.startRealtime();
        d.manager.startRealtime();
        QVERIFY(d.manager.isRealtimeActive());
        QCOMPARE(d.backend.channelOpens(), 1);

        server.store(kUser, serverRow(QStringLiteral("p"), QStringLiteral("Parent")));
        server.store(kUser, serverRow(QStringLiteral("c"), QStringLiteral("Child"), QStringLiteral("p")));
        settle();
        QCOMPARE(titleOf(d, QStringLiteral("c")), QStringLiteral("Child"));
        QCOMPARE(d.store.db().scalar(QStringLiteral("SELECT parent_id FROM nodes WHERE sync_id = 'c'")).toLongLong(),
                 *idOfSyncId(d, QStringLiteral("p")));
        QCOMPARE(settleAndCount(remoteApplied), 2);
        // Live events never move the watermark nor the status.
        QCOMPARE(d.manager.lastRevision(), 0LL);
        QCOMPARE(changed.count(), 0);

        // Our own push comes back as events: found unchanged, nothing announced.
        d.store.add(QStringLiteral("Mine"));
        QCOMPARE(await(d.manager.push()), 1LL);
        remoteApplied.clear();
        settle();
        QCOMPARE(settleAndCount(remoteApplied), 0);
        QCOMPARE(dirtyCount(d), 0LL);

        // Stopped: events are no longer applied.
        d.manager.stopRealtime();
        server.store(kUser, serverRow(QStringLiteral("later"), QStringLiteral("Later")));
        settle();
        QVERIFY(!idOfSyncId(d, QStringLiteral("later")));
    }

    void droppedLiveEventIsFetchedByTheNextPull()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        QVERIFY(!await(d.manager.syncNow()).error);
        d.manager.startRealtime();
        d.backend.dropNextEvents(1);
        server.store(kUser, serverRow(QStringLiteral("missed"), QStringLiteral("Missed"))); // revision 1, lost
        server.store(kUser, serverRow(QStringLiteral("heard"), QStringLiteral("Heard")));   // revision 2, delivered
        settle();
        QVERIFY(!idOfSyncId(d, QStringLiteral("missed")));
        QVERIFY(idOfSyncId(d, QStringLiteral("heard")));
        QCOMPARE(d.backend.eventsDropped(), 1);

        // The later event did not raise the watermark above the missed row.
        QCOMPARE(d.manager.lastRevision(), 0LL);
        QCOMPARE(await(d.manager.pull()), 1LL);
        QCOMPARE(titleOf(d, QStringLiteral("missed")), QStringLiteral("Missed"));
        QCOMPARE(d.manager.lastRevision(), 2LL);
    }

    void lateLiveEventsDoNotUndoNewerState()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        d.manager.startRealtime();
        d.backend.setHoldEvents(true);
        SyncNodePayload row = serverRow(QStringLiteral("r"), QStringLiteral("First"));
        server.store(kUser, row); // 1
        row.title = QStringLiteral("Second");
        row.updatedAt = DateTime::fromUsecsSinceEpoch(row.updatedAt.usecsSinceEpoch() + 1000, true);
        server.store(kUser, row); // 2
        SyncNodePayload doomed = serverRow(QStringLiteral("d"), QStringLiteral("Doomed"));
        server.store(kUser, doomed); // 3
        doomed.deleted = true;
        server.store(kUser, doomed); // 4
        QCOMPARE(d.backend.heldCount(), 4);

        QCOMPARE(await(d.manager.pull()), 1LL); // "Second"; the tombstone is not created
        QCOMPARE(titleOf(d, QStringLiteral("r")), QStringLiteral("Second"));

        // The held events arrive now, oldest first: none of them may turn the clock back.
        d.backend.releaseAllHeld();
        settle();
        QCOMPARE(titleOf(d, QStringLiteral("r")), QStringLiteral("Second"));
        QVERIFY(!idOfSyncId(d, QStringLiteral("d")));
        QCOMPARE(rowCount(d), 1LL);
    }

    void realtimeEventWithARevisionBelowTheWatermarkIsAppliedWhenItDiffers()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        await(d.repo().setSetting(QStringLiteral("sync_last_revision"), QStringLiteral("50")));
        // The watermark is this account's (a device that synced with another one starts from 0).
        await(d.repo().setSetting(QString::fromLatin1(SyncManager::kAccountUserKey), kUser));
        await(d.manager.loadWatermark());
        const qint64 id = d.store.add(QStringLiteral("Local"));
        QVERIFY(!await(d.manager.syncNow()).error); // stores revision 1 of the row; watermark stays 50
        QCOMPARE(d.manager.lastRevision(), 50LL);
        d.manager.startRealtime();
        SyncNodePayload edit = SyncManager::toPayload(DirtyNode{await(d.repo().getNode(id)), std::nullopt, QString(), std::nullopt});
        edit.title = QStringLiteral("Edited elsewhere");
        edit.updatedAt = DateTime::nowUtc();
        server.store(kUser, edit); // revision 2, below the watermark
        settle();
        QCOMPARE(d.store.column(id, "title").toString(), QStringLiteral("Edited elsewhere"));
        QCOMPARE(d.manager.lastRevision(), 50LL);
    }

    void noteMovedIntoAFolderDeletedElsewhereLooksTheSameEverywhere()
    {
        FakeSyncServer server;
        FakeDevice a(&server), b(&server), c(&server);
        const qint64 folder = a.store.add(QStringLiteral("Folder"));
        const QString folderId = syncIdOf(a, folder);
        QVERIFY(!await(a.manager.syncNow()).error);
        QVERIFY(!await(b.manager.syncNow()).error);

        // A deletes the folder while B files a new note into it.
        await(a.repo().deleteNode(folder));
        auto note = TreeNode::create(QStringLiteral("Note"));
        note->parentId = idOfSyncId(b, folderId);
        const QString noteId = syncIdOf(b, await(b.repo().insertNode(note)));
        QVERIFY(!await(b.manager.syncNow()).error);
        QVERIFY(!await(a.manager.syncNow()).error);
        // C comes along later and never sees the folder alive.
        for (FakeDevice *d : {&a, &b, &c})
            await(d->manager.resyncFromScratch());

        QVERIFY(!idOfSyncId(c, folderId));
        for (FakeDevice *d : {&a, &b, &c}) {
            QCOMPARE(titleOf(*d, noteId), QStringLiteral("Note"));
            QVERIFY(d->store.db().scalar(QStringLiteral("SELECT parent_id FROM nodes WHERE sync_id = ?"), {noteId}).isNull());
            QCOMPARE(d->store.db().scalar(QStringLiteral("SELECT sync_deleted FROM nodes WHERE sync_id = ?"), {noteId}).toLongLong(), 0LL);
        }
    }

    void streamErrorsAreRecordedWithoutNotifying()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        LogCapture log;
        d.manager.startRealtime();
        QSignalSpy changed(&d.manager, &SyncManager::changed);
        d.backend.failStream(QStringLiteral("socket closed"));
        settle();
        QCOMPARE(d.manager.lastErrorText(), QStringLiteral("socket closed"));
        QCOMPARE(d.manager.status(), SyncStatus::Idle);
        QCOMPARE(changed.count(), 0);
        QVERIFY(log.lines.size() == 1 && log.lines[0].startsWith(QStringLiteral("SyncManager realtime stream error: socket closed\n")));
        // The subscription continues.
        server.store(kUser, serverRow(QStringLiteral("after"), QStringLiteral("After")));
        settle();
        QVERIFY(idOfSyncId(d, QStringLiteral("after")));
    }

    void realtimeApplyErrorKeepsStatusAndSubscription()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        LogCapture log;
        d.manager.startRealtime();
        d.store.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON nodes WHEN NEW.title = 'Boom' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END"));
        server.store(kUser, serverRow(QStringLiteral("boom"), QStringLiteral("Boom")));
        server.store(kUser, serverRow(QStringLiteral("fine"), QStringLiteral("Fine")));
        settle();
        QCOMPARE(d.manager.status(), SyncStatus::Idle);
        QVERIFY(!d.manager.hasLastError());
        QVERIFY(idOfSyncId(d, QStringLiteral("fine")));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines[0].startsWith(QStringLiteral("SyncManager realtime apply error: ")));
        QVERIFY(log.lines[0].contains(QStringLiteral("refused by test trigger")));
    }

    void debugLinesCarryTheirPrefixAndNoSecrets_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("secret");
        QTest::newRow("bearer") << "401 for Authorization: Bearer abc.def.ghi"
                                << "abc.def.ghi";
        QTest::newRow("jwt") << "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl expired"
                             << "eyJhbGciOiJIUzI1NiJ9";
        QTest::newRow("query") << "GET /rest?apikey=sb-public-123&select=* failed"
                               << "sb-public-123";
        QTest::newRow("json") << R"(bad answer {"access_token":"s3cr3t-value","x":1})"
                              << "s3cr3t-value";
    }
    void debugLinesCarryTheirPrefixAndNoSecrets()
    {
        QFETCH(QString, failure);
        QFETCH(QString, secret);
        FakeSyncServer server;
        FakeDevice d(&server);
        LogCapture log;
        d.store.add(QStringLiteral("A"));
        d.backend.failNextPull(failure);
        await(d.manager.pull());
        d.backend.failNextPush(failure);
        await(d.manager.push());
        QCOMPARE(log.lines.size(), 2);
        QVERIFY(log.lines[0].startsWith(QStringLiteral("SyncManager.pull error: ")));
        QVERIFY(log.lines[1].startsWith(QStringLiteral("SyncManager.push error: ")));
        for (const QString &line : log.lines) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
            QVERIFY(line.contains(QLatin1Char('\n')));
        }
        QVERIFY(!d.manager.lastErrorText().contains(secret));
        QVERIFY(d.manager.lastErrorText().contains(QStringLiteral("[redacted]")));
    }

    void notifyListenersAndAuthState()
    {
        FakeSyncServer server;
        FakeDevice d(&server);
        QSignalSpy changed(&d.manager, &SyncManager::changed);
        QVERIFY(d.manager.isAuthenticated());
        d.backend.signOut();
        QVERIFY(!d.manager.isAuthenticated());
        QCOMPARE(changed.count(), 0); // only on request
        d.manager.notifyListeners();
        QCOMPARE(changed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncManager)
#include "test_sync_manager.moc"
