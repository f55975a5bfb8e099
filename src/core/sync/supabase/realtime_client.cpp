/*
 * Keeps one WebSocket to the realtime endpoint and runs the Phoenix channels of all subscriptions
 * over it. `openSocket()` connects, `onConnected()` joins the channels, and `onText()` routes
 * incoming frames by topic. A lost socket closes the channels and arms a reconnect, while a
 * channel that fails alone is retried by its own timer. Timeouts, leaves and lost connections
 * raise a channel's `generation`, which tells a `join()` still waiting for a token that it is
 * outdated. `AuthClient` supplies the tokens and signals when the user or the token changes.
 */
#include "realtime_client.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include "auth_client.h"
#include "http_transport.h"
#include "model/errors.h"

namespace twiglore::supabase {

using nlohmann::json;

namespace {

const QString kPhoenix = QStringLiteral("phoenix");

// A parent that is not an object and a missing key both give an empty string. Whole numbers become
// text, so a ref sent as 7 equals "7".
QString textOf(const json &doc, const char *key)
{
    if (!doc.is_object())
        return {};
    const auto it = doc.find(key);
    if (it == doc.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return {};
}

// Judges by the wording of the server's message: "JWT expired" counts as a token problem and makes
// the next retry force a refresh.
bool aboutToken(const QString &reason)
{
    return reason.contains(QLatin1String("token"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("JWT"), Qt::CaseInsensitive);
}

} // namespace

RealtimeClient::RealtimeClient(SupabaseConfig config, AuthClient *auth, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_auth(auth)
{
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    // Failed attempts, dropped connections and `abort()` all end in the unconnected state, so this
    // one signal covers them.
    connect(m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onSocketLost();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [](QAbstractSocket::SocketError error) {
        qCDebug(lcSupabase) << "realtime socket error" << error;
    });
    // Certificate problems are never ignored: the connection fails and is retried later.
    connect(m_socket, &QWebSocket::sslErrors, this, [](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            qCWarning(lcSupabase).noquote() << "realtime TLS error:" << e.errorString();
    });

    m_heartbeatTimer.setSingleShot(false);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::onHeartbeat);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::openSocket);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        // Aborting brings the socket back to unconnected, and `onSocketLost()` then plans the next
        // attempt.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            m_socket->abort();
    });

    connect(m_auth, &AuthClient::sessionChanged, this, &RealtimeClient::onSessionChanged);
    connect(m_auth, &AuthClient::accessTokenChanged, this, &RealtimeClient::onAccessTokenChanged);
}

