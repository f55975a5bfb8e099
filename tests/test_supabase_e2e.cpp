// Cloud sync end to end against the local stand-in: devices with data folders of their own,
// driven through the app's code paths (the sync engine with its live channel in this process,
// and `twiglore-cli sync` / `signup` as separate processes).

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "cloud_device.h"
#include "cloud_standin.h"
#include "model/timestamps.h"
#include "screens/cloud_sync_panel.h"
#include "store/node_repository.h"
#include "sync/supabase/supabase_client.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_bootstrap.h"
#include "sync/sync_manager.h"
#include "tcp_proxy.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::CloudStandIn;
using twiglore::test::TempStore;
using twiglore::test::uniqueEmail;

namespace {

// Shared by the accounts created in this file, so a second device or process can join an account
// knowing only its email address.
const QString kPassword = QStringLiteral("correct horse battery");

using Device = twiglore::test::CloudDevice;
using twiglore::test::CliRun;

// Serves two comparisons: one device's store against another's, and one store before and after a
// failed run.
QStringList snapshot(SqliteConnection &db)
{
    return twiglore::test::syncSnapshot(db);
}

} // namespace

// Most tests share one server process and stay apart by signing up a fresh account each; those
// that need special server flags start a server of their own. A TempStore's folder is handed to
// the command-line tool while the test keeps the same database open, so each sees what the other
// wrote.
class TestSupabaseEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudStandIn> m_server;

    // The server is a parameter because some tests run their own instead of the shared one. A
    // given port replaces the server's own, which sends the tool through a proxy.
    CliRun cli(const QString &folder, const QStringList &args, const CloudStandIn &server, const QString &email,
               const QString &password, std::optional<quint16> port = std::nullopt)
    {
        return twiglore::test::runCli(folder, args, server, email, password, port);
    }

    /// A fresh account made with `twiglore-cli signup` in `folder`.
    QString signUpWithCli(const QString &folder)
    {
        QString email = uniqueEmail();
        const CliRun run = cli(folder, {QStringLiteral("signup")}, *m_server, email, kPassword);
        // Without an account the calling test has nothing to work with, so a failure here aborts
        // the whole test program instead of failing one check.
        if (run.exitCode != 0 || run.out != QLatin1String("Signed in."))
            qFatal("signup failed: %s / %s", qPrintable(run.out), qPrintable(run.err));
        return email;
    }

