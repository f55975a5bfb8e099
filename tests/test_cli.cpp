// twiglore-cli as a user runs it: the built binary over a database in a temporary folder.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <nlohmann/json.hpp>

#include "model/timestamps.h"
#include "store/sqlite.h"
#include "app/single_instance.h"
#include "test_support.h"
#include "transfer/data_io.h"

using namespace twiglore;
using namespace Qt::StringLiterals;
using namespace twiglore::test;
using nlohmann::ordered_json;

namespace {

// What one run of the tool left behind. Output and errors stay apart because many tests require
// one to be empty while they read the other.
struct Result
{
    // Stays -1 when the process did not start or did not finish in time, and becomes -2 when it
    // crashed. Neither equals the 0, 1 or 2 that the tests expect, so such a run cannot pass for
    // an ordinary exit.
    int code = -1;
    QString out;
    QString err;
};

// The path is relative to the test binary, not to the working directory, so the tests can be
// started from anywhere. It relies on the build tree keeping the test's folder and src side by
// side.
QString cliPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/twiglore-cli");
}

/// The file's document without its "exportedAt", which changes with every export.
ordered_json withoutStamp(const QByteArray &text)
{
    // Parsing throws on text that is not JSON, so an empty export cannot compare equal to
    // anything. The documents are compared as values: spacing does not count, but ordered_json
    // keeps its keys in a list, so their order does.
    ordered_json document = ordered_json::parse(text.toStdString());
    document.erase("exportedAt");
    return document;
}

// Creates the file or replaces its content. The QFile closes at the end of the function, so the
// bytes are on disk before the tool is started. A failing QVERIFY marks the test as failed but
// returns only from this helper; the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty array both for an empty file and for one that cannot be opened. Callers compare
// the result with expected content, where either case shows up as a difference.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A store with two roots: A (expanded) > B > C, and D (collapsed) > E.
struct Fixture
{
    // Each Fixture has its own store, so tests do not see one another's rows and ids start afresh.
    // Several tests rely on the five nodes having the ids 1 to 5 in the order A to E, and on the
    // next new row getting 6.
    TempStore store;
    qint64 a, b, c, d, e;

    Fixture()
    {
        a = store.add(QStringLiteral("A"));
        b = store.add(QStringLiteral("B"), a);
        c = store.add(QStringLiteral("C"), b);
        d = store.add(QStringLiteral("D"));
        // The tab and the line break are there on purpose: the tool separates fields by tabs and
        // entries by lines, so this title shows whether it flattens them to "E second line third".
        e = store.add(QStringLiteral("E\tsecond line\nthird"), d);
        // Only A is expanded. B has a child too but stays collapsed, so a plain list must stop at
        // B, while D hides E.
        await(store.repo->setExpanded(a, true));
        // The tool gets the file to itself while it runs.
        store.helper->close();
    }

    QString dir() const { return store.dir.path(); }

    // Runs the tool to its end and returns what it printed. The arguments come by value, so the
    // data folder can be put in front of them without changing the caller's list.
    Result cli(QStringList args)
    {
        // Tests read the store between runs, which opens the database again, so it is closed here
        // before every run and not just once in the constructor.
        store.helper->close();
        QProcess process;
        // The two prepends run in reverse: first the folder, then the option in front of it.
        // {"list"} becomes {"--data-dir", DIR, "list"}, with the global option before the command.
        args.prepend(dir());
        args.prepend(QStringLiteral("--data-dir"));
        process.start(cliPath(), args);
        // Ends the tool's standard input at once, so a command that tried to read from it would
        // see the end of the input instead of waiting until the time limit.
        process.closeWriteChannel();
        Result result;
        if (!process.waitForFinished(60000))
            return result;
        // exitCode() means something only after a normal exit, so a crash gets a value of its own.
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    /// Every row as "id parent title deleted", to see that nothing changed.
    QStringList rows()
    {
        // Rows in the trash are included, since nothing filters on sync_deleted. A root's null
        // parent turns into empty text, which leaves two spaces after its id. The deleted flag
        // must stay the last word, because exportReplaceImportRoundTrip tests the end of each row.
        // Columns such as completed, content and due_date are not part of the snapshot; a test
        // that cares about them has to read them itself.
        QStringList list;
        for (const Row &row : store.db().query(QStringLiteral(
                 "SELECT id, parent_id, title, sort_order, sync_deleted FROM nodes ORDER BY id")))
            list << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(row.value("id").toLongLong())
                        .arg(row.value("parent_id").toString(), row.value("title").toString())
                        .arg(row.value("sort_order").toLongLong())
                        .arg(row.value("sync_deleted").toLongLong());
        store.helper->close();
        return list;
    }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first, and calls
// a test once for each row of the function with the same name plus "_data". The tests build their
// own Fixture, so a new one can be added at any place.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void help_data();
    void help();
    void listShowsTheOutline();
    void exportMatchesDataIO();
    void exportReplaceImportRoundTrip();
    void importCountsAndPlaces();
    void importLeavesEverythingInTheFile();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void opmlImportExportRoundTrip();
    void exportFailures();
    void importTellsWhatWasLeftOut_data();
    void importTellsWhatWasLeftOut();
    void trashListsAndRestores();
    void historyListsAndShows();
    void addMakesTasksAndNotes();
    void doneTicksAndMovesOn();
    void badAddAndDoneWriteNothing_data();
    void badAddAndDoneWriteNothing();
    void addAndDoneWaitForTheApp();
};

// When this check fails, Qt Test skips the other tests. A binary that was not built is therefore
// reported once, with the path that was looked up, and not as a -1 from test after test.
void TestCli::initTestCase()
{
    QVERIFY2(QFile::exists(cliPath()), qPrintable(cliPath()));
}

void TestCli::help_data()
{
    // The usage text is compared as a prefix. Entries that end in a line break pin the whole first
    // line; those for the tool and for add leave the rest of that line open.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("usage");
    QTest::newRow("tool") << QStringList{"--help"} << "Usage: twiglore-cli [--data-dir DIR] COMMAND";
    QTest::newRow("export") << QStringList{"export", "--help"}
                            << "Usage: twiglore-cli [--data-dir DIR] export [--format tree|opml|md] [--subtree ID] [FILE|-]\n";
    QTest::newRow("import") << QStringList{"import", "--help"}
                            << "Usage: twiglore-cli [--data-dir DIR] import [--format tree|opml|md] [--under ID | --replace] FILE\n";
    QTest::newRow("list") << QStringList{"list", "--help"} << "Usage: twiglore-cli [--data-dir DIR] list [--all]\n";
    QTest::newRow("add") << QStringList{"add", "--help"} << "Usage: twiglore-cli [--data-dir DIR] add TITLE [--under ID]";
    QTest::newRow("done") << QStringList{"done", "--help"} << "Usage: twiglore-cli [--data-dir DIR] done ID\n";
}

void TestCli::help()
{
    QFETCH(QStringList, args);
    QFETCH(QString, usage);
    Fixture f;
    // The snapshot is compared again at the end: asking for help must leave the rows of the given
    // data folder as they were.
    const QStringList before = f.rows();
    const Result r = f.cli(args);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(usage), qPrintable(r.out));
    QCOMPARE(f.rows(), before);
}

