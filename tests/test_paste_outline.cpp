// Pasting an outline: the parser of pasted text as a table, the one-transaction insert after a
// row, its undo, and files dropped on the outline window, over a real store.

#include <QFile>
#include <QTest>
#include <QUrl>

#include "screens/dialog_host.h"
#include "screens/export_flow.h"
#include "screens/main_screen.h"
#include "screens/settings_screen.h"
#include "screens/snackbar_messenger.h"
#include "scripted_dialog_host.h"
#include "test_support.h"
#include "transfer/pasted_outline.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

/// The parsed lines as "depth:title" with "[ ]"/"[x]" before the title of tasks.
QStringList described(const std::vector<PastedLine> &lines)
{
    QStringList list;
    for (const PastedLine &line : lines) {
        QString mark;
        if (line.isTask)
            mark = line.completed ? u"[x]"_s : u"[ ]"_s;
        // The mark is empty for a plain line, even if its completed flag were set. Depth 1 with an
        // open task "Q" gives "1:[ ]Q"; a task without a title ends at the mark, as in "0:[ ]".
        list << QString::number(line.depth) + u':' + mark + line.title;
    }
    return list;
}

// A database, tree and screen of its own for each test that builds one. Member order matters: the
// tree takes its repository from the store, and the screen gets the addresses of the tree, host
// and messenger. Being declared after them, the screen is destroyed before they are.
struct Fixture
{
    TempStore store;
    TreeProvider tree{store.repo.get()};
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    MainScreen screen;
    QTemporaryDir files;

    Fixture()
    {
        screen.setTree(&tree);
        screen.setDialogHost(&host);
        screen.setMessenger(&messenger);
    }

    /// The live tree as "A(B,C),D", read from the file.
    QString outline(std::optional<qint64> parent = std::nullopt)
    {
        // Roots need a query of their own, because in SQL "parent_id = NULL" matches no row. Rows
        // flagged sync_deleted still exist in the table and are left out here; id settles the
        // order when two siblings share a sort_order.
        const auto rows = parent ? store.db().query(u"SELECT id, title, is_task, completed FROM nodes WHERE parent_id = ? "
                                                    "AND sync_deleted = 0 ORDER BY sort_order, id"_s,
                                                    {*parent})
                                 : store.db().query(u"SELECT id, title, is_task, completed FROM nodes WHERE parent_id IS NULL "
                                                    "AND sync_deleted = 0 ORDER BY sort_order, id"_s);
        QStringList parts;
        for (const Row &row : rows) {
            QString title = row.value("title").toString();
            if (row.value("is_task").toInt())
                title.prepend(row.value("completed").toInt() ? u"[x]"_s : u"[ ]"_s);
            // Recurses one level down. A leaf returns an empty string and so gets no parentheses:
            // A with the single child A1 becomes "A(A1)".
            const QString inner = outline(row.value("id").toLongLong());
            parts << (inner.isEmpty() ? title : title + u'(' + inner + u')');
        }
        return parts.join(u',');
    }

    /// The outline as the list shows it: indented titles of the visible rows.
    QStringList visibleRows() const
    {
        QStringList rows;
        // Reads the provider's rows in memory, not the file, so a test can compare the two. Two
        // spaces per depth, without task marks: R at depth 2 gives "    R". The cast makes this
        // the QString constructor that repeats a character.
        for (const VisibleRow &row : tree.flatRows())
            rows << QString(qsizetype(row.depth) * 2, u' ') + row.node->title;
        return rows;
    }

    // Looks up by title alone, so a title has to be unique among the live nodes for the result to
    // be definite.
    qint64 idOf(const QString &title)
    {
        return store.db().scalar(u"SELECT id FROM nodes WHERE title = ? AND sync_deleted = 0"_s, {title}).toLongLong();
    }

    // Writes into the fixture's temporary folder, which goes away with the fixture. The file is
    // closed, and its bytes flushed, when `out` leaves scope, so the caller can read the path at
    // once.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QString path = files.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write the test file");
        out.write(bytes);
        return path;
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestPasteOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesPastedText_data();
    void parsesPastedText();
    void pasteGoesRightAfterTheAnchor_data();
    void pasteGoesRightAfterTheAnchor();
    void pasteIsOneStepToUndo();
    void blankPasteDoesNothing();
    void droppedFileStartsTheImportFlow_data();
    void droppedFileStartsTheImportFlow();
    void droppedFilesOfOtherKindsAreRefused();
};

