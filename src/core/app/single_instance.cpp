#include "single_instance.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include "model/logging.h"
#include "store/private_files.h"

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

DataFolderLock::DataFolderLock(const QString &dataDirectory) : m_path(lockFilePath(dataDirectory)) {}

DataFolderLock::~DataFolderLock()
{
    unlock();
}

#ifdef Q_OS_WIN

DataFolderLock::Result DataFolderLock::lock()
{
    if (isLocked())
        return Result::Locked;
    // The app and the CLI take the lock before they open the store: a data folder made here is
    // made private, as the store would make it.
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    // Opened without sharing write access: a second open fails until the holder's handle closes,
    // which Windows does when the process ends, however it ends.
    const std::wstring path = QDir::toNativeSeparators(m_path).toStdWString();
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return Result::Held;
        qCWarning(lcInstance) << "cannot create the lock file" << m_path << "error" << error;
        return Result::ReadOnly;
    }
    SetEndOfFile(handle);
    const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    DWORD written = 0;
    WriteFile(handle, note.constData(), DWORD(note.size()), &written, nullptr);
    m_handle = handle;
    return Result::Locked;
}

void DataFolderLock::unlock()
{
    if (!isLocked())
        return;
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = kNoHandle;
    // Fails harmlessly when another process opened it meanwhile; it takes the file over.
    DeleteFileW(QDir::toNativeSeparators(m_path).toStdWString().c_str());
}

#else

DataFolderLock::Result DataFolderLock::lock()
{
    if (isLocked())
        return Result::Locked;
    // The app and the CLI take the lock before they open the store: a data folder made here is
    // made private, as the store would make it.
    makePrivateFolder(QFileInfo(m_path).absolutePath());
    const QByteArray path = QFile::encodeName(m_path);
    // A holder removes the file as it lets go; one who opened it just before then locks a file
    // that is no longer there, sees so and tries again on the new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            // A read-only folder may still hold a live writer's lock file (a folder made
            // read-only while the app runs): a lock taken on it for reading shows that.
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
                ::close(fd);
                if (held)
                    return Result::Held;
            }
            qCInfo(lcInstance) << "cannot create the lock file" << m_path << std::strerror(error);
            return Result::ReadOnly;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Result::Held;
            qCInfo(lcInstance) << "cannot lock" << m_path << std::strerror(error);
            return Result::ReadOnly;
        }
        struct stat opened
        {};
        struct stat named
        {};
        if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        // Whatever an earlier holder left in it goes; the note says who has the folder now.
        const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::write(fd, note.constData(), size_t(note.size())) != note.size())
            qCInfo(lcInstance) << "cannot write the note in the lock file" << m_path;
        m_handle = fd;
        return Result::Locked;
    }
    return Result::Held;
}

void DataFolderLock::unlock()
{
    if (!isLocked())
        return;
    // Removed while still locked, so that nobody locks the old file in between.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_handle);
    m_handle = kNoHandle;
}

#endif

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
    const DataFolderLock::Result locked = m_lock.lock();
    if (locked == DataFolderLock::Result::ReadOnly)
        return Claim::ReadOnly;
    if (locked == DataFolderLock::Result::Locked) {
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