void TestCli::listShowsTheOutline()
{
    Fixture f;
    const Result expanded = f.cli({QStringLiteral("list")});
    QCOMPARE(expanded.code, 0);
    // Each level indents by two spaces in front of the id. With the ids 1 to 5 this is "1 A", "  2
    // B", "4 D": C is missing because B is collapsed, and E because D is.
    QCOMPARE(expanded.out, QStringLiteral("%1\tA\n  %2\tB\n%3\tD\n").arg(f.a).arg(f.b).arg(f.d));

    const Result all = f.cli({QStringLiteral("list"), QStringLiteral("--all")});
    QCOMPARE(all.code, 0);
    // --all ignores which nodes are expanded, so C and E appear as well. E's tab and line break
    // come out as spaces, which keeps one node to one line.
    QCOMPARE(all.out, QStringLiteral("%1\tA\n  %2\tB\n    %3\tC\n%4\tD\n  %5\tE second line third\n").arg(f.a).arg(f.b).arg(f.c).arg(f.d).arg(f.e));

    // Exit code 2 stands for a command line the tool does not accept.
    QCOMPARE(f.cli({QStringLiteral("list"), QStringLiteral("--everything")}).code, 2);
}

void TestCli::trashListsAndRestores()
{
    Fixture f;
    // The order of the two deletions matters: E goes last and must therefore be listed first.
    // Deleting B takes its child C along, which makes one trash entry for two nodes.
    await(f.store.repo->deleteNode(f.b)); // B with C
    await(f.store.repo->deleteNode(f.e));
    const QStringList before = f.rows();
    const Result listed = f.cli({QStringLiteral("trash")});
    QCOMPARE(listed.code, 0);
    // Dropping empty parts removes the piece after the final line break, so the number of lines
    // equals the number of entries.
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Newest first: id, title (on one line), deleted at, origin, node count.
    const QStringList newest = lines[0].split(QLatin1Char('\t'));
    QCOMPARE(newest.size(), 5);
    QCOMPARE(newest[0], QString::number(f.e));
    QCOMPARE(newest[1], QStringLiteral("E second line third"));
    // The time differs with each run, so the test asks only that the field can be read as a
    // timestamp.
    QVERIFY(DateTime::parse(newest[2]).has_value());
    QCOMPARE(newest[3], QStringLiteral("this device"));
    QCOMPARE(newest[4], QStringLiteral("1"));
    QCOMPARE(lines[1].section(QLatin1Char('\t'), 0, 1), QStringLiteral("%1\tB").arg(f.b));
    // The fifth field counts the nodes of the entry: B and C make 2, whereas E alone gave 1.
    QCOMPARE(lines[1].section(QLatin1Char('\t'), 4, 4), QStringLiteral("2"));
    // Listing writes nothing.
    QCOMPARE(f.rows(), before);

    const Result restored = f.cli({QStringLiteral("trash"), QStringLiteral("restore"), QString::number(f.b)});
    QCOMPARE(restored.code, 0);
    const Result listedAgain = f.cli({QStringLiteral("trash")});
    // Every entry ends in one line break, so a single break means that only one entry is left, and
    // the next check shows that it is E.
    QCOMPARE(listedAgain.out.count(QLatin1Char('\n')), 1);
    QVERIFY(listedAgain.out.startsWith(QString::number(f.e) + QLatin1Char('\t')));
    const Result all = f.cli({QStringLiteral("list"), QStringLiteral("--all")});
    // Restoring B brings C back with it and puts both at their old place under A. E is still in
    // the trash, so D has no child here.
    QCOMPARE(all.out, QStringLiteral("%1\tA\n  %2\tB\n    %3\tC\n%4\tD\n").arg(f.a).arg(f.b).arg(f.c).arg(f.d));

    // A missing id, an id that is not a number and an unknown action are mistakes in the command
    // line and give 2. Below, a well-formed id that is simply not in the trash gives 1.
    for (const QStringList &bad : {QStringList{QStringLiteral("trash"), QStringLiteral("restore")},
                                   QStringList{QStringLiteral("trash"), QStringLiteral("restore"), QStringLiteral("x")},
                                   QStringList{QStringLiteral("trash"), QStringLiteral("burn"), QString::number(f.e)}})
        QCOMPARE(f.cli(bad).code, 2);
    // A live node is not in the trash.
    const Result notThere = f.cli({QStringLiteral("trash"), QStringLiteral("restore"), QString::number(f.a)});
    QCOMPARE(notThere.code, 1);
    QVERIFY(notThere.err.contains(QStringLiteral("Not in the trash")));
}

