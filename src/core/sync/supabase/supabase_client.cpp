#include "supabase_client.h"

#include <QNetworkAccessManager>

namespace twiglore::supabase {

SupabaseClient::SupabaseClient(SupabaseConfig config, std::unique_ptr<SessionStore> store, QObject *parent)
    : QObject(parent), m_config(std::move(config))
{
    m_network = new QNetworkAccessManager(this);
    // Created before the two clients below, which take its pointer.
    m_auth = new AuthClient(m_config, m_network, std::move(store), this);
    m_rest = new RestClient(m_config, m_network, m_auth, this);
    m_realtime = new RealtimeClient(m_config, m_auth, this);
}

SupabaseClient::~SupabaseClient()
{
    // Every request under way ends here, while all the parts still exist, before the network
    // manager takes its replies with it: whatever awaits one goes on (with `StoppedError`) and
    // ends, instead of staying suspended for good. The table requests first, so that a sync
    // stopped here cannot start a request that waits on a token renewal.
    m_rest->closeRequests();
    m_auth->closeRequests();
}

} // namespace twiglore::supabase