void TestPasteOutline::parsesPastedText_data()
{
    // Column names and types must match the QFETCH lines of the test, or the fetch fails at run
    // time.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("single line") << u"Buy milk"_s << QStringList{u"0:Buy milk"_s};
    // The indent before the first line is no depth, and blanks at the end are not part of the
    // title.
    QTest::newRow("single line with marker") << u"  - [ ] Buy milk  "_s << QStringList{u"0:[ ]Buy milk"_s};
    QTest::newRow("tabs") << u"A\n\tB\n\t\tC\n\tD\nE"_s
                          << QStringList{u"0:A"_s, u"1:B"_s, u"2:C"_s, u"1:D"_s, u"0:E"_s};
    // Depth counts levels, not columns: two spaces a step here and four in the next row both give
    // depths 0, 1, 2.
    QTest::newRow("two spaces") << u"A\n  B\n    C\n  D"_s << QStringList{u"0:A"_s, u"1:B"_s, u"2:C"_s, u"1:D"_s};
    QTest::newRow("four spaces") << u"A\n    B\n        C\nD"_s << QStringList{u"0:A"_s, u"1:B"_s, u"2:C"_s, u"0:D"_s};
    // A checkbox counts with or without a bullet, and with a capital X too. The last line has no
    // title but is still kept as an open task.
    QTest::newRow("mixed markers") << u"- one\n* two\n+ three\n1. four\n12) five\n- [x] done\n[X] bare task\n- [ ]"_s
                                   << QStringList{u"0:one"_s, u"0:two"_s, u"0:three"_s, u"0:four"_s,
                                                  u"0:five"_s, u"0:[x]done"_s, u"0:[x]bare task"_s, u"0:[ ]"_s};
    // Looking like a marker is not enough: "-dash" and "1.5 kg" have no space after the would-be
    // marker, and "[link]" is no checkbox.
    QTest::newRow("markers kept in titles") << u"-dash\n1.5 kg\n*bold*\n---\n[link](x)"_s
                                            << QStringList{u"0:-dash"_s, u"0:1.5 kg"_s, u"0:*bold*"_s, u"0:---"_s,
                                                           u"0:[link](x)"_s};
    // Lines of blanks alone are dropped and do not end a branch, so B is still a child of A.
    QTest::newRow("blank lines") << u"\n\nA\n   \n\tB\n\r\nC\n\n"_s << QStringList{u"0:A"_s, u"1:B"_s, u"0:C"_s};
    QTest::newRow("windows line ends") << u"A\r\n  B\r\nC"_s << QStringList{u"0:A"_s, u"1:B"_s, u"0:C"_s};
    // Deeper by more than one step still makes one level; a line between two levels joins the
    // shallower one's children.
    QTest::newRow("ragged") << u"A\n      B\n  C\n    D\n   E\n F"_s
                            << QStringList{u"0:A"_s, u"1:B"_s, u"1:C"_s, u"2:D"_s, u"2:E"_s, u"1:F"_s};
    // The indents are 4, 6, 0 and 2. The first line sets depth 0 whatever its indent; C lies left
    // of it and is a root as well, with D below it.
    QTest::newRow("less than the first line") << u"    A\n      B\nC\n  D"_s
                                              << QStringList{u"0:A"_s, u"1:B"_s, u"0:C"_s, u"1:D"_s};
    // C, after four spaces, is a sibling of B, after a tab; two more spaces behind a tab make D a
    // child of C.
    QTest::newRow("tab and spaces alike") << u"A\n\tB\n    C\n\t  D"_s << QStringList{u"0:A"_s, u"1:B"_s, u"1:C"_s, u"2:D"_s};
    QTest::newRow("nothing") << u" \n\t\n"_s << QStringList{};
}

void TestPasteOutline::parsesPastedText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(described(parsePastedOutline(text)), lines);
}

void TestPasteOutline::pasteGoesRightAfterTheAnchor_data()
{
    QTest::addColumn<QString>("anchor"); // empty: no anchor
    QTest::addColumn<QString>("outline");
    QTest::addColumn<QStringList>("rows");
    const QString text = u"- P\n  - [ ] Q\n    - R\n- [x] S"_s;
    // The paste becomes the anchor's next sibling, so it lands behind A's whole branch and before
    // B. Q and R are listed because pasted parents show open.
    QTest::newRow("after a root") << u"A"_s << u"A(A1),P([ ]Q(R)),[x]S,B"_s
                                  << QStringList{u"A"_s, u"  A1"_s, u"P"_s, u"  Q"_s, u"    R"_s, u"S"_s, u"B"_s};
    // With a child as the anchor, the pasted top level joins that child's parent: P and S end up
    // in A.
    QTest::newRow("after a child") << u"A1"_s << u"A(A1,P([ ]Q(R)),[x]S),B"_s
                                   << QStringList{u"A"_s, u"  A1"_s, u"  P"_s, u"    Q"_s, u"      R"_s, u"  S"_s, u"B"_s};
    QTest::newRow("after the last root") << u"B"_s << u"A(A1),B,P([ ]Q(R)),[x]S"_s
                                         << QStringList{u"A"_s, u"  A1"_s, u"B"_s, u"P"_s, u"  Q"_s, u"    R"_s, u"S"_s};
    // Without an anchor the paste goes to the end of the roots, the same place as after B.
    QTest::newRow("no anchor") << QString() << u"A(A1),B,P([ ]Q(R)),[x]S"_s
                               << QStringList{u"A"_s, u"  A1"_s, u"B"_s, u"P"_s, u"  Q"_s, u"    R"_s, u"S"_s};
}