void TestCli::historyListsAndShows()
{
    Fixture f;
    // The content is set by SQL and each revision is recorded by an explicit call, so the test
    // knows exactly which two revisions exist and for what reason.
    f.store.db().execute(QStringLiteral("UPDATE nodes SET content = ? WHERE id = ?"), {QStringLiteral("first\nmore"), f.a});
    QVERIFY(await(f.store.repo->recordRevision(f.a, RevisionReason::EditEnded)));
    f.store.db().execute(QStringLiteral("UPDATE nodes SET content = ? WHERE id = ?"), {QStringLiteral("second\tpage"), f.a});
    QVERIFY(await(f.store.repo->recordRevision(f.a, RevisionReason::Remote)));
    const Result listed = f.cli({QStringLiteral("history"), QString::number(f.a)});
    QCOMPARE(listed.code, 0);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Revisions are numbered from the newest, so 1 is the one recorded last, with the reason
    // Remote, and 2 is the earlier edit. A further revision would shift both numbers.
    QCOMPARE(lines[0].section(QLatin1Char('\t'), 0, 0), QStringLiteral("1"));
    // section() without an end takes everything from the third field on. That makes the check
    // cover the preview too, in which the tab of "second\tpage" must have become a space.
    QCOMPARE(lines[0].section(QLatin1Char('\t'), 2), QStringLiteral("another device\tsecond page"));
    QCOMPARE(lines[1].section(QLatin1Char('\t'), 0, 0), QStringLiteral("2"));
    // Only the first line of "first\nmore" appears in the listing; --show 2 below prints the whole
    // text and adds a final line break.
    QCOMPARE(lines[1].section(QLatin1Char('\t'), 2), QStringLiteral("edit\tfirst"));
    const Result shown = f.cli({QStringLiteral("history"), QString::number(f.a), QStringLiteral("--show"), QStringLiteral("2")});
    QCOMPARE(shown.code, 0);
    QCOMPARE(shown.out, QStringLiteral("first\nmore\n"));
    // Two revisions exist, so 3 is a valid number with nothing behind it and gives 1. Counting
    // starts at 1, so 0 is no revision number at all and gives 2.
    QCOMPARE(f.cli({QStringLiteral("history"), QString::number(f.a), QStringLiteral("--show"), QStringLiteral("3")}).code, 1);
    QCOMPARE(f.cli({QStringLiteral("history"), QString::number(f.a), QStringLiteral("--show"), QStringLiteral("0")}).code, 2);
    QCOMPARE(f.cli({QStringLiteral("history")}).code, 2);
    // A node without revisions lists nothing.
    const Result none = f.cli({QStringLiteral("history"), QString::number(f.d)});
    QCOMPARE(none.code, 0);
    QVERIFY(none.out.isEmpty());
}

void TestCli::exportMatchesDataIO()
{
    Fixture f;
    // The same export is made in three ways: to a named file, with no target, and with "-". The
    // last two both mean standard output, which must stay empty when a file is named.
    const QString file = f.store.dir.filePath(QStringLiteral("all.tree"));
    const Result toFile = f.cli({QStringLiteral("export"), file});
    QCOMPARE(toFile.code, 0);
    QVERIFY(toFile.out.isEmpty());
    const Result toStdout = f.cli({QStringLiteral("export")});
    QCOMPARE(toStdout.code, 0);
    const Result dash = f.cli({QStringLiteral("export"), QStringLiteral("-")});
    QCOMPARE(dash.code, 0);

    // The expected document comes from DataIO in this process, over the same database. It holds a
    // plain pointer to the fixture's helper, so it must not outlive f; being declared later, it is
    // destroyed first.
    DataIO io(f.store.helper.get());
    const ordered_json expected = withoutStamp(await(io.exportJson()).toUtf8());
    QVERIFY(withoutStamp(readFile(file)) == expected);
    QVERIFY(withoutStamp(toStdout.out.toUtf8()) == expected);
    QVERIFY(withoutStamp(dash.out.toUtf8()) == expected);

    const Result subtree = f.cli({QStringLiteral("export"), QStringLiteral("--subtree"), QString::number(f.b)});
    QCOMPARE(subtree.code, 0);
    const ordered_json expectedSubtree = withoutStamp(await(io.exportSubtreeJson(f.b)).toUtf8());
    f.store.helper->close();
    QVERIFY(withoutStamp(subtree.out.toUtf8()) == expectedSubtree);
    // The root of the subtree is named by its title, not by its id.
    QCOMPARE(QString::fromStdString(expectedSubtree["subtreeRoot"].get<std::string>()), QStringLiteral("B"));
}

