#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace twiglore {

/// What a second start on a data folder that is in use says, in the app and in the CLI.
inline constexpr auto kAlreadyRunningMessage = QT_TRANSLATE_NOOP("Startup", "Twiglore is already running with this data folder.");

/// The lock that makes one process the only writer of a data folder. Two copies of the app on the
/// same file would each keep a tree of their own in memory and overwrite each other's edits, so
/// the app holds it for its whole run and the CLI's writing commands while they work.
///
/// The lock is the operating system's on an open lock file (flock on Unix, an exclusive open on
/// Windows): it ends with the process that holds it, however that process ends. What the file
/// holds is only a note of who has it, never what decides; a file left behind by a kill or a
/// power cut (empty, garbage, naming a process that is gone) is taken over at once.
class DataFolderLock
{
public:
    enum class Result {
        /// This object holds the lock now.
        Locked,
        /// A live process (this one included, through another object) holds it.
        Held,
        /// The lock file cannot be created or opened for writing: the folder is read-only (or
        /// not ours). Nobody can hold the lock there, so nobody can write either.
        ReadOnly,
    };

    explicit DataFolderLock(const QString &dataDirectory);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    /// Takes the lock unless a live process holds it. Never waits.
    Result lock();
    bool tryLock() { return lock() == Result::Locked; }
    bool isLocked() const { return m_handle != kNoHandle; }
    /// Lets go of the lock and removes the lock file.
    void unlock();

    /// The lock file of a data folder, next to the database.
    static QString lockFilePath(const QString &dataDirectory);

private:
#ifdef Q_OS_WIN
    using Handle = void *;
    static inline Handle const kNoHandle = reinterpret_cast<void *>(static_cast<qintptr>(-1));
#else
    using Handle = int;
    static constexpr Handle kNoHandle = -1;
#endif
    QString m_path;
    Handle m_handle = kNoHandle;
};

/// One running window per data folder. The first start claims the folder and listens; a later
/// start on the same folder hands its command-line arguments to the first and quits, and the first
/// raises its window and acts on them (for example opens a file given there).
///
/// `activated` is the one thing a caller listens to: it fires in the first process, on its UI
/// thread, once per hand-over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim {
        /// This process is the only one on the folder and keeps it until it exits.
        First,
        /// Another process has the folder; it took the arguments and raised its window.
        HandedOver,
        /// Another process has the folder but could not be reached (or is not the app, such as a
        /// CLI import at work): say so and stop without touching the file.
        Refused,
        /// The folder cannot be written (`DataFolderLock::Result::ReadOnly`): the app may show
        /// the data but must not write it.
        ReadOnly,
    };

    using QObject::QObject;

    /// Claims the data folder, or hands `arguments` (without the program name) over to the
    /// process that has it. Blocks for at most a few seconds.
    virtual Claim claim(const QStringList &arguments) = 0;

Q_SIGNALS:
    /// A second start handed over: its arguments (program name and `--data-dir` removed) and the
    /// folder it was started in, against which relative paths among them are meant.
    void activated(const QStringList &arguments, const QString &workingDirectory);
};

/// The desktop implementation: a `DataFolderLock` and a local socket (a named pipe on Windows, a
/// Unix domain socket elsewhere) whose name is derived from the data folder.
class LocalSingleInstance : public SingleInstance
{
    Q_OBJECT

public:
    explicit LocalSingleInstance(const QString &dataDirectory, QObject *parent = nullptr);
    ~LocalSingleInstance() override;

    Claim claim(const QStringList &arguments) override;

    /// The socket name of a data folder: the same folder always gives the same, short name.
    static QString serverName(const QString &dataDirectory);

private:
    bool listen();
    bool handOver(const QStringList &arguments) const;
    void accept();

    QString m_directory;
    DataFolderLock m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace twiglore
