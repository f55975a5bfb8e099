/*
 * Runs one sync with the cloud account and then ends. The flags are checked, the data folder is
 * claimed and the sync set is brought up; a sign-in follows only when the kept session does not
 * fit. Then exactly one of replace, merge or plain sync runs. CloudCommandSetup lives in the
 * coroutine's frame until the end, so the backend and manager pointers taken from it must not be
 * used beyond this command. Usage mistakes, a missing configuration and missing credentials end
 * with 2, failures and an open account choice with 1.
 */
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
            QStringLiteral("Usage: [TWIGLORE_EMAIL=... TWIGLORE_PASSWORD=...] twiglore-cli [--data-dir DIR] sync\n"
                           "                                                      [--replace-local | --merge-local]\n\n"
                           "Runs one sync with Twiglore Cloud, as \"Sync now\" in the app does: pulls what\n"
                           "changed on the server, then pushes local changes. Uses the session this tool kept\n"
                           "from an earlier run (never the app's), or signs in with TWIGLORE_EMAIL and\n"
                           "TWIGLORE_PASSWORD (both only from the environment). Prints the result (\"Sync\n"
                           "complete — pushed 3.\", \"Nothing to sync.\") and exits with 1 when the sync failed.\n\n"
                           "When the data folder holds notes synced with another account, nothing is synced\n"
                           "until one of these is given:\n"
                           "  --replace-local   replace this device's notes with this account's notes\n"
                           "  --merge-local     add this device's notes to this account\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                enum class Choice {
                    None,
                    ReplaceLocal,
                    MergeLocal
                };
                Choice choice = Choice::None;
                for (const QString &arg : ctx.args) {
                    // None doubles as the mark for an argument that is neither flag.
                    const Choice wanted = arg == QLatin1String("--replace-local") ? Choice::ReplaceLocal
                        : arg == QLatin1String("--merge-local")                   ? Choice::MergeLocal
                                                                                  : Choice::None;
                    // The same flag twice passes. After --replace-local, a --merge-local differs
                    // from the stored choice and is refused, as is an unknown argument, which maps
                    // to None.
                    if (wanted == Choice::None || (choice != Choice::None && choice != wanted)) {
                        ctx.err << "sync takes at most one of --replace-local and --merge-local" << Qt::endl;
                        co_return 2;
                    }
                    choice = wanted;
                }
                // Claimed before the sync set is created, so a refused claim comes before any
                // session is loaded or the server is contacted.
                claimDataFolder();
                CloudCommandSetup setup;
                setup.readAccount();
                if (!co_await setup.bringUp(ctx))
                    co_return 2;
                SupabaseSyncBackend *backend = setup.sync->backend;
                SyncManager *manager = setup.sync->manager;

                const std::optional<QString> current = backend->currentUserEmail();
                // Without TWIGLORE_EMAIL a kept session is used whoever it belongs to. With it,
                // the session must carry the same email, ignoring case, so naming another account
                // leads to a sign-in instead of a sync under the old one. A session whose email is
                // unknown fits only when the variable is empty.
                const bool storedSessionFits = backend->isAuthenticated()
                    && (setup.email.isEmpty() || (current && current->compare(setup.email, Qt::CaseInsensitive) == 0));
                if (!storedSessionFits) {
                    // Credentials are demanded only at this point, so later runs can do without
                    // them as long as the kept session fits.
                    if (setup.email.isEmpty() || setup.password.isEmpty()) {
                        ctx.err << "Not signed in: set TWIGLORE_EMAIL and TWIGLORE_PASSWORD." << Qt::endl;
                        co_return 2;
                    }
                    QString failure;
                    try {
                        co_await backend->loginWithPassword(setup.email, setup.password);
                    } catch (const std::exception &e) {
                        // The text passes through redactSecrets before it is printed, since error
                        // output often ends up in logs.
                        failure = SyncManager::redactSecrets(errorText(e));
                    }
                    if (!failure.isEmpty()) {
                        ctx.err << "Sign-in failed: " << failure << Qt::endl;
                        co_return 1;
                    }
                }

                // Replacing returns no SyncResult, so it has its own branch and message and does
                // not reach the code below.
                if (choice == Choice::ReplaceLocal) {
                    co_await manager->replaceLocalFromServer();
                    // The outcome is read from the manager's status, which therefore has to be
                    // checked after the await and before success is reported.
                    if (manager->status() == SyncStatus::Error) {
                        ctx.err << "Replace failed: " << manager->lastErrorText() << Qt::endl;
                        co_return 1;
                    }
                    ctx.out << "Local rebuilt from server." << Qt::endl;
                    co_return 0;
                }
                SyncResult result;
                if (choice == Choice::MergeLocal)
                    result = co_await manager->mergeLocalIntoAccount();
                else
                    result = co_await manager->syncNow();
                // Asked before the result is printed: while the choice between accounts is open,
                // the user gets the two ways to go on and exit code 1, and the result is dropped.
                if (manager->accountChoicePending()) {
                    ctx.err << "Nothing was synced: this data folder holds notes synced with another account.\n"
                               "Choose one:\n"
                               "  twiglore-cli sync --replace-local   replace this device's notes with this account's notes\n"
                               "  twiglore-cli sync --merge-local     add this device's notes to this account"
                            << Qt::endl;
                    co_return 1;
                }
                (result.error ? ctx.err : ctx.out) << syncResultMessage(result) << Qt::endl;
                // The error in the result decides both the stream of the message and the exit
                // code, so a script can rely on either.
                co_return result.error ? 1 : 0;
            }};
}

} // namespace twiglore::cli
