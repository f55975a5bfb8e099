#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include "model/errors.h"

namespace twiglore::supabase {

/// A failure of the backend service. Its text is the server's own message where the server sent
/// one, so the engine and the sync panel can show it as it is.
class SupabaseError : public Error
{
public:
    SupabaseError(const QString &message, int status = 0, QString code = {})
        : Error(message), m_status(status), m_code(std::move(code)) {}
    /// The HTTP status, or 0 when no answer arrived.
    int status() const { return m_status; }
    /// The service's error code ("invalid_credentials", "PGRST301", "42501"...), if any.
    QString code() const { return m_code; }

private:
    int m_status;
    QString m_code;
};

/// The auth endpoints refused a request (wrong password, expired refresh token, ...).
class AuthError : public SupabaseError
{
    using SupabaseError::SupabaseError;
};
/// The table endpoints refused a request (row security, bad token, bad query, ...).
class RestError : public SupabaseError
{
    using SupabaseError::SupabaseError;
};
/// The realtime channel reported a failure.
class RealtimeError : public SupabaseError
{
    using SupabaseError::SupabaseError;
};
/// No answer arrived: the server could not be reached, the connection broke, TLS failed.
class TransportError : public SupabaseError
{
    using SupabaseError::SupabaseError;
};

/// The message of an error answer: the first text among "message", "msg", "error_description"
/// and "error"; a fixed text naming the status when the body has none of them (or is no JSON).
QString serverMessage(int status, const QByteArray &body);
/// The error code of an error answer ("code" when it is text, else "error_code"), or empty.
QString serverCode(const QByteArray &body);
/// A fixed, secret-free text for a request that got no answer.
QString transportMessage(QNetworkReply::NetworkError error);

} // namespace twiglore::supabase