void TestCli::exportReplaceImportRoundTrip()
{
    Fixture f;
    const QString file = f.store.dir.filePath(QStringLiteral("all.tree"));
    QCOMPARE(f.cli({QStringLiteral("export"), file}).code, 0);
    const Result imported = f.cli({QStringLiteral("import"), QStringLiteral("--replace"), file});
    QCOMPARE(imported.code, 0);
    // All five nodes count, at every depth and whether or not their parent is expanded.
    QCOMPARE(imported.out, QStringLiteral("Imported 5 nodes.\n"));

    // Same outline with new ids; the old rows are in the trash, not in the outline.
    const Result all = f.cli({QStringLiteral("list"), QStringLiteral("--all")});
    // The replaced rows stay in the table as deleted and keep the ids 1 to 5, so the new ones
    // start at 6. They are given out parent first, branch by branch: A 6, B 7, C 8, D 9, E 10.
    QCOMPARE(all.out, QStringLiteral("6\tA\n  7\tB\n    8\tC\n9\tD\n  10\tE second line third\n"));
    const QStringList rows = f.rows();
    QCOMPARE(rows.size(), 10);
    // Compares two yes-or-no values for each row: whether it is marked deleted, and whether its id
    // is at most 5. This fails for an old row that is still live as well as for a new row that is
    // deleted.
    for (const QString &row : rows)
        QCOMPARE(row.endsWith(QLatin1String(" 1")), row.section(QLatin1Char(' '), 0, 0).toLongLong() <= 5);
    const Result trash = f.cli({QStringLiteral("trash")});
    QCOMPARE(trash.code, 0);
    QVERIFY2(trash.out.contains(QLatin1String("A")) && trash.out.contains(QLatin1String("D")), qPrintable(trash.out));
}

void TestCli::importCountsAndPlaces()
{
    Fixture f;
    const QString one = f.store.dir.filePath(QStringLiteral("one.json"));
    writeFile(one, R"({"version": 1, "tree": [{"title": "N"}]})");
    const QString none = f.store.dir.filePath(QStringLiteral("none.tree"));
    // The version is written as 1.0 here and must be accepted like the plain 1 above. An empty
    // tree is a successful import of nothing, not an error.
    writeFile(none, R"({"version": 1.0, "tree": []})");

    const Result single = f.cli({QStringLiteral("import"), one});
    QCOMPARE(single.code, 0);
    QCOMPARE(single.out, QStringLiteral("Imported 1 node.\n"));
    const Result zero = f.cli({QStringLiteral("import"), none});
    QCOMPARE(zero.code, 0);
    QCOMPARE(zero.out, QStringLiteral("Imported 0 nodes.\n"));
    // Gives the option as one word with "="; elsewhere the value follows as an argument of its
    // own. Both forms must work.
    const Result under = f.cli({QStringLiteral("import"), QStringLiteral("--under=%1").arg(f.a), one});
    QCOMPARE(under.code, 0);

    const Result all = f.cli({QStringLiteral("list"), QStringLiteral("--all")});
    // The first import put its N at the end of the roots with id 6, the empty one used no id, and
    // the one under A got 7 and comes after B.
    QCOMPARE(all.out, QStringLiteral("%1\tA\n  %2\tB\n    %3\tC\n  7\tN\n%4\tD\n  %5\tE second line third\n6\tN\n").arg(f.a).arg(f.b).arg(f.c).arg(f.d).arg(f.e));
    // Control characters are left out, and the message says how many.
    const QString controls = f.store.dir.filePath(QStringLiteral("controls.tree"));
    // In a raw string the escapes reach the file as written, and the JSON parser turns them into
    // characters. U+0000 in the title and U+0007 in the content are removed, which makes 2; the
    // tab is kept and not counted.
    writeFile(controls, R"({"version": 1, "tree": [{"title": "Ni\u0000l", "content": "x\u0007\ty"}]})");
    const Result cleaned = f.cli({QStringLiteral("import"), controls});
    QCOMPARE(cleaned.code, 0);
    QCOMPARE(cleaned.out, QStringLiteral("Imported 1 node. Control characters removed: 2.\n"));
}

