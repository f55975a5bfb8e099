// Crash durability: a child process edits, moves, adds, deletes and imports through the same code
// paths as the app, and is killed with SIGKILL at random moments, again and again. After every
// kill the file must pass SQLite's checks, hold every write the child reported finished, and show
// no half operation: a move or an import is there whole or not at all.
//
// The test binary is also the child: started with "--writer DIR SEED", it writes until killed and
// reports "begin ..." before and "done ..." after each operation on standard output.

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <thread>

#include "store/database_helper.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kKills = 220;
constexpr int kFolders = 3;
constexpr int kMovers = 12;
constexpr int kEdited = 5;
constexpr int kImportSize = 20;
const QString kFolderPrefix = u"folder "_s;
const QString kMoverPrefix = u"mover "_s;
const QString kEditPrefix = u"edited "_s;
const QString kScratch = u"scratch"_s;
const QString kImportPrefix = u"import "_s;

void report(const QByteArray &line)
{
    // One unbuffered write per line: what the parent reads is exactly what was said before the kill.
    const QByteArray text = line + '\n';
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, text.constData(), size_t(text.size()));
}

/// A document of one root titled "import SEQ" with `kImportSize` nodes in all, three levels deep.
QByteArray importDocument(qint64 seq)
{
    QByteArray children;
    for (int i = 0; i < 3; ++i) {
        QByteArray grandchildren;
        for (int j = 0; j < 5; ++j)
            grandchildren += (j ? "," : "") + QByteArray(R"({"title": "leaf"})");
        children += (i ? "," : "") + QByteArray(R"({"title": "branch", "children": [)") + grandchildren + "]}";
    }
    // 1 root + 3 branches + 15 leaves = 19; one more sibling leaf makes 20.
    children += R"(, {"title": "extra"})";
    return R"({"version": 1, "tree": [{"title": ")" + kImportPrefix.toUtf8() + QByteArray::number(seq)
        + R"(", "children": [)" + children + "]}]}";
}

QCoro::Task<> writeUntilKilled(QString dir, quint64 seed, qint64 seq)
{
    DatabaseHelper helper(dir + u"/twiglore.db"_s);
    NodeRepository repository(&helper);
    TreeProvider tree(&repository);
    co_await tree.initialize();
    DataIO io(&helper);
    std::vector<NodePtr> folders;
    std::vector<NodePtr> edited;
    NodePtr scratch;
    for (const NodePtr &root : tree.roots()) {
        if (root->title.startsWith(kFolderPrefix))
            folders.push_back(root);
        else if (root->title.startsWith(kEditPrefix))
            edited.push_back(root);
        else if (root->title == kScratch)
            scratch = root;
    }
    for (const NodePtr &folder : folders) {
        if (!tree.isChildrenLoaded(*folder->id))
            qFatal("the folders must be loaded");
    }
    QRandomGenerator random(seed);
    report("ready");
    for (;;) {
        ++seq;
        const int op = random.bounded(10);
        if (op < 4) {
            const NodePtr node = edited[random.bounded(int(edited.size()))];
            report("begin edit " + QByteArray::number(*node->id) + ' ' + QByteArray::number(seq));
            TreeProvider::TextUpdate update;
            update.content = QString::number(seq);
            update.plainText = update.content;
            co_await tree.updateNodeText(node, update);
            report("done edit " + QByteArray::number(*node->id) + ' ' + QByteArray::number(seq));
        } else if (op < 7) {
            std::vector<NodePtr> movers;
            for (const NodePtr &folder : folders)
                movers.insert(movers.end(), folder->children.begin(), folder->children.end());
            const NodePtr node = movers[random.bounded(int(movers.size()))];
            NodePtr target;
            do {
                target = folders[random.bounded(int(folders.size()))];
            } while (target->id == node->parentId);
            report("begin move " + QByteArray::number(*node->id) + ' ' + QByteArray::number(*target->id));
            co_await tree.moveTo(node, target->id);
            report("done move " + QByteArray::number(*node->id) + ' ' + QByteArray::number(*target->id));
        } else if (op < 9) {
            // A small subtree appears, and now and then one goes again (with all below it).
            const NodePtr top = co_await tree.addChild(scratch, u"added %1"_s.arg(seq));
            report("done add " + QByteArray::number(*top->id));
            const NodePtr below = co_await tree.addChild(top, u"below %1"_s.arg(seq));
            report("done add " + QByteArray::number(*below->id));
            if (random.bounded(2) == 0) {
                report("begin delete " + QByteArray::number(*top->id));
                co_await tree.deleteNode(top);
                report("done delete " + QByteArray::number(*top->id));
            }
        } else {
            report("begin import " + QByteArray::number(seq));
            co_await io.importJsonUtf8(importDocument(seq), std::nullopt, false);
            report("done import " + QByteArray::number(seq));
        }
    }
}

