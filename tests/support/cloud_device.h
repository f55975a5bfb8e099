#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "cloud_standin.h"
#include "store/sqlite.h"
#include "sync/sync_bootstrap.h"
#include "test_support.h"

namespace twiglore {
class SupabaseSyncBackend;
class SyncManager;
} // namespace twiglore

namespace twiglore::test {

/// A device in this process: its own data folder, and the engine with its backend brought up
/// as start-up does (against the stand-in or a proxy in front of it).
struct CloudDevice
{
    TempStore store;
    QObject owner;
    SyncBootstrap sync;

    explicit CloudDevice(const supabase::SupabaseConfig &config);
    SyncManager *manager() const { return sync.manager; }
    SupabaseSyncBackend *backend() const { return sync.backend; }
    NodeRepository *repo() const { return store.repo.get(); }
    QString folder() const { return store.dir.path(); }

    qint64 add(const QString &title, std::optional<qint64> parent = std::nullopt) { return store.add(title, parent); }
    NodePtr node(qint64 id);
    /// The live node with this title (0 when there is none).
    qint64 idOf(const QString &title);
    qint64 dirty();
};

/// Every row of a data folder as the server should know it, keyed by sync id (local ids and the
/// expansion flag differ between devices), in sync-id order.
QStringList syncSnapshot(SqliteConnection &db);

/// One run of the command-line tool.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

/// Runs `twiglore-cli --data-dir FOLDER ARGS` against `server` (or a proxy on `port`) with the
/// account in TWIGLORE_EMAIL / TWIGLORE_PASSWORD, keeping this process's event loop running.
CliRun runCli(const QString &folder, const QStringList &args, const CloudStandIn &server, const QString &email,
              const QString &password, std::optional<quint16> port = std::nullopt);

} // namespace twiglore::test
