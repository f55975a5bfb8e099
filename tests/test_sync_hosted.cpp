// Sync against the stand-in set up as a hosted project would be (server/setup.sql on PostgreSQL):
// concurrent edits merge (a push based on a revision the server no longer holds is refused and
// merged), an edit beats a delete it had not seen, another account's notes are never mixed in, answers are
// paged at whatever cap the project has, oversized live events fall back to a pull, and a folder
// deleted elsewhere releases the notes filed into it here.

#include <algorithm>

#include <QSignalSpy>
#include <QTest>

#include "cloud_device.h"
#include "cloud_standin.h"
#include "tcp_proxy.h"
#include "transfer/data_io.h"
#include "screens/cloud_sync_panel.h"
#include "sync/supabase/session_store.h"
#include "sync/supabase/supabase_client.h"
#include "store/sync_merge.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_manager.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::CliRun;
using twiglore::test::CloudDevice;
using twiglore::test::CloudStandIn;
using twiglore::test::runCli;
using twiglore::test::syncSnapshot;
using twiglore::test::TempStore;
using twiglore::test::uniqueEmail;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

bool joined(CloudDevice &device)
{
    return device.backend()->client()->realtime()->isJoined(QStringLiteral("public:nodes"));
}

} // namespace

class TestSyncHosted : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudStandIn> m_server;

    /// Two devices signed in to one fresh account, both holding one synced node "Shared".
    struct Pair
    {
        std::unique_ptr<CloudDevice> a, b;
        qint64 onA = 0, onB = 0;
    };
    Pair pairWithSharedNode(const supabase::SupabaseConfig &config)
    {
        Pair pair{std::make_unique<CloudDevice>(config), std::make_unique<CloudDevice>(config)};
        const QString email = uniqueEmail();
        await(pair.a->backend()->signUpWithPassword(email, kPassword));
        await(pair.b->backend()->loginWithPassword(email, kPassword));
        pair.onA = pair.a->add(QStringLiteral("Shared"));
        if (await(pair.a->manager()->syncNow()).error || await(pair.b->manager()->syncNow()).error)
            qFatal("the first sync failed");
        pair.onB = pair.b->idOf(QStringLiteral("Shared"));
        return pair;
    }

