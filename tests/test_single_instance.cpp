// One writer per data folder: the lock, the hand-over to the running window, and the CLI's
// writing commands refusing while the app holds the folder.

#include <cstdio>
#include <future>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <QThread>

#include "app/single_instance.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// The competing parties live in one test process: lock and instance objects on the same temporary
// directory contend with each other, while the real CLI binary runs as a child through runCli. A
// claim that may need an answer goes through claimBeside, which keeps the main thread's event loop
// turning. Ownership ends with unlock or with the owning object's lifetime, so the order of
// construction and claiming decides who comes first. The CLI tests close the store's helper, let
// an instance claim the folder, then judge the child by its exit code and output.
struct CliResult
{
    // Stays -1 when the child fails to start or exceeds the time limit, which no expected exit
    // code matches.
    int code = -1;
    QString out;
    QString err;
};

CliResult runCli(const QString &dataDirectory, QStringList args)
{
    QProcess process;
    // Prepending twice builds the front in reverse: {"list"} becomes {folder, "list"} and then
    // {"--data-dir", folder, "list"}. The list is passed by value, so the caller's copy is
    // untouched.
    args.prepend(dataDirectory);
    args.prepend(QStringLiteral("--data-dir"));
    process.start(QStringLiteral(TWIGLORE_CLI_PATH), args);
    // With its input closed, a child that reads standard input sees the end at once instead of
    // waiting for the timeout.
    process.closeWriteChannel();
    CliResult result;
    if (!process.waitForFinished(60000))
        return result;
    // An exit code means something only after a normal exit, so a crash is reported as -2.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

/// Runs `claim` of `instance` on another thread while this one serves the event loop, as a
/// second process would: the first instance answers from its event loop.
SingleInstance::Claim claimBeside(LocalSingleInstance &instance, const QStringList &arguments)
{
    // The explicit async policy matters: a deferred call would never report ready, and the loop
    // below would spin forever. Capturing the instance by reference is fine because this function
    // does not return before the claim has ended.
    auto result = std::async(std::launch::async, [&instance, arguments] { return instance.claim(arguments); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lockIsExclusiveUntilReleased();
    void staleLockIsTakenOver_data();
    void staleLockIsTakenOver();
    void lockEndsWithItsProcess();
    void killedCliLeavesNoLock();
    void appKilledDuringStartUpLeavesNoLock();
    void secondStartHandsOverItsArguments();
    void lockedFolderWithoutWindowIsRefused();
    void otherFoldersAreIndependent();
    void cliWritersRefuseWhileTheAppRuns_data();
    void cliWritersRefuseWhileTheAppRuns();
    void cliImportWorksOnceTheAppHasGone();
};

void TestSingleInstance::lockIsExclusiveUntilReleased()
{
    QTemporaryDir dir;
    DataFolderLock first(dir.path());
    DataFolderLock second(dir.path());
    QVERIFY(first.tryLock());
    QVERIFY(QFile::exists(DataFolderLock::lockFilePath(dir.path())));
    // Both objects belong to this process, so the lock has to exclude by object and not merely by
    // process.
    QVERIFY(!second.tryLock());
    first.unlock();
    QVERIFY(second.tryLock());
}

void TestSingleInstance::staleLockIsTakenOver_data()
{
    // What a kill, a crash or a power cut may leave in the lock file of a process that is gone.
    QProcess ended;
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished());
    const QByteArray deadPid = ended.readAllStandardOutput().trimmed();
    QVERIFY(deadPid.toLongLong() > 0);

    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x00\xff\x13garbage\n\n", 12);
    QTest::newRow("dead pid") << QByteArray(deadPid + "\ntwiglore\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // A live process that holds no lock on the file (the pid of this very test).
    QTest::newRow("live pid, no lock") << QByteArray::number(QCoreApplication::applicationPid()) + "\ntwiglore\n";
}

void TestSingleInstance::staleLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    TempStore store;
    store.add(QStringLiteral("Kept"));
    store.helper->close();
    const QString dir = store.dir.path();
    const auto leaveStaleLock = [&] {
        QFile file(DataFolderLock::lockFilePath(dir));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };

    leaveStaleLock();
    {
        LocalSingleInstance instance(dir);
        QCOMPARE(instance.claim({}), SingleInstance::Claim::First);
        DataFolderLock other(dir);
        QCOMPARE(other.lock(), DataFolderLock::Result::Held);
    }

    // The CLI takes it over as well, at once.
    leaveStaleLock();
    QFile doc(store.dir.filePath(QStringLiteral("doc.tree")));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write(R"({"version": 1, "tree": [{"title": "New"}]})");
    doc.close();
    const CliResult result = runCli(dir, {QStringLiteral("import"), doc.fileName()});
    QVERIFY2(result.code == 0, qPrintable(result.err));
    QCOMPARE(store.db().scalar(QStringLiteral("SELECT group_concat(title, ',') FROM nodes")).toString(), QStringLiteral("Kept,New"));
}

void TestSingleInstance::lockEndsWithItsProcess()
{
    // A process that holds the lock and is killed: the lock is free the moment it is gone, whatever
    // its file says.
    QTemporaryDir dir;
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), dir.path()});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    while (!said.contains("locked") && holder.waitForReadyRead(10000))
        said += holder.readAllStandardOutput();
    QVERIFY2(said.contains("locked"), said.constData());
    DataFolderLock mine(dir.path());
    QCOMPARE(mine.lock(), DataFolderLock::Result::Held);
    LocalSingleInstance app(dir.path());
    QCOMPARE(app.claim({}), SingleInstance::Claim::Refused);
    holder.kill();
    QVERIFY(holder.waitForFinished());
    // Its file is still there, naming it, as a kill leaves it.
    QVERIFY(QFile::exists(DataFolderLock::lockFilePath(dir.path())));
    QCOMPARE(mine.lock(), DataFolderLock::Result::Locked);
    mine.unlock();
    QVERIFY(!QFile::exists(DataFolderLock::lockFilePath(dir.path())));
}

