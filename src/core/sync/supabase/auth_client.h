#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json_fwd.hpp>

#include "http_transport.h"
#include "session_store.h"
#include "supabase_config.h"

class QNetworkAccessManager;

namespace twiglore::supabase {

/// The account a session belongs to.
struct AuthUser
{
    QString id;
    QString email;
    /// When the address was confirmed; nothing while it is not.
    std::optional<QString> emailConfirmedAt;

    /// Reads a user object of the auth service; throws `FormatError` without a text `id`.
    static AuthUser fromJson(const nlohmann::json &doc);
};

/// A login session. `expiresAt` is on this machine's clock (the time of receipt plus the
/// lifetime), so a skewed clock does not make tokens look fresher or staler than they are.
struct Session
{
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0;
    AuthUser user;

    /// A session from an auth answer, or nothing unless `access_token`, `refresh_token` and
    /// `expires_in` are all there (a sign-up that needs confirmation answers a bare user).
    static std::optional<Session> fromAnswer(const nlohmann::json &doc, qint64 now);
    /// The form kept in the session store, and back (nothing for an unreadable text).
    QByteArray toStored() const;
    static std::optional<Session> fromStored(const QByteArray &data);

    /// Seconds before expiry at which the session is refreshed: 90, or half the lifetime of
    /// tokens shorter than three minutes.
    qint64 refreshMargin() const;
};

/// The answer of a sign-up: the new account, and a session when no confirmation is needed.
struct AuthResponse
{
    std::optional<Session> session;
    std::optional<AuthUser> user;
};

/// The auth endpoints of the backend (/auth/v1): sign-up, password sign-in, refresh, password
/// reset, sign-out. Holds the current session, keeps it in the session store, and refreshes it
/// before it expires: a timer checks at least every 30 seconds (so also soon after the machine
/// wakes from sleep) and every `accessToken()` call checks again.
class AuthClient : public QObject
{
    Q_OBJECT

public:
    /// Seconds since the Unix epoch.
    using Clock = std::function<qint64()>;

    /// A session this client saves is still there at the next start (a working keychain).
    bool keepsSessionsAcrossRuns() const { return m_store && m_store->keepsSessionsAcrossRuns(); }
    AuthClient(SupabaseConfig config, QNetworkAccessManager *network, std::unique_ptr<SessionStore> store,
               QObject *parent = nullptr);
    ~AuthClient() override;

    /// Takes the session kept by an earlier run, if any. It is refreshed when it is due, by the
    /// timer or by the first call that needs a token; a stored session whose refresh the server
    /// refuses is dropped then.
    QCoro::Task<> restoreSession();

    /// Creates an account (with a PKCE code challenge). When the answer carries a session, it
    /// becomes the current one.
    QCoro::Task<AuthResponse> signUp(QString email, QString password);
    QCoro::Task<Session> signInWithPassword(QString email, QString password);
    /// Asks the service to mail a password-recovery message. A link in it cannot lead back to a
    /// desktop program, so the program uses the one-time code the message carries.
    QCoro::Task<> resetPasswordForEmail(QString email);
    /// Signs in with the code from a recovery mail (once, while it is fresh).
    QCoro::Task<Session> verifyRecoveryCode(QString email, QString code);
    /// Sets a new password for the signed-in user.
    QCoro::Task<> updatePassword(QString password);
    /// Ends this device's session on the server (best effort) and forgets it here in any case.
    QCoro::Task<> signOut();
    /// Ends every auth request under way (each throws `StoppedError`) and refuses later ones: the
    /// client is going away.
    void closeRequests() { m_requests.close(); }
    /// The signed-in user as the server knows it now; updates the session's copy.
    QCoro::Task<AuthUser> fetchUser();

    /// A current access token, refreshed first when it is due. Throws `StateError` when signed
    /// out, or the refresh failure when the token cannot be renewed and has run out.
    QCoro::Task<QString> accessToken();
    /// Renews the session now. Concurrent calls share one request (refresh tokens work once).
    /// A refresh the server refuses (token revoked or reused, session ended) signs out.
    QCoro::Task<> refreshSession();

    const std::optional<Session> &session() const { return m_session; }
    /// The session is within its refresh margin of expiry (or past it).
    bool refreshDue() const;

    /// For tests: the clock used for expiry decisions.
    void setClock(Clock clock);
    qint64 now() const;

Q_SIGNALS:
    /// Signed in, signed out, or the session's user changed.
    void sessionChanged();
    /// The session's user is leaving (a sign-out, or another account signing in), emitted as the
    /// session is dropped and before `sessionChanged`: what was under way for that user ends.
    void userLeaving();
    /// A new access token is in use (after sign-in and after every refresh).
    void accessTokenChanged();
    /// Internal: a refresh finished, successfully or not.
    void refreshFinished();

private:
    QCoro::Task<nlohmann::json> call(QByteArray verb, QString path, QUrlQuery query, QByteArray body,
                                     QString bearer);
    QCoro::Task<> doRefresh();
    QCoro::Task<> adopt(std::optional<Session> session);
    void scheduleCheck(qint64 delaySeconds = -1);
    void onCheck();

    SupabaseConfig m_config;
    QNetworkAccessManager *m_network;
    std::unique_ptr<SessionStore> m_store;
    std::optional<Session> m_session;
    Clock m_clock;
    QTimer m_checkTimer;
    bool m_refreshing = false;
    std::exception_ptr m_refreshError;
    RequestSet m_requests;
};

} // namespace twiglore::supabase
