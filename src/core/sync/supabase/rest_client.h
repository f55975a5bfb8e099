#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "http_transport.h"
#include "supabase_config.h"

class QNetworkAccessManager;

namespace twiglore::supabase {

class AuthClient;

/// The table endpoints of the backend (/rest/v1): the select and the upsert the program makes.
/// Every request carries the project key and the signed-in user's access token; the server runs
/// it as that user, under the table's row security. Answers are parsed with 64-bit integers
/// kept exact (revisions are `bigint`).
///
/// A request given `asUser` goes out only with that user's token: signed out or in as somebody
/// else by the time it is sent, it throws `StoppedError` instead. Every request under way ends
/// (with `StoppedError`) when the session's user changes or signs out, and when the client goes.
class RestClient : public QObject
{
    Q_OBJECT

public:
    RestClient(SupabaseConfig config, QNetworkAccessManager *network, AuthClient *auth, QObject *parent = nullptr);
    ~RestClient() override;

    /// GET /rest/v1/<table>?<query>: the answer's JSON array.
    QCoro::Task<nlohmann::json> select(QString table, QUrlQuery query, QString asUser = {});
    /// POST of a JSON array to /rest/v1/<table>?on_conflict=<onConflict>&select=<columns>, with
    /// "Prefer: resolution=merge-duplicates,return=representation": the stored rows' selected
    /// columns.
    QCoro::Task<nlohmann::json> upsert(QString table, QByteArray rowsJson, QString onConflict, QString columns,
                                       QString asUser = {});

    /// Ends every request under way (each throws `StoppedError`); later ones go out as usual.
    void stopRequests() { m_requests.stopAll(); }
    /// Ends every request under way and refuses later ones: the client is going away.
    void closeRequests() { m_requests.close(); }
    /// Requests under way.
    int requestsUnderWay() const { return m_requests.size(); }

private:
    QCoro::Task<nlohmann::json> request(QByteArray verb, QString table, QUrlQuery query, QByteArray body,
                                        QByteArray prefer, QString asUser);

    SupabaseConfig m_config;
    QNetworkAccessManager *m_network;
    AuthClient *m_auth;
    RequestSet m_requests;
};

/// Parses a JSON answer; `FormatError` when it is not JSON.
nlohmann::json parseJsonAnswer(const QByteArray &body);

} // namespace twiglore::supabase