int runWriter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const quint64 seed = QByteArray(argv[3]).toULongLong();
    const qint64 seq = QByteArray(argv[4]).toLongLong();
    QTimer::singleShot(0, [=] {
        [](QString d, quint64 s, qint64 q) -> QCoro::Task<> {
            try {
                co_await writeUntilKilled(d, s, q);
            } catch (const std::exception &e) {
                report(QByteArray("failed ") + e.what());
                QCoreApplication::exit(3);
            }
        }(dir, seed, seq);
    });
    return app.exec();
}

/// What the parent knows: the last finished value of each edited node and each mover's folder,
/// the nodes added and deleted, and the imports finished.
struct Expected
{
    QHash<qint64, qint64> content;
    QHash<qint64, qint64> folder;
    QSet<qint64> added;
    QSet<qint64> deleted;
    QSet<qint64> imports;
};

} // namespace

class TestCrashDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLosesNothingFinished();

private:
    static void seed(TempStore &store, Expected &expected);
    static void check(TempStore &store, const QList<QByteArray> &lines, Expected &expected, int kill);
};

void TestCrashDurability::seed(TempStore &store, Expected &expected)
{
    std::vector<qint64> folders;
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back(store.add(kFolderPrefix + QString::number(i)));
        await(store.repo->setExpanded(folders.back(), true));
    }
    for (int i = 0; i < kMovers; ++i) {
        const qint64 folder = folders[size_t(i % kFolders)];
        expected.folder.insert(store.add(kMoverPrefix + QString::number(i), folder), folder);
    }
    for (int i = 0; i < kEdited; ++i)
        expected.content.insert(store.add(kEditPrefix + QString::number(i)), 0);
    const qint64 scratch = store.add(kScratch);
    await(store.repo->setExpanded(scratch, true));
    store.helper->close();
}

