// Cloud sync against the local stand-in (a real PostgreSQL behind the hosted endpoints), end to
// end on this machine, printed rather than asserted:
//  - push of 100,000 dirty rows (read, order, upsert, mark synced), goal under 4 s;
//  - first pull of the same 100,000 rows into an empty device (select in pages, parse, apply,
//    relink), goal under 3 s;
//  - where a push's time goes: the same rows pushed by the backend alone in several shapes
//    (rows per request, requests under way), and the server's own work per row (the rows
//    inserted in SQL, with and without the table's triggers).
//
// Usage: bench_supabase [rows] [shape-rows]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include "cloud_standin.h"
#include "disk_store.h"
#include "model/uuid.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "store/sync_merge.h"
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
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const qsizetype shapeRows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000;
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

    // Push: every row of a new tree, dirty, from one device.
    Device writer(server.config());
    await(writer.sync.backend->signUpWithPassword(email, password));
    writer.store.addDirtyTree(rows);
    clock.restart();
    const QList<DirtyNode> dirty = await(writer.store.repo().getDirtyNodes());
    const QList<DirtyNode> ordered = SyncManager::topoSort(dirty);
    const double readSeconds = seconds(clock);
    clock.restart();
    const qint64 pushed = await(writer.sync.manager->push());
    const double pushSeconds = seconds(clock);
    out() << QStringLiteral("push of %1 dirty rows: %2 s (%3 acknowledged, %4 rows/s, error: %5) — goal < 4 s\n")
                 .arg(rows)
                 .arg(pushSeconds, 0, 'f', 2)
                 .arg(pushed)
                 .arg(pushed / pushSeconds, 0, 'f', 0)
                 .arg(writer.sync.manager->lastError().value_or(QStringLiteral("none")))
          << QStringLiteral("  of which reading and ordering the dirty rows: %1 s\n").arg(readSeconds, 0, 'f', 2)
          << Qt::flush;

    // First pull on an empty device.
    Device reader(server.config());
    await(reader.sync.backend->loginWithPassword(email, password));
    clock.restart();
    const qint64 pulled = await(reader.sync.manager->pull());
    const double pullSeconds = seconds(clock);
    const NodeRepository::RowCounts counts = await(reader.store.repo().countRows());
    out() << QStringLiteral("first pull of %1 rows into an empty device: %2 s (%3 applied, %4 live, error: %5) — "
                            "goal < 3 s\n")
                 .arg(rows)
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
                 .arg(seconds(clock), 0, 'f', 2)
          << Qt::flush;

    // Where a push's time goes. New rows each time (as a first push sends), by the backend alone:
    // no store read, no marking.
    QList<SyncNodePayload> payloads;
    for (const DirtyNode &row : ordered)
        payloads.append(SyncManager::toPayload(row));
    payloads.resize(std::min<qsizetype>(payloads.size(), shapeRows));
    const auto fresh = [&payloads] {
        QList<SyncNodePayload> copy = payloads;
        for (SyncNodePayload &p : copy)
            p.syncId = newUuidV4();
        return copy;
    };
    out() << QStringLiteral("push shapes, %1 new rows each, backend alone (rows per request × requests under way):\n")
                 .arg(payloads.size());
    const std::pair<int, int> shapes[] = {{1000, 1}, {1000, 2}, {1000, 4}, {1000, 8}, {250, 4}, {500, 4}, {2000, 4}, {5000, 4}, {2000, 8}};
    for (const auto &[batch, inFlight] : shapes) {
        writer.sync.backend->setPushShape(batch, inFlight);
        const QList<SyncNodePayload> sent = fresh();
        clock.restart();
        const SyncAcks acks = await(writer.sync.backend->push(sent));
        const double took = seconds(clock);
        out() << QStringLiteral("  %1 × %2: %3 s (%4 rows/s, %5 acknowledged)\n")
                     .arg(batch, 5)
                     .arg(inFlight)
                     .arg(took, 0, 'f', 2)
                     .arg(sent.size() / took, 0, 'f', 0)
                     .arg(acks.size())
              << Qt::flush;
    }
    writer.sync.backend->setPushShape(SupabaseSyncBackend::kBatchRows, SupabaseSyncBackend::kRequestsInFlight);
    {
        // The stand-in's realtime takes each written row from a trigger of its own; a hosted
        // project reads its write-ahead log instead, outside the writing transaction.
        server.sql(QStringLiteral("alter table public.nodes disable trigger cloud_dev_capture"));
        const QList<SyncNodePayload> sent = fresh();
        clock.restart();
        const SyncAcks acks = await(writer.sync.backend->push(sent));
        const double took = seconds(clock);
        server.sql(QStringLiteral("alter table public.nodes enable trigger cloud_dev_capture"));
        out() << QStringLiteral("  %1 × %2 without the stand-in's change capture: %3 s (%4 rows/s, %5 acknowledged)\n")
                     .arg(SupabaseSyncBackend::kBatchRows, 5)
                     .arg(SupabaseSyncBackend::kRequestsInFlight)
                     .arg(took, 0, 'f', 2)
                     .arg(sent.size() / took, 0, 'f', 0)
                     .arg(acks.size())
              << Qt::flush;
    }
    {
        // This side's own work for those rows, without a server: building the bodies, and reading
        // answers of the same rows (parse, row mapping, comparison with what was sent).
        clock.restart();
        std::vector<std::string> bodies;
        for (qsizetype start = 0; start < payloads.size(); start += SupabaseSyncBackend::kBatchRows) {
            nlohmann::ordered_json batch = nlohmann::ordered_json::array();
            for (qsizetype i = start; i < std::min<qsizetype>(start + SupabaseSyncBackend::kBatchRows, payloads.size()); ++i) {
                nlohmann::ordered_json row = SupabaseSyncBackend::toBody(payloads.at(i), QStringLiteral("u"));
                row["revision"] = i + 1;
                batch.push_back(std::move(row));
            }
            bodies.push_back(batch.dump());
        }
        const double build = seconds(clock);
        clock.restart();
        qsizetype same = 0;
        qsizetype index = 0;
        for (const std::string &body : bodies) {
            const nlohmann::json answer = nlohmann::json::parse(body);
            for (const nlohmann::json &row : answer)
                same += merge::sameFields(SupabaseSyncBackend::fromRow(row), payloads.at(index++)) ? 1 : 0;
        }
        out() << QStringLiteral("  this side alone: bodies %1 s, answers read %2 s (%3 of %4 rows the same)\n")
                     .arg(build, 0, 'f', 2)
                     .arg(seconds(clock), 0, 'f', 2)
                     .arg(same)
                     .arg(payloads.size())
              << Qt::flush;
    }

    // The server's own work per row: the same number of rows inserted in one SQL statement (no
    // HTTP, no JSON, no row security), with the table's triggers (ours, and the stand-in's change
    // capture for its realtime, which a hosted project does from its log instead) and without.
    const QString userId = *writer.sync.backend->currentUserId();
    const auto insertInSql = [&](const QString &label, const QString &before, const QString &after) {
        const QString insert = QStringLiteral(
                                   "insert into public.nodes (user_id, sync_id, parent_sync_id, title, content, sort_order, created_at, "
                                   "updated_at, revision) select '%1', 'sql-%2-' || i, null, 'Node ' || i, '<p>Body of node ' || i || "
                                   "'</p>', i, now(), now(), nextval('public.nodes_revision_seq') from generate_series(1, %3) as i;")
                                   .arg(userId, label.left(8).simplified().replace(QLatin1Char(' '), QLatin1Char('-')))
                                   .arg(payloads.size());
        QElapsedTimer timer;
        timer.start();
        const QString error = server.sql(before + insert + after);
        const double took = seconds(timer);
        out() << QStringLiteral("  %1: %2 s (%3 µs a row)%4\n")
                     .arg(label)
                     .arg(took, 0, 'f', 2)
                     .arg(took * 1e6 / double(payloads.size()), 0, 'f', 1)
                     .arg(error.isEmpty() ? QString() : QStringLiteral(" — ") + error)
              << Qt::flush;
    };
    out() << QStringLiteral("server work, %1 rows inserted in SQL:\n").arg(payloads.size());
    insertInSql(QStringLiteral("both triggers"), QString(), QString());
    insertInSql(QStringLiteral("nodes_before_write only"),
                QStringLiteral("alter table public.nodes disable trigger cloud_dev_capture;"),
                QStringLiteral("alter table public.nodes enable trigger cloud_dev_capture;"));
    insertInSql(QStringLiteral("no trigger"), QStringLiteral("alter table public.nodes disable trigger user;"),
                QStringLiteral("alter table public.nodes enable trigger user;"));
    return 0;
}
