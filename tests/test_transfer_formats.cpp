// The OPML reader and writer and the Markdown writer: a hand-written OPML file in, the same tree
// out as OPML and Markdown (compared with hand-written files), refusals that change nothing, and
// the escaping of titles in both directions.

#include <algorithm>
#include <functional>

#include <QFile>
#include <QTest>
#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "test_support.h"
#include "zone_scope.h"
#include "transfer/data_io.h"
#include "transfer/markdown_reader.h"
#include "transfer/markdown_writer.h"
#include "transfer/opml_reader.h"
#include "transfer/opml_writer.h"
#include "transfer/transfer_format.h"
#include "screens/export_flow.h"

using namespace twiglore;
using namespace twiglore::test;
using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

// Declares the format as a Qt meta type for the data columns that hold it. The macro specialises a
// Qt template, so it stands outside every namespace and uses the full name.
Q_DECLARE_METATYPE(twiglore::TransferFormat)

namespace {

// Reads a file from the source tree, whose path is compiled in, so the tests do not depend on the
// working directory. A missing file ends the whole run: an empty array would go on as if it were
// an empty document and fail somewhere less clear.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TWIGLORE_SOURCE_DIR "/tests/fixtures/transfer/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

/// The live tree as one line per node: indentation, task mark, title and page.
QStringList outline(TempStore &store)
{
    // Filled by a depth-first walk that puts a parent's line before its children's lines, so list
    // order is tree order.
    QStringList lines;
    // A std::function because the lambda has to call itself. A null parent stands for the top
    // level.
    std::function<void(const QVariant &, int)> visit = [&](const QVariant &parent, int depth) {
        // Top-level nodes need their own query, because in SQL a comparison with NULL by = never
        // matches. The id breaks ties in sort_order, which keeps the order of lines stable.
        const QString sql = parent.isNull()
            ? QStringLiteral("SELECT id, title, content, is_task, completed FROM nodes WHERE parent_id IS NULL "
                             "AND sync_deleted = 0 ORDER BY sort_order, id")
            : QStringLiteral("SELECT id, title, content, is_task, completed FROM nodes WHERE parent_id = %1 "
                             "AND sync_deleted = 0 ORDER BY sort_order, id")
                  .arg(parent.toLongLong());
        for (const Row &row : store.db().query(sql)) {
            QString line = QString(qsizetype(depth) * 2, QLatin1Char(' '));
            // Only a task gets a mark, so the completed column of a plain note does not show here.
            if (row.value("is_task").toInt())
                line += row.value("completed").toInt() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            line += row.value("title").toString();
            // A NULL page adds nothing, while an empty one still adds the bar. This view therefore
            // tells the two apart, which fields() does not.
            if (!row.value("content").isNull())
                line += QStringLiteral(" | ") + row.value("content").toString();
            lines << line;
            // The depth grows by one for each level, which the line above turns into two more
            // blanks.
            visit(row.value("id"), depth + 1);
        }
    };
    visit(QVariant(), 0);
    return lines;
}

// Exports in two steps: the store as a .tree document, then that document converted.
// directExportIsTheConvertedDocument uses this route as the reference for the direct one.
QByteArray exportAs(TempStore &store, TransferFormat format, std::optional<qint64> subtree = std::nullopt)
{
    DataIO io(store.helper.get());
    // Without a subtree id the whole store is exported.
    const QByteArray json = subtree ? await(io.exportSubtreeJsonUtf8(*subtree)) : await(io.exportJsonUtf8());
    return convertExport(json, format);
}

/// Every field a round trip keeps, one line per node in tree order: indentation, title, page
/// (no page and an empty one are the same to the user), task, done, due date and code flag.
QStringList fields(TempStore &store)
{
    // Each entry is one node, even when its page contains line breaks, so the length of the list
    // is the number of nodes.
    QStringList lines;
    std::function<void(const QVariant &, int)> visit = [&](const QVariant &parent, int depth) {
        const QString where = parent.isNull() ? u"parent_id IS NULL"_s : u"parent_id = %1"_s.arg(parent.toLongLong());
        // COALESCE turns a missing page into an empty one and a missing due date into a dash.
        // Without it a NULL and an empty page would make two trees differ that look the same to
        // the user.
        const QString sql = u"SELECT id, title, COALESCE(content, '') AS page, is_task, completed, "
                            u"COALESCE(due_date, '-') AS due, is_code FROM nodes WHERE "_s
            + where + u" AND sync_deleted = 0 ORDER BY sort_order, id"_s;
        for (const Row &row : store.db().query(sql)) {
            // All values go into a single arg call, which fills the places in one pass. With
            // chained calls, a title containing %2 would be filled in by the next value.
            lines << u"%1%2 | %3 | task=%4 done=%5 due=%6 code=%7"_s.arg(QString(qsizetype(depth) * 2, u' '), row.value("title").toString(),
                                                                         row.value("page").toString(), row.value("is_task").toString(),
                                                                         row.value("completed").toString(), row.value("due").toString(),
                                                                         row.value("is_code").toString());
            // The children follow directly after their parent's line, one level deeper.
            visit(row.value("id"), depth + 1);
        }
    };
    visit(QVariant(), 0);
    return lines;
}

// Adds the nodes at the top level of the store and returns the full report, for the tests that
// also check what was lost.
ImportReport importAs(TempStore &store, const QByteArray &bytes, TransferFormat format)
{
    DataIO io(store.helper.get());
    return await(importInFormatReported(io, bytes, format));
}

// A short form for OPML that returns only the number of nodes. By default it adds to what is
// there; with replace the old tree goes.
int importOpml(TempStore &store, const QByteArray &bytes, bool replace = false)
{
    DataIO io(store.helper.get());
    return await(importInFormat(io, bytes, TransferFormat::Opml, std::nullopt, replace));
}

/// A tree with what each writer escapes or treats apart: markup in titles and pages, lines that
/// look like headings, items or due dates, every kind of line break, characters XML cannot hold,
/// code pages with backticks, blank pages (Unicode blanks too), due dates at local midnight and
/// not, repeat rules, and nesting that closes several levels at once. Yields the ids by title.
QHash<QString, qint64> awkwardTree(TempStore &store)
{
    QHash<QString, qint64> ids;
    // Adds the node first and then sets the other columns by plain SQL. The values thus reach the
    // database exactly as spelled here, including forms such as an empty repeat rule or a due date
    // without a zone. The set text becomes part of the statement; only the id is bound.
    const auto add = [&](const QString &title, std::optional<qint64> parent, const QString &set = {}) {
        const qint64 id = store.add(title, parent);
        if (!set.isEmpty())
            store.db().execute(u"UPDATE nodes SET "_s + set + u" WHERE id = ?"_s, {id});
        // Titles are the keys, so each title in this tree must be different; a repeated one would
        // replace the earlier id.
        ids.insert(title, id);
        return id;
    };
    // The title mixes a known tag, a reference, an unknown tag, a closing tag without a start and
    // a bare <. The page has CRLF, a lone CR and LF, lines that would read as a heading, an item
    // and a bullet, and a line holding only a wide blank.
    const qint64 a = add(u"<b>Bold</b> & &amp; <Tab> </x> a<3 \"quoted\" 'single'"_s, std::nullopt,
                         u"content = 'line one\r\nline two\rthree\n\n# not a heading\n1. not an item\n  - not a bullet\n\u3000\n\n', is_expanded = 1"_s);
    // The title contains text that looks like due dates next to a real due date, so the two must
    // be kept apart. This node is also the subtree root in directExportIsTheConvertedDocument.
    const qint64 a1 = add(u"Task due:2026-01-01 due:2026-02-02x"_s, a,
                          u"is_task = 1, completed = 1, due_date = '2026-04-01T22:00:00.000Z', repeat_rule = 'FREQ=WEEKLY;BYDAY=MO'"_s);
    // A due date without a zone is a local time, here midnight, and an empty repeat rule must
    // count as no rule.
    add(u"Open task\twith tab"_s, a1, u"is_task = 1, due_date = '2026-04-02 00:00:00', repeat_rule = ''"_s);
    // The page has a run of three backticks, so a fence of three would end too early. It also ends
    // in several line breaks.
    const qint64 a1b = add(u"Code ```"_s, a1, u"is_code = 1, content = 'int main() {\n    return 0; // ``` `` `\n}\n\n\n'"_s);
    // A code page with no text: only the flag shows that it is code.
    add(u"Empty code"_s, a1b, u"is_code = 1, content = ''"_s);
    // The page looks empty but is not: it holds a blank, a tab, a no-break space and an em space.
    // It is the deepest node, and the next one lies two levels higher, so a writer has to close
    // several levels here.
    add(u"Blank page"_s, a1b, u"content = ' \t\u00a0\u2003 '"_s);
    // Mixes characters XML cannot hold with two it can: \x7f, and a character outside the first
    // 65536 code points, stored as a surrogate pair that must stay whole.
    add(u"Controls \x01\x1f\x7f \ufffe\uffff end \U0001F331"_s, a, u"content = 'bell \x07 and \ufffe kept out'"_s);
    // Line breaks inside a title, where a one-line format has no place for them, and a leading
    // dash that looks like a bullet.
    add(u"- dash title \r\n second line \n third"_s, std::nullopt, u"content = '&copy; &#38; & <div> | ~x~ *y* _z_'"_s);
    // A task without a title, so only its mark is left to write. The next node has a title of
    // blanks and a due time with microseconds that lies off the half hour and the hour's start.
    add(u""_s, std::nullopt, u"is_task = 1"_s);
    add(u"   "_s, std::nullopt, u"due_date = '2026-04-01T10:30:00.123456Z'"_s);
    return ids;
}

} // namespace

