// Export file naming, writing, and the desktop stand-in for the share sheet.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include "recording_export_sharer.h"
#include "test_support.h"
#include "transfer/export_share.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Returns a marker instead of an empty array when the file cannot be opened, so that a failed
// comparison tells a missing file from an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Awaits the task and turns an exception into its text; an empty result means that the task ended
// without throwing. The task is taken by value and moved into co_await, so the coroutine owns it
// while it is suspended.
QCoro::Task<QString> failureOf(QCoro::Task<QString> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        co_return errorText(e);
    }
    co_return QString();
}

} // namespace

class TestExportShare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeFilenameTable_data();
    void safeFilenameTable();
    void dateText_data();
    void dateText();
    void suggestedNamesAndSubjects();
    void writeReplacesFileAndReportsFailure();
    void fullDiskKeepsTheFileThatWasThere();
    void shareWritesToTemporaryFolderAndHandsOver();
    void shareRefusesPathsAndPassesFailures();
};

void TestExportShare::safeFilenameTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Shopping list"
                           << "Shopping list";
    QTest::newRow("lone slash") << "/"
                                << "_";
    // The run "<>" becomes one underscore and the blanks around it are trimmed. The underscore is
    // left, so the result is not "Untitled" as it is for blanks alone.
    QTest::newRow("forbidden and blanks") << "  <>  "
                                          << "_";
    QTest::newRow("only blanks") << "   "
                                 << "Untitled";
    QTest::newRow("empty") << ""
                           << "Untitled";
    QTest::newRow("slash in the middle") << "Work/Home"
                                         << "Work_Home";
    QTest::newRow("adjacent forbidden") << "a:?b"
                                        << "a_b";
    // Nine forbidden characters stand side by side here, and the whole run gives a single
    // underscore.
    QTest::newRow("every forbidden") << "a<>:\"/\\|?*b"
                                     << "a_b";
    // The tab and the newline stand apart and give an underscore each. NUL and 0x1f are neighbours
    // and share one, hence three underscores for four controls.
    QTest::newRow("controls") << QStringLiteral("a\tb\nc") + QChar(0) + QChar(0x1f) + "d"
                              << "a_b_c_d";
    QTest::newRow("blank beside forbidden stays") << "a / b"
                                                  << "a _ b";
    QTest::newRow("ends trimmed after replacing") << " x: "
                                                  << "x_";
    QTest::newRow("unicode kept") << "Café ☕"
                                  << "Café ☕";
    QTest::newRow("100 characters") << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x'));
    // Eighty is the longest length that is kept whole. It counts UTF-16 units, which is why the
    // emoji of the next row, two units long, would need units 80 and 81.
    QTest::newRow("80 characters") << QString(80, QLatin1Char('y')) << QString(80, QLatin1Char('y'));
    // A character outside the BMP across the cut is dropped whole rather than split in half.
    QTest::newRow("pair across the cut") << QString(79, QLatin1Char('z')) + QStringLiteral("😀tail")
                                         << QString(79, QLatin1Char('z'));
}

void TestExportShare::safeFilenameTable()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(safeFilename(name), expected);
}

void TestExportShare::dateText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << QDate(2026, 3, 7) << "2026-03-07";
    QTest::newRow("two digits") << QDate(2025, 12, 31) << "2025-12-31";
    // Month and day are padded to two digits, but the year is written as it is: 987 stays three
    // digits long.
    QTest::newRow("short year unpadded") << QDate(987, 1, 2) << "987-01-02";
}

void TestExportShare::dateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(dateString(date), expected);
}

void TestExportShare::suggestedNamesAndSubjects()
{
    const QString today = dateString();
    QCOMPARE(today, dateString(QDate::currentDate()));
    QCOMPARE(wholeTreeExportFileName(), QStringLiteral("Notebook-") + today + QStringLiteral(".tree"));
    // The colon and the slash are replaced one by one while the blank after the colon stays, so
    // "Plans: 2026/27" becomes "Plans_ 2026_27".
    QCOMPARE(subtreeExportFileName(QStringLiteral("Plans: 2026/27")), QStringLiteral("Plans_ 2026_27.tree"));
    // The limit of 80 applies to the title before the extension is added, so the whole name is 85
    // characters long.
    QCOMPARE(subtreeExportFileName(QString(100, QLatin1Char('n'))), QString(80, QLatin1Char('n')) + QStringLiteral(".tree"));
    QCOMPARE(wholeTreeExportSubject(), QStringLiteral("Twiglore export"));
    QCOMPARE(subtreeExportSubject(QStringLiteral("Plans")), QStringLiteral("Twiglore: Plans"));
}

