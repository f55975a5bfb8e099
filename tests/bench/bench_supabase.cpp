// Cloud sync against the local stand-in (a real PostgreSQL behind the hosted endpoints), end to
// end on this machine, printed rather than asserted:
//  - push of 10,000 dirty rows (read, order, upsert, mark synced);
//  - first pull of 100,000 rows into an empty device (select in pages, parse, apply, relink).
// Goals: push under 5 s, pull under 15 s.
//
// Usage: bench_supabase [rows-to-push] [rows-to-pull]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "cloud_standin.h"
#include "disk_store.h"
#include "model/uuid.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_bootstrap.h"
#include "sync/sync_manager.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::CloudStandIn;
using twiglore::test::DiskStore;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A device with its store on the real disk, brought up as start-up does.
struct Device
{
    DiskStore store;
    QObject owner;
    SyncBootstrap sync;

    explicit Device(const supabase::SupabaseConfig &config)
    {
        sync = await(SyncBootstrap::initSupabase(&store.repo(), config, &owner));
    }
};

double seconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int pushRows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int pullRows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100000;
    qputenv("TWIGLORE_NO_KEYCHAIN", "1");

    if (!CloudStandIn::available()) {
        out() << "tools/cloud-dev/start is missing; nothing to measure\n";
        return 1;
    }
    CloudStandIn server;
    QElapsedTimer clock;
    clock.start();
    if (const QString error = server.start(); !error.isEmpty()) {
        out() << "stand-in did not start: " << error << '\n';
        return 1;
    }
    out() << QStringLiteral("stand-in started in %1 s\n").arg(seconds(clock), 0, 'f', 1) << Qt::flush;

    const QString email = test::uniqueEmail(QStringLiteral("bench"));
    const QString password = QStringLiteral("correct horse battery");

    // Push: 10,000 dirty rows from one device.
    Device writer(server.config());
    await(writer.sync.backend->signUpWithPassword(email, password));
    writer.store.addDirtyTree(pushRows);
    clock.restart();
    const qint64 pushed = await(writer.sync.manager->push());
    const double pushSeconds = seconds(clock);
    out() << QStringLiteral("push %1 dirty rows: %2 s (%3 acknowledged, %4 rows/s) — goal < 5 s\n")
                 .arg(pushRows)
                 .arg(pushSeconds, 0, 'f', 2)
                 .arg(pushed)
                 .arg(pushed / pushSeconds, 0, 'f', 0)
          << Qt::flush;

    // Fill the server up to 100,000 rows (pushed the same way, timed for information).
    const int rest = std::max(0, pullRows - pushRows);
    if (rest > 0) {
        writer.store.addDirtyTree(rest, pushRows);
        clock.restart();
        const qint64 more = await(writer.sync.manager->push());
        out() << QStringLiteral("push %1 more rows: %2 s\n").arg(more).arg(seconds(clock), 0, 'f', 2) << Qt::flush;
    }

    // First pull on an empty device.
    Device reader(server.config());
    await(reader.sync.backend->loginWithPassword(email, password));
    clock.restart();
    const qint64 pulled = await(reader.sync.manager->pull());
    const double pullSeconds = seconds(clock);
    const NodeRepository::RowCounts counts = await(reader.store.repo().countRows());
    out() << QStringLiteral("first pull of %1 rows into an empty device: %2 s (%3 applied, %4 live, error: %5) — "
                            "goal < 15 s\n")
                 .arg(pullRows)
                 .arg(pullSeconds, 0, 'f', 2)
                 .arg(pulled)
                 .arg(counts.live)
                 .arg(reader.sync.manager->lastError().value_or(QStringLiteral("none")))
          << Qt::flush;

    // The backend alone (requests and parsing, no store), for the split.
    clock.restart();
    const SyncPullResult raw = await(reader.sync.backend->pull(0));
    out() << QStringLiteral("  of which select + parse of %1 rows: %2 s\n")
                 .arg(raw.nodes.size())
                 .arg(seconds(clock), 0, 'f', 2);
    return 0;
}