private Q_SLOTS:
    void initTestCase()
    {
        startSharedStandIn(m_server);
    }

    void cleanupTestCase() { m_server.reset(); }

    // Two devices change one note before either has seen the other's change; B pushes first. A's
    // push is refused (its base is no longer the stored revision), A merges the stored version
    // with its edit and pushes the merge, and both devices end with it. A's clock, a year ahead or
    // behind, decides nothing.
    void concurrentEditsMerge_data()
    {
        QTest::addColumn<QString>("columnA"); // what A changes
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("columnB"); // what B changes
        QTest::addColumn<QString>("onB");
        QTest::addColumn<QString>("aClock");
        QTest::addColumn<QString>("expectContent");
        QTest::addColumn<QString>("expectTitle");
        QTest::addColumn<bool>("expectTask");
        QTest::addColumn<bool>("keptBoth");

        const QString other = QString::fromLatin1(merge::kOtherMarker);
        const QString mine = QString::fromLatin1(merge::kThisMarker);
        const QString end = QString::fromLatin1(merge::kEndMarker);
        const QString page = QStringLiteral("one\ntwo\nthree");
        for (const char *clock : {"2031-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z"}) {
            const QString c = QString::fromLatin1(clock);
            const char *tag = clock[3] == '1' ? "A's clock a year ahead" : "A's clock a year behind";
            QTest::addRow("different lines, %s", tag)
                << "content"
                << "ONE\ntwo\nthree"
                << "content"
                << "one\ntwo\nTHREE" << c << "ONE\ntwo\nTHREE"
                << "Shared" << false << false;
            QTest::addRow("same line, %s", tag)
                << "content"
                << "one\nfrom A\nthree"
                << "content"
                << "one\nfrom B\nthree" << c
                << QStringLiteral("one\n%1\nfrom B\n%2\nfrom A\n%3\nthree").arg(other, mine, end) << "Shared" << false
                << true;
            QTest::addRow("different fields, %s", tag)
                << "is_task"
                << "1"
                << "title"
                << "Title from B" << c << page << "Title from B" << true << false;
            QTest::addRow("retitled on both, %s", tag)
                << "title"
                << "Title from A"
                << "title"
                << "Title from B" << c
                << page + u'\n' + QString::fromLatin1(merge::kThisTitleMarker) + QStringLiteral("\nTitle from A")
                << "Title from B" << false << true;
        }
    }

    void concurrentEditsMerge()
    {
        QFETCH(QString, columnA);
        QFETCH(QString, onA);
        QFETCH(QString, columnB);
        QFETCH(QString, onB);
        QFETCH(QString, aClock);
        Pair pair = pairWithSharedNode(m_server->config());
        CloudDevice &a = *pair.a;
        CloudDevice &b = *pair.b;
        // A synced page both start from.
        const QString page = QStringLiteral("one\ntwo\nthree");
        a.store.db().execute(QStringLiteral("UPDATE nodes SET content = ?, content_text = ?, sync_dirty = 1 WHERE id = ?"),
                             {page, page, pair.onA});
        QVERIFY(!await(a.manager()->syncNow()).error);
        QVERIFY(!await(b.manager()->syncNow()).error);
        QCOMPARE(b.node(pair.onB)->content, std::optional<QString>(page));

        const QString edit = QStringLiteral("UPDATE nodes SET %1 = ?, updated_at = ?, sync_dirty = 1 WHERE id = ?");
        b.store.db().execute(edit.arg(columnB), {onB, QStringLiteral("2026-06-01T00:00:00.000Z"), pair.onB});
        QCOMPARE(await(b.manager()->push()), 1);
        a.store.db().execute(edit.arg(columnA), {onA, aClock, pair.onA});
        QSignalSpy notices(a.manager(), &SyncManager::notice);
        QCOMPARE(await(a.manager()->push()), 1);
        QCOMPARE(a.manager()->status(), SyncStatus::Idle);
        QCOMPARE(a.dirty(), 0);

        QVERIFY(!await(b.manager()->syncNow()).error);
        QVERIFY(!await(a.manager()->syncNow()).error);
        QCOMPARE(syncSnapshot(a.store.db()), syncSnapshot(b.store.db()));
        for (CloudDevice *device : {&a, &b}) {
            const NodePtr node = device->node(device == &a ? pair.onA : pair.onB);
            QTEST(node->content.value_or(QString()), "expectContent");
            QTEST(node->title, "expectTitle");
            QTEST(node->isTask, "expectTask");
        }
        QFETCH(bool, keptBoth);
        QCOMPARE(notices.count(), keptBoth ? 1 : 0);
        if (keptBoth)
            QCOMPARE(notices.first().first().toString(),
                     QStringLiteral("Both versions of a passage in \"%1\" were kept.").arg(b.node(pair.onB)->title));
    }

    // A note edited on one device and deleted on another, neither having seen the other: it comes
    // back on both with the edit, whichever reaches the server first.
    void editBeatsADeleteItHadNotSeen_data()
    {
        QTest::addColumn<bool>("deleteFirst");
        QTest::newRow("delete reaches the server first") << true;
        QTest::newRow("edit reaches the server first") << false;
    }

    void editBeatsADeleteItHadNotSeen()
    {
        QFETCH(bool, deleteFirst);
        Pair pair = pairWithSharedNode(m_server->config());
        CloudDevice &a = *pair.a;
        CloudDevice &b = *pair.b;
        auto editOnA = [&] {
            a.store.db().execute(QStringLiteral("UPDATE nodes SET content = 'kept edit', content_text = 'kept edit', "
                                                "updated_at = '2020-01-01T00:00:00.000Z', sync_dirty = 1 WHERE id = ?"),
                                 {pair.onA});
        };
        auto deleteOnB = [&] { await(b.repo()->deleteNode(pair.onB)); };
        if (deleteFirst) {
            deleteOnB();
            QCOMPARE(await(b.manager()->push()), 1);
            editOnA();
        } else {
            editOnA();
            deleteOnB();
            QCOMPARE(await(a.manager()->push()), 1);
        }
        for (int round = 0; round < 2; ++round) {
            QVERIFY(!await(a.manager()->syncNow()).error);
            QVERIFY(!await(b.manager()->syncNow()).error);
        }
        QCOMPARE(syncSnapshot(a.store.db()), syncSnapshot(b.store.db()));
        QCOMPARE(b.idOf(QStringLiteral("Shared")), pair.onB);
        QCOMPARE(b.node(pair.onB)->content, std::optional<QString>(QStringLiteral("kept edit")));
    }

    // Edits made while the connection was down go out when it comes back, without another edit:
    // when the live channel rejoins, and when a retry of a failed run gets through.
    void editsGoOutAfterAReconnect_data()
    {
        QTest::addColumn<bool>("viaRejoin");
        QTest::newRow("the live channel rejoins") << true;
        QTest::newRow("a retry gets through") << false;
    }

    void editsGoOutAfterAReconnect()
    {
        QFETCH(bool, viaRejoin);
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        CloudDevice a(m_server->configViaPort(proxy.port()));
        supabase::RealtimeClient::Timing fast;
        fast.reconnectDelaysMs = {100, 300};
        a.backend()->client()->realtime()->setTiming(fast);
        const QString email = uniqueEmail();
        await(a.backend()->signUpWithPassword(email, kPassword));
        QVERIFY(!await(a.manager()->syncNow()).error);
        a.manager()->startRealtime();
        QTRY_VERIFY_WITH_TIMEOUT(joined(a), 10000);

        proxy.stop();
        a.add(QStringLiteral("Written while offline"));
        if (!viaRejoin) {
            a.manager()->startSyncNow();
            QTRY_VERIFY(a.manager()->hasPendingRetry());
        }
        QCOMPARE(a.dirty(), 1);
        QVERIFY(proxy.resume());
        if (viaRejoin)
            proxy.cutAll(); // the live connection drops and comes back

        QTRY_COMPARE_WITH_TIMEOUT(a.dirty(), 0, 15000);
        CloudDevice b(m_server->config());
        await(b.backend()->loginWithPassword(email, kPassword));
        QVERIFY(!await(b.manager()->syncNow()).error);
        QVERIFY(b.idOf(QStringLiteral("Written while offline")) != 0);
    }

    // "Replace all" on a synced device replaces the tree everywhere: on a device that had the old
    // tree and on one that signs in afterwards, nobody keeps both.
    void replaceAllReachesEveryDevice()
    {
        Pair pair = pairWithSharedNode(m_server->config());
        CloudDevice &a = *pair.a;
        CloudDevice &b = *pair.b;
        a.add(QStringLiteral("Old child"), pair.onA);
        QVERIFY(!await(a.manager()->syncNow()).error);
        QVERIFY(!await(b.manager()->syncNow()).error);
        QVERIFY(b.idOf(QStringLiteral("Old child")) != 0);

        DataIO io(a.store.helper.get());
        QCOMPARE(await(io.importJson(QStringLiteral(R"({"version": 1, "tree": [{"title": "New tree"}]})"),
                                     std::nullopt, true)),
                 1);
        QVERIFY(!await(a.manager()->syncNow()).error);
        QVERIFY(!await(b.manager()->syncNow()).error);
        CloudDevice fresh(m_server->config());
        await(fresh.backend()->loginWithPassword(*b.backend()->currentUserEmail(), kPassword));
        QVERIFY(!await(fresh.manager()->syncNow()).error);
        const QString live = QStringLiteral("SELECT title FROM nodes WHERE sync_deleted = 0 ORDER BY title");
        for (CloudDevice *device : {&a, &b, &fresh}) {
            const QList<Row> rows = device->store.db().query(live);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().value("title").toString(), QStringLiteral("New tree"));
        }
    }

    void cliWaitsForTheAccountChoice_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("titlesAfter");
        QTest::addColumn<int>("rowsOnSecondServer");
        QTest::newRow("--replace-local") << QStringLiteral("--replace-local")
                                         << QStringList{QStringLiteral("Second's note")} << 1;
        QTest::newRow("--merge-local") << QStringLiteral("--merge-local")
                                       << QStringList{QStringLiteral("First's note"), QStringLiteral("Second's note")}
                                       << 2;
    }

    void cliWaitsForTheAccountChoice()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, titlesAfter);
        QFETCH(int, rowsOnSecondServer);
        const QString first = uniqueEmail();
        const QString second = uniqueEmail();
        {
            CloudDevice other(m_server->config());
            await(other.backend()->signUpWithPassword(second, kPassword));
            other.add(QStringLiteral("Second's note"));
            QVERIFY(!await(other.manager()->syncNow()).error);
            CloudDevice firstAccount(m_server->config());
            await(firstAccount.backend()->signUpWithPassword(first, kPassword));
        }
        TempStore folder;
        folder.add(QStringLiteral("First's note"));
        CliRun run = runCli(folder.dir.path(), {QStringLiteral("sync")}, *m_server, first, kPassword);
        QCOMPARE(run.out, QStringLiteral("Sync complete — pushed 1."));
        const QStringList before = syncSnapshot(folder.db());

        run = runCli(folder.dir.path(), {QStringLiteral("sync")}, *m_server, second, kPassword);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("--replace-local")) && run.err.contains(QStringLiteral("--merge-local")),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(syncSnapshot(folder.db()), before);

        run = runCli(folder.dir.path(), {QStringLiteral("sync"), option}, *m_server, second, kPassword);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList titles;
        for (const Row &row : folder.db().query(QStringLiteral("SELECT title FROM nodes ORDER BY title")))
            titles << row.value(QStringLiteral("title")).toString();
        QCOMPARE(titles, titlesAfter);

        // The choice sticks: the next plain sync runs for the second account.
        run = runCli(folder.dir.path(), {QStringLiteral("sync")}, *m_server, second, kPassword);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Nothing to sync."));
        CloudDevice check(m_server->config());
        await(check.backend()->loginWithPassword(second, kPassword));
        QCOMPARE(await(check.backend()->pull(0)).nodes.size(), rowsOnSecondServer);

        // And the first account's notes were not touched.
        await(check.backend()->logout());
        await(check.backend()->loginWithPassword(first, kPassword));
        const SyncPullResult firsts = await(check.backend()->pull(0));
        QCOMPARE(firsts.nodes.size(), 1);
        QCOMPARE(firsts.nodes[0].title, QStringLiteral("First's note"));

        // Conflicting options are a usage error.
        run = runCli(folder.dir.path(), {QStringLiteral("sync"), QStringLiteral("--replace-local"), QStringLiteral("--merge-local")}, *m_server, second, kPassword);
        QCOMPARE(run.exitCode, 2);
    }

    void aRunWaitingOnTheServerEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("the engine is destroyed") << QStringLiteral("manager");
        QTest::newRow("the backend is destroyed") << QStringLiteral("backend");
        QTest::newRow("the whole device goes") << QStringLiteral("device");
        QTest::newRow("the user signs out") << QStringLiteral("sign-out");
    }

    // A run whose push the server takes and never answers ends as soon as what it runs for goes
    // away: its coroutines end (none stays suspended for good, none resumes into an object that
    // is gone). Signing out ends it quietly, and the row waits for the next sign-in.
    void aRunWaitingOnTheServerEnds()
    {
        QFETCH(QString, ending);
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        auto device = std::make_unique<CloudDevice>(m_server->configViaPort(proxy.port()));
        const QString email = uniqueEmail();
        await(device->backend()->signUpWithPassword(email, kPassword));
        device->add(QStringLiteral("Waiting"));
        proxy.holdRequestsContaining("POST /rest/v1/nodes");
        auto run = device->manager()->syncNow();
        QTRY_COMPARE(proxy.heldRequests(), 1);
        QVERIFY(!run.isReady());
        QCOMPARE(device->manager()->status(), SyncStatus::Pushing);

        if (ending == QLatin1String("manager")) {
            delete device->sync.manager;
            device->sync.manager = nullptr;
        } else if (ending == QLatin1String("backend")) {
            delete device->sync.backend;
            device->sync.backend = nullptr;
        } else if (ending == QLatin1String("device")) {
            device.reset();
        } else {
            auto signOut = device->backend()->logout();
            QVERIFY(run.isReady()); // at once, before the server has heard of the sign-out
            await(std::move(signOut));
        }
        QVERIFY(run.isReady());
        const SyncResult result = await(std::move(run));
        QCOMPARE(result.pushed, 0);
        if (ending == QLatin1String("backend") || ending == QLatin1String("sign-out")) {
            QCOMPARE(device->manager()->status(), SyncStatus::Idle);
            QVERIFY(!device->manager()->lastError());
            QVERIFY(!result.error);
            QCOMPARE(device->dirty(), 1);
        }
        if (ending != QLatin1String("sign-out"))
            return;
        // Back in, the row goes out.
        proxy.holdRequestsContaining({});
        await(device->backend()->loginWithPassword(email, kPassword));
        const SyncResult again = await(device->manager()->syncNow());
        QVERIFY(!again.error);
        QCOMPARE(again.pushed, 1);
        QCOMPARE(device->dirty(), 0);
    }

    void nothingGoesOutForAnAccountAfterItSignsOut_data()
    {
        QTest::addColumn<bool>("sameAccount");
        QTest::newRow("the same account signs in again") << true;
        QTest::newRow("another account signs in") << false;
    }

    // A push of several batches, some under way, when the user signs out: the batches under way
    // end, no later one goes out (neither as the account that left nor as the next one), and the
    // rows wait, dirty, for the account that signs in next.
    void nothingGoesOutForAnAccountAfterItSignsOut()
    {
        QFETCH(bool, sameAccount);
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        CloudDevice device(m_server->configViaPort(proxy.port()));
        const QString first = uniqueEmail();
        await(device.backend()->signUpWithPassword(first, kPassword));
        const QString firstId = *device.backend()->currentUserId();
        for (int i = 0; i < 5; ++i)
            device.add(QStringLiteral("Note %1").arg(i));
        device.backend()->setPushShape(1, 2); // five requests, two under way at a time
        proxy.holdRequestsContaining("POST /rest/v1/nodes");
        auto run = device.manager()->syncNow();
        QTRY_COMPARE(proxy.heldRequests(), 2);

        await(device.backend()->logout());
        QVERIFY(run.isReady());
        QVERIFY(!await(std::move(run)).error);
        QCOMPARE(device.dirty(), 5);
        proxy.holdRequestsContaining({});
        QString next = first;
        if (!sameAccount) {
            next = uniqueEmail();
            CloudDevice other(m_server->config());
            await(other.backend()->signUpWithPassword(next, kPassword));
        }
        await(device.backend()->loginWithPassword(next, kPassword));
        // Only the two requests that were under way ever left for the first account.
        QCOMPARE(proxy.heldRequests(), 2);
        const SyncResult again = await(device.manager()->syncNow());
        QVERIFY(!again.error);
        QCOMPARE(again.pushed, 5);
        QCOMPARE(device.dirty(), 0);
        QCOMPARE(await(device.backend()->pull(0)).nodes.size(), 5);
        if (sameAccount)
            return;
        // Nothing of the device reached the account that left.
        QByteArray out;
        QCOMPARE(m_server->sql(QStringLiteral("select count(*) from public.nodes where user_id = '%1'").arg(firstId), &out),
                 QString());
        QCOMPARE(out.trimmed(), QByteArray("0"));
    }

    void neverSyncedDeviceJustSyncsWithAnotherAccount()
    {
        CloudDevice device(m_server->config());
        const QString first = uniqueEmail();
        await(device.backend()->signUpWithPassword(first, kPassword));
        await(device.backend()->logout());
        // Signed in once, but nothing ever synced here: the next account simply takes the notes.
        device.add(QStringLiteral("Local only"));
        const QString second = uniqueEmail();
        await(device.backend()->signUpWithPassword(second, kPassword));
        const SyncResult result = await(device.manager()->syncNow());
        QVERIFY(!result.error);
        QCOMPARE(result.pushed, 1);
        QVERIFY(!device.manager()->accountChoicePending());
    }

    void noteInAFolderDeletedElsewhereComesToTheTop_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("tombstone arrives live") << true;
        QTest::newRow("tombstone arrives by pull") << false;
    }

    void noteInAFolderDeletedElsewhereComesToTheTop()
    {
        QFETCH(bool, live);
        Pair pair = pairWithSharedNode(m_server->config());
        CloudDevice &a = *pair.a;
        CloudDevice &b = *pair.b;
        // "Shared" is the folder; A files a note into it and pushes, B has not heard of it yet.
        const qint64 note = a.add(QStringLiteral("Filed on A"), pair.onA);
        QVERIFY(!await(a.manager()->syncNow()).error);
        // Once more, so A's watermark is past its own note: the tombstone comes without it.
        QVERIFY(!await(a.manager()->syncNow()).error);
        if (live) {
            a.manager()->startRealtime();
            QTRY_VERIFY_WITH_TIMEOUT(joined(a), 10000);
        }
        // B deletes the folder (its subtree as B knows it: the folder alone) and syncs.
        await(b.repo()->deleteNode(pair.onB));
        QVERIFY(!await(b.manager()->syncNow()).error);

        if (live) {
            QTRY_COMPARE_WITH_TIMEOUT(a.store.column(pair.onA, QStringLiteral("sync_deleted")).toInt(), 1, 10000);
        } else {
            QVERIFY(!await(a.manager()->syncNow()).error);
            QCOMPARE(a.store.column(pair.onA, QStringLiteral("sync_deleted")).toInt(), 1);
        }
        // No resync: the note shows at the top level on A, and on B too.
        NodePtr onA = a.node(note);
        QVERIFY(onA);
        QCOMPARE(onA->parentId, std::optional<qint64>());
        const QList<NodePtr> roots = await(a.repo()->getRootNodes());
        QVERIFY(std::any_of(roots.begin(), roots.end(), [&](const NodePtr &n) { return n->id == note; }));
        QVERIFY(!await(b.manager()->syncNow()).error);
        const qint64 onB = b.idOf(QStringLiteral("Filed on A"));
        QVERIFY(onB > 0);
        QCOMPARE(b.node(onB)->parentId, std::optional<qint64>());
    }

    void pagesAreFetchedWhateverTheCap()
    {
        CloudStandIn capped({QStringLiteral("--max-rows"), QStringLiteral("100")});
        const QString error = capped.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        CloudDevice writer(capped.config());
        const QString email = uniqueEmail();
        await(writer.backend()->signUpWithPassword(email, kPassword));
        for (int i = 0; i < 250; ++i)
            writer.add(QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0')));
        QCOMPARE(await(writer.manager()->syncNow()).pushed, 250);

        CloudDevice reader(capped.config());
        await(reader.backend()->loginWithPassword(email, kPassword));
        const SyncResult pulled = await(reader.manager()->syncNow());
        QVERIFY(!pulled.error);
        QCOMPARE(pulled.pulled, 250);
        QCOMPARE(syncSnapshot(reader.store.db()), syncSnapshot(writer.store.db()));

        await(reader.manager()->replaceLocalFromServer());
        QCOMPARE(reader.manager()->status(), SyncStatus::Idle);
        QCOMPARE(await(reader.repo()->countRows()).live, 250);
        QCOMPARE(syncSnapshot(reader.store.db()), syncSnapshot(writer.store.db()));

        // A row of the first page written again before the second page is asked for comes back
        // in a later page: the pull hands it over once, in its newer version.
        const SyncPullResult before = await(reader.backend()->pull(0));
        QCOMPARE(before.nodes.size(), 250);
        test::TcpProxy proxy(capped.port());
        QVERIFY(proxy.listen());
        CloudDevice late(capped.configViaPort(proxy.port()));
        await(late.backend()->loginWithPassword(email, kPassword));
        proxy.holdRequestsContaining(QStringLiteral("revision=gt.%1&").arg(*before.nodes.at(99).revision).toLatin1());
        auto pulling = late.backend()->pull(0);
        QTRY_COMPARE(proxy.heldRequests(), 1);
        const qint64 first = writer.idOf(QStringLiteral("Row 000"));
        NodePtr edited = writer.node(first);
        edited->title = QStringLiteral("Row 000, again");
        await(writer.repo()->updateNode(edited));
        QCOMPARE(await(writer.manager()->syncNow()).pushed, 1);
        proxy.releaseHeld();
        const SyncPullResult straddled = await(std::move(pulling));
        QCOMPARE(straddled.nodes.size(), 250);
        QSet<QString> ids;
        for (const SyncNodePayload &p : straddled.nodes)
            ids.insert(p.syncId);
        QCOMPARE(ids.size(), 250);
        QCOMPARE(straddled.nodes.constLast().title, QStringLiteral("Row 000, again"));
        QCOMPARE(straddled.maxRevision, *straddled.nodes.constLast().revision);
    }

    void oversizedLiveEventIsPulledInstead()
    {
        Pair pair = pairWithSharedNode(m_server->config());
        CloudDevice &a = *pair.a;
        CloudDevice &b = *pair.b;
        b.manager()->startRealtime();
        QTRY_VERIFY_WITH_TIMEOUT(joined(b), 10000);
        // Every state B's row goes through is recorded: a page must never arrive cut.
        QStringList contentsSeen;
        connect(b.manager(), &SyncManager::remoteApplied, this, [&] {
            const QVariant content = b.store.column(pair.onB, QStringLiteral("content"));
            contentsSeen << (content.isNull() ? QStringLiteral("(none)") : QString::number(content.toString().size()));
        });

        const QString page = QStringLiteral("<p>%1</p>").arg(QString(qsizetype(2) * 1024 * 1024, QLatin1Char('x')));
        NodePtr node = a.node(pair.onA);
        node->content = page;
        await(a.repo()->updateNode(node, page));
        QVERIFY(!await(a.manager()->syncNow()).error);

        QTRY_COMPARE_WITH_TIMEOUT(b.store.column(pair.onB, QStringLiteral("content")).toString().size(), page.size(),
                                  20000);
        QCOMPARE(b.store.column(pair.onB, QStringLiteral("content")).toString(), page);
        QCOMPARE(contentsSeen.count(QStringLiteral("(none)")), 0);
        QTRY_COMPARE(b.manager()->status(), SyncStatus::Idle);
        QCOMPARE(b.dirty(), 0);

        // A small change still arrives as a live event.
        node = a.node(pair.onA);
        node->title = QStringLiteral("Renamed");
        node->content = QStringLiteral("<p>short</p>");
        await(a.repo()->updateNode(node, QStringLiteral("short")));
        QVERIFY(!await(a.manager()->syncNow()).error);
        QTRY_COMPARE_WITH_TIMEOUT(b.node(pair.onB)->title, QStringLiteral("Renamed"), 10000);
        QCOMPARE(b.node(pair.onB)->content, std::optional<QString>(QStringLiteral("<p>short</p>")));
    }

    void commandLineKeepsASessionOfItsOwn()
    {
        // The tool never reads or renews the app's stored session: a refresh token works once.
        const QByteArray saved = qgetenv("TWIGLORE_NO_KEYCHAIN");
        qunsetenv("TWIGLORE_NO_KEYCHAIN");
        using supabase::KeychainSessionStore;
        const auto appEntry = KeychainSessionStore::forProject(QStringLiteral("p"), KeychainSessionStore::Owner::App);
        const auto cliEntry =
            KeychainSessionStore::forProject(QStringLiteral("p"), KeychainSessionStore::Owner::CommandLine);
        qputenv("TWIGLORE_NO_KEYCHAIN", saved);
        auto *appStore = dynamic_cast<KeychainSessionStore *>(appEntry.get());
        auto *cliStore = dynamic_cast<KeychainSessionStore *>(cliEntry.get());
        QVERIFY(appStore && cliStore);
        QVERIFY(appStore->key() != cliStore->key());

        // And the app's session keeps renewing while the tool signs in and syncs beside it.
        CloudStandIn shortLived({QStringLiteral("--token-lifetime"), QStringLiteral("4")});
        QCOMPARE(shortLived.start(), QString());
        CloudDevice app(shortLived.config());
        const QString email = uniqueEmail();
        await(app.backend()->signUpWithPassword(email, kPassword));
        supabase::AuthClient *auth = app.backend()->client()->auth();
        QSignalSpy refreshed(auth, &supabase::AuthClient::accessTokenChanged);
        TempStore laptop;
        laptop.add(QStringLiteral("From the tool"));
        QCOMPARE(runCli(laptop.dir.path(), {QStringLiteral("sync")}, shortLived, email, kPassword).out,
                 QStringLiteral("Sync complete — pushed 1."));
        QTest::qWait(5000);
        QVERIFY(refreshed.count() >= 1);
        QVERIFY(app.backend()->isAuthenticated());
        const SyncResult result = await(app.manager()->syncNow());
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        QCOMPARE(result.pulled, 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncHosted)
#include "test_sync_hosted.moc"