void TestExportShare::writeReplacesFileAndReportsFailure()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.tree"));
    writeExportFile(path, QByteArray("first, longer text"));
    // This call passes a QString, the one before it a QByteArray. The text must reach the disk as
    // UTF-8, where the é takes two bytes.
    writeExportFile(path, QStringLiteral("{\"title\": \"Café\"}"));
    QCOMPARE(contents(path), QStringLiteral("{\"title\": \"Café\"}").toUtf8());

    // The folders above the file do not exist. The write has to throw instead of creating them.
    const QString nowhere = dir.filePath(QStringLiteral("missing/folder/out.tree"));
    QVERIFY_THROWS_EXCEPTION(Error, writeExportFile(nowhere, QByteArray("{}")));
    QVERIFY(!QFile::exists(nowhere));
}

void TestExportShare::fullDiskKeepsTheFileThatWasThere()
{
#ifdef Q_OS_UNIX
    // A file size limit makes writes fail as on a full disk (EFBIG instead of ENOSPC): the export
    // says so, the good file that was there stays as it was, and no part-written copy is left.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Notebook.opml"));
    writeExportFile(path, QByteArray("the good file"));
    struct rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // SIGXFSZ ends a process by default. It has to be ignored before the limit drops, so that an
    // oversized write returns an error that the code can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Lowering the soft limit alone lets the process raise it again afterwards. 4096 bytes are far
    // below the 1 MiB (1 << 20 bytes) written next.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept for later instead of being checked in the catch block: a failing check
    // returns from the function at once and would leave the small limit in force for the tests
    // that follow.
    QString message;
    try {
        writeExportFile(path, QByteArray(1 << 20, 'x'));
    } catch (const Error &e) {
        message = e.message();
    }
    // The limit goes back first and the handler second, so the signal stays ignored for as long as
    // the small limit holds.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY2(message.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path)), qPrintable(message));
    QCOMPARE(contents(path), QByteArray("the good file"));
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
    // noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Notebook.opml")});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestExportShare::shareWritesToTemporaryFolderAndHandsOver()
{
    QTemporaryDir dir;
    RecordingExportSharer sharer(dir.path());
    const QString path = await(shareExportDocument(&sharer, QStringLiteral("Notebook-2026-03-07.tree"),
                                                   QByteArray("{\"v\": \"one\"}"), QStringLiteral("Twiglore export")));
    QCOMPARE(path, dir.filePath(QStringLiteral("Notebook-2026-03-07.tree")));
    QCOMPARE(contents(path), QByteArray("{\"v\": \"one\"}"));
    QCOMPARE(sharer.shares.size(), 1);
    QCOMPARE(sharer.shares[0].path, path);
    QCOMPARE(sharer.shares[0].mimeType, QStringLiteral("application/json"));
    QCOMPARE(sharer.shares[0].subject, QStringLiteral("Twiglore export"));

    // Sharing again under the same name replaces the file; it is not cleaned up afterwards.
    await(shareExportDocument(&sharer, QStringLiteral("Notebook-2026-03-07.tree"), QStringLiteral("2"),
                              QStringLiteral("again")));
    QCOMPARE(contents(path), QByteArray("2"));
    QCOMPARE(sharer.shares.size(), 2);
}

void TestExportShare::shareRefusesPathsAndPassesFailures()
{
    QTemporaryDir dir;
    // The sharer gets a folder one level down. If "../escape.tree" were accepted, the file would
    // land in the outer temporary folder, where the test looks for it and which is removed at the
    // end.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("inner")));
    RecordingExportSharer sharer(dir.filePath(QStringLiteral("inner")));
    // Four ways not to be a plain file name: a step up with a slash, a backslash, the parent
    // folder itself, and no name.
    for (const QString &name : {QStringLiteral("../escape.tree"), QStringLiteral("a\\b.tree"), QStringLiteral(".."),
                                QString()}) {
        const QString error = QCoro::waitFor(failureOf(shareExportDocument(&sharer, name, QByteArray("{}"), QString())));
        QVERIFY2(error.startsWith(QStringLiteral("Not a file name")), qPrintable(name + QStringLiteral(": ") + error));
    }
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escape.tree"))));
    // No share was recorded, so the names were refused before the document was handed over.
    QVERIFY(sharer.shares.isEmpty());

    // Now the name is good and the sharer itself refuses; its own error text has to reach the
    // caller.
    sharer.refuse = true;
    const QString error = QCoro::waitFor(failureOf(shareExportDocument(&sharer, QStringLiteral("x.tree"), QByteArray("{}"), QString())));
    QVERIFY2(error.startsWith(QStringLiteral("Nothing can take")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestExportShare)
#include "test_export_share.moc"
