#include "sync_bootstrap.h"

#include <QCoreApplication>

#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"
#include "supabase_sync_backend.h"
#include "sync_manager.h"

namespace twiglore {

QCoro::Task<std::optional<SyncBootstrap>> SyncBootstrap::initialize(NodeRepository *repository, QObject *parent)
{
    const std::optional<supabase::SupabaseConfig> config = supabase::SupabaseConfig::fromEnvironment();
    if (!config) {
        qCInfo(supabase::lcSupabase) << "cloud sync is not configured; running without it";
        co_return std::nullopt;
    }
    co_return co_await _initSupabase(repository, *config, parent);
}

QCoro::Task<SyncBootstrap> SyncBootstrap::_initSupabase(NodeRepository *repository, supabase::SupabaseConfig config,
                                                        QObject *parent)
{
    if (!parent)
        parent = QCoreApplication::instance();
    auto *client = new supabase::SupabaseClient(
        config, supabase::KeychainSessionStore::forProject(config.projectKey()), parent);
    co_await client->auth()->restoreSession();

    auto *backend = new SupabaseSyncBackend(client, parent);
    auto *manager = new SyncManager(backend, repository, parent);
    co_await manager->loadWatermark();

    // After a dropped live connection, fetch what was changed while it was down.
    QObject::connect(backend, &SupabaseSyncBackend::realtimeResumed, manager, [manager] {
        if (manager->isAuthenticated())
            manager->startPull();
    });
    co_return SyncBootstrap{manager, backend};
}

} // namespace twiglore