void TestCli::importLeavesEverythingInTheFile()
{
    Fixture f;
    const QString one = f.store.dir.filePath(QStringLiteral("one.json"));
    writeFile(one, R"({"version": 1, "tree": [{"title": "N"}]})");
    // When the last connection to a database closes, SQLite moves the write-ahead log into the
    // main file by itself. The open connection prevents that, so the import has to do it on its
    // own for the checks below to hold.
    const QString db = f.store.path();
    // The app has the file open meanwhile, so the tool's connection is not the last to close.
    SqliteConnection app(db);
    // The query makes the connection really read the file before the tool starts; SQLite puts off
    // much of that work until the first statement.
    QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toInt(), 5);

    const Result imported = f.cli({QStringLiteral("import"), one});
    QCOMPARE(imported.code, 0);
    // Copying the database file alone (without its log) takes the import along.
    QCOMPARE(QFileInfo(db + QStringLiteral("-wal")).size(), 0);
    // The copy is made without the log and opened through a connection of its own, so the N found
    // there can come only from the main file.
    const QString copy = f.store.dir.filePath(QStringLiteral("copy.db"));
    QVERIFY(QFile::copy(db, copy));
    SqliteConnection copied(copy);
    QCOMPARE(copied.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE title = 'N'")).toInt(), 1);
}

void TestCli::failuresChangeNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A valid file for the rows whose mistake is in the arguments, so that the file cannot be the
    // cause of the failure.
    const QByteArray good = R"({"version": 1, "tree": [{"title": "N"}]})";
    QTest::newRow("missing file") << QStringList{"--replace", "@missing"} << QByteArray() << 1
                                  << "Cannot read @missing: No such file or directory";
    QTest::newRow("malformed json") << QStringList{"--replace", "@file"} << QByteArray("{\"version\": 1, \"tree\": [")
                                    << 1 << "parse error";
    QTest::newRow("unsupported version") << QStringList{"--replace", "@file"}
                                         << QByteArray(R"({"version": 2, "tree": [{"title": "N"}]})") << 1
                                         << "Unsupported export version: 2";
    QTest::newRow("not an object") << QStringList{"@file"} << QByteArray("[1, 2]") << 1
                                   << "Top-level value must be a JSON object.";
    // The first node is fine and the error comes with the second. With --replace this shows that
    // neither the new "ok" nor the removal of the old outline remains after a failure.
    QTest::newRow("type error part-way") << QStringList{"--replace", "@file"}
                                         << QByteArray(R"({"version": 1, "tree": [{"title": "ok"}, {"isTask": 1}]})")
                                         << 1 << "\"isTask\" must be true, false or null, not number.";
    QTest::newRow("unknown parent") << QStringList{"--under", "999", "@file"} << good << 1 << "No node with id 999.";
    QTest::newRow("under and replace") << QStringList{"--under", "1", "--replace", "@file"} << good << 2
                                       << "--under and --replace cannot be combined";
    QTest::newRow("no file") << QStringList{} << QByteArray() << 2 << "import needs a FILE";
    QTest::newRow("bad id") << QStringList{"--under", "x1", "@file"} << good << 2 << "Not a node id: x1";
    QTest::newRow("unknown option") << QStringList{"--merge", "@file"} << good << 2 << "Unknown option: --merge";
    // The outline element is never closed, so the error appears at the closing body tag on the
    // fourth line, and the message must give that position.
    QTest::newRow("malformed opml") << QStringList{"--replace", "--format", "opml", "@file"}
                                    << QByteArray("<opml version=\"2.0\">\n<body>\n<outline text=\"a\">\n</body></opml>") << 1
                                    << "Line 4, column 7: Opening and ending tag mismatch.";
    QTest::newRow("opml with doctype") << QStringList{"--replace", "--format=opml", "@file"}
                                       << QByteArray("<!DOCTYPE opml SYSTEM \"http://example.invalid/x.dtd\"><opml><body/></opml>")
                                       << 1 << "OPML files with a DOCTYPE are not accepted";
    QTest::newRow("opml read as tree") << QStringList{"--replace", "--format", "tree", "@file"}
                                       << QByteArray("<opml><body/></opml>") << 1 << "parse error";
    // The length has to be given: without it QByteArray would stop at the zero byte and keep just
    // "- a", which is ordinary text. The 7 covers the six characters written and the zero that
    // ends the literal.
    QTest::newRow("binary read as markdown") << QStringList{"--replace", "--format", "md", "@file"}
                                             << QByteArray("- a\0\x01\x02", 7) << 1 << "Not a text file: it holds binary data.";
    QTest::newRow("unknown format") << QStringList{"--format", "xml", "@file"} << good << 2
                                    << "Cannot import the format: xml";
}

void TestCli::failuresChangeNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    QFETCH(QString, message);
    Fixture f;
    const QString path = f.store.dir.filePath(QStringLiteral("input.tree"));
    // An empty column means that no input file is created, as for the rows "missing file" and "no
    // file".
    if (!file.isEmpty())
        writeFile(path, file);
    const QString missing = f.store.dir.filePath(QStringLiteral("missing.tree"));
    // The real paths are known only once the fixture has made its folder, so the table uses
    // placeholders. The expected message needs the same replacement, since the tool names the
    // missing path in it.
    args.replaceInStrings(QStringLiteral("@file"), path);
    args.replaceInStrings(QStringLiteral("@missing"), missing);
    message.replace(QStringLiteral("@missing"), missing);
    args.prepend(QStringLiteral("import"));

    const QStringList before = f.rows();
    const Result r = f.cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The error goes to the error output alone, so a script that reads standard output never takes
    // it for a result.
    QVERIFY(r.out.isEmpty());
    QCOMPARE(f.rows(), before);
}