private Q_SLOTS:
    void initTestCase()
    {
        startSharedStandIn(m_server);
    }

    void cleanupTestCase() { m_server.reset(); }

    // Walks one account through push, pull, live delivery and edits on both sides, comparing the
    // two stores after each exchange. The steps build on each other: later ones look up nodes by
    // the titles that earlier ones left behind.
    void twoDevicesConverge()
    {
        TempStore laptop; // edited here, synced by the command-line tool
        const QString email = signUpWithCli(laptop.dir.path());

        Device desktop(m_server->config());
        await(desktop.backend()->loginWithPassword(email, kPassword));
        // The account is new and both stores are empty, so the first run must neither push nor
        // pull.
        QCOMPARE(syncResultMessage(await(desktop.manager()->syncNow())), QStringLiteral("Nothing to sync."));
        desktop.manager()->startRealtime();
        QSignalSpy remote(desktop.manager(), &SyncManager::remoteApplied);

        // Desktop: a small tree.
        const qint64 projects = desktop.add(QStringLiteral("Projects"));
        const qint64 alpha = desktop.add(QStringLiteral("Alpha"), projects);
        const qint64 beta = desktop.add(QStringLiteral("Beta"), projects);
        const qint64 inbox = desktop.add(QStringLiteral("Inbox"));
        NodePtr betaNode = desktop.node(beta);
        betaNode->isTask = true;
        betaNode->dueDate = DateTime::localMidnight(QDate(2026, 9, 1)).toUtc();
        await(desktop.repo()->updateNode(betaNode));
        Q_UNUSED(inbox);
        // Four rows were added and Beta was edited afterwards. The message counts rows, not edits,
        // so it says 4 and not 5.
        QCOMPARE(syncResultMessage(await(desktop.manager()->syncNow())), QStringLiteral("Sync complete — pushed 4."));

        // Laptop: pulls it with the command-line tool.
        CliRun run = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Sync complete — pulled 4."));
        QCOMPARE(snapshot(laptop.db()), snapshot(desktop.store.db()));

        // Laptop: rename, move, create, delete; pushed by the tool, delivered live to the desktop.
        auto laptopId = [&laptop](const QString &title) {
            return laptop.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ?"), {title}).toLongLong();
        };
        NodePtr alphaOnLaptop = await(laptop.repo->getNode(laptopId(QStringLiteral("Alpha"))));
        QVERIFY(alphaOnLaptop);
        alphaOnLaptop->title = QStringLiteral("Alpha (renamed)");
        alphaOnLaptop->content = QStringLiteral("Notes written on the laptop");
        await(laptop.repo->updateNode(alphaOnLaptop));
        // Beta has to leave Projects before Projects is deleted below, because the delete takes
        // the children along, as Alpha's tombstone shows further down.
        await(laptop.repo->moveNode(laptopId(QStringLiteral("Beta")), laptopId(QStringLiteral("Inbox"))));
        laptop.add(QStringLiteral("Gamma"), laptopId(QStringLiteral("Inbox")));
        await(laptop.repo->deleteNode(laptopId(QStringLiteral("Projects"))));
        // The spy has been listening since before the desktop's own push, so only signals beyond
        // this count can belong to the laptop's changes.
        const int eventsBefore = int(remote.count());
        run = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("Sync complete — pushed ")), qPrintable(run.out));
        // The desktop does not call syncNow here; the rows can only come through its live channel,
        // which works in the background, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(desktop.store.db()), snapshot(laptop.db()), 15000);
        QVERIFY(remote.count() > eventsBefore);
        // The laptop moved Beta using its own local ids. On the desktop the parent must be the
        // desktop's id for Inbox.
        QCOMPARE(desktop.node(desktop.idOf(QStringLiteral("Beta")))->parentId, std::optional<qint64>(inbox));
        // Deleted rows stay as tombstones (the repository's reads no longer see them).
        QVERIFY(!desktop.node(projects));
        QCOMPARE(desktop.store.column(projects, QStringLiteral("sync_deleted")).toInt(), 1);
        // Alpha was renamed but never deleted by name; it became a tombstone because its parent
        // was deleted.
        QCOMPARE(desktop.store.column(alpha, QStringLiteral("sync_deleted")).toInt(), 1);

        // Both sides edit again; each side's next run brings them together.
        NodePtr gamma = desktop.node(desktop.idOf(QStringLiteral("Gamma")));
        QVERIFY(gamma);
        gamma->completed = true;
        gamma->isTask = true;
        await(desktop.repo()->updateNode(gamma));
        laptop.add(QStringLiteral("Delta"));
        const SyncResult desktopRun = await(desktop.manager()->syncNow());
        QVERIFY(!desktopRun.error);
        run = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword);
        // Delta goes up and the desktop's edit of Gamma comes down, one row each way.
        QCOMPARE(run.out, QStringLiteral("Sync complete — pushed 1, pulled 1."));
        // Delta was pushed after the desktop's last run, so it too has to arrive live.
        QTRY_COMPARE_WITH_TIMEOUT(snapshot(desktop.store.db()), snapshot(laptop.db()), 15000);
        QCOMPARE(desktop.dirty(), 0);
        QCOMPARE(await(laptop.repo->countRows()).dirty, 0);

        // A run with nothing new says so.
        run = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Nothing to sync."));
    }

    // Checks the separation of accounts three times: with the command-line tool, over the live
    // channel, and by a direct pull.
    void secondUserSeesNothing()
    {
        TempStore first;
        const QString firstEmail = signUpWithCli(first.dir.path());
        first.add(QStringLiteral("Private"));
        QCOMPARE(cli(first.dir.path(), {QStringLiteral("sync")}, *m_server, firstEmail, kPassword).out,
                 QStringLiteral("Sync complete — pushed 1."));

        TempStore otherFolder;
        const QString otherEmail = signUpWithCli(otherFolder.dir.path());
        const CliRun run = cli(otherFolder.dir.path(), {QStringLiteral("sync")}, *m_server, otherEmail, kPassword);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Nothing to sync."));
        QCOMPARE(await(otherFolder.repo->countRows()).live, 0);

        // Live: the other user's engine hears nothing of the first user's changes, its own it does.
        Device other(m_server->config());
        await(other.backend()->loginWithPassword(otherEmail, kPassword));
        // This device is the control. It belongs to the first user and must receive the change,
        // which shows that an event really went out while the other user's device stayed empty.
        Device firstLive(m_server->config());
        await(firstLive.backend()->loginWithPassword(firstEmail, kPassword));
        other.manager()->startRealtime();
        firstLive.manager()->startRealtime();
        // Both channels must be joined before the change is made; an event sent earlier could be
        // missed, and its absence would then prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(other.backend()->client()->realtime()->isJoined(QStringLiteral("public:nodes")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(firstLive.backend()->client()->realtime()->isJoined(QStringLiteral("public:nodes")), 10000);
        first.add(QStringLiteral("Also private"));
        QCOMPARE(cli(first.dir.path(), {QStringLiteral("sync")}, *m_server, firstEmail, kPassword).out,
                 QStringLiteral("Sync complete — pushed 1."));
        // The account holds two rows by now, but this device never ran a sync. It has only the one
        // that was pushed after it joined, so the count is 1.
        QTRY_COMPARE_WITH_TIMEOUT(await(firstLive.repo()->countRows()).live, 1, 10000);
        // Leaves time for an event wrongly sent to the other user to arrive before the count is
        // taken.
        QTest::qWait(500);
        QCOMPARE(await(other.repo()->countRows()).live, 0);
        // Asks the server directly, past the engine and the local store, so the empty answer is
        // the server's own.
        QCOMPARE(await(other.backend()->pull(0)).nodes.size(), 0);
    }

    // The device reaches the server through a proxy that can be cut off, while the server itself
    // keeps running. That way the account and its data are still there when the connection
    // returns.
    void serverGoneMidSyncLosesNothing()
    {
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        Device device(m_server->configViaPort(proxy.port()));
        const QString email = uniqueEmail();
        await(device.backend()->signUpWithPassword(email, kPassword));
        for (int i = 0; i < 5; ++i)
            device.add(QStringLiteral("Offline %1").arg(i));
        // Taken after the last local edit and before the run, so that any difference later on
        // would come from the failed sync.
        const QStringList before = snapshot(device.store.db());

        // The server goes away while the push is on its way.
        QSignalSpy tripped(&proxy, &test::TcpProxy::tripped);
        // Only the request that pushes nodes trips the proxy. Sign-up is already done, and
        // whatever the run asks for before the push still gets through.
        proxy.stopOnRequestContaining("POST /rest/v1/nodes");
        const SyncResult failed = await(device.manager()->syncNow());
        // Confirms that the run failed at the push and not at some earlier point.
        QCOMPARE(tripped.count(), 1);
        QVERIFY(failed.error);
        QVERIFY2(syncResultMessage(failed).startsWith(QStringLiteral("Sync failed: Could not reach the sync server: ")),
                 qPrintable(syncResultMessage(failed)));
        QCOMPARE(device.manager()->status(), SyncStatus::Error);
        // All five rows keep their dirty flag, which is what lets the next run push them again.
        // The watermark below stays at 0 for the same reason: nothing was completed.
        QCOMPARE(device.dirty(), 5);
        QCOMPARE(snapshot(device.store.db()), before);
        QCOMPARE(device.manager()->lastRevision(), 0);

        // While it is gone, the command-line tool fails clearly and with a non-zero exit.
        TempStore laptop;
        // The proxy's port refuses connections now. The tool signs in before it syncs, so the
        // message speaks of the sign-in and not of the sync.
        const CliRun offline = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword, proxy.port());
        QCOMPARE(offline.exitCode, 1);
        QCOMPARE(offline.err, QStringLiteral("Sign-in failed: Could not reach the sync server: the connection was refused."));

        // Back again: the next run completes.
        QVERIFY(proxy.resume());
        const SyncResult done = await(device.manager()->syncNow());
        QVERIFY(!done.error);
        QCOMPARE(done.pushed, 5);
        QCOMPARE(device.dirty(), 0);
        // Goes straight to the server, without the proxy. Five pulled rows show that the
        // interrupted push and its repetition left no duplicates.
        const CliRun other = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword);
        QCOMPARE(other.out, QStringLiteral("Sync complete — pulled 5."));
    }

    void expiringTokensAreRenewedUnnoticed()
    {
        // Access tokens live 6 seconds: a minute of use needs many refreshes.
        CloudStandIn shortLived({QStringLiteral("--token-lifetime"), QStringLiteral("6")});
        // start() returns an error text, and an empty one means the server is running.
        const QString error = shortLived.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Device device(shortLived.config());
        const QString email = uniqueEmail();
        await(device.backend()->signUpWithPassword(email, kPassword));
        supabase::AuthClient *auth = device.backend()->client()->auth();
        // Created after the sign-up has finished, so the count below is about renewals.
        QSignalSpy refreshed(auth, &supabase::AuthClient::accessTokenChanged);
        QSignalSpy streamErrors(device.backend(), &SyncBackend::streamFailed);
        QList<SyncStatus> statuses;
        // Records the status at every change. An error that appeared briefly and then cleared
        // would not show in a single look at the end.
        connect(device.manager(), &SyncManager::changed, this,
                [&] { statuses << device.manager()->status(); });
        device.manager()->startRealtime();
        QTRY_VERIFY_WITH_TIMEOUT(device.backend()->client()->realtime()->isJoined(QStringLiteral("public:nodes")), 10000);

        // Twenty seconds of idling: the session is renewed several times and the live channel
        // (which the server closes when its token runs out) is handed every new token.
        QTest::qWait(20000);
        // Twenty seconds cover 20 / 6, a little over three token lifetimes. Four renewals in that
        // time mean that tokens are replaced before they run out; waiting for each to expire would
        // give only three.
        QVERIFY2(refreshed.count() >= 4, qPrintable(QString::number(refreshed.count())));
        QVERIFY(device.backend()->client()->realtime()->isJoined(QStringLiteral("public:nodes")));

        // Another device's change still arrives live, and a sync runs without a hitch.
        TempStore laptop;
        laptop.add(QStringLiteral("From the laptop"));
        // The account exists only on this test's own server, so the tool must be pointed there and
        // not at the shared one.
        const CliRun run = cli(laptop.dir.path(), {QStringLiteral("sync")}, shortLived, email, kPassword);
        QCOMPARE(run.out, QStringLiteral("Sync complete — pushed 1."));
        QTRY_COMPARE_WITH_TIMEOUT(await(device.repo()->countRows()).live, 1, 10000);
        device.add(QStringLiteral("From the desktop"));
        const SyncResult result = await(device.manager()->syncNow());
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        // The device now holds two rows, but only its own is pushed; the one received live is not
        // sent back.
        QCOMPARE(result.pushed, 1);
        QVERIFY(!statuses.contains(SyncStatus::Error));
        QCOMPARE(streamErrors.count(), 0);
        QVERIFY(device.backend()->isAuthenticated());
    }

    // Only the device's own path to the server is cut. The laptop connects directly and can push
    // meanwhile.
    void droppedLiveConnectionMissesNothing()
    {
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        Device device(m_server->configViaPort(proxy.port()));
        const QString email = uniqueEmail();
        await(device.backend()->signUpWithPassword(email, kPassword));
        QSignalSpy resumed(device.backend(), &SupabaseSyncBackend::realtimeResumed);
        device.manager()->startRealtime();
        // The channel must be up before the cut, or there would be no connection to lose and to
        // resume.
        QTRY_VERIFY_WITH_TIMEOUT(device.backend()->client()->realtime()->isJoined(QStringLiteral("public:nodes")), 10000);

        // The connection drops; meanwhile another device pushes three nodes.
        proxy.stop();
        TempStore laptop;
        for (int i = 0; i < 3; ++i)
            laptop.add(QStringLiteral("Written while offline %1").arg(i));
        const CliRun run = cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword);
        QCOMPARE(run.out, QStringLiteral("Sync complete — pushed 3."));
        QTest::qWait(500);
        // Still empty after half a second: the rows have no other way in while the proxy is down,
        // so those found later come from the recovery.
        QCOMPARE(await(device.repo()->countRows()).live, 0);
        QVERIFY(device.manager()->lastError()); // the loss was reported

        // Back online: the channel rejoins and the engine pulls what it missed.
        QVERIFY(proxy.resume());
        // The test calls neither syncNow nor startRealtime again; the client reconnects and the
        // engine catches up by itself.
        QTRY_COMPARE_WITH_TIMEOUT(resumed.count(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(await(device.repo()->countRows()).live, 3, 15000);
        QCOMPARE(snapshot(device.store.db()), snapshot(laptop.db()));
        QTRY_COMPARE(device.manager()->status(), SyncStatus::Idle);

        // And live events flow again.
        laptop.add(QStringLiteral("After reconnecting"));
        QCOMPARE(cli(laptop.dir.path(), {QStringLiteral("sync")}, *m_server, email, kPassword).out,
                 QStringLiteral("Sync complete — pushed 1."));
        // The three missed rows plus this one make 4. The fourth is pushed after the catch-up, so
        // it shows that the rejoined channel delivers again.
        QTRY_COMPARE_WITH_TIMEOUT(await(device.repo()->countRows()).live, 4, 10000);
    }

    // Pins the tool's wording and exit codes: 2 when settings are missing, 1 when the server turns
    // the request down, 0 otherwise, including a sign-up that still waits for confirmation.
    void cliSignupAndSyncTexts()
    {
        TempStore folder;
        // Missing credentials: a usage error, no request.
        CliRun run = cli(folder.dir.path(), {QStringLiteral("signup")}, *m_server, QString(), kPassword);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("Email is required. Set TWIGLORE_EMAIL."));
        run = cli(folder.dir.path(), {QStringLiteral("sync")}, *m_server, QString(), QString());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("Not signed in: set TWIGLORE_EMAIL and TWIGLORE_PASSWORD."));

        const QString email = signUpWithCli(folder.dir.path());
        run = cli(folder.dir.path(), {QStringLiteral("signup")}, *m_server, email, kPassword);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("User already registered"));
        run = cli(folder.dir.path(), {QStringLiteral("sync")}, *m_server, email, QStringLiteral("not the password"));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("Sign-in failed: Invalid login credentials"));
        // States the rule on its own, whatever the wording above: a rejected password must not be
        // repeated in the output.
        QVERIFY(!run.err.contains(QStringLiteral("not the password")));

        // With address confirmation on, sign-up asks for it.
        CloudStandIn confirming({QStringLiteral("--confirm-email")});
        QCOMPARE(confirming.start(), QString());
        run = cli(folder.dir.path(), {QStringLiteral("signup")}, confirming, uniqueEmail(), kPassword);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Check your email for a verification link, then sign in."));

        // Without a configured backend the tool says so.
        QProcess process;
        // The run starts from the inherited environment and drops the two settings, in case the
        // shell running the tests has them set.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TWIGLORE_SUPABASE_URL"));
        env.remove(QStringLiteral("TWIGLORE_SUPABASE_ANON_KEY"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TWIGLORE_CLI_PATH), {QStringLiteral("--data-dir"), folder.dir.path(), QStringLiteral("sync")});
        QVERIFY(process.waitForFinished(60000));
        // A build can carry a default server address. The tool then counts as configured even
        // without the variables, so the message is expected only when no default was compiled in.
        if (QByteArray(TWIGLORE_DEFAULT_SUPABASE_URL).isEmpty()) {
            QCOMPARE(process.exitCode(), 2);
            QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(),
                     QStringLiteral("Cloud sync is not configured: set TWIGLORE_SUPABASE_URL and TWIGLORE_SUPABASE_ANON_KEY."));
        }
    }
};

QTEST_GUILESS_MAIN(TestSupabaseEndToEnd)
#include "test_supabase_e2e.moc"