void TestPasteOutline::pasteGoesRightAfterTheAnchor()
{
    QFETCH(QString, anchor);
    QFETCH(QString, outline);
    QFETCH(QStringList, rows);
    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"A1"_s, a);
    f.store.add(u"B"_s);
    // Must come before initialize(), so that the tree loads A as open and A1 is among the visible
    // rows.
    await(f.store.repo->setExpanded(a, true));
    await(f.tree.initialize());

    // No node has the id -1, so the lookup yields no anchor.
    const qint64 anchorId = anchor.isEmpty() ? -1 : f.idOf(anchor);
    await(f.screen.pasteOutlineFlow(f.tree.nodeById(anchorId), u"- P\n  - [ ] Q\n    - R\n- [x] S"_s));

    QCOMPARE(f.outline(), outline);
    QCOMPARE(f.visibleRows(), rows);
    // Nodes of every level count: P, Q, R and S, not just the two at the top.
    QCOMPARE(f.messenger.text(), u"Pasted 4 nodes."_s);
    // The tree state agrees with a fresh load of the file.
    await(f.tree.reload());
    QCOMPARE(f.visibleRows(), rows);
    // Sibling positions are renumbered without gaps or ties.
    const qint64 parentOfP = f.store.db().scalar(u"SELECT IFNULL(parent_id, 0) FROM nodes WHERE title = 'P'"_s).toLongLong();
    const auto orders = f.store.db().query(
        u"SELECT sort_order FROM nodes WHERE IFNULL(parent_id, 0) = ? AND sync_deleted = 0 ORDER BY sort_order"_s, {parentOfP});
    // Pasting after the root A must leave A 0, P 1, S 2, B 3: B moves up to make room.
    for (qsizetype i = 0; i < orders.size(); ++i)
        QCOMPARE(orders.at(i).value("sort_order").toLongLong(), qint64(i));
}

void TestPasteOutline::pasteIsOneStepToUndo()
{
    Fixture f;
    f.store.add(u"A"_s);
    f.store.add(u"B"_s);
    await(f.tree.initialize());
    const QString before = f.outline();

    f.screen.pasteOutline(f.idOf(u"A"_s), u"X\n\tY\nZ"_s);
    // pasteOutline() is not awaited, unlike pasteOutlineFlow() elsewhere, so the result is polled
    // for.
    QTRY_COMPARE(f.outline(), u"A,X(Y),Z,B"_s);
    QCOMPARE(f.messenger.text(), u"Pasted 3 nodes."_s);
    QCOMPARE(f.messenger.actionLabel(), u"Undo"_s);
    // One trigger has to take back X, Y and Z together.
    f.messenger.triggerAction();
    QTRY_COMPARE(f.outline(), before);
    QTRY_COMPARE(f.visibleRows(), (QStringList{u"A"_s, u"B"_s}));
}

void TestPasteOutline::blankPasteDoesNothing()
{
    Fixture f;
    f.store.add(u"A"_s);
    await(f.tree.initialize());
    // The text parses to no lines, so there is neither an insert nor a message.
    await(f.screen.pasteOutlineFlow(f.tree.nodeById(f.idOf(u"A"_s)), u"\n  \n\t"_s));
    QCOMPARE(f.outline(), u"A"_s);
    QVERIFY(!f.messenger.showing());
}