RealtimeClient::~RealtimeClient()
{
    m_wantOpen = false;
    // The handlers are cut off first: `abort()` changes the socket's state, and `onSocketLost()`
    // must not run on an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

// Registers a channel and starts bringing it up. `name` has to be unique, because `channelFor()`
// returns the first channel with a matching topic. While the socket is still connecting nothing is
// sent; `onConnected()` joins the channel later.
void RealtimeClient::subscribePostgresChanges(const QString &name, const QString &event, const QString &schema,
                                              const QString &table, ChangeHandler handler)
{
    auto channel = std::make_unique<Channel>();
    channel->topic = QStringLiteral("realtime:") + name;
    channel->config = json{{"broadcast", {{"ack", false}, {"self", false}}},
                           {"presence", {{"key", ""}, {"enabled", false}}},
                           {"postgres_changes",
                            json::array({{{"event", event.toStdString()},
                                          {"schema", schema.toStdString()},
                                          {"table", table.toStdString()}}})},
                           {"private", false}};
    channel->handler = std::move(handler);
    channel->retryTimer = std::make_unique<QTimer>();
    channel->retryTimer->setSingleShot(true);
    channel->joinTimer = std::make_unique<QTimer>();
    channel->joinTimer->setSingleShot(true);
    // The timer lambdas can keep this pointer: the list holds owning pointers, so its growth does
    // not move the channel, and the timers belong to the channel itself.
    Channel *raw = channel.get();
    connect(raw->retryTimer.get(), &QTimer::timeout, this, [this, raw] {
        // Reads and clears the flag in one step, so one token complaint forces one refresh and not
        // one before each later retry.
        join(raw, std::exchange(raw->refreshBeforeJoin, false));
    });
    connect(raw->joinTimer.get(), &QTimer::timeout, this, [this, raw] {
        if (raw->state != Channel::State::Joining)
            return;
        qCDebug(lcSupabase).noquote() << "realtime join timed out:" << raw->topic;
        // Once the channel is closed, a late reply to this join is ignored in `onText()`.
        raw->state = Channel::State::Closed;
        ++raw->generation;
        scheduleRejoin(raw, false);
    });
    m_channels.push_back(std::move(channel));

    m_wantOpen = true;
    if (isConnected())
        join(raw, false);
    else
        openSocket();
}

bool RealtimeClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool RealtimeClient::isJoined(const QString &name) const
{
    const QString topic = QStringLiteral("realtime:") + name;
    for (const auto &channel : m_channels) {
        if (channel->topic == topic)
            return channel->state == Channel::State::Joined;
    }
    return false;
}

RealtimeClient::Channel *RealtimeClient::channelFor(const QString &topic)
{
    for (const auto &channel : m_channels) {
        if (channel->topic == topic)
            return channel.get();
    }
    return nullptr;
}

// Heartbeats, joins, leaves and token pushes draw from one counter, so a reply's `ref` points to a
// single request.
QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

int RealtimeClient::delayFor(int attempt) const
{
    const QList<int> &delays = m_timing.reconnectDelaysMs;
    if (delays.isEmpty())
        return 1000;
    // With three delays, attempts 0, 1 and 2 use them in turn, and attempt 7 uses the last one
    // again.
    return delays.at(std::min<qsizetype>(attempt, delays.size() - 1));
}

void RealtimeClient::openSocket()
{
    // Subscriptions and the reconnect timer both call this, so a call while a connection exists or
    // is being made does nothing.
    if (!m_wantOpen || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    QUrl url = m_config.realtimeEndpoint();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), m_config.anonKey);
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    qCDebug(lcSupabase) << "realtime connecting";
    m_connectTimer.start(m_timing.connectTimeoutMs);
    m_socket->open(QNetworkRequest(url));
}

void RealtimeClient::onConnected()
{
    qCDebug(lcSupabase) << "realtime connected";
    m_connectTimer.stop();
    m_reconnectAttempt = 0;
    // Lets the next loss be reported again.
    m_lossReported = false;
    // A ref left from the old connection would make the first heartbeat look unanswered and abort
    // the new one.
    m_pendingHeartbeat.clear();
    m_heartbeatTimer.start(m_timing.heartbeatMs);
    for (const auto &channel : m_channels)
        join(channel.get(), false);
}

void RealtimeClient::onSocketLost()
{
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_pendingHeartbeat.clear();
    for (const auto &channel : m_channels) {
        channel->state = Channel::State::Closed;
        // A `join()` waiting for its token finds the number changed and ends without sending.
        ++channel->generation;
        channel->retryTimer->stop();
        channel->joinTimer->stop();
    }
    // An active timer already has the next attempt planned; starting it again would push that
    // attempt back.
    if (!m_wantOpen || m_reconnectTimer.isActive())
        return;
    if (!m_lossReported) {
        // One error per outage: failed reconnects stay quiet until a connection has succeeded.
        m_lossReported = true;
        Q_EMIT streamError(QCoreApplication::translate("SyncServer", "The live connection to the sync server was lost; reconnecting."));
    }
    const int delay = delayFor(m_reconnectAttempt++);
    qCDebug(lcSupabase) << "realtime disconnected; reconnecting in" << delay << "ms";
    m_reconnectTimer.start(delay);
}

void RealtimeClient::onHeartbeat()
{
    if (!isConnected())
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last heartbeat went unanswered: the connection is dead even if the socket
        // has not noticed yet.
        qCDebug(lcSupabase) << "realtime heartbeat timed out";
        // The state change this causes runs `onSocketLost()`, which plans the reconnect.
        m_socket->abort();
        return;
    }
    // The reply has until the next beat: with an interval of 30 seconds, a heartbeat sent at 30
    // and unanswered at 60 ends the connection.
    m_pendingHeartbeat = nextRef();
    send(kPhoenix, QStringLiteral("heartbeat"), json::object(), m_pendingHeartbeat, QString());
}

