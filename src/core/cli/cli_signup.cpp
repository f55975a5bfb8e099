/*
 * Creates an account with the credentials from the environment and reports whether it can be used
 * at once. The checks run from cheap to costly: arguments, then email and password, then the sync
 * set, and a failure in one of them returns 2 before a sign-up request is made. An exception from
 * the sign-up itself is not caught here.
 */
#include "cli.h"

#include "cli_cloud.h"
#include "sync/supabase_sync_backend.h"

namespace twiglore::cli {

Command signupCommand()
{
    return {QStringLiteral("signup"), QStringLiteral("Create a Twiglore Cloud account"),
            QStringLiteral("Usage: TWIGLORE_EMAIL=... TWIGLORE_PASSWORD=... twiglore-cli [--data-dir DIR] signup\n\n"
                           "Creates a Twiglore Cloud account for the address in TWIGLORE_EMAIL with the password\n"
                           "in TWIGLORE_PASSWORD (both only from the environment, never from the command line).\n"
                           "Prints \"Signed in.\" when the account can be used at once, or asks to confirm the\n"
                           "address first. The backend comes from TWIGLORE_SUPABASE_URL and\n"
                           "TWIGLORE_SUPABASE_ANON_KEY (or the build's defaults).\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                if (!ctx.args.isEmpty()) {
                    ctx.err << "signup takes no arguments: the account comes from TWIGLORE_EMAIL and "
                               "TWIGLORE_PASSWORD"
                            << Qt::endl;
                    co_return 2;
                }
                CloudCommandSetup setup;
                setup.readAccount();
                // The address was trimmed, so one made only of blanks counts as missing. The
                // password is taken as set, so blanks in it are kept and pass the check below.
                if (setup.email.isEmpty()) {
                    ctx.err << "Email is required. Set TWIGLORE_EMAIL." << Qt::endl;
                    co_return 2;
                }
                if (setup.password.isEmpty()) {
                    ctx.err << "Password is required. Set TWIGLORE_PASSWORD." << Qt::endl;
                    co_return 2;
                }
                // bringUp has already printed the reason, so nothing is added here.
                if (!co_await setup.bringUp(ctx))
                    co_return 2;
                // Borrowed: the sync set belongs to `setup`, which has to stay alive until the
                // last use of this pointer.
                SupabaseSyncBackend *backend = setup.sync->backend;
                co_await backend->signUpWithPassword(setup.email, setup.password);
                // Sign-up can succeed without giving a session, when the address must be confirmed
                // first. Both outcomes count as success and return 0.
                if (backend->isAuthenticated())
                    ctx.out << "Signed in." << Qt::endl;
                else
                    ctx.out << "Check your email for a verification link, then sign in." << Qt::endl;
                co_return 0;
            }};
}

} // namespace twiglore::cli