void TestSingleInstance::killedCliLeavesNoLock()
{
    // The CLI killed at moments spread over its start-up and its work (creating the lock file,
    // writing its note, opening the store, importing): every time, the next start has the folder.
    TempStore store;
    store.helper->close();
    QFile doc(store.dir.filePath(QStringLiteral("doc.tree")));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    QByteArray tree = R"({"version": 1, "tree": [)";
    for (int i = 0; i < 3000; ++i)
        tree += (i ? ",{\"title\": \"Node " : "{\"title\": \"Node ") + QByteArray::number(i) + "\"}";
    doc.write(tree + "]}");
    doc.close();
    constexpr int kKills = 12;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess cli;
        cli.start(QStringLiteral(TWIGLORE_CLI_PATH), {QStringLiteral("--data-dir"), store.dir.path(), QStringLiteral("import"), doc.fileName()});
        QVERIFY(cli.waitForStarted());
        QThread::msleep(static_cast<unsigned long>(kill * 15));
        cli.kill();
        QVERIFY(cli.waitForFinished());
        LocalSingleInstance app(store.dir.path());
        QVERIFY2(app.claim({}) == SingleInstance::Claim::First, qPrintable(QStringLiteral("after kill %1").arg(kill)));
    }
    const CliResult result = runCli(store.dir.path(), {QStringLiteral("import"), doc.fileName()});
    QVERIFY2(result.code == 0, qPrintable(result.err));
}

void TestSingleInstance::appKilledDuringStartUpLeavesNoLock()
{
    // The app killed at moments spread over its start-up (the lock taken, its note written, the
    // socket opened, the store opened, the window shown): the next start has the folder at once.
    TempStore store;
    store.add(QStringLiteral("Kept"));
    store.helper->close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TWIGLORE_STARTUP_TRACE"), QStringLiteral("exit"));
    // One start run to its end tells how long a start takes here.
    QProcess full;
    full.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    full.start(QStringLiteral(TWIGLORE_APP_PATH), {QStringLiteral("--data-dir"), store.dir.path()});
    QVERIFY(full.waitForFinished(60000));
    const int startMs = int(clock.elapsed());
    constexpr int kKills = 10;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(TWIGLORE_APP_PATH), {QStringLiteral("--data-dir"), store.dir.path()});
        QVERIFY(app.waitForStarted());
        if (!app.waitForFinished(startMs * kill / kKills)) {
            app.kill();
            QVERIFY(app.waitForFinished());
        }
        LocalSingleInstance next(store.dir.path());
        QVERIFY2(next.claim({}) == SingleInstance::Claim::First, qPrintable(QStringLiteral("after kill %1").arg(kill)));
    }
    QCOMPARE(store.db().scalar(QStringLiteral("SELECT group_concat(title) FROM nodes")).toString(), QStringLiteral("Kept"));
}

void TestSingleInstance::secondStartHandsOverItsArguments()
{
    QTemporaryDir dir;
    LocalSingleInstance first(dir.path());
    QCOMPARE(first.claim({}), SingleInstance::Claim::First);
    QSignalSpy activated(&first, &SingleInstance::activated);

    LocalSingleInstance second(dir.path());
    // A space, an equals sign and non-ASCII letters show that argument boundaries and encoding
    // survive the trip between instances.
    const QStringList arguments{QStringLiteral("notes/plan.tree"), QStringLiteral("--x=ä ü")};
    QCOMPARE(claimBeside(second, arguments), SingleInstance::Claim::HandedOver);
    // The later start may get its result before the signal has been delivered here, so the check
    // retries while events are processed.
    QTRY_COMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toStringList(), arguments);
    // The working directory travels along because a relative path such as notes/plan.tree has no
    // meaning without it. Both starts share this process, hence the same directory.
    QCOMPARE(activated.at(0).at(1).toString(), QDir::currentPath());

    // The first keeps answering, once per later start.
    LocalSingleInstance third(dir.path());
    QCOMPARE(claimBeside(third, {}), SingleInstance::Claim::HandedOver);
    QTRY_COMPARE(activated.count(), 2);
    QCOMPARE(activated.at(1).at(0).toStringList(), QStringList());
}