void RealtimeClient::send(const QString &topic, const QString &event, const json &payload, const QString &ref,
                          const QString &joinRef)
{
    // An empty `ref` or `joinRef` goes out as JSON null, as for a heartbeat, which belongs to no
    // join.
    const json frame{{"topic", topic.toStdString()},
                     {"event", event.toStdString()},
                     {"payload", payload},
                     {"ref", ref.isEmpty() ? json() : json(ref.toStdString())},
                     {"join_ref", joinRef.isEmpty() ? json() : json(joinRef.toStdString())}};
    m_socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

// Joins a closed channel with a current token, refreshed first if `forceRefresh` is set. It does
// nothing while the socket is down or nobody is signed in; `onConnected()` and
// `onSessionChanged()` call it again when that changes.
QCoro::Task<> RealtimeClient::join(Channel *channel, bool forceRefresh)
{
    if (channel->state != Channel::State::Closed || !isConnected() || !m_auth->session())
        co_return;
    channel->retryTimer->stop();
    // Set before the first `co_await`, so a second call meanwhile stops at the check above.
    channel->state = Channel::State::Joining;
    // Remembers this attempt's number: if it is 5 and a lost socket raises the channel's to 6
    // during the wait, this attempt is outdated and must leave the channel alone.
    const quint64 generation = ++channel->generation;
    QString token;
    try {
        if (forceRefresh)
            co_await m_auth->refreshSession();
        token = co_await m_auth->accessToken();
    } catch (const std::exception &e) {
        // An outdated attempt does not report its failure either, since the channel's state is no
        // longer its to change.
        if (channel->generation != generation)
            co_return;
        channel->state = Channel::State::Closed;
        if (!m_auth->session())
            co_return; // signed out: the channel joins again after the next sign-in
        Q_EMIT streamError(errorText(e));
        scheduleRejoin(channel, false);
        co_return;
    }
    // The socket dropped, the user changed or another join started meanwhile.
    if (channel->generation != generation || !isConnected())
        co_return;
    // One number serves as the message's ref and the join's identity, so `onText()` can match both
    // the reply and later closes to this join.
    channel->joinRef = nextRef();
    json payload = {{"config", channel->config}, {"access_token", token.toStdString()}};
    send(channel->topic, QStringLiteral("phx_join"), payload, channel->joinRef, channel->joinRef);
    // Started after sending, so the wait for a token does not count against the server's time to
    // answer.
    channel->joinTimer->start(m_timing.joinTimeoutMs);
}

// Takes a channel down from any state. The raised generation also cancels a join that is still
// waiting for its token.
void RealtimeClient::leave(Channel *channel)
{
    channel->retryTimer->stop();
    channel->joinTimer->stop();
    if (channel->state != Channel::State::Closed && isConnected())
        send(channel->topic, QStringLiteral("phx_leave"), json::object(), nextRef(), channel->joinRef);
    channel->state = Channel::State::Closed;
    ++channel->generation;
}

void RealtimeClient::scheduleRejoin(Channel *channel, bool forceRefresh)
{
    if (!isConnected())
        return; // the reconnect joins every channel
    // The flag is only added to, so an ordinary retry does not erase an earlier request for a
    // refresh.
    channel->refreshBeforeJoin = channel->refreshBeforeJoin || forceRefresh;
    // The attempt count lengthens the delay step by step until a successful join or a user change
    // resets it.
    channel->retryTimer->start(delayFor(channel->rejoinAttempt++));
}

void RealtimeClient::onSessionChanged()
{
    // Another user (or none): no channel may keep delivering with the previous user's token.
    for (const auto &channel : m_channels) {
        // Leaving comes first because `join()` starts only from a closed channel.
        leave(channel.get());
        // Failures under the previous user must not slow down the new user's retries.
        channel->rejoinAttempt = 0;
        if (m_auth->session())
            join(channel.get(), false);
    }
}

// After a refresh for the same user the joined channels take the new token in place, without a new
// join. Closed channels are skipped because their next join carries a token itself.
void RealtimeClient::onAccessTokenChanged()
{
    if (!m_auth->session() || !isConnected())
        return;
    const json payload{{"access_token", m_auth->session()->accessToken.toStdString()}};
    for (const auto &channel : m_channels) {
        if (channel->state == Channel::State::Joined)
            send(channel->topic, QStringLiteral("access_token"), payload, nextRef(), channel->joinRef);
    }
}

void RealtimeClient::onText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const json frame = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    // Text that is not valid JSON parses to a discarded value, which is not an object, so it is
    // dropped here too.
    if (!frame.is_object())
        return;
    const QString topic = textOf(frame, "topic");
    const QString event = textOf(frame, "event");
    const QString ref = textOf(frame, "ref");
    const QString joinRef = textOf(frame, "join_ref");
    const json payload = frame.value("payload", json::object());

    if (topic == kPhoenix) {
        // Only the reply to the outstanding heartbeat counts as a sign of life.
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    Channel *channel = channelFor(topic);
    if (!channel)
        return;

    if (event == QLatin1String("phx_reply")) {
        // Replies to leaves and token pushes carry other refs, and a reply after the join timeout
        // finds the channel closed; both are ignored.
        if (channel->state != Channel::State::Joining || ref != channel->joinRef)
            return;
        channel->joinTimer->stop();
        if (textOf(payload, "status") == QLatin1String("ok")) {
            channel->state = Channel::State::Joined;
            channel->rejoinAttempt = 0;
            const bool rejoin = channel->everJoined;
            channel->everJoined = true;
            qCDebug(lcSupabase).noquote() << "realtime joined" << topic << (rejoin ? "(again)" : "");
            // Cuts the nine-character prefix, so "realtime:notes" is reported as "notes". `rejoin`
            // is false for the first join and true for later ones, which follow a gap without
            // deliveries.
            Q_EMIT joined(topic.mid(int(qstrlen("realtime:"))), rejoin);
        } else {
            const QString reason = textOf(payload.value("response", json::object()), "reason");
            channel->state = Channel::State::Closed;
            ++channel->generation;
            Q_EMIT streamError(reason.isEmpty() ? QStringLiteral("The sync server refused the live channel.") : reason);
            // A refusal that mentions the token makes the retry refresh first, since the same
            // token would probably be refused again.
            scheduleRejoin(channel, aboutToken(reason));
        }
        return;
    }
    if (event == QLatin1String("postgres_changes")) {
        // Changes for a channel that is not joined are dropped, so nothing reaches the handler
        // after a leave.
        if (channel->state == Channel::State::Joined && channel->handler && payload.contains("data"))
            channel->handler(payload.at("data"));
        return;
    }
    if (event == QLatin1String("system")) {
        if (textOf(payload, "status") == QLatin1String("error")) {
            const QString message = textOf(payload, "message");
            Q_EMIT streamError(message.isEmpty() ? QStringLiteral("The live channel failed.") : message);
            // Only the flag is set; the channel keeps its state, and the retry planned after a
            // later close or error refreshes first.
            if (aboutToken(message))
                channel->refreshBeforeJoin = true;
        }
        return;
    }
    if (event == QLatin1String("phx_close") || event == QLatin1String("phx_error")) {
        // A close of an earlier join of this topic (answered to a newer join) changes nothing.
        if (!joinRef.isEmpty() && joinRef != channel->joinRef)
            return;
        // `leave()` closes the channel before the server confirms, so that confirmation does not
        // cause a rejoin.
        if (channel->state == Channel::State::Closed)
            return;
        channel->state = Channel::State::Closed;
        ++channel->generation;
        channel->joinTimer->stop();
        qCDebug(lcSupabase).noquote() << "realtime channel closed by the server:" << topic;
        // Without a session there is nothing to join with; `onSessionChanged()` joins the channel
        // after the next sign-in.
        if (m_auth->session())
            scheduleRejoin(channel, false);
    }
}

} // namespace twiglore::supabase
