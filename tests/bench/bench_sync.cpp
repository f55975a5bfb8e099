// Sync bookkeeping figures on this machine (printed, not asserted):
//  - push of 10,000 dirty rows: read them, order them, build payloads, send them to the in-process
//    server and mark them synced (goal: under 1 s for the local bookkeeping);
//  - first pull of 100,000 rows into an empty store, with parent relinking (goal: under 10 s);
//  - for comparison, rows applied one transaction each, as a row-by-row apply would do.
//
// Usage: bench_sync [rows-to-push] [rows-to-pull]

#include <ctime>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTextStream>

#include "disk_store.h"
#include "fake_sync_backend.h"
#include "model/uuid.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "sync/sync_manager.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::DiskStore;
using twiglore::test::FakeSyncBackend;
using twiglore::test::FakeSyncServer;

namespace {

const QString kUser = QStringLiteral("bench-user");

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// `count` server rows forming a tree; revisions deliberately do not follow the tree, so many
// children arrive before their parents and need the relink.
void fillServer(FakeSyncServer &server, int count)
{
    QList<QString> syncIds;
    for (int i = 0; i < count; ++i)
        syncIds.append(newUuidV4());
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    const DateTime now = DateTime::nowUtc();
    for (int i : order) {
        SyncNodePayload p;
        p.syncId = syncIds[i];
        if (i >= 100)
            p.parentSyncId = syncIds[(i * 7919) % i];
        p.title = QStringLiteral("Server node %1").arg(i);
        p.content = QStringLiteral("<p>Server body %1</p>").arg(i);
        p.sortOrder = i;
        p.isTask = i % 5 == 0;
        p.createdAt = now;
        p.updatedAt = now;
        p.deleted = i % 97 == 0;
        server.store(kUser, p);
    }
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Processor time of this process: on a shared, busy machine the wall clock mostly measures the
// other processes, so both are printed.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("twiglore.store.info=false"));
    const int pushRows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    const int pullRows = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 100000;

    // --- Push ---------------------------------------------------------------------------------
    {
        DiskStore store;
        store.addDirtyTree(pushRows);
        FakeSyncServer server;
        FakeSyncBackend backend(&server);
        backend.signIn(kUser);
        SyncManager manager(&backend, &store.repo());

        QElapsedTimer phase;
        phase.start();
        const QList<DirtyNode> dirty = await(store.repo().getDirtyNodes());
        const double read = seconds(phase);
        phase.restart();
        QList<SyncNodePayload> payloads;
        for (const DirtyNode &row : SyncManager::topoSort(dirty))
            payloads.append(SyncManager::toPayload(row));
        const double build = seconds(phase);
        out() << "push: " << dirty.size() << " dirty rows read in " << read << " s, ordered and turned into payloads in "
              << build << " s\n";

        QElapsedTimer whole;
        whole.start();
        const double cpu0 = cpuSeconds();
        const qint64 pushed = await(manager.push());
        const double total = seconds(whole);
        const double cpu = cpuSeconds() - cpu0;
        const qint64 left = store.db()
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_dirty = 1"))
                                .toLongLong();
        out() << "push: SyncManager.push of " << pushRows << " rows (read, order, payloads, in-process server, mark "
              << "synced) took " << total << " s wall, " << cpu << " s CPU; acknowledged " << pushed << ", still dirty " << left
              << " (goal: bookkeeping under 1 s)\n";

        // Marking one row at a time, each its own commit, for comparison.
        await(store.repo().markAllDirty());
        const QList<DirtyNode> again = await(store.repo().getDirtyNodes());
        const int sample = std::min<int>(1000, int(again.size()));
        QElapsedTimer single;
        single.start();
        for (int i = 0; i < sample; ++i)
            await(store.repo().markSynced(*again[i].node->syncId, 1, again[i].storedUpdatedAt));
        const double perRow = seconds(single) / sample;
        out() << "push: for comparison, markSynced one row per commit: " << perRow * 1000 << " ms per row ("
              << perRow * pushRows << " s for " << pushRows << " rows)\n";
        out().flush();
    }

    // --- Pull ---------------------------------------------------------------------------------
    {
        FakeSyncServer server;
        QElapsedTimer prep;
        prep.start();
        fillServer(server, pullRows);
        out() << "pull: server filled with " << pullRows << " rows in " << seconds(prep) << " s (not counted)\n";

        DiskStore store;
        FakeSyncBackend backend(&server);
        backend.signIn(kUser);
        SyncManager manager(&backend, &store.repo());

        QElapsedTimer whole;
        whole.start();
        const double cpu0 = cpuSeconds();
        const qint64 applied = await(manager.pull());
        const double total = seconds(whole);
        const double cpu = cpuSeconds() - cpu0;
        SqliteConnection &db = store.db();
        const qint64 rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
        // Every live row whose parent is live on the server must be linked to it.
        const QHash<QString, SyncNodePayload> serverRows = server.rows(kUser);
        qint64 misplaced = 0;
        for (const Row &row : db.query(QStringLiteral("SELECT n.sync_id, p.sync_id AS parent_sync_id FROM nodes n "
                                                      "LEFT JOIN nodes p ON n.parent_id = p.id"))) {
            const SyncNodePayload &p = serverRows[row.value(QStringLiteral("sync_id")).toString()];
            const bool parentLive = p.parentSyncId && !serverRows.value(*p.parentSyncId).deleted;
            const QString local = row.value(QStringLiteral("parent_sync_id")).toString();
            if (parentLive ? local != *p.parentSyncId : !local.isEmpty())
                ++misplaced;
        }
        out() << "pull: SyncManager.pull of " << pullRows << " rows into an empty store (one transaction: apply, "
              << "relink, watermark) took " << total << " s wall, " << cpu << " s CPU; applied " << applied << ", rows stored " << rows
              << ", rows with a wrong parent " << misplaced << ", status " << manager.statusName()
              << " (goal: under 10 s)\n";

        // Rows applied one transaction each, on a fresh store, for comparison.
        DiskStore single;
        const QList<SyncNodePayload> sample = server.since(kUser, 0).mid(0, 1000);
        QElapsedTimer t;
        t.start();
        for (const SyncNodePayload &p : sample)
            await(single.repo().applyRemote(p));
        const double perRow = seconds(t) / sample.size();
        out() << "pull: for comparison, applyRemote one row per commit: " << perRow * 1000 << " ms per row ("
              << perRow * pullRows << " s for " << pullRows << " rows, before relinking)\n";
        out().flush();
    }
    return 0;
}
