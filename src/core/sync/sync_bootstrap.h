#pragma once

#include <optional>

#include <QCoroTask>

#include "supabase/session_store.h"
#include "supabase/supabase_config.h"

class QObject;

namespace twiglore {

class NodeRepository;
class SupabaseSyncBackend;
class SyncManager;

/// What start-up brings up for cloud sync: the engine and the backend it drives. Both live for
/// the rest of the run.
struct SyncBootstrap
{
    SyncManager *manager = nullptr;
    SupabaseSyncBackend *backend = nullptr;

    /// The sync set for `repository`, or nothing when no backend project is configured (no URL in
    /// the build nor in TWIGLORE_SUPABASE_URL). A configuration that cannot be used, or a client
    /// that cannot start, fails. Objects are owned by `parent` (the application when null).
    /// `owner` chooses whose stored login session is used: the command-line tool never renews
    /// (and so never spends) the app's.
    static QCoro::Task<std::optional<SyncBootstrap>> initialize(
        NodeRepository *repository, QObject *parent = nullptr,
        supabase::KeychainSessionStore::Owner owner = supabase::KeychainSessionStore::Owner::App);

    /// Brings up the client for `config` (restoring the session a previous run kept in the
    /// keychain), the backend over it and the engine over the backend and `repository`, and
    /// loads the engine's watermark. Objects are owned by `parent` (the application when null).
    static QCoro::Task<SyncBootstrap> initSupabase(
        NodeRepository *repository, supabase::SupabaseConfig config, QObject *parent = nullptr,
        supabase::KeychainSessionStore::Owner owner = supabase::KeychainSessionStore::Owner::App);
};

} // namespace twiglore
