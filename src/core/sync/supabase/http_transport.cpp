/*
 * Sends one HTTP request through Qt's network manager, suspends until the reply finishes, and
 * returns status and body or throws when no status arrived.
 */
#include "http_transport.h"

#include <memory>

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "supabase_error.h"
#include "model/logging.h"

namespace twiglore::supabase {

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray verb,
                                   QByteArray body)
{
    request.setTransferTimeout(kTransferTimeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const QString path = request.url().path();
    QElapsedTimer clock;
    clock.start();

    QNetworkReply *raw = nullptr;
    if (verb == "GET")
        raw = nam->get(request);
    else if (verb == "POST")
        raw = nam->post(request, body);
    else
        raw = nam->sendCustomRequest(request, verb, body);
    // The coroutine resumes from the reply's own finished signal, where Qt forbids deleting it
    // directly, so deletion is left to the event loop. The holder also covers the path that
    // throws.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing attribute converts to 0, which means no HTTP answer came.
    if (status == 0) {
        qCDebug(lcSupabase).noquote() << verb << path << "failed:" << int(reply->error()) << "after" << clock.elapsed() << "ms";
        throw TransportError(transportMessage(reply->error()));
    }
    HttpResponse response{status, reply->readAll()};
    qCDebug(lcSupabase).noquote() << verb << path << status << clock.elapsed() << "ms" << response.body.size() << "bytes";
    co_return response;
}

} // namespace twiglore::supabase
