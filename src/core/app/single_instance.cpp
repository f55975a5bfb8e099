#include "single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include "model/logging.h"

namespace twiglore {

namespace {

constexpr auto kLockFileName = "twiglore.lock";
// How long a second start waits for the first to answer. The first answers from its event loop,
// which is never blocked for long; a process that does not answer in time is not the app.
constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 5000;
constexpr char kAccepted = '1';
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

} // namespace

DataFolderLock::DataFolderLock(const QString &dataDirectory) : m_file(lockFilePath(dataDirectory))
{
    // Never stale by age: the app holds the lock for as long as it runs. A lock whose process is
    // gone is still recognised as stale and taken over.
    m_file.setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

bool DataFolderLock::tryLock()
{
    QDir().mkpath(QFileInfo(m_file.fileName()).absolutePath());
    if (m_file.tryLock(0))
        return true;
    if (m_file.error() == QLockFile::PermissionError)
        qCWarning(lcInstance) << "cannot create the lock file" << m_file.fileName();
    return false;
}

QString DataFolderLock::lockFilePath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QString::fromLatin1(kLockFileName));
}

LocalSingleInstance::LocalSingleInstance(const QString &dataDirectory, QObject *parent)
    : SingleInstance(parent), m_directory(QDir(dataDirectory).absolutePath()), m_lock(m_directory)
{
}

LocalSingleInstance::~LocalSingleInstance() = default;

QString LocalSingleInstance::serverName(const QString &dataDirectory)
{
    // Short enough for the path limit of Unix domain sockets, and private to the user.
    const QByteArray key = QDir::cleanPath(QDir(dataDirectory).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("twiglore-%1-%2").arg(qEnvironmentVariable("USER", QStringLiteral("u")).left(16), QString::fromLatin1(hash));
}

SingleInstance::Claim LocalSingleInstance::claim(const QStringList &arguments)
{
    if (m_lock.tryLock()) {
        // A window that cannot be reached still keeps the folder to itself.
        if (!listen())
            qCWarning(lcInstance) << "cannot listen for later starts:" << m_server->errorString();
        return Claim::First;
    }
    return handOver(arguments) ? Claim::HandedOver : Claim::Refused;
}

bool LocalSingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket of that name is left over from a process that died.
    QLocalServer::removeServer(serverName(m_directory));
    if (!m_server->listen(serverName(m_directory)))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &LocalSingleInstance::accept);
    return true;
}

void LocalSingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.setVersion(kStreamVersion);
            in.startTransaction();
            QStringList arguments;
            QString workingDirectory;
            in >> arguments >> workingDirectory;
            if (!in.commitTransaction())
                return; // the rest is still on its way
            socket->write(&kAccepted, 1);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT activated(arguments, workingDirectory);
        });
    }
}

bool LocalSingleInstance::handOver(const QStringList &arguments) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName(m_directory));
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        qCInfo(lcInstance) << "the folder is locked and nobody answers:" << socket.errorString();
        return false;
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << arguments << QDir::currentPath();
    socket.write(message);
    if (!socket.waitForBytesWritten(kReplyTimeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kReplyTimeoutMs))
            return false;
    }
    char reply = 0;
    return socket.read(&reply, 1) == 1 && reply == kAccepted;
}

} // namespace twiglore
