/*
 * Turns table reads and writes into HTTP requests made with the session's access token and hands
 * back the parsed JSON. `select` and `upsert` only shape the query, body and headers; both run
 * through `request`, which gets a token from the auth client, sends, and either parses the answer
 * or throws. Requests under way sit in one shared set, so a change of user or the end of the
 * client can stop them together.
 */
#include "rest_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include "auth_client.h"
#include "http_transport.h"
#include "supabase_error.h"

namespace twiglore::supabase {

nlohmann::json parseJsonAnswer(const QByteArray &body)
{
    // nlohmann keeps integers as 64-bit integers; a double would lose revisions above 2^53.
    nlohmann::json doc = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    // An empty body ends up here too, so a request has to ask for an answer with content, as
    // `upsert` does with `return=representation`.
    if (doc.is_discarded())
        throw FormatError(QStringLiteral("The sync server's answer is not valid JSON."));
    return doc;
}

RestClient::RestClient(SupabaseConfig config, QNetworkAccessManager *network, AuthClient *auth, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(network), m_auth(auth)
{
    // What was asked as one user is never answered to the next: a sign-out or another account
    // ends every request under way.
    connect(m_auth, &AuthClient::userLeaving, this, [this] { m_requests.stopAll(); });
}

RestClient::~RestClient()
{
    // Aborting resumes the waiting coroutines at once, while the members they use still exist; a
    // closed set also refuses anything they try to send from there.
    m_requests.close();
}

QCoro::Task<nlohmann::json> RestClient::select(QString table, QUrlQuery query, QString asUser)
{
    auto answer = request("GET", table, query, {}, {}, asUser);
    co_return co_await std::move(answer);
}

QCoro::Task<nlohmann::json> RestClient::upsert(QString table, QByteArray rowsJson, QString onConflict, QString columns,
                                               QString asUser)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("on_conflict"), onConflict);
    query.addQueryItem(QStringLiteral("select"), columns);
    const QByteArray prefer("resolution=merge-duplicates,return=representation");
    auto answer = request("POST", table, query, rowsJson, prefer, asUser);
    co_return co_await std::move(answer);
}

QCoro::Task<nlohmann::json> RestClient::request(QByteArray verb, QString table, QUrlQuery query, QByteArray body,
                                                QByteArray prefer, QString asUser)
{
    QUrl url = m_config.endpoint(QStringLiteral("/rest/v1/") + table);
    url.setQuery(query);
    // One retry with a renewed token: a token can run out between the check and the server.
    for (int attempt = 1;; ++attempt) {
        // Asked for again on each pass, so the retry carries the renewed token.
        const QString token = co_await m_auth->accessToken();
        // The user may have changed during the wait for the token or the refresh. Nothing suspends
        // between this check and the send, so a later change reaches the request through
        // `userLeaving`.
        if (!asUser.isEmpty() && (!m_auth->session() || m_auth->session()->user.id != asUser))
            throw StoppedError(QCoreApplication::translate("SyncServer", "Signed out while syncing."));
        QNetworkRequest request(url);
        request.setRawHeader("apikey", m_config.anonKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("Accept", "application/json");
        if (!prefer.isEmpty())
            request.setRawHeader("Prefer", prefer);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        auto sent = sendHttp(m_network, request, verb, body, &m_requests);
        const HttpResponse response = co_await std::move(sent);
        if (response.status >= 200 && response.status <= 299)
            co_return parseJsonAnswer(response.body);
        // A 401 leads to one refresh and a second pass; another 401 then falls through to
        // `RestError`, so the loop runs at most twice. A refresh that fails throws its own error
        // out of here.
        if (response.status == 401 && attempt == 1 && m_auth->session()) {
            co_await m_auth->refreshSession();
            continue;
        }
        throw RestError(serverMessage(response.status, response.body), response.status, serverCode(response.body));
    }
}

} // namespace twiglore::supabase