// Most slots follow one path: fill a TempStore, export or import through DataIO or the helpers
// above, then compare the store as text lines or the file as a whole. Each slot makes its own
// stores, so they do not depend on the order they run in. Slots ending in _data supply the rows
// for the slot of the same name.
class TestTransferFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opmlImportReadsTitlesNotesTasksAndNesting();
    void opmlRoundTripsThroughTheStore();
    void refusedFilesChangeNothing_data();
    void refusedFilesChangeNothing();
    void opmlImportUnderNodeAndIntoEmptyBody();
    void opmlTitleEscapingRoundTrips_data();
    void opmlTitleEscapingRoundTrips();
    void opmlWriterStaysWellFormed();
    void markdownEscapesTitlesAndFencesCode();
    void markdownLineEscapes_data();
    void markdownLineEscapes();
    void formatChoiceByNameAndPath();
    void roundTripKeepsEveryField_data();
    void roundTripKeepsEveryField();
    void exportsShowDueDatesAndCodePages();
    void opmlTextKeepsWhatIsNotMarkup_data();
    void opmlTextKeepsWhatIsNotMarkup();
    void foreignOpmlImportsWhole_data();
    void foreignOpmlImportsWhole();
    void markdownImport_data();
    void markdownImport();
    void leftOutValuesAreCounted_data();
    void leftOutValuesAreCounted();
    void repeatingTasksCarryTheirRule();
    void directExportIsTheConvertedDocument_data();
    void directExportIsTheConvertedDocument();
    void opmlIsWhatQXmlStreamWriterWrites();
};

// Ten nodes are counted and ten lines expected. The empty string near the end is one of them: an
// outline with an empty title is still a node and must not be skipped.
void TestTransferFormats::opmlImportReadsTitlesNotesTasksAndNesting()
{
    TempStore store;
    QCOMPARE(importOpml(store, fixture("outline.opml")), 10);
    const QStringList expected{
        u"Projects & Plans | Everything on the go.\nSecond line of the note."_s,
        u"  [x] Call Alice re: budget | Ask about \"Q3\" budget"_s,
        u"  [ ] Write report"_s,
        u"    Outline sections"_s,
        u"    Café ☕ table & chairs"_s,
        u"  Someday < maybe >"_s,
        u"Reading list | https://example.org/books"_s,
        u"  [x] Done book | Loved it"_s,
        u""_s,
        u"Untitled | no text attribute"_s,
    };
    QCOMPARE(outline(store), expected);
}

// Follows one repeat rule through the .tree file, the OPML file and back into a new store. The
// second task has no rule, which shows at every stop that the field is left out and not written
// empty.
void TestTransferFormats::repeatingTasksCarryTheirRule()
{
    TempStore store;
    auto weekly = TreeNode::create(u"Bins"_s);
    weekly->isTask = true;
    weekly->dueDate = DateTime::parse(u"2027-03-01T00:00:00.000Z"_s);
    weekly->repeatRule = u"FREQ=WEEKLY;BYDAY=MO"_s;
    // The id returned here becomes the parent of the second task, so this node has to be inserted
    // first.
    const qint64 bins = await(store.repo->insertNode(weekly));
    auto once = TreeNode::create(u"Once"_s);
    once->isTask = true;
    once->parentId = bins;
    await(store.repo->insertNode(once));

    // .tree: "repeat" right after "dueDate", only on the repeating task.
    DataIO io(store.helper.get());
    const QByteArray json = await(io.exportJsonUtf8());
    const QString text = QString::fromUtf8(json);
    // The text is matched with its line breaks and indentation, so it fixes the layout of the file
    // as well as the place of the key.
    QVERIFY2(text.contains(u"\"dueDate\": \"2027-03-01T00:00:00.000Z\",\n      \"repeat\": \"FREQ=WEEKLY;BYDAY=MO\",\n      \"createdAt\""_s),
             qPrintable(text));
    // One occurrence for two tasks: the one without a rule has no such key at all, not even a
    // null.
    QCOMPARE(text.count(u"\"repeat\""_s), 1);
    // ordered_json keeps the keys in file order. The plain json type sorts them, and the check of
    // neighbouring keys below would mean nothing.
    const ordered_json document = ordered_json::parse(json.toStdString());
    const ordered_json &node = document["tree"][0];
    std::vector<std::string> keys;
    for (auto it = node.begin(); it != node.end(); ++it)
        keys.push_back(it.key());
    const auto due = std::find(keys.begin(), keys.end(), "dueDate");
    // The end is tested before stepping to the next key, since dueDate could be missing or last.
    QVERIFY(due != keys.end() && due + 1 != keys.end() && *(due + 1) == "repeat");
    QVERIFY(!document["tree"][0]["children"][0].contains("repeat"));

    // OPML: an attribute beside the task's state.
    const QString opml = QString::fromUtf8(convertExport(json, TransferFormat::Opml));
    // The attributes appear in a fixed order: state, due date, rule. The open > at the end shows
    // that the element has children.
    QVERIFY2(opml.contains(u"<outline text=\"Bins\" _complete=\"false\" _due=\"2027-03-01T00:00:00.000Z\" _repeat=\"FREQ=WEEKLY;BYDAY=MO\">"_s), qPrintable(opml));
    QCOMPARE(opml.count(u"_repeat"_s), 1);

    // Read back, the rule comes with the task, and the file writes the same again.
    TempStore again;
    DataIO into(again.helper.get());
    // Imports the .tree text into an empty second store; the count of 2 covers the task and its
    // child.
    QCOMPARE(await(importInFormat(into, json, TransferFormat::Tree, std::nullopt, true)), 2);
    QCOMPARE(outline(again), outline(store));
    QCOMPARE(again.db().scalar(u"SELECT repeat_rule FROM nodes WHERE title = 'Bins'"_s).toString(),
             u"FREQ=WEEKLY;BYDAY=MO"_s);
    // The missing rule must come back as NULL, not as an empty text.
    QVERIFY(again.db().scalar(u"SELECT repeat_rule FROM nodes WHERE title = 'Once'"_s).isNull());
    // Exports the second store again and compares whole documents, so a field that nobody checks
    // by name is covered too.
    ordered_json back = ordered_json::parse(await(DataIO(again.helper.get()).exportJsonUtf8()).toStdString());
    ordered_json first = ordered_json::parse(json.toStdString());
    // The export time and the nodes' own times are taken out of both documents, as the comparison
    // is about content. Two levels of loops are enough because the tree is only two levels deep.
    // The references matter: erasing from copies would leave the documents unchanged.
    for (ordered_json *doc : {&back, &first}) {
        doc->erase("exportedAt");
        for (ordered_json &root : (*doc)["tree"]) {
            root.erase("createdAt");
            root.erase("updatedAt");
            for (ordered_json &child : root["children"]) {
                child.erase("createdAt");
                child.erase("updatedAt");
            }
        }
    }
    QCOMPARE(QString::fromStdString(back.dump()), QString::fromStdString(first.dump()));

    // A "repeat" that is not text is refused like any other member of the wrong kind.
    TempStore refused;
    DataIO broken(refused.helper.get());
    // The member holds the number 7. The import must throw and not skip it, which differs from
    // unreadable dates, as these are counted and left empty.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             await(importInFormat(broken, R"({"version": 1, "tree": [{"title": "T", "repeat": 7}]})",
                                                  TransferFormat::Tree, std::nullopt, true)));
    // The store began empty and must still be empty, so no part of the refused tree was kept.
    QCOMPARE(refused.db().scalar(u"SELECT COUNT(*) FROM nodes"_s).toInt(), 0);
}

