/*
 * Builds the parts of the client around one network manager and one AuthClient, so that table
 * requests and realtime channels share a session.
 */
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

SupabaseClient::~SupabaseClient() = default;

} // namespace twiglore::supabase
