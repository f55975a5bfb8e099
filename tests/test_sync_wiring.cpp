// Start-up's sync links: remote changes reload the tree state, local changes ask for a debounced
// run only with automatic sync on and a user signed in (judged per change), and a signed-in start
// listens to live changes and pulls when automatic sync is on.

#include <QSignalSpy>
#include <QTest>

#include "fake_sync_backend.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "sync/sync_wiring.h"
#include "test_support.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::FakeDevice;
using twiglore::test::FakeSyncServer;

namespace {

const QString kUser = QStringLiteral("user-1");

// Runs several rounds because handling one event can queue another that a single pass may not
// reach. It returns without waiting for timers to come due, so a debounced run can still be
// pending afterwards.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Fills in only the id, the title and the two times; other fields keep the payload's defaults.
// Callers pass distinct ids so that each row counts as a new one.
SyncNodePayload serverRow(const QString &syncId, const QString &title)
{
    SyncNodePayload p;
    p.syncId = syncId;
    p.title = title;
    p.createdAt = DateTime::nowUtc();
    p.updatedAt = DateTime::nowUtc();
    return p;
}

// The order of the members matters: each is built from pointers to those above it, and destruction
// runs in reverse, so the wiring goes before the objects it points to.
struct Shell
{
    FakeSyncServer server;
    FakeDevice device{&server};
    SettingsRepository settingsRepository{device.store.helper.get()};
    SettingsProvider settings{&settingsRepository};
    int reloads = 0;
    // The callback only counts, so a test can check how often a reload was requested without
    // building a tree.
    SyncWiring wiring{&device.manager, device.store.repo.get(), &settings, [this] { ++reloads; }};

    // Sets both conditions but leaves start() to the test, so start-up sees the final sign-in
    // state and setting.
    Shell(bool signedIn, bool autoSync)
    {
        if (!signedIn)
            device.backend.signOut();
        await(settings.setAutoSync(autoSync));
    }
};

} // namespace

class TestSyncWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUp_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("autoSync");
        QTest::addColumn<bool>("expectRealtime");
        QTest::addColumn<int>("expectPulls");
        QTest::addColumn<bool>("expectDebounce");
        QTest::newRow("signed in, auto sync on") << true << true << true << 1 << true;
        // Live listening needs only a signed-in user, while the first pull and the debounced run
        // also need automatic sync, hence true, 0 and false.
        QTest::newRow("signed in, auto sync off") << true << false << true << 0 << false;
        QTest::newRow("signed out, auto sync on") << false << true << false << 0 << false;
    }
    void startUp()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, autoSync);
        QFETCH(bool, expectRealtime);
        QFETCH(int, expectPulls);
        QFETCH(bool, expectDebounce);

        Shell shell(signedIn, autoSync);
        shell.wiring.start();
        settle();
        QCOMPARE(shell.device.manager.isRealtimeActive(), expectRealtime);
        QCOMPARE(shell.device.backend.pullCalls(), expectPulls);

        // Added after start() so that the running wiring sees it as a new local change.
        shell.device.store.add(QStringLiteral("A local change"));
        settle();
        QCOMPARE(shell.device.manager.hasPendingRun(), expectDebounce);
        // A pending run has not pushed yet, so the count stays 0 even in the row that expects a
        // debounce.
        QCOMPARE(shell.device.backend.pushCalls(), 0);
    }

    // Edits made while the program was not running (or was offline) go out at start-up, without
    // waiting for another edit.
    void startUpPushesWhatWasEditedMeanwhile()
    {
        Shell shell(true, true);
        shell.device.store.add(QStringLiteral("Written offline"));
        settle();
        shell.wiring.start();
        QTRY_COMPARE(shell.device.backend.pushCalls(), 1);
        QTRY_COMPARE(shell.server.rows(kUser).size(), 1);
        QCOMPARE(shell.server.rows(kUser).begin()->title, QStringLiteral("Written offline"));
    }

    // A live event merged with a local change leaves a merged row to push: with automatic sync on
    // it goes out like an edit, with it off it waits like one.
    void mergedLiveEventIsPushedLikeAnEdit_data()
    {
        QTest::addColumn<bool>("autoSync");
        QTest::newRow("automatic sync on") << true;
        QTest::newRow("automatic sync off") << false;
    }

    void mergedLiveEventIsPushedLikeAnEdit()
    {
        QFETCH(bool, autoSync);
        Shell shell(true, autoSync);
        const qint64 id = shell.device.store.add(QStringLiteral("Shared"));
        QVERIFY(!await(shell.device.manager.syncNow()).error);
        settle(); // the insert's own announcement, before anyone listens
        shell.wiring.start();
        settle();
        QVERIFY(!shell.device.manager.hasPendingRun());
        const QString syncId = shell.device.store.column(id, QStringLiteral("sync_id")).toString();
        SyncNodePayload remote = *shell.server.row(kUser, syncId);

        // Another program changes the page here; another device retitles the note.
        shell.device.store.db().execute(
            QStringLiteral("UPDATE nodes SET content = 'local page', content_text = 'local page', sync_dirty = 1 WHERE id = ?"),
            {id});
        remote.title = QStringLiteral("Retitled elsewhere");
        shell.server.store(kUser, remote);
        QTRY_COMPARE(shell.device.store.column(id, QStringLiteral("title")).toString(), QStringLiteral("Retitled elsewhere"));
        settle();
        QCOMPARE(shell.device.store.column(id, QStringLiteral("content")).toString(), QStringLiteral("local page"));
        QCOMPARE(shell.device.manager.hasPendingRun(), autoSync);
    }

    // One shell is started once and its conditions change one at a time, so a wiring that
    // remembered the start-up state would fail at the last check.
    void conditionsAreReadPerChange()
    {
        Shell shell(false, false);
        shell.wiring.start();
        shell.device.store.add(QStringLiteral("One"));
        settle();
        QVERIFY(!shell.device.manager.hasPendingRun());

        await(shell.settings.setAutoSync(true));
        shell.device.store.add(QStringLiteral("Two"));
        settle();
        QVERIFY(!shell.device.manager.hasPendingRun()); // still signed out

        shell.device.backend.signIn(kUser);
        shell.device.store.add(QStringLiteral("Three"));
        settle();
        QVERIFY(shell.device.manager.hasPendingRun());
    }

    void remoteChangesReloadTheTree()
    {
        Shell shell(true, true);
        shell.wiring.start();
        settle();
        QCOMPARE(shell.reloads, 0); // nothing on the server yet

        // Stored under the same user id the device uses, and after start(), so the row arrives
        // over the live channel and takes the count from 0 to 1.
        shell.server.store(kUser, serverRow(QStringLiteral("live"), QStringLiteral("Via realtime")));
        settle();
        QCOMPARE(shell.reloads, 1);
        shell.server.store(kUser, serverRow(QStringLiteral("another"), QStringLiteral("Another")));
        settle();
        QCOMPARE(shell.reloads, 2);
        QCOMPARE(await(shell.device.manager.pull()), 0LL); // both already here: no reload
        settle();
        QCOMPARE(shell.reloads, 2);
    }

    void treeStateShowsRowsFromAnotherDevice()
    {
        FakeSyncServer server;
        FakeDevice device(&server);
        SettingsRepository settingsRepository(device.store.helper.get());
        SettingsProvider settings(&settingsRepository);
        TreeProvider tree(device.store.repo.get());
        await(tree.initialize());
        QVERIFY(tree.roots().empty());

        SyncWiring wiring(&device.manager, device.store.repo.get(), &settings, tree.reloader());
        wiring.start();
        server.store(kUser, serverRow(QStringLiteral("elsewhere"), QStringLiteral("Written elsewhere")));
        QTRY_COMPARE(int(tree.roots().size()), 1);
        QCOMPARE(tree.roots().front()->title, QStringLiteral("Written elsewhere"));
    }
};

QTEST_GUILESS_MAIN(TestSyncWiring)
#include "test_sync_wiring.moc"
