#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPointer>
#include "model/logging.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace twiglore::supabase {

/// An HTTP answer of any status.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
};

/// Seconds of silence after which a request is given up.
constexpr int kTransferTimeoutMs = 30000;

/// The requests one client has under way, so that they can be ended together: when the account
/// they run for signs out, and before the client (or its network manager) goes away. A request
/// ended here throws `StoppedError` to its awaiter at once, so no coroutine is left waiting on an
/// answer that will never come.
class RequestSet
{
public:
    RequestSet() = default;
    RequestSet(const RequestSet &) = delete;
    RequestSet &operator=(const RequestSet &) = delete;
    ~RequestSet() { close(); }

    /// Ends every request under way; later requests go out as usual.
    void stopAll();
    /// Ends every request under way, and refuses later ones with `StoppedError`.
    void close();
    bool isClosed() const { return m_closed; }
    int size() const { return int(m_replies.size()); }

private:
    friend QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *, QNetworkRequest, QByteArray, QByteArray,
                                              RequestSet *);
    void add(QNetworkReply *reply);
    void remove(QNetworkReply *reply);

    QList<QPointer<QNetworkReply>> m_replies;
    bool m_closed = false;
};

/// Sends one request and waits for the whole answer. Any answer with an HTTP status is returned,
/// error statuses included; a request that gets no answer (refused, unreachable, TLS failure,
/// timeout, or its reply destroyed with its network manager) throws `TransportError`; one ended
/// through `requests` throws `StoppedError`. Certificate errors are never ignored. The debug line
/// names only the method, the path and the status: queries and headers may carry keys.
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray verb,
                                   QByteArray body = {}, RequestSet *requests = nullptr);

} // namespace twiglore::supabase
