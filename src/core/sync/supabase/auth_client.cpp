/*
 * Signs a user in to the Supabase auth service over HTTP and keeps the session stored, refreshed
 * and announced by signals. Requests go through `call`; an answer that carries tokens becomes a
 * `Session`, which `adopt` puts in `m_session`, writes to the store and reports. A single-shot
 * timer and `accessToken` both lead to `refreshSession`, which runs one refresh at a time and lets
 * later callers share its outcome. Other code can run during a `co_await`, so whatever resumes
 * checks `m_session` again before using it.
 */
#include "auth_client.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include "http_transport.h"
#include "model/async.h"
#include "supabase_error.h"

namespace twiglore::supabase {

using nlohmann::json;

namespace {

constexpr qint64 kCheckEverySeconds = 30;
constexpr qint64 kRetryAfterFailureSeconds = 10;
// Upper limit, in seconds, of how long before its expiry a token counts as due; short-lived tokens
// get less (`refreshMargin`).
constexpr qint64 kMaxRefreshMargin = 90;

// Gives an empty string for a missing key, a value that is not a string, or a document that is not
// an object, so callers need only test for emptiness.
QString text(const json &doc, const char *key)
{
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts 3600 as well as 3600.0, whose fraction is cut off; a number sent as a string counts as
// absent.
std::optional<qint64> integer(const json &doc, const char *key)
{
    const auto it = doc.find(key);
    if (it == doc.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float())
        return qint64(it->get<double>());
    return std::nullopt;
}

json parseAnswer(const QByteArray &body)
{
    // Some successful calls answer without a body; an empty object lets callers look up keys as
    // usual and find none.
    if (body.trimmed().isEmpty())
        return json::object();
    json doc = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (doc.is_discarded())
        throw FormatError(QStringLiteral("The sync server's answer is not valid JSON."));
    return doc;
}

json userJson(const AuthUser &user)
{
    json doc{{"id", user.id.toStdString()}, {"email", user.email.toStdString()}};
    if (user.emailConfirmedAt)
        doc["email_confirmed_at"] = user.emailConfirmedAt->toStdString();
    return doc;
}

// PKCE (RFC 7636): a random verifier and its S256 challenge. The desktop app receives no
// redirect, so only the challenge is sent; the verifier is not kept.
QString codeChallenge()
{
    // 32 random bytes are filled as 8 words of 32 bits and become a verifier of 43 characters. The
    // hash is taken over that text, not over the raw bytes, as S256 demands.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QByteArray verifier = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Refusals after which the refresh token is worthless: the session has ended.
bool sessionIsGone(const AuthError &e)
{
    // Other statuses, such as 429 or 500, say nothing about the token, so the session is kept and
    // the refresh can be tried again.
    return e.status() == 400 || e.status() == 401 || e.status() == 403 || e.status() == 404;
}

} // namespace

AuthUser AuthUser::fromJson(const json &doc)
{
    if (!doc.is_object() || text(doc, "id").isEmpty())
        throw FormatError(QStringLiteral("The sync server's answer carries no user."));
    AuthUser user;
    user.id = text(doc, "id");
    user.email = text(doc, "email");
    if (const QString confirmed = text(doc, "email_confirmed_at"); !confirmed.isEmpty())
        user.emailConfirmedAt = confirmed;
    return user;
}

// Nothing means the answer holds no complete session, which `signUp` accepts and the other callers
// turn into an error. Tokens without a user are malformed instead and throw.
std::optional<Session> Session::fromAnswer(const json &doc, qint64 now)
{
    if (!doc.is_object())
        return std::nullopt;
    const QString access = text(doc, "access_token");
    const QString refresh = text(doc, "refresh_token");
    const std::optional<qint64> expiresIn = integer(doc, "expires_in");
    if (access.isEmpty() || refresh.isEmpty() || !expiresIn)
        return std::nullopt;
    const auto user = doc.find("user");
    if (user == doc.end())
        throw FormatError(QStringLiteral("The sync server's answer carries no user."));
    // The expiry is counted from this device's clock at the moment of the answer: at 1000 with a
    // lifetime of 3600 it is 4600. Later checks use the same clock, so a difference from the
    // server's clock does not matter.
    return Session{access, refresh, *expiresIn, now + *expiresIn, AuthUser::fromJson(*user)};
}

QByteArray Session::toStored() const
{
    const json doc{{"access_token", accessToken.toStdString()},
                   {"refresh_token", refreshToken.toStdString()},
                   {"expires_in", expiresIn},
                   {"expires_at", expiresAt},
                   {"user", userJson(user)}};
    return QByteArray::fromStdString(doc.dump());
}

// Reads what `toStored` wrote. Unreadable data gives nothing rather than an exception, including a
// missing user, which arrives at `AuthUser::fromJson` as null and throws the FormatError caught
// below.
std::optional<Session> Session::fromStored(const QByteArray &data)
{
    const json doc = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!doc.is_object())
        return std::nullopt;
    try {
        // Missing times become 0, which makes the session due for a refresh at once.
        Session session{text(doc, "access_token"), text(doc, "refresh_token"), integer(doc, "expires_in").value_or(0),
                        integer(doc, "expires_at").value_or(0), AuthUser::fromJson(doc.value("user", json()))};
        // Only the refresh token is indispensable, because a new access token can be fetched with
        // it.
        if (session.refreshToken.isEmpty())
            return std::nullopt;
        return session;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

qint64 Session::refreshMargin() const
{
    // Half the lifetime, held between 1 and 90 seconds: 3600 gives 90, 60 gives 30, and 1 or 0
    // gives 1. A short-lived token is therefore not due the moment it is issued.
    return std::clamp<qint64>(expiresIn / 2, 1, kMaxRefreshMargin);
}

AuthClient::AuthClient(SupabaseConfig config, QNetworkAccessManager *network, std::unique_ptr<SessionStore> store,
                       QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(network), m_store(std::move(store)),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_checkTimer.setSingleShot(true);
    connect(&m_checkTimer, &QTimer::timeout, this, &AuthClient::onCheck);
}

AuthClient::~AuthClient()
{
    m_requests.close();
}

void AuthClient::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The pending delay was worked out with the old clock.
    scheduleCheck();
}

qint64 AuthClient::now() const
{
    return m_clock();
}

bool AuthClient::refreshDue() const
{
    // With a lifetime of 3600 and an expiry at 4600, the session is due from 4510 on.
    return m_session && m_session->expiresAt - m_session->refreshMargin() <= now();
}

// The arguments are taken by value so that they live in the coroutine while it waits for the
// network. `bearer` is the anon key for calls made without a session and the user's access token
// for the others. A status outside 200 to 299 becomes an AuthError carrying the status, which
// `sessionIsGone` relies on.
QCoro::Task<json> AuthClient::call(QByteArray verb, QString path, QUrlQuery query, QByteArray body, QString bearer)
{
    QUrl url = m_config.endpoint(QStringLiteral("/auth/v1") + path);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("apikey", m_config.anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    if (verb != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json;charset=UTF-8"));
    auto sent = sendHttp(m_network, request, verb, body, &m_requests);
    const HttpResponse response = co_await std::move(sent);
    if (response.status < 200 || response.status > 299)
        throw AuthError(serverMessage(response.status, response.body), response.status, serverCode(response.body));
    co_return parseAnswer(response.body);
}

// The one path by which a new, refreshed or ended session takes effect. `m_session` changes before
// the first wait, so other code sees the new state while the store is still being written.
QCoro::Task<> AuthClient::adopt(std::optional<Session> session)
{
    const QString userBefore = m_session ? m_session->user.id : QString();
    m_session = std::move(session);
    const QString userAfter = m_session ? m_session->user.id : QString();
    // Sent when a known user is replaced or signs out, not on a first sign-in, where `userBefore`
    // is empty, nor on a refresh for the same user.
    if (!userBefore.isEmpty() && userBefore != userAfter)
        Q_EMIT userLeaving();
    if (m_session)
        co_await m_store->save(m_session->toStored());
    else
        co_await m_store->clear();
    scheduleCheck();
    // A refresh for the same user skips this signal and announces only the new access token.
    if (userBefore != userAfter || !m_session)
        Q_EMIT sessionChanged();
    if (m_session)
        Q_EMIT accessTokenChanged();
}

QCoro::Task<> AuthClient::restoreSession()
{
    const std::optional<QByteArray> stored = co_await m_store->load();
    if (!stored)
        co_return;
    // The session is put in place without `adopt`, since it came from the store and need not be
    // written back.
    std::optional<Session> session = Session::fromStored(*stored);
    if (!session) {
        qCWarning(lcSupabase) << "the stored login session is unreadable; signing in is needed";
        co_await m_store->clear();
        co_return;
    }
    m_session = std::move(session);
    // Refresh right away when due; the timer does it without holding up start-up.
    scheduleCheck(refreshDue() ? 0 : -1);
    Q_EMIT sessionChanged();
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password)
{
    const json body{{"email", email.toStdString()},
                    {"password", password.toStdString()},
                    {"code_challenge", codeChallenge().toStdString()},
                    {"code_challenge_method", "s256"}};
    const json answer = co_await call("POST", QStringLiteral("/signup"), {}, QByteArray::fromStdString(body.dump()),
                                      m_config.anonKey);
    AuthResponse response;
    response.session = Session::fromAnswer(answer, now());
    if (response.session) {
        response.user = response.session->user;
        co_await adopt(response.session);
    } else {
        // Without a session the account exists but is not signed in; the user is then either under
        // "user" or the answer itself.
        response.user = AuthUser::fromJson(answer.contains("user") ? answer.at("user") : answer);
    }
    co_return response;
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password)
{
    const json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("password"));
    const json answer = co_await call("POST", QStringLiteral("/token"), query, QByteArray::fromStdString(body.dump()),
                                      m_config.anonKey);
    std::optional<Session> session = Session::fromAnswer(answer, now());
    if (!session)
        throw FormatError(QStringLiteral("The sync server's sign-in answer carries no session."));
    // `adopt` gets a copy, so the session returned below is the one just received even if
    // `m_session` changes during the wait.
    co_await adopt(session);
    co_return *session;
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email)
{
    // No code challenge: that would tie the recovery to a link coming back to this program,
    // while the code from the mail is verified directly.
    const json body{{"email", email.toStdString()}};
    co_await call("POST", QStringLiteral("/recover"), {}, QByteArray::fromStdString(body.dump()), m_config.anonKey);
}

QCoro::Task<Session> AuthClient::verifyRecoveryCode(QString email, QString code)
{
    const json body{{"type", "recovery"}, {"email", email.toStdString()}, {"token", code.toStdString()}};
    const json answer =
        co_await call("POST", QStringLiteral("/verify"), {}, QByteArray::fromStdString(body.dump()), m_config.anonKey);
    std::optional<Session> session = Session::fromAnswer(answer, now());
    if (!session)
        throw FormatError(QStringLiteral("The sync server's answer to the recovery code carries no session."));
    co_await adopt(session);
    co_return *session;
}

QCoro::Task<> AuthClient::updatePassword(QString password)
{
    const QString token = co_await accessToken();
    const json body{{"password", password.toStdString()}};
    const json answer = co_await call("PUT", QStringLiteral("/user"), {}, QByteArray::fromStdString(body.dump()), token);
    AuthUser user = AuthUser::fromJson(answer);
    // The account may have changed during the request; another user's details must not enter the
    // current session.
    if (m_session && m_session->user.id == user.id)
        m_session->user = user;
}

QCoro::Task<> AuthClient::signOut()
{
    if (!m_session)
        co_return;
    // Copied before `adopt` empties `m_session`, because the server still needs it to know which
    // session to end.
    const QString token = m_session->accessToken;
    // Forgotten here first: nothing this device sends from now on goes out as this account, and
    // the table requests under way end (RestClient), while the server is told.
    co_await adopt(std::nullopt);
    try {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("local"));
        auto told = call("POST", QStringLiteral("/logout"), query, {}, token);
        co_await std::move(told);
    } catch (const std::exception &e) {
        // The session is forgotten here anyway; the server ends it when its tokens run out.
        qCWarning(lcSupabase).noquote() << "sign-out on the server failed:" << e.what();
    }
}

QCoro::Task<AuthUser> AuthClient::fetchUser()
{
    const QString token = co_await accessToken();
    const json answer = co_await call("GET", QStringLiteral("/user"), {}, {}, token);
    AuthUser user = AuthUser::fromJson(answer);
    if (m_session && m_session->user.id == user.id) {
        m_session->user = user;
        co_await m_store->save(m_session->toStored());
    }
    co_return user;
}

QCoro::Task<QString> AuthClient::accessToken()
{
    if (!m_session)
        throw StateError(QStringLiteral("Not signed in."));
    // A refusal by the server or a stopped client is passed on; other failures are tolerated while
    // the current token lasts.
    if (refreshDue()) {
        try {
            co_await refreshSession();
        } catch (const AuthError &) {
            throw;
        } catch (const StoppedError &) {
            throw;
        } catch (const std::exception &e) {
            // Offline for a moment: a token that has not run out yet still serves.
            if (!m_session || m_session->expiresAt <= now())
                throw;
            qCDebug(lcSupabase).noquote() << "refresh failed, the current token is still valid:" << e.what();
        }
    }
    // The session can have ended during the refresh.
    if (!m_session)
        throw StateError(QStringLiteral("Not signed in."));
    // A copy on purpose: QCoro's return_value moves from any non-const lvalue it is given.
    co_return QString(m_session->accessToken);
}

QCoro::Task<> AuthClient::refreshSession()
{
    if (!m_session)
        throw StateError(QStringLiteral("Not signed in."));
    // A second request with the same refresh token is avoided: later callers wait for the running
    // refresh and receive its error, if it had one.
    if (m_refreshing) {
        co_await qCoro(this, &AuthClient::refreshFinished);
        if (m_refreshError)
            std::rethrow_exception(m_refreshError);
        co_return;
    }
    m_refreshing = true;
    std::exception_ptr error;
    try {
        co_await doRefresh();
    } catch (...) {
        error = std::current_exception();
    }
    // The flag and the error are set before the signal, because waiting callers read
    // `m_refreshError` when they resume.
    m_refreshing = false;
    m_refreshError = error;
    Q_EMIT refreshFinished();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> AuthClient::doRefresh()
{
    // Kept to recognise, after the wait, whether `m_session` is still the session this refresh was
    // started for.
    const QString token = m_session->refreshToken;
    const json body{{"refresh_token", token.toStdString()}};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    json answer;
    std::exception_ptr refused;
    bool sessionGone = false;
    try {
        answer = co_await call("POST", QStringLiteral("/token"), query, QByteArray::fromStdString(body.dump()),
                               m_config.anonKey);
    } catch (const AuthError &e) {
        // A handler may not contain `co_await`, so the exception is kept and `adopt` runs after
        // the try block.
        refused = std::current_exception();
        sessionGone = sessionIsGone(e);
        if (sessionGone)
            qCWarning(lcSupabase).noquote() << "the server ended the login session:" << e.what();
    }
    if (refused) {
        // The session is dropped only if it still holds the refused token; a sign-in made
        // meanwhile survives.
        if (sessionGone && m_session && m_session->refreshToken == token)
            co_await adopt(std::nullopt);
        std::rethrow_exception(refused);
    }
    std::optional<Session> session = Session::fromAnswer(answer, now());
    if (!session)
        throw FormatError(QStringLiteral("The sync server's refresh answer carries no session."));
    // Signed out or in again meanwhile: that newer state stands.
    if (!m_session || m_session->refreshToken != token)
        co_return;
    co_await adopt(std::move(session));
    qCDebug(lcSupabase) << "session refreshed";
}

void AuthClient::scheduleCheck(qint64 delaySeconds)
{
    if (!m_session) {
        m_checkTimer.stop();
        return;
    }
    // A negative delay asks for the time left until the refresh is due.
    if (delaySeconds < 0)
        delaySeconds = m_session->expiresAt - m_session->refreshMargin() - now();
    // Long waits are cut into steps of at most 30 seconds: with 3510 seconds left the timer fires
    // after 30 and `onCheck` judges again by the clock. A due time already past gives 0.
    m_checkTimer.start(int(std::clamp<qint64>(delaySeconds, 0, kCheckEverySeconds) * 1000));
}

void AuthClient::onCheck()
{
    if (!m_session)
        return;
    if (!refreshDue() || m_refreshing) {
        scheduleCheck();
        return;
    }
    // `self` is a parameter, not a capture: parameters are kept in the coroutine, while the lambda
    // object is gone once this statement ends. After a success `adopt` has already set the next
    // check.
    [](AuthClient *self) -> QCoro::Task<> {
        try {
            co_await self->refreshSession();
        } catch (const std::exception &e) {
            qCWarning(lcSupabase).noquote() << "automatic session refresh failed:" << e.what();
            // If the failure ended the session, this only stops the timer.
            self->scheduleCheck(kRetryAfterFailureSeconds);
        }
    }(this);
}

} // namespace twiglore::supabase
