#include "sync_bootstrap.h"

#include <QCoreApplication>

#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"
#include "supabase_sync_backend.h"
#include "sync_manager.h"

namespace twiglore {

QCoro::Task<std::optional<SyncBootstrap>> SyncBootstrap::initialize(NodeRepository *repository, QObject *parent,
                                                                    supabase::KeychainSessionStore::Owner owner)
{
    const std::optional<supabase::SupabaseConfig> config = supabase::SupabaseConfig::fromEnvironment();
    if (!config) {
        qCInfo(lcSupabase) << "cloud sync is not configured; running without it";
        co_return std::nullopt;
    }
    co_return co_await initSupabase(repository, *config, parent, owner);
}

QCoro::Task<SyncBootstrap> SyncBootstrap::initSupabase(NodeRepository *repository, supabase::SupabaseConfig config,
                                                       QObject *parent, supabase::KeychainSessionStore::Owner owner)
{
    if (!parent)
        parent = QCoreApplication::instance();
    auto *client = new supabase::SupabaseClient(
        config, supabase::KeychainSessionStore::forProject(config.projectKey(), owner), parent);
    co_await client->auth()->restoreSession();

    auto *backend = new SupabaseSyncBackend(client, parent);
    auto *manager = new SyncManager(backend, repository, parent);
    co_await manager->loadWatermark();
    // A restored session is the account this device last synced with: rows synced before the
    // device recorded its account are taken as that account's.
    if (manager->isAuthenticated())
        co_await manager->checkAccount(true);

    // After a dropped live connection, fetch what was changed while it was down and send what was
    // edited here meanwhile.
    QObject::connect(backend, &SupabaseSyncBackend::realtimeResumed, manager, [manager] {
        if (manager->isAuthenticated())
            manager->startSyncNow();
    });
    co_return SyncBootstrap{manager, backend};
}

} // namespace twiglore
