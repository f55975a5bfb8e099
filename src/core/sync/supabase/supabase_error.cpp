#include "supabase_error.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace twiglore::supabase {

namespace {

nlohmann::json parseObject(const QByteArray &body)
{
    nlohmann::json doc = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

QString textField(const nlohmann::json &doc, const char *key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

} // namespace

QString serverMessage(int status, const QByteArray &body)
{
    const nlohmann::json doc = parseObject(body);
    for (const char *key : {"message", "msg", "error_description", "error"}) {
        QString text = textField(doc, key);
        if (!text.isEmpty())
            return text;
    }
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
        reason = QCoreApplication::translate("SyncServer", "network error %1").arg(int(error));
        break;
    }
    return QCoreApplication::translate("SyncServer", "Could not reach the sync server: %1.").arg(reason);
}

} // namespace twiglore::supabase
