#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAbstractSocket>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "supabase_config.h"

class QWebSocket;

namespace twiglore::supabase {

class AuthClient;

/// The realtime service of the backend: Phoenix channels over one WebSocket (serialiser 1.0.0,
/// JSON objects). It keeps the socket alive with heartbeats, hands every renewed access token to
/// the joined channels, reconnects with a growing delay after the connection drops and joins the
/// channels again; each join after the first is announced with `joined(true)` so the owner can
/// fetch what it missed meanwhile. Channels join only while a user is signed in, with that
/// user's token, and leave when the user signs out.
class RealtimeClient : public QObject
{
    Q_OBJECT

public:
    /// The `data` object of one postgres change event (schema, table, type, record, ...).
    using ChangeHandler = std::function<void(const nlohmann::json &data)>;

    struct Timing
    {
        /// Delays before the 1st, 2nd, ... reconnect; the last one repeats.
        QList<int> reconnectDelaysMs{1000, 2000, 5000, 10000};
        int heartbeatMs = 25000;
        int joinTimeoutMs = 10000;
        int connectTimeoutMs = 15000;
    };

    RealtimeClient(SupabaseConfig config, AuthClient *auth, QObject *parent = nullptr);
    ~RealtimeClient() override;

    /// Subscribes channel "realtime:<name>" to postgres changes of `event` ("*" for all) on
    /// `schema`.`table`, and opens the socket when it is not open yet.
    void subscribePostgresChanges(const QString &name, const QString &event, const QString &schema,
                                  const QString &table, ChangeHandler handler);

    bool isConnected() const;
    /// The channel "realtime:<name>" is joined now.
    bool isJoined(const QString &name) const;

    void setTiming(const Timing &timing) { m_timing = timing; }

Q_SIGNALS:
    /// A channel was joined; `rejoin` is true for every join after its first one.
    void joined(const QString &name, bool rejoin);
    /// A failure of the live stream (refused join, server-side channel error, lost connection).
    /// The client keeps trying on its own.
    void streamError(const QString &message);

private:
    struct Channel
    {
        QString topic;
        nlohmann::json config;
        ChangeHandler handler;
        enum class State {
            Closed,
            Joining,
            Joined
        } state = State::Closed;
        QString joinRef;
        bool everJoined = false;
        int rejoinAttempt = 0;
        /// Bumped by every join, leave and loss, so a join that was waiting for a token can
        /// tell that it has been overtaken.
        quint64 generation = 0;
        /// The next join renews the token first (the server said it had run out).
        bool refreshBeforeJoin = false;
        std::unique_ptr<QTimer> retryTimer;
        std::unique_ptr<QTimer> joinTimer;
    };

    void openSocket();
    void onConnected();
    void onSocketLost();
    void onText(const QString &text);
    void onSessionChanged();
    void onAccessTokenChanged();
    void onHeartbeat();
    QCoro::Task<> join(Channel *channel, bool forceRefresh);
    void leave(Channel *channel);
    void scheduleRejoin(Channel *channel, bool forceRefresh);
    void send(const QString &topic, const QString &event, const nlohmann::json &payload, const QString &ref,
              const QString &joinRef);
    QString nextRef();
    int delayFor(int attempt) const;
    Channel *channelFor(const QString &topic);

    SupabaseConfig m_config;
    AuthClient *m_auth;
    Timing m_timing;
    QWebSocket *m_socket = nullptr;
    bool m_wantOpen = false;
    bool m_lossReported = false;
    int m_reconnectAttempt = 0;
    qint64 m_ref = 0;
    QString m_pendingHeartbeat;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_connectTimer;
    std::vector<std::unique_ptr<Channel>> m_channels;
};

} // namespace twiglore::supabase
