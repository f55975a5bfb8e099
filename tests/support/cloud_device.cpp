#include "cloud_device.h"

#include <QElapsedTimer>
#include <QProcess>

#include "sync/supabase/supabase_client.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_manager.h"

namespace twiglore::test {

CloudDevice::CloudDevice(const supabase::SupabaseConfig &config)
{
    sync = await(SyncBootstrap::initSupabase(store.repo.get(), config, &owner));
    // The realtime client is reached through the backend, so the timing can be set only after
    // initSupabase has returned. Reconnects then wait 200 or 500 ms.
    supabase::RealtimeClient::Timing fast;
    fast.reconnectDelaysMs = {200, 500};
    sync.backend->client()->realtime()->setTiming(fast);
}

NodePtr CloudDevice::node(qint64 id)
{
    return await(repo()->getNode(id));
}

qint64 CloudDevice::idOf(const QString &title)
{
    // A deleted note stays as a tombstone row, hence the sync_deleted test. If two live notes
    // share the title, either id may come back.
    return store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ? AND sync_deleted = 0"), {title}).toLongLong();
}

qint64 CloudDevice::dirty()
{
    return await(repo()->countRows()).dirty;
}

QStringList syncSnapshot(SqliteConnection &db)
{
    QStringList lines;
    // The left join keeps roots, whose parent has no row to match. Tombstones are listed too.
    const auto rows = db.query(QStringLiteral(
        "SELECT n.sync_id, p.sync_id AS parent, n.title, n.content, n.sort_order, n.is_task, n.completed, "
        "n.due_date, n.updated_at, n.sync_deleted FROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id "
        "ORDER BY n.sync_id"));
    for (const Row &row : rows) {
        // A cell without a valid value becomes ∅, which keeps it apart from an empty text.
        QStringList cells;
        for (const char *key : {"sync_id", "parent", "title", "content", "sort_order", "is_task", "completed",
                                "due_date", "updated_at", "sync_deleted"})
            cells << (row.value(key).isValid() ? row.value(key).toString() : QStringLiteral("∅"));
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

CliRun runCli(const QString &folder, const QStringList &args, const CloudStandIn &server, const QString &email,
              const QString &password, std::optional<quint16> port)
{
    QProcess process;
    QProcessEnvironment env = server.environment();
    // Must follow the copy of the server's environment, so that the proxy's address replaces any
    // set there.
    if (port)
        env.insert(QStringLiteral("TWIGLORE_SUPABASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(*port));
    env.insert(QStringLiteral("TWIGLORE_EMAIL"), email);
    env.insert(QStringLiteral("TWIGLORE_PASSWORD"), password);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TWIGLORE_CLI_PATH), QStringList{QStringLiteral("--data-dir"), folder} + args);
    // Wait with the event loop running: this process's live channel keeps working meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 120000)
        QTest::qWait(20);
    CliRun run;
    // A crashed process has no useful exit code, so it is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

} // namespace twiglore::test
