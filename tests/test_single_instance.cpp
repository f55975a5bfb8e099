// One writer per data folder: the lock, the hand-over to the running window, and the CLI's
// writing commands refusing while the app holds the folder.

#include <future>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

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
    void staleLockIsTakenOver();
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

void TestSingleInstance::staleLockIsTakenOver()
{
    // A lock file naming a process that has ended, as a crash or a kill leaves it behind.
    QProcess ended;
    // The shell prints its own process id and exits, which yields a number that did belong to a
    // process.
    ended.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    QVERIFY(ended.waitForFinished());
    const QByteArray deadPid = ended.readAllStandardOutput().trimmed();
    QVERIFY(deadPid.toLongLong() > 0);
    QTemporaryDir dir;
    QFile file(DataFolderLock::lockFilePath(dir.path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(deadPid + "\ntwiglore\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closing flushes the buffered text, so the claim below reads the complete lock file.
    file.close();

    LocalSingleInstance instance(dir.path());
    QCOMPARE(instance.claim({}), SingleInstance::Claim::First);
    DataFolderLock other(dir.path());
    // Taking over must leave a lock that is really held; merely ignoring the stale file would let
    // this second lock succeed.
    QVERIFY(!other.tryLock());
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

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