// Compares both exports with files written by hand, then reads the OPML back. Only the comparison
// with fixed files would notice a writer and a reader that share the same mistake.
void TestTransferFormats::opmlRoundTripsThroughTheStore()
{
    TempStore store;
    importOpml(store, fixture("outline.opml"));
    const QByteArray opml = exportAs(store, TransferFormat::Opml);
    QCOMPARE(QString::fromUtf8(opml), QString::fromUtf8(fixture("outline-export.opml")));
    QCOMPARE(QString::fromUtf8(exportAs(store, TransferFormat::Markdown)), QString::fromUtf8(fixture("outline-export.md")));

    // Our own file read back gives the same tree, and writes the same file again.
    TempStore again;
    QCOMPARE(importOpml(again, opml), 10);
    QCOMPARE(outline(again), outline(store));
    // The second export has to match byte for byte, so repeated export and import does not slowly
    // change a file.
    QCOMPARE(exportAs(again, TransferFormat::Opml), opml);

    // A subtree export names its root in the head.
    const qint64 reading = store.db().scalar(u"SELECT id FROM nodes WHERE title = 'Reading list'"_s).toLongLong();
    // Only the chosen node and what is below it are written, and the head takes the root's title
    // in place of the general one. A childless outline closes itself with />.
    QCOMPARE(QString::fromUtf8(exportAs(store, TransferFormat::Opml, reading)),
             uR"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0">
  <head>
    <title>Reading list</title>
  </head>
  <body>
    <outline text="Reading list" _note="https://example.org/books">
      <outline text="Done book" _note="Loved it" _complete="true"/>
    </outline>
  </body>
</opml>
)"_s);
}

// Each file is refused for a reason of its own: a DOCTYPE, broken XML, or sound XML that is not an
// outline. Where a row gives a position, it is part of what the user sees, so changes to the
// reader must keep it exact.
void TestTransferFormats::refusedFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("external entity") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE opml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                                                   "<opml version=\"2.0\"><body><outline text=\"&x;\"/></body></opml>")
                                     << u"Line 2, column 57: OPML files with a DOCTYPE are not accepted."_s;
    QTest::newRow("external DTD") << QByteArray("<!DOCTYPE opml SYSTEM \"http://example.invalid/opml.dtd\">\n"
                                                "<opml version=\"2.0\"><body><outline text=\"a\"/></body></opml>")
                                  << u"OPML files with a DOCTYPE are not accepted."_s;
    // Entities built from entities grow fast: b is four times the eight letters of a, so 32, and
    // the title would be 64. The DOCTYPE is refused before any of this is expanded.
    QTest::newRow("entity expansion") << QByteArray("<!DOCTYPE opml [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                                    "<opml version=\"2.0\"><body><outline text=\"&b;&b;\"/></body></opml>")
                                      << u"OPML files with a DOCTYPE are not accepted."_s;
    // The column is counted up to the end of the reference: 15 characters come before it and 3
    // belong to it, which makes 18.
    QTest::newRow("undeclared entity") << QByteArray("<opml version=\"2.0\">\n<body>\n<outline text=\"&x;\"/></body></opml>")
                                       << u"Line 3, column 18: Entity 'x' not declared."_s;
    QTest::newRow("unclosed outline") << QByteArray("<opml version=\"2.0\">\n  <body>\n    <outline text=\"a\">\n  </body>\n</opml>\n")
                                      << u"Line 4, column 9: Opening and ending tag mismatch."_s;
    // The document itself takes 34 characters, so column 35 is the first one after it.
    QTest::newRow("text after root") << QByteArray("<opml version=\"2.0\"><body/></opml>junk")
                                     << u"Line 1, column 35: Extra content at end of document."_s;
    // Nothing was read, so the column is 0. An empty file is refused here, while the Markdown
    // reader takes one as an empty tree.
    QTest::newRow("empty file") << QByteArray() << u"Line 1, column 0: Premature end of document."_s;
    // This is well-formed XML, so only the check of the root element can refuse it. The row below
    // passes that check and fails for its missing body.
    QTest::newRow("not opml") << QByteArray("<html><body><outline text=\"a\"/></body></html>")
                              << u"Not an OPML file: the root element is <html>."_s;
    QTest::newRow("no body") << QByteArray("<opml version=\"2.0\"><head><title>t</title></head></opml>")
                             << u"Not an OPML file: it has no <body>."_s;
}

// Imports with replace set, the case where a late refusal could do the most harm: the old tree
// must still be there afterwards. It also checks where the file is read and what progress is
// reported.
void TestTransferFormats::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    TempStore store;
    const qint64 keep = store.add(u"Keep me"_s);
    // A child as well as a root, so that the loss of a deeper level would show in the comparison.
    store.add(u"Child"_s, keep);
    const QStringList before = outline(store);

    // Even "replace" removes nothing when the file is refused.
    DataIO io(store.helper.get());
    QList<qint64> reports;
    // Keeps only the done value of each report, which is enough to see how far the work got.
    io.setProgressListener([&reports](LongWork, qint64 done, qint64) { reports << done; });
    QString failure;
    try {
        // The file is read on the import's worker, not on this thread: the refusal comes through
        // the task, and until then a write waits for the worker.
        QCoro::Task<int> pending = importInFormat(io, file, TransferFormat::Opml, std::nullopt, true);
        // Turns true once the waiting coroutine gets the database, so it shows whether the import
        // still holds it.
        bool writable = false;
        // The lambda takes its pointers as parameters and captures nothing. Parameters are copied
        // into the coroutine's own frame, while captures live in the lambda object, which is gone
        // once this statement ends.
        detachTask([](DatabaseHelper *helper, bool *free) -> QCoro::Task<> {
            co_await helper->database();
            *free = true;
        }(store.helper.get(), &writable),
                   lcStore, "waiting write:");
        QVERIFY2(!writable, "the file was read before the import's worker started");
        // Waits for the worker to finish and throws its FormatError here. The task cannot be
        // copied, so it is moved into await.
        await(std::move(pending));
    } catch (const FormatError &e) {
        // The text is kept and checked after the try block. If nothing is thrown it stays empty,
        // and the check for the message then fails.
        failure = e.message();
    }
    // Checks for a part and not the whole text, because some rows give the reason without its
    // position.
    QVERIFY2(failure.contains(message), qPrintable(failure));
    QCOMPARE(outline(store), before);
    // The progress shown ends as for any failed import.
    QCOMPARE(reports, QList<qint64>{0});
}