void TestCli::opmlImportExportRoundTrip()
{
    Fixture f;
    const QString source = QStringLiteral(TWIGLORE_SOURCE_DIR "/tests/fixtures/transfer/outline.opml");
    const Result imported = f.cli({QStringLiteral("import"), QStringLiteral("--replace"), source});
    QCOMPARE(imported.code, 0);
    QCOMPARE(imported.out, QStringLiteral("Imported 10 nodes.\n"));

    // By --format to standard output, and by the extension of the file.
    const Result opml = f.cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("opml")});
    QCOMPARE(opml.code, 0);
    const QByteArray expectedOpml = readFile(QStringLiteral(TWIGLORE_SOURCE_DIR "/tests/fixtures/transfer/outline-export.opml"));
    // Compares the complete text with the stored file, so any change in the format, even in
    // spacing, has to be made in that file as well.
    QCOMPARE(opml.out, QString::fromUtf8(expectedOpml));
    const QString mdFile = f.store.dir.filePath(QStringLiteral("outline.md"));
    // No --format is given here: the .md ending alone selects Markdown.
    QCOMPARE(f.cli({QStringLiteral("export"), mdFile}).code, 0);
    QCOMPARE(QString::fromUtf8(readFile(mdFile)),
             QString::fromUtf8(readFile(QStringLiteral(TWIGLORE_SOURCE_DIR "/tests/fixtures/transfer/outline-export.md"))));

    // The exported file imports by its extension and exports the same again.
    const QString opmlFile = f.store.dir.filePath(QStringLiteral("again.opml"));
    writeFile(opmlFile, opml.out.toUtf8());
    // This second replacing import moves the ids on: 1 to 5 are the fixture's, 6 to 15 came from
    // the first import, and 16 to 25 are given here. Another import before the subtree export
    // would shift the 22 used there.
    QCOMPARE(f.cli({QStringLiteral("import"), QStringLiteral("--replace"), opmlFile}).out, QStringLiteral("Imported 10 nodes.\n"));
    QCOMPARE(f.cli({QStringLiteral("export"), QStringLiteral("--format=opml"), QStringLiteral("-")}).out, opml.out);

    // A subtree as Markdown ("Reading list" is the seventh of the ten new rows, ids 16 to 25);
    // an unknown format writes nothing.
    const Result branch = f.cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("md"),
                                 QStringLiteral("--subtree"), QStringLiteral("22")});
    QCOMPARE(branch.code, 0);
    QCOMPARE(branch.out, QStringLiteral("- Reading list\n\n  https://example.org/books\n  - [x] Done book\n\n    Loved it\n"));
    QCOMPARE(f.cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("pdf")}).code, 2);
}

void TestCli::exportFailures()
{
    Fixture f;
    const Result notFound = f.cli({QStringLiteral("export"), QStringLiteral("--subtree"), QStringLiteral("999")});
    QCOMPARE(notFound.code, 1);
    QVERIFY2(notFound.err.contains(QStringLiteral("Subtree root id=999 not found.")), qPrintable(notFound.err));
    QVERIFY(notFound.out.isEmpty());

    // A missing value, a negative id and a second file name are each refused as a wrong command
    // line.
    QCOMPARE(f.cli({QStringLiteral("export"), QStringLiteral("--subtree")}).code, 2);
    QCOMPARE(f.cli({QStringLiteral("export"), QStringLiteral("--subtree"), QStringLiteral("-3")}).code, 2);
    QCOMPARE(f.cli({QStringLiteral("export"), QStringLiteral("a.tree"), QStringLiteral("b.tree")}).code, 2);

    // None of the folders in this path exist, and the export must report that instead of creating
    // them. The command line itself is correct, so the code is 1 and not 2.
    const QString blocked = f.store.dir.filePath(QStringLiteral("no/such/folder/x.tree"));
    const Result unwritable = f.cli({QStringLiteral("export"), blocked});
    QCOMPARE(unwritable.code, 1);
    QVERIFY2(unwritable.err.contains(QStringLiteral("Cannot write")), qPrintable(unwritable.err));
}

void TestCli::importTellsWhatWasLeftOut_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("outline");
    // There is no month 13, so the date is dropped and reported, but the task itself must still
    // arrive and the exit code stays 0.
    QTest::newRow("unreadable due date") << u"bad.tree"_s
                                         << QByteArray(R"({"version": 1, "tree": [{"title": "N", "isTask": true, "dueDate": "2027-13-45"}]})")
                                         << u"Imported 1 node. 1 due date could not be read and was left empty.\n"_s << u"N"_s;
    // The heading counts as a node and becomes the parent of the list items, hence 3 nodes. The
    // due text that could not be read stays in the title, so nothing the user wrote is lost.
    QTest::newRow("markdown outline") << u"list.md"_s << QByteArray("# Trip\n- [ ] Pack due:2027-13-45\n- Tickets\n")
                                      << u"Imported 3 nodes. 1 due date could not be read and was left empty.\n"_s
                                      << u"Trip\n  Pack due:2027-13-45\n  Tickets"_s;
    QTest::newRow("text file") << u"list.txt"_s << QByteArray("Milk\nEggs\n") << u"Imported 2 nodes.\n"_s << u"Milk\nEggs"_s;
}

