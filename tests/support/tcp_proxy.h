#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace twiglore::test {

/// A TCP relay on 127.0.0.1 in front of a local server, for failures a real network has: every
/// connection cut at once (a dropped network), or the server gone altogether (`stop`) and back
/// (`resume`, same port).
class TcpProxy : public QObject
{
    Q_OBJECT

public:
    explicit TcpProxy(quint16 targetPort, QObject *parent = nullptr);
    ~TcpProxy() override;

    /// Listens on `port` (any free one for 0); false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }

    /// Closes every relayed connection; new ones are still accepted.
    void cutAll();
    /// Closes every connection and stops accepting: the server looks gone.
    void stop();
    /// Accepts connections again on the same port.
    bool resume();
    /// The next request whose bytes contain `marker` is not relayed: the proxy stops instead
    /// (emitting `tripped`), as if the server died while that request was on its way.
    void stopOnRequestContaining(QByteArray marker) { m_marker = std::move(marker); }
    /// From now on every request whose bytes contain `marker` goes unanswered: it is not relayed
    /// and its connection stays open, as with a server that hangs (`held` for each). An empty
    /// marker ends that for later requests.
    void holdRequestsContaining(QByteArray marker) { m_holdMarker = std::move(marker); }
    int heldRequests() const { return m_held; }
    /// Relays the requests held so far after all, as a server that answers late.
    void releaseHeld();
    int openConnections() const;

Q_SIGNALS:
    void tripped();
    void held();

private:
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray pending;
        QByteArray tail;
        bool holding = false;
        QByteArray held;
    };

    void onNewConnection();
    void closePair(Pair *pair);

    quint16 m_targetPort;
    quint16 m_port = 0;
    QTcpServer m_server;
    QList<Pair *> m_pairs;
    QByteArray m_marker;
    QByteArray m_holdMarker;
    int m_held = 0;
};

} // namespace twiglore::test
