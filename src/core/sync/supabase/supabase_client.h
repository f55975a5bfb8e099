#pragma once

#include <memory>

#include <QObject>

#include "auth_client.h"
#include "realtime_client.h"
#include "rest_client.h"
#include "session_store.h"
#include "supabase_config.h"

class QNetworkAccessManager;

namespace twiglore::supabase {

/// Our own small client for the hosted backend: auth, table access and realtime over one
/// network manager, sharing one session.
class SupabaseClient : public QObject
{
    Q_OBJECT

public:
    SupabaseClient(SupabaseConfig config, std::unique_ptr<SessionStore> store, QObject *parent = nullptr);
    ~SupabaseClient() override;

    const SupabaseConfig &config() const { return m_config; }
    AuthClient *auth() const { return m_auth; }
    RestClient *rest() const { return m_rest; }
    RealtimeClient *realtime() const { return m_realtime; }

private:
    SupabaseConfig m_config;
    QNetworkAccessManager *m_network;
    AuthClient *m_auth;
    RestClient *m_rest;
    RealtimeClient *m_realtime;
};

} // namespace twiglore::supabase