void TestCli::importTellsWhatWasLeftOut()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, file);
    QFETCH(QString, out);
    QFETCH(QString, outline);
    Fixture f;
    // The name matters as well as the content: no --format is passed, so the ending of the file
    // selects how it is read.
    const QString path = f.store.dir.filePath(fileName);
    writeFile(path, file);
    const Result imported = f.cli({QStringLiteral("import"), QStringLiteral("--replace"), path});
    QCOMPARE(imported.code, 0);
    QCOMPARE(imported.out, out);
    // The ids are new; only the titles and their nesting count here.
    QStringList lines = f.cli({QStringLiteral("list"), QStringLiteral("--all")}).out.split(u'\n', Qt::SkipEmptyParts);
    // Takes away the id and its tab but leaves the indentation: "  7\tPack" becomes "  Pack".
    // Digits inside a title stay, because they are not followed by a tab.
    for (QString &line : lines)
        line.remove(QRegularExpression(QStringLiteral("[0-9]+\t")));
    QCOMPARE(lines.join(u'\n'), outline);
}

void TestCli::addMakesTasksAndNotes()
{
    Fixture f;
    // The repeat rule is given in lower case on purpose; the stored rule is checked in upper case
    // below.
    const Result task = f.cli({"add", "Buy milk", "--under", QString::number(f.b), "--due", "2027-03-05", "--repeat",
                               "freq=weekly;byday=fr", "--note", "2 litres"});
    QCOMPARE(task.code, 0);
    QVERIFY2(task.err.isEmpty(), qPrintable(task.err));
    const qint64 id = task.out.trimmed().toLongLong();
    // toLongLong() gives 0 for text that is not a number, so this also fails when the tool printed
    // no id. The next check requires the output to be the id and a line break and nothing else, so
    // that scripts can use it directly.
    QVERIFY(id > f.e);
    QCOMPARE(task.out, QString::number(id) + u'\n');
    QCOMPARE(f.store.column(id, "title").toString(), QStringLiteral("Buy milk"));
    QCOMPARE(f.store.column(id, "parent_id").toLongLong(), f.b);
    QCOMPARE(f.store.column(id, "is_task").toLongLong(), 1);
    QCOMPARE(f.store.column(id, "completed").toLongLong(), 0);
    // The column holds a timestamp, not a bare day. Converting it to the local date makes the
    // check independent of the time zone the test runs in.
    QCOMPARE(DateTime::parse(f.store.column(id, "due_date").toString())->localDate(), QDate(2027, 3, 5));
    QCOMPARE(f.store.column(id, "repeat_rule").toString(), QStringLiteral("FREQ=WEEKLY;BYDAY=FR"));
    QCOMPARE(f.store.column(id, "content").toString(), QStringLiteral("2 litres"));
    // It comes last among B's children and is found by search.
    QCOMPARE(f.store.column(id, "sort_order").toLongLong(), f.store.column(f.c, "sort_order").toLongLong() + 1);
    // The word occurs in the note and not in the title, so a hit shows that the new node's content
    // can be searched straight away.
    const Result found = f.cli({"search", "litres"});
    QVERIFY2(found.out.contains(QStringLiteral("Buy milk")), qPrintable(found.out));

    // With no --under the node becomes a root, and --note-only clears the task flag. The unused
    // fields must be null, not empty text.
    const Result note = f.cli({"add", "An idea", "--note-only"});
    QCOMPARE(note.code, 0);
    const qint64 noteId = note.out.trimmed().toLongLong();
    QCOMPARE(f.store.column(noteId, "is_task").toLongLong(), 0);
    QVERIFY(f.store.column(noteId, "parent_id").isNull());
    QVERIFY(f.store.column(noteId, "due_date").isNull());
    QVERIFY(f.store.column(noteId, "repeat_rule").isNull());
    f.store.helper->close();
}

