#include "cli.h"

#include "cli_cloud.h"
#include "model/errors.h"
#include "screens/cloud_sync_panel.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_manager.h"

namespace twiglore::cli {

Command syncCommand()
{
    return {QStringLiteral("sync"), QStringLiteral("Sync with Twiglore Cloud once"),
            QStringLiteral("Usage: [TWIGLORE_EMAIL=... TWIGLORE_PASSWORD=...] twiglore-cli [--data-dir DIR] sync\n\n"
                           "Runs one sync with Twiglore Cloud, as \"Sync now\" in the app does: pulls what\n"
                           "changed on the server, then pushes local changes. Uses the session kept by an earlier\n"
                           "sign-in on this computer, or signs in with TWIGLORE_EMAIL and TWIGLORE_PASSWORD\n"
                           "(both only from the environment). Prints the result (\"Sync complete — pushed 3.\",\n"
                           "\"Nothing to sync.\") and exits with 1 when the sync failed.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                if (!ctx.args.isEmpty()) {
                    ctx.err << "sync takes no arguments" << Qt::endl;
                    co_return 2;
                }
                claimDataFolder();
                CloudCommandSetup setup;
                setup.readAccount();
                if (!co_await setup.bringUp(ctx))
                    co_return 2;
                SupabaseSyncBackend *backend = setup.sync->backend;
                SyncManager *manager = setup.sync->manager;

                const std::optional<QString> current = backend->currentUserEmail();
                const bool storedSessionFits = backend->isAuthenticated()
                    && (setup.email.isEmpty() || (current && current->compare(setup.email, Qt::CaseInsensitive) == 0));
                if (!storedSessionFits) {
                    if (setup.email.isEmpty() || setup.password.isEmpty()) {
                        ctx.err << "Not signed in: set TWIGLORE_EMAIL and TWIGLORE_PASSWORD." << Qt::endl;
                        co_return 2;
                    }
                    QString failure;
                    try {
                        co_await backend->loginWithPassword(setup.email, setup.password);
                    } catch (const std::exception &e) {
                        failure = SyncManager::redactSecrets(errorText(e));
                    }
                    if (!failure.isEmpty()) {
                        ctx.err << "Sign-in failed: " << failure << Qt::endl;
                        co_return 1;
                    }
                }

                const SyncResult result = co_await manager->syncNow();
                (result.error ? ctx.err : ctx.out) << syncResultMessage(result) << Qt::endl;
                co_return result.error ? 1 : 0;
            }};
}

} // namespace twiglore::cli
