// The app's command line: what it reads, and what the built programs answer to --version and --help.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include "app/command_line.h"

using namespace twiglore;

namespace {

// Tests the command line at two levels: parseAppCommandLine() and appHelpText() are called
// directly, while runProgram() starts the built programs as child processes. The parsing and
// version tests are table-driven, with a row giving the arguments and what must come back. The
// process tests compare exit code and standard output with the text that the same functions return
// inside the test, so the two must agree exactly. The programs have to be built beforehand, in the
// src directory next to the one holding this test.
struct Output
{
    // Stays -1 when the program could not be started or did not finish in time; -2 means it
    // crashed.
    int code = -1;
    QString out;
};

Output runProgram(const QString &name, const QStringList &arguments)
{
    QProcess process;
    // The path starts from the test binary's own directory, so the working directory of the test
    // run does not matter.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/") + name, arguments);
    Output result;
    if (!process.waitForFinished(60000))
        return result;
    // exitCode() is meaningful only after a normal exit, so a crash gets its own value and cannot
    // pass for 0.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each data row, so a value inherited from the shell reaches
    // neither the parser nor the child processes.
    void init() { qunsetenv("TWIGLORE_DATA_DIR"); }
    void parsesTheAppArguments_data();
    void parsesTheAppArguments();
    void helpListsTheDataFolderAndTheFile();
    void programsPrintTheVersion_data();
    void programsPrintTheVersion();
};

void TestCommandLine::parsesTheAppArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("dataDirectory");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("quickCapture");

    const QString cwd = QDir::currentPath();
    QTest::newRow("nothing") << QStringList{} << QString() << QString() << false << false;
    // A relative name must come back absolute: run from /work, "notes.tree" becomes
    // "/work/notes.tree".
    QTest::newRow("relative file") << QStringList{"notes.tree"} << QString() << cwd + "/notes.tree" << false << false;
    QTest::newRow("file url") << QStringList{"file:///tmp/a%20b.tree"} << QString() << "/tmp/a b.tree" << false << false;
    QTest::newRow("data dir and file") << QStringList{"--data-dir", "/tmp/d", "/tmp/x.json"} << "/tmp/d"
                                       << "/tmp/x.json" << false << false;
    QTest::newRow("data dir with =") << QStringList{"--data-dir=/tmp/d"} << "/tmp/d" << QString() << false << false;
    // In rows that expect failure the other columns are mere fillers; the test returns before
    // comparing them.
    QTest::newRow("data dir without folder") << QStringList{"--data-dir"} << QString() << QString() << true << false;
    QTest::newRow("two files") << QStringList{"a.tree", "b.tree"} << QString() << QString() << true << false;
    QTest::newRow("quick capture") << QStringList{"--quick-capture"} << QString() << QString() << false << true;
    QTest::newRow("quick capture and file") << QStringList{"--quick-capture", "/tmp/x.tree"} << QString() << "/tmp/x.tree"
                                            << false << true;
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << QString() << QString() << true << false;
}

void TestCommandLine::parsesTheAppArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, dataDirectory);
    QFETCH(QString, file);
    QFETCH(bool, failed);
    QFETCH(bool, quickCapture);

    // The rows leave out the program name, but the parser is given a full argument list with it in
    // front.
    arguments.prepend(QStringLiteral("twiglore"));
    const AppCommandLine line = parseAppCommandLine(arguments);
    QCOMPARE(!line.error.isEmpty(), failed);
    if (failed)
        return;
    QCOMPARE(line.dataDirectory, dataDirectory);
    QCOMPARE(line.file, file);
    QCOMPARE(line.quickCapture, quickCapture);
    QVERIFY(!line.showHelp);
    QVERIFY(!line.showVersion);
}

void TestCommandLine::helpListsTheDataFolderAndTheFile()
{
    const AppCommandLine line = parseAppCommandLine({QStringLiteral("twiglore"), QStringLiteral("--help")});
    QVERIFY(line.showHelp);
    const QString help = appHelpText();
    QVERIFY2(help.startsWith(QLatin1String("Usage: twiglore [options] [FILE]\n")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("--data-dir <DIR>")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("--version")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("--quick-capture")), qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("  FILE ")), qPrintable(help));

    const Output app = runProgram(QStringLiteral("twiglore"), {QStringLiteral("--help")});
    QCOMPARE(app.code, 0);
    // The whole output must match, so an extra newline or a stray message on standard output fails
    // the test.
    QCOMPARE(app.out, help);
}

void TestCommandLine::programsPrintTheVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("app") << "twiglore" << QStringList{"--version"};
    QTest::newRow("app, short") << "twiglore" << QStringList{"-v"};
    // The version request must win over the file argument: the program prints its line and exits
    // with 0.
    QTest::newRow("app, with a file") << "twiglore" << QStringList{"x.tree", "--version"};
    QTest::newRow("cli") << "twiglore-cli" << QStringList{"--version"};
}

void TestCommandLine::programsPrintTheVersion()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QCOMPARE(versionLine(), QStringLiteral("Twiglore ") + QStringLiteral(TWIGLORE_VERSION));
    const Output result = runProgram(program, arguments);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.out, versionLine() + QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
