#include "cli_cloud.h"

#include "store/database_helper.h"

namespace twiglore::cli {

CloudCommandSetup::CloudCommandSetup() : repository(&DatabaseHelper::instance()) {}

void CloudCommandSetup::readAccount()
{
    email = qEnvironmentVariable("TWIGLORE_EMAIL").trimmed();
    password = qEnvironmentVariable("TWIGLORE_PASSWORD");
}

QCoro::Task<bool> CloudCommandSetup::bringUp(Context &ctx)
{
    // A session of its own: renewing the app's would sign the app out.
    sync = co_await SyncBootstrap::initialize(&repository, &scope, supabase::KeychainSessionStore::Owner::CommandLine);
    if (!sync) {
        ctx.err << "Cloud sync is not configured: set TWIGLORE_SUPABASE_URL and TWIGLORE_SUPABASE_ANON_KEY."
                << Qt::endl;
        co_return false;
    }
    co_return true;
}

} // namespace twiglore::cli