// Covers a chosen parent and a file without nodes, two cases the fixtures leave out.
void TestTransferFormats::opmlImportUnderNodeAndIntoEmptyBody()
{
    TempStore store;
    const qint64 parent = store.add(u"Parent"_s);
    store.add(u"Existing"_s, parent);
    DataIO io(store.helper.get());
    // The unknown element is skipped with everything in it: the outline inside is neither imported
    // nor counted, so the result is 2 and not 3.
    const QByteArray file = "<opml version=\"1.0\"><head/><body><outline text=\"New\"><outline text=\"Deep\"/></outline>"
                            "<unknown><outline text=\"skipped\"/></unknown></body></opml>";
    QCOMPARE(await(importInFormat(io, file, TransferFormat::Opml, parent, false)), 2);
    // New nodes go after the existing children of the chosen parent and keep their own nesting
    // below it.
    QCOMPARE(outline(store), (QStringList{u"Parent"_s, u"  Existing"_s, u"  New"_s, u"    Deep"_s}));

    // An empty body is a valid outline with no nodes, unlike a missing one. With replace it
    // therefore empties the store and returns 0.
    QCOMPARE(await(importInFormat(io, "<opml><body/></opml>", TransferFormat::Opml, std::nullopt, true)), 0);
    QVERIFY(outline(store).isEmpty());
}

// The text column is the value of the attribute before XML's own escaping. Since OPML text may
// contain markup, a title that looks like markup needs this extra layer to come back unchanged.
void TestTransferFormats::opmlTitleEscapingRoundTrips_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"Groceries"_s << u"Groceries"_s;
    QTest::newRow("ampersand") << u"Tom & Jerry"_s << u"Tom & Jerry"_s;
    // Signs that cannot be read as a tag or a reference are left alone, which keeps ordinary
    // titles readable in other programs.
    QTest::newRow("comparison") << u"a < b > c"_s << u"a < b > c"_s;
    // Only the < is replaced, as a tag cannot start without it. When reading, markup must be
    // removed before the references are decoded, or the restored <b> would be taken away as well.
    QTest::newRow("tag-like") << u"<b>bold</b>"_s << u"&lt;b>bold&lt;/b>"_s;
    // The & of each reference is escaped once more, so &amp; becomes &amp;amp; and decoding it
    // once gives the title back.
    QTest::newRow("reference-like") << u"&amp; &#169; &nbsp;"_s << u"&amp;amp; &amp;#169; &amp;nbsp;"_s;
    // The reader does not decode this name, so it can be written as it stands.
    QTest::newRow("unknown name") << u"&copy;"_s << u"&copy;"_s;
    // Both signs need escaping. If only the second were replaced, the text from <a up to the final
    // > would read as a single link tag.
    QTest::newRow("escaping forms no tag") << u"<a <b>"_s << u"&lt;a &lt;b>"_s;
    // The first < does not start a tag and stays, while the one directly before b> does and is
    // escaped.
    QTest::newRow("double open") << u"<<b>"_s << u"<&lt;b>"_s;
}

// Checks each direction alone and then both together, so a mistake in one function cannot be
// hidden by the other.
void TestTransferFormats::opmlTitleEscapingRoundTrips()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QCOMPARE(titleToOpmlText(title), text);
    QCOMPARE(opmlTextToTitle(text), title);

    // The same through a whole file.
    ordered_json document = {{"version", 1}, {"tree", ordered_json::array({{{"title", title.toStdString()}}})}};
    // The file adds the XML escaping on top, so the title goes through two layers on the way out
    // and two on the way back.
    const ordered_json back = readOpml(writeOpml(document));
    QCOMPARE(QString::fromStdString(back["tree"][0]["title"].get<std::string>()), title);
}

// Reads the written file back instead of comparing its text: the XML reader would refuse a file
// that is not well formed.
void TestTransferFormats::opmlWriterStaysWellFormed()
{
    // Controls XML cannot hold are left out; line breaks and tabs in pages survive.
    const QString title = QStringLiteral("bell\x07 and nul") + QChar(0) + QStringLiteral("!");
    const ordered_json document = {
        {"version", 1},
        {"tree", ordered_json::array({{{"title", title.toStdString()}, {"content", "line\n\ttabbed\r\nend"}, {"isTask", true}, {"completed", false}}})}};
    const ordered_json back = readOpml(writeOpml(document));
    const ordered_json &node = back["tree"][0];
    // The two control characters disappear without a replacement, and the text around them closes
    // up.
    QCOMPARE(QString::fromStdString(node["title"].get<std::string>()), u"bell and nul!"_s);
    // XML readers turn plain tabs and line breaks in an attribute into blanks, so these only
    // survive when written as character references.
    QCOMPARE(QString::fromStdString(node["content"].get<std::string>()), u"line\n\ttabbed\r\nend"_s);
    QCOMPARE(node["isTask"].get<bool>(), true);
    // An open task must be told apart from a plain note, so its false state has to be in the file
    // and not only a true one.
    QCOMPARE(node["completed"].get<bool>(), false);
}

// Combines titles, code pages, text pages and nesting in one expected file, because the
// indentation of each part depends on the item it belongs to.
void TestTransferFormats::markdownEscapesTitlesAndFencesCode()
{
    TempStore store;
    const qint64 root = store.add(u"*Not* a [link] # or `code`"_s);
    auto code = TreeNode::create(u"1. Script"_s);
    code->parentId = root;
    code->isCode = true;
    // Holds a run of three backticks, so the fence needs four. The blank line and the two leading
    // blanks must come out as they are, since code is not escaped.
    code->content = u"echo ```quoted```\n\n  indented\n"_s;
    await(store.repo->insertNode(code, *code->content));
    auto task = TreeNode::create(u"- dash task"_s);
    task->parentId = root;
    task->isTask = true;
    // The page ends in blank lines, which the export drops, and its first two lines would start a
    // heading and a quote if left unescaped.
    task->content = u"# not a heading\n> not a quote\n\nsecond paragraph with <html> & &amp;\n\n"_s;
    await(store.repo->insertNode(task, *task->content));
    auto blank = TreeNode::create(u"Blank page"_s);
    // A page of nothing but blanks is treated as no page: the item is written as its title alone.
    blank->content = u"  \n"_s;
    await(store.repo->insertNode(blank, *blank->content));

    // The # in the first title stays because it is not at the start, while 1. and - directly after
    // the bullet would open another list and are escaped. A text page is set off by a blank line
    // and indented to the text of its item.
    const QString expected = uR"(- \*Not\* a \[link\] # or \`code\`
  - 1\. Script
    ````
    echo ```quoted```

      indented
    ````
  - [ ] \- dash task

    \# not a heading
    \> not a quote

    second paragraph with \<html\> & \&amp;
- Blank page
)"_s;
    QCOMPARE(QString::fromUtf8(exportAs(store, TransferFormat::Markdown)), expected);
}