void TestCli::doneTicksAndMovesOn()
{
    Fixture f;
    const QDate today = QDate::currentDate();
    const qint64 plain = f.cli({"add", "Call back"}).out.trimmed().toLongLong();
    // The due day is counted from today so that the task is late whenever the test runs.
    const qint64 daily = f.cli({"add", "Stretch", "--due", today.addDays(-3).toString(Qt::ISODate), "--repeat",
                                "FREQ=DAILY", "--note", "Ten minutes"})
                             .out.trimmed()
                             .toLongLong();
    QVERIFY(plain > 0 && daily > 0);

    const Result ticked = f.cli({"done", QString::number(plain)});
    QCOMPARE(ticked.code, 0);
    QCOMPARE(ticked.out, QStringLiteral("Done: Call back\n"));
    QCOMPARE(f.store.column(plain, "completed").toLongLong(), 1);

    // Three days late: the next day after both its due day and today is tomorrow.
    const Result moved = f.cli({"done", QString::number(daily)});
    QCOMPARE(moved.code, 0);
    const QDate tomorrow = today.addDays(1);
    // If today were 2027-03-10, the task would be due on 03-07. Daily steps give 03-08, 03-09 and
    // 03-10, none of them after today, so the next due day is 03-11.
    QCOMPARE(moved.out, QStringLiteral("Next due %1: Stretch\n").arg(tomorrow.toString(Qt::ISODate)));
    // A repeating task is never left ticked: the same row stays open, gets the new due day, and
    // keeps a record of today's completion as an added line in its content.
    QCOMPARE(f.store.column(daily, "completed").toLongLong(), 0);
    QCOMPARE(DateTime::parse(f.store.column(daily, "due_date").toString())->localDate(), tomorrow);
    QCOMPARE(f.store.column(daily, "content").toString(),
             QStringLiteral("Ten minutes\n✓ Done %1").arg(today.toString(Qt::ISODate)));
    // The change must also be flagged in sync_dirty, not just written to the visible fields.
    QCOMPARE(f.store.column(daily, "sync_dirty").toLongLong(), 1);
    f.store.helper->close();
}

void TestCli::badAddAndDoneWriteNothing_data()
{
    // There is no column for the exit code, because add and done answer every one of these with 2.
    // That includes an unknown id, for which import --under gives 1.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no title") << QStringList{"add"} << "add needs a TITLE";
    // Blanks alone do not make a title; this must end in the same message as no title at all.
    QTest::newRow("blank title") << QStringList{"add", "  "} << "add needs a TITLE";
    // The form is right but the day does not exist, and it must be refused rather than moved into
    // March. The next rows have real days in a form that is not accepted.
    QTest::newRow("no such day") << QStringList{"add", "T", "--due", "2027-02-30"} << "Not a day (YYYY-MM-DD): 2027-02-30";
    QTest::newRow("another day form") << QStringList{"add", "T", "--due", "05.03.2027"} << "Not a day (YYYY-MM-DD): 05.03.2027";
    QTest::newRow("day with a time") << QStringList{"add", "T", "--due", "2027-03-05T10:00"}
                                     << "Not a day (YYYY-MM-DD): 2027-03-05T10:00";
    QTest::newRow("due without a day") << QStringList{"add", "T", "--due"} << "--due needs a day";
    QTest::newRow("hourly") << QStringList{"add", "T", "--repeat", "FREQ=HOURLY"}
                            << "Not a repeat rule: FREQ=HOURLY: A task repeats daily, weekly, monthly or yearly";
    QTest::newRow("rule with count") << QStringList{"add", "T", "--repeat", "FREQ=DAILY;COUNT=2"}
                                     << "\"COUNT=2\" is not a part of a repeat rule.";
    QTest::newRow("unknown parent") << QStringList{"add", "T", "--under", "999"} << "No node with id 999.";
    QTest::newRow("bad parent id") << QStringList{"add", "T", "--under", "-3"} << "Not a node id: -3";
    QTest::newRow("note with a due day") << QStringList{"add", "T", "--note-only", "--due", "2027-03-05"}
                                         << "A note has no due day or repeat rule";
    QTest::newRow("two titles") << QStringList{"add", "T", "U"} << "add takes one TITLE";
    QTest::newRow("unknown option") << QStringList{"add", "T", "--soon"} << "Unknown option: --soon";
    QTest::newRow("done without id") << QStringList{"done"} << "done takes one task ID";
    QTest::newRow("done, bad id") << QStringList{"done", "one"} << "Not a node id: one";
    QTest::newRow("done, unknown id") << QStringList{"done", "999"} << "No node with id 999.";
    // Id 1 is the fixture's A, an existing node that is not a task, so this differs from the
    // unknown id above.
    QTest::newRow("done, a note") << QStringList{"done", "1"} << "Node 1 is a note, not a task.";
}

void TestCli::badAddAndDoneWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Fixture f;
    const QStringList before = f.rows();
    const Result r = f.cli(args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(f.rows(), before);
}

void TestCli::addAndDoneWaitForTheApp()
{
    Fixture f;
    // The task is created before the lock is taken, since add would be refused afterwards and done
    // needs a real task to be refused on.
    const qint64 task = f.cli({"add", "Pay rent"}).out.trimmed().toLongLong();
    QVERIFY(task > 0);
    const QStringList before = f.rows();
    // The app holds the folder: both writing commands refuse and change nothing.
    DataFolderLock app(f.dir());
    // The lock is held by the test's process and the tool runs in another one, just as when the
    // app is open. The check ensures that the refusals below come from a lock that is really held.
    QVERIFY(app.tryLock());
    for (const QStringList &args : {QStringList{"add", "Another"}, QStringList{"done", QString::number(task)}}) {
        const Result r = f.cli(args);
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("Twiglore is already running with this data folder.")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
    app.unlock();
    QCOMPARE(f.rows(), before);
    // The row snapshot does not contain the completed column, so a task ticked in spite of the
    // lock would go unnoticed without this separate check.
    QCOMPARE(f.store.column(task, "completed").toLongLong(), 0);
    f.store.helper->close();
}

// Creates a QCoreApplication, which applicationDirPath() needs, without requiring a display. The
// .moc include has to follow because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
