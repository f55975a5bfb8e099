#pragma once

#include <optional>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include "supabase/auth_client.h"
#include "supabase/supabase_client.h"
#include "sync_backend.h"

namespace twiglore {

namespace supabase {
class SupabaseClient;
}

/// The hosted backend: table "nodes" in schema "public", one row per node and user, keyed by
/// (`user_id`, `sync_id`), with a `revision` the server stamps on every write; the realtime
/// channel "realtime:public:nodes"; e-mail and password accounts. Everything the account rows of
/// the sync panel need is here too. State readers look at the client's session at the moment of
/// the call; nothing is cached.
class SupabaseSyncBackend : public SyncBackend
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

    /// A user is signed in.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY authStateChanged)
    /// The signed-in user's address; empty when signed out or unknown.
    Q_PROPERTY(QString currentUserEmail READ currentUserEmailText NOTIFY authStateChanged)
    /// The signed-in user's address has been confirmed.
    Q_PROPERTY(bool isEmailConfirmed READ isEmailConfirmed NOTIFY authStateChanged)

public:
    /// Rows per upsert request.
    static constexpr int kBatchRows = 1000;
    /// Upsert requests a push keeps under way at once: the server works on one batch while the
    /// next is on its way and the answer to the one before is read.
    static constexpr int kRequestsInFlight = 4;
    /// How a push splits its rows: at most `batchRows` per request, `requestsInFlight` under way
    /// at once (both at least 1). For benchmarks and tests; the defaults are the constants above.
    void setPushShape(int batchRows, int requestsInFlight);

    explicit SupabaseSyncBackend(supabase::SupabaseClient *client, QObject *parent = nullptr);
    ~SupabaseSyncBackend() override;

    supabase::SupabaseClient *client() const { return m_client; }
    bool keepsSessionAcrossRuns() const override;

    // The sync contract ------------------------------------------------------------------------
    bool isAuthenticated() const override;
    std::optional<QString> currentUserId() const override;
    QString projectUrl() const override;
    QCoro::Task<SyncAcks> push(QList<SyncNodePayload> payloads) override;
    QCoro::Task<SyncPullResult> pull(qint64 sinceRevision) override;
    void stopTransfers() override;

    // Accounts ---------------------------------------------------------------------------------
    /// Signs in; the client keeps and stores the session. Fails with the server's message.
    QCoro::Task<> loginWithPassword(QString email, QString password);
    /// Creates the account; a session exists afterwards only when no confirmation is needed.
    QCoro::Task<supabase::AuthResponse> signUpWithPassword(QString email, QString password);
    /// Asks the service to mail a password-recovery code to the address.
    QCoro::Task<> requestPasswordReset(QString email);
    /// Signs in with the code from the recovery mail and sets the new password. When the code is
    /// accepted but the password is not, the user stays signed in and the failure propagates.
    QCoro::Task<> recoverWithCode(QString email, QString code, QString newPassword);
    /// Signs out on this device; the stored session is discarded.
    QCoro::Task<> logout();
    std::optional<QString> currentUserEmail() const;
    QString currentUserEmailText() const { return currentUserEmail().value_or(QString()); }
    bool isEmailConfirmed() const;

    // Row mapping (public for tests) -------------------------------------------------------------
    /// The upsert body of one payload: keys in table order, instants as UTC ISO 8601 text, no revision.
    static nlohmann::ordered_json toBody(const SyncNodePayload &payload, const QString &userId);
    /// A payload from a server row; throws `FormatError` for a row that cannot be read.
    static SyncNodePayload fromRow(const nlohmann::json &row);
    static std::optional<QString> stringOrNull(const nlohmann::json *value);
    static qint64 intOrZero(const nlohmann::json *value);
    static std::optional<qint64> intOrNull(const nlohmann::json *value);
    static std::optional<DateTime> parseDate(const nlohmann::json *value);

Q_SIGNALS:
    /// The live channel was joined again after a dropped connection: changes made meanwhile
    /// were not delivered, so the engine should pull.
    void realtimeResumed();

protected:
    void openChannel() override;

private:
    void onChange(const nlohmann::json &data);

    /// Held weakly: the client may go first when both belong to one parent.
    QPointer<supabase::SupabaseClient> m_client;
    /// The server's table has the `base_revision` column (server/setup.sql of this version). Off
    /// after a push was refused for naming it: pushes then go without bases (newest wins there)
    /// until the program restarts.
    bool m_serverTakesBases = true;
    int m_batchRows = kBatchRows;
    int m_requestsInFlight = kRequestsInFlight;
};

} // namespace twiglore