// Some signs are special anywhere in a line, such as * or <, and others only at its start, such as
// # or a number with a point. The rows pair both cases so that too much escaping fails as well as
// too little.
void TestTransferFormats::markdownLineEscapes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << u"Just words, e.g. this (really)."_s << u"Just words, e.g. this (really)."_s;
    QTest::newRow("emphasis") << u"a *b* _c_ ~d~"_s << u"a \\*b\\* \\_c\\_ \\~d\\~"_s;
    // The backslash itself must be doubled, or the reader would take it as the escape of the
    // character after it.
    QTest::newRow("backslash") << u"C:\\path"_s << u"C:\\\\path"_s;
    QTest::newRow("heading") << u"#tag"_s << u"\\#tag"_s;
    // Inside a line the sign has no meaning, so it stays bare, unlike in the row above.
    QTest::newRow("hash inside") << u"issue #4"_s << u"issue #4"_s;
    QTest::newRow("plus item") << u"+ more"_s << u"\\+ more"_s;
    // One backslash before the first dash is enough: the line is then no longer a rule.
    QTest::newRow("rule") << u"---"_s << u"\\---"_s;
    // For a numbered item the mark after the digits is escaped and not the digits, since a
    // backslash before a digit would stay visible in Markdown.
    QTest::newRow("numbered") << u"12) twelve"_s << u"12\\) twelve"_s;
    // Digits without a point or bracket after them are ordinary text.
    QTest::newRow("year") << u"2026 plans"_s << u"2026 plans"_s;
    // Leading blanks do not hide a line's mark from a Markdown reader, so the check looks past
    // them and leaves them in place.
    QTest::newRow("indented quote") << u"  > quoted"_s << u"  \\> quoted"_s;
    // Only an & that starts something shaped like a reference is escaped; the lone one between
    // blanks is not.
    QTest::newRow("reference") << u"&copy; & co &#38;"_s << u"\\&copy; & co \\&#38;"_s;
    QTest::newRow("html and table") << u"<br> | x"_s << u"\\<br\\> \\| x"_s;
    // CommonMark allows at most nine digits in a list number. Nine are therefore escaped, and the
    // ten in the next row are left alone.
    QTest::newRow("nine digits numbered") << u"123456789. nine"_s << u"123456789\\. nine"_s;
    QTest::newRow("ten digits are no item") << u"1234567890. ten"_s << u"1234567890. ten"_s;
    QTest::newRow("tab before heading") << u"\t# tab"_s << u"\t\\# tab"_s;
    QTest::newRow("dash alone") << u"-"_s << u"\\-"_s;
    // &#x; has no digits after the x and &1a; starts with a digit, so neither is shaped like a
    // reference. &a1; is, whether or not such a name exists.
    QTest::newRow("references and not") << u"&#x; &#xAF; &a1; &1a; &"_s << u"&#x; \\&#xAF; \\&a1; &1a; &"_s;
    // Letters outside ASCII must neither be changed nor stop the signs next to them from being
    // found.
    QTest::newRow("beside other scripts") << u"\u00e9 *x* \u20ac"_s << u"\u00e9 \\*x\\* \u20ac"_s;
}

void TestTransferFormats::markdownLineEscapes()
{
    QFETCH(QString, line);
    QFETCH(QString, escaped);
    QCOMPARE(escapeMarkdownLine(line), escaped);
}

// A path always yields a format, while a typed name may yield none. The last checks ask a third
// question, whether a path can be imported at all.
void TestTransferFormats::formatChoiceByNameAndPath()
{
    // The case of the extension does not matter.
    QCOMPARE(formatForPath(u"/x/outline.OPML"_s), TransferFormat::Opml);
    QCOMPARE(formatForPath(u"notes.md"_s), TransferFormat::Markdown);
    QCOMPARE(formatForPath(u"backup.json"_s), TransferFormat::Tree);
    // Without an extension there is nothing to go by, and the app's own .tree format is the
    // answer.
    QCOMPARE(formatForPath(u"no-extension"_s), TransferFormat::Tree);
    QVERIFY(formatFromName(u"markdown"_s) == TransferFormat::Markdown);
    // Blanks around the name are ignored, and so is its case.
    QVERIFY(formatFromName(u" OPML "_s) == TransferFormat::Opml);
    // An unknown name gives no format instead of falling back to .tree, so a caller can report it.
    QVERIFY(!formatFromName(u"xml"_s));
    // Only the extension is exchanged; the rest of the name stays as it is.
    QCOMPARE(withFormatExtension(u"Notebook-2026-03-07.tree"_s, TransferFormat::Opml), u"Notebook-2026-03-07.opml"_s);
    QCOMPARE(formatForPath(u"notes.TXT"_s), TransferFormat::Markdown);
    QVERIFY(isImportablePath(u"a.opml"_s));
    QVERIFY(isImportablePath(u"a.md"_s));
    QVERIFY(isImportablePath(u"a.markdown"_s));
    QVERIFY(isImportablePath(u"a.txt"_s));
    // An ending that belongs to none of the formats is refused here, so this check does not fall
    // back to .tree the way formatForPath does for a path without an extension.
    QVERIFY(!isImportablePath(u"a.pdf"_s));
}

// Both formats must keep every field, so one test body serves them and only the format changes.
void TestTransferFormats::roundTripKeepsEveryField_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::newRow("OPML") << TransferFormat::Opml;
    QTest::newRow("Markdown") << TransferFormat::Markdown;
}

// A ".tree" file with every field a node has goes out in the format and comes back as the same
// tree: titles, pages, order, nesting, task, done, due date and code flag.
void TestTransferFormats::roundTripKeepsEveryField()
{
    QFETCH(TransferFormat, format);
    // Due dates at local midnight are written as days; the fixture's are midnight in Berlin.
    const ZoneScope zone("Europe/Berlin");
    TempStore original;
    QCOMPARE(importAs(original, fixture("every-field.tree"), TransferFormat::Tree).nodes, 7);
    // Taken from the store after the first import, so the comparison is between two stores and not
    // with the text of the fixture.
    const QStringList expected = fields(original);
    // The fixture really has every field (a check of the fixture, not of the code).
    QVERIFY(expected.join(u'\n').contains(u"due=2027-03-06T23:00:00.000Z code=0"_s));
    // Without these two checks, a fixture that lost its due dates or code pages would let the test
    // pass while proving less.
    QVERIFY(expected.join(u'\n').contains(u"code=1"_s));

    const QByteArray file = exportAs(original, format);
    TempStore copy;
    // Uses the report as well as the tree: the count must match and nothing may have been left out
    // on the way.
    const ImportReport report = importAs(copy, file, format);
    QCOMPARE(report.nodes, 7);
    QVERIFY(report.lostNothing());
    // Compares with fields() and not outline(), since an empty page may come back as a missing
    // one.
    QCOMPARE(fields(copy), expected);
    // And what comes back writes the same file again.
    QCOMPARE(QString::fromUtf8(exportAs(copy, format)), QString::fromUtf8(file));
}

