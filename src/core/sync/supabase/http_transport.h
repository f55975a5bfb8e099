#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include "model/logging.h"

class QNetworkAccessManager;

namespace twiglore::supabase {

/// An HTTP answer of any status.
struct HttpResponse
{
    int status = 0;
    QByteArray body;
};

/// Seconds of silence after which a request is given up.
constexpr int kTransferTimeoutMs = 30000;

/// Sends one request and waits for the whole answer. Any answer with an HTTP status is returned,
/// error statuses included; a request that gets no answer (refused, unreachable, TLS failure,
/// timeout) throws `TransportError`. Certificate errors are never ignored. The debug line names
/// only the method, the path and the status: queries and headers may carry keys.
QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager *nam, QNetworkRequest request, QByteArray verb,
                                   QByteArray body = {});

} // namespace twiglore::supabase