void TestPasteOutline::droppedFileStartsTheImportFlow_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("onRow"); // empty: dropped beside the rows
    QTest::addColumn<QStringList>("asks");
    QTest::addColumn<QString>("outline");
    QTest::addColumn<QString>("message");
    // The OPML and the JSON describe the same tree, N with the child M, so rows of either format
    // expect the same nodes.
    const QByteArray opml = R"(<opml version="2.0"><body><outline text="N"><outline text="M"/></outline></body></opml>)";
    const QByteArray tree = R"({"version": 1, "tree": [{"title": "N", "children": [{"title": "M"}]}]})";
    const QString mode = QString::fromLatin1(dialogkind::ImportModeSheet);
    const QString error = QString::fromLatin1(dialogkind::ImportError);
    // A drop beside the rows asks for the import mode first. A drop onto a row asks nothing, as
    // that row is the destination.
    QTest::newRow("opml beside the rows") << u"in.opml"_s << opml << QString() << QStringList{mode} << u"A(A1),N(M)"_s
                                          << u"Imported 2 nodes."_s;
    QTest::newRow("tree beside the rows") << u"in.tree"_s << tree << QString() << QStringList{mode} << u"A(A1),N(M)"_s
                                          << u"Imported 2 nodes."_s;
    QTest::newRow("json onto a row") << u"in.json"_s << tree << u"A1"_s << QStringList{} << u"A(A1(N(M)))"_s
                                     << u"Imported 2 nodes under \"A1\"."_s;
    QTest::newRow("opml onto a row") << u"in.opml"_s << opml << u"A"_s << QStringList{} << u"A(A1,N(M))"_s
                                     << u"Imported 2 nodes under \"A\"."_s;
    // Month 13 is no date: the due text stays in the title, the node is still imported, and the
    // message counts the unread date.
    const QByteArray markdown = "- N\n  - [ ] M due:2027-13-45\n";
    QTest::newRow("markdown beside the rows") << u"in.md"_s << markdown << QString() << QStringList{mode} << u"A(A1),N([ ]M due:2027-13-45)"_s
                                              << u"Imported 2 nodes. 1 due date could not be read and was left empty."_s;
    QTest::newRow("text onto a row") << u"in.txt"_s << QByteArray("N\nM\n") << u"A1"_s << QStringList{} << u"A(A1(N,M))"_s
                                     << u"Imported 2 nodes under \"A1\"."_s;
    // The mode is asked before the content is found to be broken, hence two dialogs in this order.
    // The tree stays as it was and no message shows.
    QTest::newRow("broken file") << u"bad.opml"_s << QByteArray("<opml><body>") << QString() << QStringList{mode, error}
                                 << u"A(A1)"_s << QString();
}

void TestPasteOutline::droppedFileStartsTheImportFlow()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, onRow);
    QFETCH(QStringList, asks);
    QFETCH(QString, outline);
    QFETCH(QString, message);
    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"A1"_s, a);
    // Only shown rows can be dropped on: A is open.
    await(f.store.repo->setExpanded(a, true));
    await(f.tree.initialize());
    const QUrl url = QUrl::fromLocalFile(f.file(fileName, content));
    // Answers are scripted before the flow starts, since it runs to its end inside the await
    // below.
    if (onRow.isEmpty())
        f.host.answer(QString::fromLatin1(dialogkind::ImportModeSheet), u"merge"_s);
    if (asks.contains(QString::fromLatin1(dialogkind::ImportError)))
        f.host.cancelNext(QString::fromLatin1(dialogkind::ImportError));

    // One usable local file is enough for the drop to be accepted, even beside a web address.
    QVERIFY(f.screen.canImportFiles({QUrl(u"https://example.org/x.opml"_s), url}));
    await(f.screen.importDroppedFile(url.toLocalFile(), onRow.isEmpty() ? NodePtr() : f.tree.nodeById(f.idOf(onRow))));

    // Compares the whole list, so an extra dialog or another order fails too.
    QCOMPARE(f.host.askedKinds(), asks);
    QCOMPARE(f.outline(), outline);
    QCOMPARE(f.messenger.showing() ? f.messenger.text() : QString(), message);
}

void TestPasteOutline::droppedFilesOfOtherKindsAreRefused()
{
    Fixture f;
    f.store.add(u"A"_s);
    await(f.tree.initialize());
    // The last address has an importable ending but is not local, so the ending alone must not be
    // enough.
    const QList<QUrl> urls{QUrl::fromLocalFile(f.file(u"notes.pdf"_s, "%PDF")),
                           QUrl::fromLocalFile(f.file(u"photo.png"_s, "png")), QUrl(u"https://example.org/a.tree"_s)};
    QVERIFY(!f.screen.canImportFiles(urls));
    // Called despite the refusal above, to check that the drop itself also ignores these files.
    f.screen.importDroppedFiles(urls, -1);
    // Nothing happening cannot be polled for; the wait gives a wrongly started import time to show
    // itself through a dialog or a new node.
    QTest::qWait(50);
    QVERIFY(f.host.asks().isEmpty());
    QCOMPARE(f.outline(), u"A"_s);
}

// Runs without a GUI application: the screen is driven by calls, and the scripted host stands in
// for the dialogs.
QTEST_GUILESS_MAIN(TestPasteOutline)
#include "test_paste_outline.moc"