// Shows what the round trip cannot: how the fields look in the file. The seven nodes of the
// fixture appear in both formats.
void TestTransferFormats::exportsShowDueDatesAndCodePages()
{
    // Sets the zone before the import and the exports, because whether a due date is written as a
    // day depends on local midnight.
    const ZoneScope zone("Europe/Berlin");
    TempStore store;
    importAs(store, fixture("every-field.tree"), TransferFormat::Tree);
    // 23:00 UTC on 6 March is midnight in Berlin, so that task shows only the day 2027-03-07.
    // 14:30 UTC is 15:30 there and is written in full. The colon in due\: is escaped because those
    // words belong to the title, and the empty snippet keeps its fence, the only sign of a code
    // page.
    QCOMPARE(QString::fromUtf8(exportAs(store, TransferFormat::Markdown)), uR"(- Home & \<renovation\>

  Plans for the year.

  Second paragraph with \*stars\*, \[brackets\] and C:\\path.
  - [ ] Pay the builder due:2027-03-07
  - [x] Order tiles due:2027-01-15T14:30:00.000Z

    Ask for samples first.
  - 1\. Measure script
    ````
    #!/bin/sh
    for room in kitchen hall; do
      echo "$room" ```
    done
    ````
    - [ ] Empty snippet
      ```
      ```
- Use \<Tab\> to indent due\:2027-02-02

  \- not a bullet
  \# not a heading
  \`\`\`
  not a fence
  \`\`\`
- [x] due:2027-02-02
)"_s);
    const QString opml = QString::fromUtf8(exportAs(store, TransferFormat::Opml));
    // OPML writes the full instant even where Markdown writes a day, so reading it does not depend
    // on the zone.
    QVERIFY2(opml.contains(uR"(<outline text="Pay the builder" _complete="false" _due="2027-03-06T23:00:00.000Z"/>)"_s), qPrintable(opml));
    // The page is empty and has no _note, so the code flag must be written on its own.
    QVERIFY2(opml.contains(uR"(<outline text="Empty snippet" _complete="false" _code="true"/>)"_s), qPrintable(opml));
    // The text attribute is present even when the title is empty.
    QVERIFY2(opml.contains(uR"(<outline text="" _complete="true" _due="2027-02-01T23:00:00.000Z"/>)"_s), qPrintable(opml));
}

// Texts from other programs may hold markup. Known inline tags are removed and their content
// stays; anything else in angle brackets is taken as something the user typed.
void TestTransferFormats::opmlTextKeepsWhatIsNotMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("unknown tag") << u"Kitchen <renovation>"_s << u"Kitchen <renovation>"_s;
    QTest::newRow("key name") << u"Use <Tab> to indent"_s << u"Use <Tab> to indent"_s;
    // Block tags are not on the list of removed ones, so they stay in the title as text.
    QTest::newRow("block tags stay") << u"<div>box</div>"_s << u"<div>box</div>"_s;
    // Tag names are matched without regard to case, so <I> goes as well as <b>.
    QTest::newRow("bold and italic") << u"<b>Bold</b> and <I>it</I>"_s << u"Bold and it"_s;
    // A tag is removed with all its attributes, so the address is not kept in the title.
    QTest::newRow("link with attributes") << u"See <a href=\"https://example.org\" target=\"_blank\">site</a>"_s << u"See site"_s;
    QTest::newRow("span, code, mark") << u"<span style=\"color:red\">r</span> <code>x</code> <mark>m</mark>"_s << u"r x m"_s;
    QTest::newRow("sub, sup, del, ins, font") << u"H<sub>2</sub>O x<sup>2</sup> <del>a</del><ins>b</ins> <font color=red>f</font>"_s
                                              << u"H2O x2 ab f"_s;
    QTest::newRow("u, s, em, strong") << u"<u>u</u><s>s</s><em>e</em><strong>S</strong>"_s << u"useS"_s;
    // A line break turns into a blank, since removing it would join the words. All three spellings
    // count.
    QTest::newRow("line break is a blank") << u"one<br>two<br/>three<BR />four"_s << u"one two three four"_s;
    // The whole name must match: <bold> starts with b and <section> with s, yet neither is a known
    // tag.
    QTest::newRow("tag name that only starts alike") << u"<bold>x</bold> <section>"_s << u"<bold>x</bold> <section>"_s;
    // The references inside the markup are decoded after it is removed, and the <Tab> that results
    // stays.
    QTest::newRow("references after markup") << u"<b>&lt;Tab&gt;</b> &amp; more"_s << u"<Tab> & more"_s;
}

// Checks reading only. These texts do not come back from a title, because the removed markup is
// gone for good.
void TestTransferFormats::opmlTextKeepsWhatIsNotMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(opmlTextToTitle(text), title);
}

// Each row is a small file in the style of another kind of program. The expected lines have the
// form that fields() gives, so fields the file does not mention must come out at their defaults.
void TestTransferFormats::foreignOpmlImportsWhole_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("outline");
    QTest::addColumn<qint64>("unknownTypes");

    // A list outliner's export: notes, completion, HTML in the text, references.
    QTest::newRow("list outliner") << QByteArray(R"(<?xml version="1.0"?>
<opml version="2.0"><head><title>Export</title></head><body>
  <outline text="&lt;b&gt;Kitchen&lt;/b&gt; &lt;renovation&gt;" _note="Budget: 5k">
    <outline text="Use &lt;Tab&gt; to indent" _complete="true"/>
    <outline text="Buy &lt;i&gt;paint&lt;/i&gt;" _complete="false" _note="white"/>
  </outline>
</body></opml>)") << QStringList{u"Kitchen <renovation> | Budget: 5k | task=0 done=0 due=- code=0"_s, u"  Use <Tab> to indent |  | task=1 done=1 due=- code=0"_s, u"  Buy paint | white | task=1 done=0 due=- code=0"_s}
                                   << qint64(0);
    // A feed reader's subscription list: titles only, feed and site addresses.
    QTest::newRow("feed reader") << QByteArray(R"(<opml version="1.0"><head><title>Subscriptions</title></head><body>
  <outline title="Tech" text="Tech">
    <outline type="rss" title="Example Feed" xmlUrl="https://example.org/feed.xml" htmlUrl="https://example.org/"/>
  </outline>
  <outline title="News only title"/>
</body></opml>)") << QStringList{u"Tech |  | task=0 done=0 due=- code=0"_s, u"  Example Feed | https://example.org/\nhttps://example.org/feed.xml | task=0 done=0 due=- code=0"_s, u"News only title |  | task=0 done=0 due=- code=0"_s}
                                 << qint64(0);
    // A link list and an included outline: the addresses go into the page, after any note.
    QTest::newRow("links") << QByteArray(R"(<opml version="2.0"><body>
  <outline text="Docs" type="link" url="https://example.org/docs" _note="Read first"/>
  <outline text="Shared list" type="include" url="https://example.org/list.opml"/>
  <outline text="Same address twice" type="link" url="https://example.org/a" htmlUrl="https://example.org/a"/>
</body></opml>)") << QStringList{u"Docs | Read first\nhttps://example.org/docs | task=0 done=0 due=- code=0"_s, u"Shared list | https://example.org/list.opml | task=0 done=0 due=- code=0"_s, u"Same address twice | https://example.org/a | task=0 done=0 due=- code=0"_s}
                           << qint64(0);
    // Checkbox outliners: checkbox/checked, and a status attribute.
    QTest::newRow("checkboxes and status") << QByteArray(R"(<opml version="2.0"><body>
  <outline text="Open box" checkbox="true"/>
  <outline text="Ticked box" checkbox="true" checked="true"/>
  <outline text="Checked" _status="checked"/>
  <outline text="Unchecked" _status="unchecked"/>
  <outline text="No box" checkbox="false"/>
</body></opml>)") << QStringList{u"Open box |  | task=1 done=0 due=- code=0"_s, u"Ticked box |  | task=1 done=1 due=- code=0"_s, u"Checked |  | task=1 done=1 due=- code=0"_s, u"Unchecked |  | task=1 done=0 due=- code=0"_s, u"No box |  | task=0 done=0 due=- code=0"_s}
                                           << qint64(0);
    // Our own attributes, and a due date as a day (local midnight) or in RFC 822 form.
    QTest::newRow("own attributes") << QByteArray(R"(<opml version="2.0"><body>
  <outline text="Script" _note="echo hi" _code="true"/>
  <outline text="Due day" _complete="false" _due="2027-03-07"/>
  <outline text="Due RFC" _complete="false" _due="Sun, 07 Mar 2027 09:30:00 GMT"/>
</body></opml>)") << QStringList{u"Script | echo hi | task=0 done=0 due=- code=1"_s, u"Due day |  | task=1 done=0 due=2027-03-06T23:00:00.000Z code=0"_s, u"Due RFC |  | task=1 done=0 due=2027-03-07T09:30:00.000Z code=0"_s}
                                    << qint64(0);
    // An outline type nobody here knows is still imported, as a plain note, and counted.
    QTest::newRow("unknown type") << QByteArray(R"(<opml version="2.0"><body>
  <outline text="Standup" type="calendar" date="2027-03-07"/>
  <outline text="Plain" type="text"/>
</body></opml>)") << QStringList{u"Standup |  | task=0 done=0 due=- code=0"_s, u"Plain |  | task=0 done=0 due=- code=0"_s}
                                  << qint64(1);
}

// No outline may be lost, whatever its type or attributes: each expected line is one node, and the
// report must count the same number.
void TestTransferFormats::foreignOpmlImportsWhole()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, outline);
    QFETCH(qint64, unknownTypes);
    // A due date given only as a day means local midnight. In Berlin 2027-03-07 becomes 23:00 UTC
    // on the day before, which the expected lines rely on.
    const ZoneScope zone("Europe/Berlin");
    TempStore store;
    const ImportReport report = importAs(store, file, TransferFormat::Opml);
    QCOMPARE(fields(store), outline);
    QCOMPARE(report.nodes, int(outline.size()));
    QCOMPARE(report.unknownTypes, unknownTypes);
    // Every due date in these rows can be read, the RFC 822 one included, so this counter stays at
    // zero.
    QCOMPARE(report.unreadableDueDates, qint64(0));
}

// Covers the writer's own form and what people type by hand: other bullets, headings, tabs and
// files with no list at all.
void TestTransferFormats::markdownImport_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("outline");

    // Builds the expected line of a node that has only a title, so that the rows spell out just
    // the nodes with more to them.
    const auto plain = [](const QString &title, int depth = 0) {
        return QString(qsizetype(depth) * 2, u' ') + title + u" |  | task=0 done=0 due=- code=0"_s;
    };
    // The kind of bullet carries no meaning. Only the indentation sets the level, so four and five
    // are siblings of two although their marks differ.
    QTest::newRow("bullets of every kind") << QByteArray("- one\n  * two\n    + three\n  1. four\n  2) five\n- six\n")
                                           << QStringList{plain(u"one"_s), plain(u"two"_s, 1), plain(u"three"_s, 2),
                                                          plain(u"four"_s, 1), plain(u"five"_s, 1), plain(u"six"_s)};
    // A capital X counts as done, the date is accepted in two notations and leaves the title in
    // both, and a box with nothing after it is still a task with an empty title.
    QTest::newRow("task boxes and due dates")
        << QByteArray("- [ ] open due:2027-03-07\n- [x] done\n- [X] also done \xF0\x9F\x93\x85 2027-03-08\n- [ ]\n")
        << QStringList{u"open |  | task=1 done=0 due=2027-03-06T23:00:00.000Z code=0"_s, u"done |  | task=1 done=1 due=- code=0"_s,
                       u"also done |  | task=1 done=1 due=2027-03-07T23:00:00.000Z code=0"_s, u" |  | task=1 done=0 due=- code=0"_s};
    // A heading becomes a node, and list items go under the latest heading: alpha lies at depth 2
    // below Projects. Plain text under a heading is its page, and the next # closes everything
    // open.
    QTest::newRow("headings are parents")
        << QByteArray("# Work\nIntro text.\n## Projects\n- alpha\n- beta\n## Admin\n- taxes\n# Home\n- paint\n")
        << QStringList{u"Work | Intro text. | task=0 done=0 due=- code=0"_s, plain(u"Projects"_s, 1), plain(u"alpha"_s, 2),
                       plain(u"beta"_s, 2), plain(u"Admin"_s, 1), plain(u"taxes"_s, 2), plain(u"Home"_s), plain(u"paint"_s, 1)};
    // A line of = signs makes the line above it a heading. The --- follows a blank line, so it is
    // a rule and gives no node, and the text after it still goes to the heading's page.
    QTest::newRow("setext headings and rules") << QByteArray("Title\n=====\n- a\n\n---\nSub\n")
                                               << QStringList{u"Title | Sub | task=0 done=0 due=- code=0"_s, plain(u"a"_s, 1)};
    // Single line breaks within a paragraph are kept, and so is the blank line between two. The
    // item's own indentation of two blanks is removed.
    QTest::newRow("indented paragraphs are the page")
        << QByteArray("- item\n\n  First para\n  goes on.\n\n  Second para.\n  - child\n")
        << QStringList{u"item | First para\ngoes on.\n\nSecond para. | task=0 done=0 due=- code=0"_s, plain(u"child"_s, 1)};
    // A page that is only one fenced block becomes code without its fences and language name. The
    // second line has four blanks; two belong to the item, so two are left.
    QTest::newRow("one fenced block is a code page")
        << QByteArray("- script\n  ```sh\n  echo hi\n    indented\n  ```\n- tilde\n  ~~~\n  x\n  ~~~\n")
        << QStringList{u"script | echo hi\n  indented | task=0 done=0 due=- code=1"_s, u"tilde | x | task=0 done=0 due=- code=1"_s};
    // With other text next to it the block cannot become a code page, so the fence lines stay in
    // the page as text and the flag stays off.
    QTest::newRow("text and a fence is a text page")
        << QByteArray("- notes\n\n  Run this:\n  ```\n  make\n  ```\n")
        << QStringList{u"notes | Run this:\n```\nmake\n``` | task=0 done=0 due=- code=0"_s};
    // One tab counts as one level, and the carriage returns must not end up in the titles.
    QTest::newRow("tabs and CRLF") << QByteArray("- a\r\n\t- b\r\n\t\t- c\r\n")
                                   << QStringList{plain(u"a"_s), plain(u"b"_s, 1), plain(u"c"_s, 2)};
    // Without any list or heading each line that is not blank becomes a node of its own.
    QTest::newRow("plain lines of a text file") << QByteArray("Milk\nEggs\n\nBread\n")
                                                << QStringList{plain(u"Milk"_s), plain(u"Eggs"_s), plain(u"Bread"_s)};
    // The reverse of escapeMarkdownLine: the backslashes go and the signs stay, without being read
    // as marks.
    QTest::newRow("escapes undone") << QByteArray("- \\*not\\* \\[x\\] 1\\. a\n") << QStringList{plain(u"*not* [x] 1. a"_s)};
    // The byte \xe9 before a line break is not valid UTF-8, so the file is read as Latin-1 instead
    // of being refused or losing the letter.
    QTest::newRow("Latin-1 text") << QByteArray("- Caf\xe9\n") << QStringList{plain(u"Café"_s)};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

// Every row must import without loss, so an unusual but readable form never counts as a problem.
void TestTransferFormats::markdownImport()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, outline);
    const ZoneScope zone("Europe/Berlin");
    TempStore store;
    const ImportReport report = importAs(store, file, TransferFormat::Markdown);
    QCOMPARE(fields(store), outline);
    QCOMPARE(report.nodes, int(outline.size()));
    QVERIFY(report.lostNothing());
}

// The message column holds the full sentence shown to the user, which covers the counters, the
// choice between singular and plural, and the order of the parts.
void TestTransferFormats::leftOutValuesAreCounted_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<QStringList>("outline");
    QTest::addColumn<QString>("message");

    // Wraps the node texts in the smallest valid .tree document, so each row shows only what
    // differs.
    const auto tree = [](const char *nodes) { return QByteArray(R"({"version": 1, "tree": [)") + nodes + "]}"; };
    // The text has the shape of a date, but there is no month 13. The node keeps its other fields,
    // and the one after it is imported as usual.
    QTest::newRow("date that is no day") << tree(R"({"title": "A", "isTask": true, "dueDate": "2027-13-45"}, {"title": "B"})")
                                         << TransferFormat::Tree
                                         << QStringList{u"A |  | task=1 done=0 due=- code=0"_s, u"B |  | task=0 done=0 due=- code=0"_s}
                                         << u"Imported 2 nodes. 1 due date could not be read and was left empty."_s;
    // A number, an object and a boolean each count once. The third sits in a child node, so
    // counting has to go below the top level.
    QTest::newRow("dates of another type") << tree(R"({"title": "A", "dueDate": 20270307}, {"title": "B", "dueDate": {"day": 7}, "children": [{"title": "C", "dueDate": true}]})")
                                           << TransferFormat::Tree
                                           << QStringList{u"A |  | task=0 done=0 due=- code=0"_s, u"B |  | task=0 done=0 due=- code=0"_s,
                                                          u"  C |  | task=0 done=0 due=- code=0"_s}
                                           << u"Imported 3 nodes. 3 due dates could not be read and were left empty."_s;
    // These are ways of saying that there is no date, so nothing was lost and the message stays
    // short.
    QTest::newRow("no date, null or empty is no loss") << tree(R"({"title": "A", "dueDate": null}, {"title": "B", "dueDate": ""})")
                                                       << TransferFormat::Tree
                                                       << QStringList{u"A |  | task=0 done=0 due=- code=0"_s, u"B |  | task=0 done=0 due=- code=0"_s}
                                                       << u"Imported 2 nodes."_s;
    // The bad value is replaced by the later one before it matters, so it must not be counted
    // either.
    QTest::newRow("the last of repeated keys counts") << tree(R"({"title": "A", "dueDate": "bad", "dueDate": "2027-03-07T10:00:00Z"})")
                                                      << TransferFormat::Tree
                                                      << QStringList{u"A |  | task=0 done=0 due=2027-03-07T10:00:00.000Z code=0"_s}
                                                      << u"Imported 1 node."_s;
    // Creation and change times are counted apart from due dates, because they get the time of the
    // import and are not left empty.
    QTest::newRow("times and dates") << tree(R"({"title": "A", "createdAt": "yesterday", "updatedAt": 5, "dueDate": "soon"})")
                                     << TransferFormat::Tree << QStringList{u"A |  | task=0 done=0 due=- code=0"_s}
                                     << u"Imported 1 node. 1 due date could not be read and was left empty. 2 creation or change "
                                        u"times could not be read; the time of the import was used."_s;
    // The two unknown types differ, but what is counted is outlines and not kinds, so the number
    // is 2.
    QTest::newRow("OPML date and type") << QByteArray(R"(<opml version="2.0"><body><outline text="A" _complete="false" _due="next week"/>)"
                                                      R"(<outline text="B" type="mindmap"/><outline text="C" type="chart"/></body></opml>)")
                                        << TransferFormat::Opml
                                        << QStringList{u"A |  | task=1 done=0 due=- code=0"_s, u"B |  | task=0 done=0 due=- code=0"_s,
                                                       u"C |  | task=0 done=0 due=- code=0"_s}
                                        << u"Imported 3 nodes. 1 due date could not be read and was left empty. 2 outlines of an "
                                           u"unknown type were imported as plain notes."_s;
    // The unreadable date stays in the title, so the user still sees what was written, and it is
    // counted all the same.
    QTest::newRow("Markdown date kept in the title") << QByteArray("- [ ] Pay due:2027-13-45\n")
                                                     << TransferFormat::Markdown
                                                     << QStringList{u"Pay due:2027-13-45 |  | task=1 done=0 due=- code=0"_s}
                                                     << u"Imported 1 node. 1 due date could not be read and was left empty."_s;
}

// An import that had to leave values out still imports every node, and says how many of which kind.
void TestTransferFormats::leftOutValuesAreCounted()
{
    QFETCH(QByteArray, file);
    QFETCH(TransferFormat, format);
    QFETCH(QStringList, outline);
    QFETCH(QString, message);
    TempStore store;
    const ImportReport report = importAs(store, file, format);
    QCOMPARE(fields(store), outline);
    // The sentence is built from the report alone, so each counter in the report has to be right
    // for the text to match.
    QCOMPARE(importedMessage(report), message);
}

// Two formats times three extents make six rows. The names are put together at run time so that a
// failure says which pair it was.
void TestTransferFormats::directExportIsTheConvertedDocument_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<QString>("subtree");
    for (const TransferFormat format : {TransferFormat::Opml, TransferFormat::Markdown}) {
        const QString name = formatName(format);
        QTest::newRow(qPrintable(name + u" whole"_s)) << format << QString();
        // This root has children on two further levels, and its title needs escaping, which also
        // matters where the title is used in the head.
        QTest::newRow(qPrintable(name + u" subtree"_s)) << format << u"Task due:2026-01-01 due:2026-02-02x"_s;
        // A root without children is the smallest export and checks that opening and closing work
        // with nothing in between.
        QTest::newRow(qPrintable(name + u" leaf"_s)) << format << u"Empty code"_s;
    }
}

void TestTransferFormats::directExportIsTheConvertedDocument()
{
    // Written straight from the rows, or converted from the .tree document: the same file.
    QFETCH(TransferFormat, format);
    // An empty title stands for the whole store.
    QFETCH(QString, subtree);
    TempStore store;
    const QHash<QString, qint64> ids = awkwardTree(store);
    // Looks up the id by title. A title that is not in the tree would give 0, so the rows must use
    // titles spelled exactly as in awkwardTree.
    const std::optional<qint64> root = subtree.isEmpty() ? std::nullopt : std::optional(ids.value(subtree));
    DataIO io(store.helper.get());
    const QByteArray direct = await(io.exportUtf8(format, root));
    // Compares bytes, so a difference in blanks, line breaks or escaping counts too.
    QCOMPARE(direct, exportAs(store, format, root));
    // Two empty results would be equal as well; this makes sure that something was written.
    QVERIFY(direct.size() > 20);
    // The node with this word lies beside the chosen roots and not below them. It must therefore
    // be in the whole export and missing from both subtrees.
    if (!root)
        QVERIFY(direct.contains("Controls"));
    else
        QVERIFY(!direct.contains("Controls"));
}

// Builds the expected file from the nodes in the repository, with Qt doing the XML. A change to
// the hand-written output must therefore keep to Qt's indentation, escaping and way of closing
// empty elements.
void TestTransferFormats::opmlIsWhatQXmlStreamWriterWrites()
{
    // The writer writes XML by hand, to be as fast as the rows are read; these are the bytes
    // Qt's own XML writer gives for the same outlines, the characters XML cannot hold left out.
    TempStore store;
    awkwardTree(store);
    // Leaves out what XML 1.0 does not allow, so that Qt's writer receives only text it can write.
    const auto xmlSafe = [](const QString &text) {
        QString result;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // A character stored as two halves is copied in one step. The ++i consumes the second
            // half, which would otherwise be judged alone and dropped.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                result += c;
                result += text.at(++i);
            } else if (!c.isSurrogate() && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF
                       && (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')) {
                // Reached by ordinary characters only: a half without its partner, 0xFFFE, 0xFFFF
                // and controls below 0x20 are left out, except tab, LF and CR. 0x7F is not below
                // 0x20, so it stays.
                result += c;
            }
        }
        return result;
    };
    QByteArray expected;
    QXmlStreamWriter xml(&expected);
    // Line breaks and two blanks for each level are part of the comparison, so these settings must
    // match the layout the app writes.
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(u"opml"_s);
    xml.writeAttribute(u"version"_s, u"2.0"_s);
    xml.writeStartElement(u"head"_s);
    // The title of a whole export; an export of a subtree has the title of its root here.
    xml.writeTextElement(u"title"_s, u"Twiglore export"_s);
    xml.writeEndElement();
    xml.writeStartElement(u"body"_s);
    // Calls itself for the children while the parent's element is still open, which puts them
    // inside it.
    std::function<void(const QList<NodePtr> &)> write = [&](const QList<NodePtr> &nodes) {
        for (const NodePtr &node : nodes) {
            xml.writeStartElement(u"outline"_s);
            // Two layers in this order: first the title is protected from being read as markup,
            // then the characters XML cannot hold are removed. Qt adds the XML escaping.
            xml.writeAttribute(u"text"_s, xmlSafe(titleToOpmlText(node->title)));
            // An empty page is left out like a missing one, so reading the file cannot tell them
            // apart.
            if (node->content && !node->content->isEmpty())
                xml.writeAttribute(u"_note"_s, xmlSafe(*node->content));
            // The attribute doubles as the task mark: a note has none, while an open task has the
            // value false.
            if (node->isTask)
                xml.writeAttribute(u"_complete"_s, node->completed ? u"true"_s : u"false"_s);
            // toIsoString keeps the kind of the date: a UTC value ends in Z, and a local one stays
            // a wall-clock time without a zone.
            if (node->dueDate)
                xml.writeAttribute(u"_due"_s, node->dueDate->toIsoString());
            if (node->isCode)
                xml.writeAttribute(u"_code"_s, u"true"_s);
            // A rule is written only for a task and only when it has text, so the empty rule in
            // the tree leaves no attribute.
            if (node->isTask && node->repeatRule && !node->repeatRule->isEmpty())
                xml.writeAttribute(u"_repeat"_s, xmlSafe(*node->repeatRule));
            // The attributes must all be written before this call, because the first child closes
            // the start tag.
            write(await(store.repo->getChildren(*node->id)));
            // For a node without children Qt turns the open start tag into a single self-closing
            // element.
            xml.writeEndElement();
        }
    };
    write(await(store.repo->getRootNodes()));
    // Closes body, and the next line closes opml, before the document is ended.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    DataIO io(store.helper.get());
    QCOMPARE(QString::fromUtf8(await(io.exportUtf8(TransferFormat::Opml))), QString::fromUtf8(expected));
}

// Runs without a GUI: a QCoreApplication supplies the event loop that asynchronous work needs, so
// no display has to be present.
QTEST_GUILESS_MAIN(TestTransferFormats)
#include "test_transfer_formats.moc"
