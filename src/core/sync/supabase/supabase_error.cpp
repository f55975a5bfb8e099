/*
 * Turns failed requests into text for the user and a code for the program. An error answer's body
 * is parsed leniently to a JSON object, its text fields are read from that, and a few familiar
 * failures are swapped for a translation when one exists. A request that got no answer has no
 * body, so its text is built from Qt's network error value alone. The functions share no state,
 * and an unreadable body still yields a message.
 */
#include "supabase_error.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace twiglore::supabase {

namespace {

nlohmann::json parseObject(const QByteArray &body)
{
    // The last argument turns parse exceptions off: an empty body or an HTML page gives a
    // discarded value, which is no object and so becomes {}. Callers can search the result without
    // checking it.
    nlohmann::json doc = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

QString textField(const nlohmann::json &doc, const char *key)
{
    const auto it = doc.find(key);
    // A field that is missing, not text or only spaces comes back empty, so callers move on to
    // their next key. With {"code":400,"error_code":"weak_password"} the numeric code is skipped
    // and "weak_password" is found.
    if (it == doc.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// The server's usual messages in the user's language, by their codes (or, from servers that
// send none, by their English text). In English the server's own words stay.
QString knownMessage(int status, const QString &code, const QString &text)
{
    const char *source = nullptr;
    if (code == QLatin1String("invalid_credentials") || text == QLatin1String("Invalid login credentials"))
        source = QT_TRANSLATE_NOOP("SyncServer", "Invalid login credentials");
    else if (code == QLatin1String("user_already_exists") || code == QLatin1String("email_exists")
             || text == QLatin1String("User already registered"))
        source = QT_TRANSLATE_NOOP("SyncServer", "User already registered");
    else if (code == QLatin1String("weak_password"))
        source = QT_TRANSLATE_NOOP("SyncServer", "The password is too weak: use a longer one.");
    else if (code == QLatin1String("over_request_rate_limit") || code == QLatin1String("over_email_send_rate_limit")
             || status == 429)
        source = QT_TRANSLATE_NOOP("SyncServer", "Too many attempts. Wait a few minutes, then try again.");
    // Codes are tested before the bare status, so a 429 with a recognised code keeps that code's
    // message.
    if (!source)
        return {};
    const QString translated = QCoreApplication::translate("SyncServer", source);
    // An unchanged text means no translation is loaded; empty tells the caller to keep the
    // server's words.
    return translated == QLatin1String(source) ? QString() : translated;
}

} // namespace

QString serverMessage(int status, const QByteArray &body)
{
    const nlohmann::json doc = parseObject(body);
    QString code = textField(doc, "code");
    if (code.isEmpty())
        code = textField(doc, "error_code");
    for (const char *key : {"message", "msg", "error_description", "error"}) {
        QString text = textField(doc, key);
        if (!text.isEmpty()) {
            const QString known = knownMessage(status, code, text);
            return known.isEmpty() ? text : known;
        }
    }
    // Reached when the body has no usable text: a lone code or a 429 can still be explained, but
    // only in translation. Otherwise the status text below is used.
    if (QString known = knownMessage(status, code, QString()); !known.isEmpty())
        return known;
    return QCoreApplication::translate("SyncServer", "The sync server answered with status %1.").arg(status);
}

QString serverCode(const QByteArray &body)
{
    const nlohmann::json doc = parseObject(body);
    QString code = textField(doc, "code");
    if (code.isEmpty())
        code = textField(doc, "error_code");
    return code;
}

QString transportMessage(QNetworkReply::NetworkError error)
{
    QString reason;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        reason = QCoreApplication::translate("SyncServer", "the connection was refused");
        break;
    case QNetworkReply::RemoteHostClosedError:
        reason = QCoreApplication::translate("SyncServer", "the server closed the connection");
        break;
    case QNetworkReply::HostNotFoundError:
        reason = QCoreApplication::translate("SyncServer", "the server's name could not be resolved");
        break;
    case QNetworkReply::TimeoutError:
    // A canceled request also reads as timed out, even one ended by abort().
    case QNetworkReply::OperationCanceledError:
        reason = QCoreApplication::translate("SyncServer", "the request timed out");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        reason = QCoreApplication::translate("SyncServer", "the secure connection failed (certificate not trusted or TLS error)");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        reason = QCoreApplication::translate("SyncServer", "the network is not available");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        reason = QCoreApplication::translate("SyncServer", "the proxy failed");
        break;
    default:
        // Values without a case keep their number, so UnknownNetworkError reads "network error
        // 99".
        reason = QCoreApplication::translate("SyncServer", "network error %1").arg(int(error));
        break;
    }
    return QCoreApplication::translate("SyncServer", "Could not reach the sync server: %1.").arg(reason);
}

} // namespace twiglore::supabase