void TestSingleInstance::lockedFolderWithoutWindowIsRefused()
{
    // A CLI import holds the folder and listens to nobody: a start must give up, not hang.
    QTemporaryDir dir;
    DataFolderLock cliLock(dir.path());
    QVERIFY(cliLock.tryLock());
    LocalSingleInstance instance(dir.path());
    // claimBeside sets no time limit, so this returns only if the claim gives up by itself.
    // Refused tells the caller that the arguments reached nobody, unlike HandedOver.
    QCOMPARE(claimBeside(instance, {QStringLiteral("a.tree")}), SingleInstance::Claim::Refused);
}

void TestSingleInstance::otherFoldersAreIndependent()
{
    QTemporaryDir one;
    QTemporaryDir two;
    QVERIFY(LocalSingleInstance::serverName(one.path()) != LocalSingleInstance::serverName(two.path()));
    // Two spellings of one folder must give one name, or a later start would look for the running
    // instance under another name.
    QCOMPARE(LocalSingleInstance::serverName(one.path()), LocalSingleInstance::serverName(one.path() + QStringLiteral("/.")));
    LocalSingleInstance first(one.path());
    LocalSingleInstance second(two.path());
    QCOMPARE(first.claim({}), SingleInstance::Claim::First);
    QCOMPARE(second.claim({}), SingleInstance::Claim::First);
}

void TestSingleInstance::cliWritersRefuseWhileTheAppRuns_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("writes");
    // "doc.tree" is a placeholder, since no store exists yet when the rows are built; the test
    // swaps in the real path. The flag separates commands that must be refused from those that
    // must still succeed.
    QTest::newRow("import") << QStringList{"import", "doc.tree"} << true;
    QTest::newRow("import --replace") << QStringList{"import", "--replace", "doc.tree"} << true;
    QTest::newRow("sync") << QStringList{"sync"} << true;
    QTest::newRow("restore") << QStringList{"restore", "doc.tree"} << true;
    QTest::newRow("backup") << QStringList{"backup"} << false;
    QTest::newRow("list") << QStringList{"list"} << false;
    QTest::newRow("search") << QStringList{"search", "Kept"} << false;
    QTest::newRow("tasks") << QStringList{"tasks"} << false;
    QTest::newRow("stats") << QStringList{"stats"} << false;
    QTest::newRow("export") << QStringList{"export"} << false;
}

void TestSingleInstance::cliWritersRefuseWhileTheAppRuns()
{
    QFETCH(QStringList, args);
    QFETCH(bool, writes);
    TempStore store;
    store.add(QStringLiteral("Kept"));
    store.helper->close();
    QFile doc(store.dir.filePath(QStringLiteral("doc.tree")));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write(R"({"version": 1, "tree": [{"title": "New"}]})");
    doc.close();
    for (QString &arg : args) {
        // The child would resolve a bare name against its own working directory, so it gets the
        // full path. Only an exact match is replaced, which leaves options and the search word
        // alone.
        if (arg == QLatin1String("doc.tree"))
            arg = doc.fileName();
    }

    LocalSingleInstance app(store.dir.path());
    QCOMPARE(app.claim({}), SingleInstance::Claim::First);
    // runCli blocks this thread, so the app cannot answer from its event loop meanwhile; the
    // outcome has to rest on the folder being held.
    const CliResult result = runCli(store.dir.path(), args);
    if (writes) {
        QCOMPARE(result.code, 1);
        QCOMPARE(result.err.trimmed(), QString::fromLatin1(kAlreadyRunningMessage));
        // A plain import that slipped through would add the title New beside Kept, so this catches
        // a command that reports refusal but writes anyway.
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT group_concat(title) FROM nodes")).toString(),
                 QStringLiteral("Kept"));
    } else {
        QCOMPARE(result.code, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    }
}

void TestSingleInstance::cliImportWorksOnceTheAppHasGone()
{
    TempStore store;
    store.helper->close();
    QFile doc(store.dir.filePath(QStringLiteral("doc.tree")));
    QVERIFY(doc.open(QIODevice::WriteOnly));
    doc.write(R"({"version": 1, "tree": [{"title": "New"}]})");
    doc.close();
    {
        // The inner scope stands for the app's whole run: its end destroys the instance, and that
        // alone must free the folder for the CLI.
        LocalSingleInstance app(store.dir.path());
        QCOMPARE(app.claim({}), SingleInstance::Claim::First);
    }
    const CliResult result = runCli(store.dir.path(), {QStringLiteral("import"), doc.fileName()});
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out.trimmed(), QStringLiteral("Imported 1 node."));
    // The CLI let go of the folder when it ended.
    LocalSingleInstance app(store.dir.path());
    QCOMPARE(app.claim({}), SingleInstance::Claim::First);
}

int main(int argc, char *argv[])
{
    // As a child of lockEndsWithItsProcess: takes the lock of the folder given and keeps it until killed.
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        DataFolderLock lock(QString::fromLocal8Bit(argv[2]));
        if (!lock.tryLock())
            return 1;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_single_instance.moc"
