/*
 * Relays bytes between clients on the loopback interface and one local target port, with a Pair of
 * sockets for each accepted connection. What a client sends is checked against the hold marker,
 * then the stop marker, and goes upstream, or into `pending` until that socket is connected;
 * replies pass back unexamined. Pairs live on the heap in m_pairs, and closePair is the one place
 * that frees them.
 */
#include "tcp_proxy.h"

namespace twiglore::test {

TcpProxy::TcpProxy(quint16 targetPort, QObject *parent) : QObject(parent), m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpProxy::onNewConnection);
}

TcpProxy::~TcpProxy()
{
    stop();
}

bool TcpProxy::listen(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    // Port 0 lets the system choose, so the real port is read back; it outlives stop(), and
    // resume() listens on it again.
    m_port = m_server.serverPort();
    return true;
}

bool TcpProxy::resume()
{
    return m_server.isListening() || listen(m_port);
}

int TcpProxy::openConnections() const
{
    return int(m_pairs.size());
}

void TcpProxy::cutAll()
{
    // A copy, because closePair removes from m_pairs while this loop runs.
    const QList<Pair *> pairs = m_pairs;
    for (Pair *pair : pairs)
        closePair(pair);
}

void TcpProxy::releaseHeld()
{
    for (Pair *pair : std::as_const(m_pairs)) {
        if (!pair->holding)
            continue;
        pair->holding = false;
        const QByteArray data = std::exchange(pair->held, {});
        if (pair->upstream->state() == QAbstractSocket::ConnectedState)
            pair->upstream->write(data);
        else
            pair->pending += data;
    }
}

void TcpProxy::stop()
{
    m_server.close();
    cutAll();
}

void TcpProxy::closePair(Pair *pair)
{
    // Doubles as the guard against a second call: a pair no longer listed was already freed and
    // must not be touched.
    if (!m_pairs.removeOne(pair))
        return;
    if (pair->client) {
        // Disconnected first, since abort() can emit `disconnected` and re-enter here.
        // deleteLater() because this may run inside a signal of the same socket.
        pair->client->disconnect(this);
        pair->client->abort();
        pair->client->deleteLater();
    }
    if (pair->upstream) {
        pair->upstream->disconnect(this);
        pair->upstream->abort();
        pair->upstream->deleteLater();
    }
    delete pair;
}

void TcpProxy::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto *pair = new Pair;
        pair->client = client;
        pair->upstream = new QTcpSocket(this);
        m_pairs.append(pair);

        connect(client, &QTcpSocket::readyRead, this, [this, pair] {
            const QByteArray data = pair->client->readAll();
            if (pair->holding) {
                pair->held += data;
                return;
            }
            // The tail lets a marker split over two reads be found. Only `data` is held, as the
            // tail's bytes were relayed before.
            if (!m_holdMarker.isEmpty() && (pair->tail + data).contains(m_holdMarker)) {
                pair->holding = true;
                pair->held = data;
                ++m_held;
                Q_EMIT held();
                return;
            }
            if (!m_marker.isEmpty() && (pair->tail + data).contains(m_marker)) {
                m_marker.clear();
                // This frees `pair`, so nothing below may use it.
                stop();
                Q_EMIT tripped();
                return;
            }
            pair->tail = (pair->tail + data).right(256);
            if (pair->upstream->state() == QAbstractSocket::ConnectedState)
                pair->upstream->write(data);
            else
                pair->pending += data;
        });
        connect(pair->upstream, &QTcpSocket::connected, this, [pair] {
            if (!pair->pending.isEmpty())
                pair->upstream->write(std::exchange(pair->pending, {}));
        });
        connect(pair->upstream, &QTcpSocket::readyRead, this, [pair] {
            if (pair->client)
                pair->client->write(pair->upstream->readAll());
        });
        connect(client, &QTcpSocket::disconnected, this, [this, pair] { closePair(pair); });
        connect(pair->upstream, &QTcpSocket::disconnected, this, [pair] {
            // Hand over what is left before closing the client's side.
            if (pair->client) {
                pair->client->write(pair->upstream->readAll());
                pair->client->flush();
                pair->client->disconnectFromHost();
            }
        });
        connect(pair->upstream, &QTcpSocket::errorOccurred, this, [this, pair](QAbstractSocket::SocketError e) {
            // A remote close is left to the `disconnected` handler, which still delivers the last
            // bytes.
            if (e != QAbstractSocket::RemoteHostClosedError)
                closePair(pair);
        });
        pair->upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }
}

} // namespace twiglore::test