void TestCrashDurability::check(TempStore &store, const QList<QByteArray> &lines, Expected &expected, int kill)
{
    // The operation the kill interrupted, if any: it may have landed or not, but nothing between.
    QList<QByteArray> inFlight;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.split(' ');
        if (words.first() == "failed")
            QFAIL(qPrintable(u"the writer failed after kill %1: %2"_s.arg(kill).arg(QString::fromUtf8(line))));
        if (words.first() == "begin") {
            inFlight = words.mid(1);
            continue;
        }
        if (words.first() != "done")
            continue;
        inFlight.clear();
        const QByteArray &what = words.at(1);
        if (what == "edit")
            expected.content[words.at(2).toLongLong()] = words.at(3).toLongLong();
        else if (what == "move")
            expected.folder[words.at(2).toLongLong()] = words.at(3).toLongLong();
        else if (what == "add")
            expected.added.insert(words.at(2).toLongLong());
        else if (what == "delete")
            expected.deleted.insert(words.at(2).toLongLong());
        else if (what == "import")
            expected.imports.insert(words.at(2).toLongLong());
    }

    SqliteConnection &db = store.db();
    const QString where = u" (after kill %1)"_s.arg(kill);
    QCOMPARE(db.scalar(u"PRAGMA integrity_check"_s).toString() + where, u"ok"_s + where);
    QVERIFY2(db.query(u"PRAGMA foreign_key_check"_s).isEmpty(), qPrintable(where));

    // Edits: the last finished value, or the one in flight.
    for (auto it = expected.content.begin(); it != expected.content.end(); ++it) {
        const qint64 stored = store.column(it.key(), u"content"_s).toLongLong();
        const bool inFlightHere = inFlight.size() == 3 && inFlight[0] == "edit" && inFlight[1].toLongLong() == it.key();
        QVERIFY2(stored == it.value() || (inFlightHere && stored == inFlight[2].toLongLong()),
                 qPrintable(u"node %1 holds %2, expected %3%4"_s.arg(it.key()).arg(stored).arg(it.value()).arg(where)));
        it.value() = stored;
    }
    // Moves: each mover in its folder, each folder's children numbered 0, 1, 2, … without gaps
    // or doubles (a half move would leave one or the other).
    for (auto it = expected.folder.begin(); it != expected.folder.end(); ++it) {
        const qint64 parent = store.column(it.key(), u"parent_id"_s).toLongLong();
        const bool inFlightHere = inFlight.size() == 3 && inFlight[0] == "move" && inFlight[1].toLongLong() == it.key();
        QVERIFY2(parent == it.value() || (inFlightHere && parent == inFlight[2].toLongLong()),
                 qPrintable(u"mover %1 is under %2, expected %3%4"_s.arg(it.key()).arg(parent).arg(it.value()).arg(where)));
        it.value() = parent;
    }
    const QList<Row> folders = db.query(u"SELECT id FROM nodes WHERE title LIKE 'folder %'"_s);
    int movers = 0;
    for (const Row &folder : folders) {
        const QList<Row> children = db.query(u"SELECT sort_order FROM nodes WHERE parent_id = ? AND sync_deleted = 0 "
                                             "ORDER BY sort_order"_s,
                                             {folder.value(u"id"_s)});
        for (int i = 0; i < children.size(); ++i)
            QVERIFY2(children[i].value(u"sort_order"_s).toLongLong() == i, qPrintable(u"positions of a folder%1"_s.arg(where)));
        movers += int(children.size());
    }
    QCOMPARE(movers, kMovers);
    // Adds and deletes: every finished add is there; a deleted subtree is deleted whole.
    for (qint64 id : std::as_const(expected.added))
        QVERIFY2(store.column(id, u"id"_s).toLongLong() == id, qPrintable(u"added node %1 is gone%2"_s.arg(id).arg(where)));
    for (qint64 id : std::as_const(expected.deleted))
        QVERIFY2(store.column(id, u"sync_deleted"_s).toLongLong() == 1, qPrintable(u"node %1 is back%2"_s.arg(id).arg(where)));
    QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM nodes c JOIN nodes p ON c.parent_id = p.id "
                       "WHERE c.sync_deleted = 0 AND p.sync_deleted = 1"_s)
                 .toLongLong(),
             0);
    // Imports: each finished one is there, and every one there is whole.
    const QString subtreeSize = u"WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT n.id FROM nodes n JOIN t ON n.parent_id = t.id) "
                                "SELECT COUNT(*) FROM t"_s;
    QSet<qint64> present;
    for (const Row &root : db.query(u"SELECT id, title FROM nodes WHERE parent_id IS NULL AND title LIKE 'import %'"_s)) {
        present.insert(root.value(u"title"_s).toString().mid(kImportPrefix.size()).toLongLong());
        QCOMPARE(db.scalar(subtreeSize, {root.value(u"id"_s)}).toInt(), kImportSize);
    }
    for (qint64 seq : std::as_const(expected.imports))
        QVERIFY2(present.contains(seq), qPrintable(u"import %1 is gone%2"_s.arg(seq).arg(where)));
    store.helper->close();
}

void TestCrashDurability::killedWriterLosesNothingFinished()
{
    TempStore store;
    Expected expected;
    seed(store, expected);

    QRandomGenerator random(QRandomGenerator::global()->generate());
    const quint32 runSeed = random.generate();
    qInfo() << "seed" << runSeed;
    random.seed(runSeed);
    QElapsedTimer clock;
    clock.start();
    int killedMidWay = 0;
    qint64 finished = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QCoreApplication::applicationFilePath(),
                     {u"--writer"_s, store.dir.path(), QString::number(random.generate()),
                      QString::number(qint64(kill) * 1000000)});
        QVERIFY(writer.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("ready\n") && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(10000);
            output += writer.readAllStandardOutput();
        }
        QVERIFY2(output.contains("ready\n"), output.constData());
        // Somewhere in the next few operations, or in the middle of one.
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(30000)));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();

        QList<QByteArray> lines = output.split('\n');
        lines.removeLast(); // empty, or a line cut short by the kill
        if (!lines.isEmpty() && lines.last().startsWith("begin"))
            ++killedMidWay;
        for (const QByteArray &line : lines)
            finished += line.startsWith("done") ? 1 : 0;
        check(store, lines, expected, kill);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo().noquote() << u"%1 kills in %2 s; %3 operations finished, %4 kills landed inside an operation"_s
                             .arg(kKills)
                             .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                             .arg(finished)
                             .arg(killedMidWay);
    QVERIFY(killedMidWay > 0);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrashDurability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_durability.moc"
