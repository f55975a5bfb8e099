#include "http_transport.h"

#include <coroutine>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "supabase_error.h"
#include "model/errors.h"
#include "model/logging.h"

namespace twiglore::supabase {

namespace {

// Set on a reply that a RequestSet ended, so its awaiter can tell that from a network failure.
constexpr char kStoppedProperty[] = "twiglore_stopped";

/// Waits until the reply has finished or is gone. QCoro's own awaiter resumes only on
/// `finished`, which a reply destroyed with its network manager never emits: the waiting
/// coroutine (and every one awaiting it) would stay suspended for good.
class ReplyEnded
{
public:
    explicit ReplyEnded(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Whichever comes first resumes; the other finds the flag set.
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [waiting, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            waiting.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::finished, resume);
        QObject::connect(m_reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
};

QString stoppedText()
{
    return QCoreApplication::translate("SyncServer", "The request was stopped before the sync server answered.");
}

} // namespace

void RequestSet::add(QNetworkReply *reply)
{
    m_replies.append(QPointer<QNetworkReply>(reply));
}

void RequestSet::remove(QNetworkReply *reply)
{
    m_replies.removeIf([reply](const QPointer<QNetworkReply> &p) { return !p || p.data() == reply; });
}

void RequestSet::stopAll()
{
    // Aborting resumes the awaiter at once, which may start or end other requests: work on a
    // copy, and again until nothing is left under way.
    while (!m_replies.isEmpty()) {
        const QList<QPointer<QNetworkReply>> replies = std::exchange(m_replies, {});
        for (const QPointer<QNetworkReply> &reply : replies) {
            if (!reply || reply->isFinished())
                continue;
            reply->setProperty(kStoppedProperty, true);
            reply->abort();
        }
    }
}

void RequestSet::close()
{
    m_closed = true;
    stopAll();
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray verb,
                                   QByteArray body, RequestSet *requests)
{
    if (requests && requests->isClosed())
        throw StoppedError(stoppedText());
    request.setTransferTimeout(kTransferTimeoutMs);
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
    // A reply may be destroyed under the awaiter (with its network manager): held weakly.
    const QPointer<QNetworkReply> reply(raw);
    struct Cleanup
    {
        const QPointer<QNetworkReply> &reply;
        RequestSet *requests;
        ~Cleanup()
        {
            if (requests)
                requests->remove(reply.data());
            if (reply)
                reply->deleteLater();
        }
    } cleanup{reply, requests};
    if (requests)
        requests->add(raw);

    ReplyEnded ended(raw);
    co_await ended;

    if (!reply) {
        qCDebug(lcSupabase).noquote() << verb << path << "dropped unanswered after" << clock.elapsed() << "ms";
        throw TransportError(QCoreApplication::translate(
            "SyncServer", "Could not reach the sync server: the connection was closed before it answered."));
    }
    if (reply->property(kStoppedProperty).toBool()) {
        qCDebug(lcSupabase).noquote() << verb << path << "stopped after" << clock.elapsed() << "ms";
        throw StoppedError(stoppedText());
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        qCDebug(lcSupabase).noquote() << verb << path << "failed:" << int(reply->error()) << "after" << clock.elapsed() << "ms";
        throw TransportError(transportMessage(reply->error()));
    }
    HttpResponse response{status, reply->readAll()};
    qCDebug(lcSupabase).noquote() << verb << path << status << clock.elapsed() << "ms" << response.body.size() << "bytes";
    co_return response;
}

} // namespace twiglore::supabase
