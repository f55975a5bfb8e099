// The OPML reader and writer and the Markdown writer: a hand-written OPML file in, the same tree
// out as OPML and Markdown (compared with hand-written files), refusals that change nothing, and
// the escaping of titles in both directions.

#include <algorithm>
#include <functional>

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "transfer/markdown_writer.h"
#include "transfer/opml_reader.h"
#include "transfer/opml_writer.h"
#include "transfer/transfer_format.h"

using namespace twiglore;
using namespace twiglore::test;
using nlohmann::ordered_json;
using namespace Qt::StringLiterals;

namespace {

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
    QStringList lines;
    std::function<void(const QVariant &, int)> visit = [&](const QVariant &parent, int depth) {
        const QString sql = parent.isNull()
            ? QStringLiteral("SELECT id, title, content, is_task, completed FROM nodes WHERE parent_id IS NULL "
                             "AND sync_deleted = 0 ORDER BY sort_order, id")
            : QStringLiteral("SELECT id, title, content, is_task, completed FROM nodes WHERE parent_id = %1 "
                             "AND sync_deleted = 0 ORDER BY sort_order, id")
                  .arg(parent.toLongLong());
        for (const Row &row : store.db().query(sql)) {
            QString line = QString(depth * 2, QLatin1Char(' '));
            if (row.value("is_task").toInt())
                line += row.value("completed").toInt() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
            line += row.value("title").toString();
            if (!row.value("content").isNull())
                line += QStringLiteral(" | ") + row.value("content").toString();
            lines << line;
            visit(row.value("id"), depth + 1);
        }
    };
    visit(QVariant(), 0);
    return lines;
}

QByteArray exportAs(TempStore &store, TransferFormat format, std::optional<qint64> subtree = std::nullopt)
{
    DataIO io(store.helper.get());
    const QByteArray json = subtree ? await(io.exportSubtreeJsonUtf8(*subtree)) : await(io.exportJsonUtf8());
    return convertExport(json, format);
}

int importOpml(TempStore &store, const QByteArray &bytes, bool replace = false)
{
    DataIO io(store.helper.get());
    return await(importInFormat(io, bytes, TransferFormat::Opml, std::nullopt, replace));
}

} // namespace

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
    void repeatingTasksCarryTheirRule();
};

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
        u"Reading list"_s,
        u"  [x] Done book | Loved it"_s,
        u""_s,
        u"Untitled | no text attribute"_s,
    };
    QCOMPARE(outline(store), expected);
}

void TestTransferFormats::repeatingTasksCarryTheirRule()
{
    TempStore store;
    auto weekly = TreeNode::create(u"Bins"_s);
    weekly->isTask = true;
    weekly->dueDate = DateTime::parse(u"2027-03-01T00:00:00.000Z"_s);
    weekly->repeatRule = u"FREQ=WEEKLY;BYDAY=MO"_s;
    const qint64 bins = await(store.repo->insertNode(weekly));
    auto once = TreeNode::create(u"Once"_s);
    once->isTask = true;
    once->parentId = bins;
    await(store.repo->insertNode(once));

    // .tree: "repeat" right after "dueDate", only on the repeating task.
    DataIO io(store.helper.get());
    const QByteArray json = await(io.exportJsonUtf8());
    const QString text = QString::fromUtf8(json);
    QVERIFY2(text.contains(u"\"dueDate\": \"2027-03-01T00:00:00.000Z\",\n      \"repeat\": \"FREQ=WEEKLY;BYDAY=MO\",\n      \"createdAt\""_s),
             qPrintable(text));
    QCOMPARE(text.count(u"\"repeat\""_s), 1);
    const ordered_json document = ordered_json::parse(json.toStdString());
    const ordered_json &node = document["tree"][0];
    std::vector<std::string> keys;
    for (auto it = node.begin(); it != node.end(); ++it)
        keys.push_back(it.key());
    const auto due = std::find(keys.begin(), keys.end(), "dueDate");
    QVERIFY(due != keys.end() && due + 1 != keys.end() && *(due + 1) == "repeat");
    QVERIFY(!document["tree"][0]["children"][0].contains("repeat"));

    // OPML: an attribute beside the task's state.
    const QString opml = QString::fromUtf8(convertExport(json, TransferFormat::Opml));
    QVERIFY2(opml.contains(u"<outline text=\"Bins\" _complete=\"false\" _repeat=\"FREQ=WEEKLY;BYDAY=MO\">"_s), qPrintable(opml));
    QCOMPARE(opml.count(u"_repeat"_s), 1);

    // Read back, the rule comes with the task, and the file writes the same again.
    TempStore again;
    DataIO into(again.helper.get());
    QCOMPARE(await(importInFormat(into, json, TransferFormat::Tree, std::nullopt, true)), 2);
    QCOMPARE(outline(again), outline(store));
    QCOMPARE(again.db().scalar(u"SELECT repeat_rule FROM nodes WHERE title = 'Bins'"_s).toString(),
             u"FREQ=WEEKLY;BYDAY=MO"_s);
    QVERIFY(again.db().scalar(u"SELECT repeat_rule FROM nodes WHERE title = 'Once'"_s).isNull());
    ordered_json back = ordered_json::parse(await(DataIO(again.helper.get()).exportJsonUtf8()).toStdString());
    ordered_json first = ordered_json::parse(json.toStdString());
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
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             await(importInFormat(broken, R"({"version": 1, "tree": [{"title": "T", "repeat": 7}]})",
                                                  TransferFormat::Tree, std::nullopt, true)));
    QCOMPARE(refused.db().scalar(u"SELECT COUNT(*) FROM nodes"_s).toInt(), 0);
}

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
    QCOMPARE(exportAs(again, TransferFormat::Opml), opml);

    // A subtree export names its root in the head.
    const qint64 reading = store.db().scalar(u"SELECT id FROM nodes WHERE title = 'Reading list'"_s).toLongLong();
    QCOMPARE(QString::fromUtf8(exportAs(store, TransferFormat::Opml, reading)),
             uR"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0">
  <head>
    <title>Reading list</title>
  </head>
  <body>
    <outline text="Reading list">
      <outline text="Done book" _note="Loved it" _complete="true"/>
    </outline>
  </body>
</opml>
)"_s);
}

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
    QTest::newRow("entity expansion") << QByteArray("<!DOCTYPE opml [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                                    "<opml version=\"2.0\"><body><outline text=\"&b;&b;\"/></body></opml>")
                                      << u"OPML files with a DOCTYPE are not accepted."_s;
    QTest::newRow("undeclared entity") << QByteArray("<opml version=\"2.0\">\n<body>\n<outline text=\"&x;\"/></body></opml>")
                                       << u"Line 3, column 18: Entity 'x' not declared."_s;
    QTest::newRow("unclosed outline") << QByteArray("<opml version=\"2.0\">\n  <body>\n    <outline text=\"a\">\n  </body>\n</opml>\n")
                                      << u"Line 4, column 9: Opening and ending tag mismatch."_s;
    QTest::newRow("text after root") << QByteArray("<opml version=\"2.0\"><body/></opml>junk")
                                     << u"Line 1, column 35: Extra content at end of document."_s;
    QTest::newRow("empty file") << QByteArray() << u"Line 1, column 0: Premature end of document."_s;
    QTest::newRow("not opml") << QByteArray("<html><body><outline text=\"a\"/></body></html>")
                              << u"Not an OPML file: the root element is <html>."_s;
    QTest::newRow("no body") << QByteArray("<opml version=\"2.0\"><head><title>t</title></head></opml>")
                             << u"Not an OPML file: it has no <body>."_s;
}

void TestTransferFormats::refusedFilesChangeNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    TempStore store;
    const qint64 keep = store.add(u"Keep me"_s);
    store.add(u"Child"_s, keep);
    const QStringList before = outline(store);

    // Even "replace" removes nothing when the file is refused.
    DataIO io(store.helper.get());
    QList<qint64> reports;
    io.setProgressListener([&reports](LongWork, qint64 done, qint64) { reports << done; });
    QString failure;
    try {
        // The file is read on the import's worker, not on this thread: the refusal comes through
        // the task, and until then a write waits for the worker.
        QCoro::Task<int> pending = importInFormat(io, file, TransferFormat::Opml, std::nullopt, true);
        bool writable = false;
        detachTask([](DatabaseHelper *helper, bool *free) -> QCoro::Task<> {
            co_await helper->database();
            *free = true;
        }(store.helper.get(), &writable),
                   lcStore, "waiting write:");
        QVERIFY2(!writable, "the file was read before the import's worker started");
        await(std::move(pending));
    } catch (const FormatError &e) {
        failure = e.message();
    }
    QVERIFY2(failure.contains(message), qPrintable(failure));
    QCOMPARE(outline(store), before);
    // The progress shown ends as for any failed import.
    QCOMPARE(reports, QList<qint64>{0});
}

void TestTransferFormats::opmlImportUnderNodeAndIntoEmptyBody()
{
    TempStore store;
    const qint64 parent = store.add(u"Parent"_s);
    store.add(u"Existing"_s, parent);
    DataIO io(store.helper.get());
    const QByteArray file = "<opml version=\"1.0\"><head/><body><outline text=\"New\"><outline text=\"Deep\"/></outline>"
                            "<unknown><outline text=\"skipped\"/></unknown></body></opml>";
    QCOMPARE(await(importInFormat(io, file, TransferFormat::Opml, parent, false)), 2);
    QCOMPARE(outline(store), (QStringList{u"Parent"_s, u"  Existing"_s, u"  New"_s, u"    Deep"_s}));

    QCOMPARE(await(importInFormat(io, "<opml><body/></opml>", TransferFormat::Opml, std::nullopt, true)), 0);
    QVERIFY(outline(store).isEmpty());
}

void TestTransferFormats::opmlTitleEscapingRoundTrips_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"Groceries"_s << u"Groceries"_s;
    QTest::newRow("ampersand") << u"Tom & Jerry"_s << u"Tom & Jerry"_s;
    QTest::newRow("comparison") << u"a < b > c"_s << u"a < b > c"_s;
    QTest::newRow("tag-like") << u"<b>bold</b>"_s << u"&lt;b>bold&lt;/b>"_s;
    QTest::newRow("reference-like") << u"&amp; &#169; &nbsp;"_s << u"&amp;amp; &amp;#169; &amp;nbsp;"_s;
    QTest::newRow("unknown name") << u"&copy;"_s << u"&copy;"_s;
    QTest::newRow("escaping forms no tag") << u"<a <b>"_s << u"&lt;a &lt;b>"_s;
    QTest::newRow("double open") << u"<<b>"_s << u"<&lt;b>"_s;
}

void TestTransferFormats::opmlTitleEscapingRoundTrips()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QCOMPARE(titleToOpmlText(title), text);
    QCOMPARE(opmlTextToTitle(text), title);

    // The same through a whole file.
    ordered_json document = {{"version", 1}, {"tree", ordered_json::array({{{"title", title.toStdString()}}})}};
    const ordered_json back = readOpml(writeOpml(document));
    QCOMPARE(QString::fromStdString(back["tree"][0]["title"].get<std::string>()), title);
}

void TestTransferFormats::opmlWriterStaysWellFormed()
{
    // Controls XML cannot hold are left out; line breaks and tabs in pages survive.
    const QString title = QStringLiteral("bell\x07 and nul") + QChar(0) + QStringLiteral("!");
    const ordered_json document = {
        {"version", 1},
        {"tree", ordered_json::array({{{"title", title.toStdString()}, {"content", "line\n\ttabbed\r\nend"}, {"isTask", true}, {"completed", false}}})}};
    const ordered_json back = readOpml(writeOpml(document));
    const ordered_json &node = back["tree"][0];
    QCOMPARE(QString::fromStdString(node["title"].get<std::string>()), u"bell and nul!"_s);
    QCOMPARE(QString::fromStdString(node["content"].get<std::string>()), u"line\n\ttabbed\r\nend"_s);
    QCOMPARE(node["isTask"].get<bool>(), true);
    QCOMPARE(node["completed"].get<bool>(), false);
}

void TestTransferFormats::markdownEscapesTitlesAndFencesCode()
{
    TempStore store;
    const qint64 root = store.add(u"*Not* a [link] # or `code`"_s);
    auto code = TreeNode::create(u"1. Script"_s);
    code->parentId = root;
    code->isCode = true;
    code->content = u"echo ```quoted```\n\n  indented\n"_s;
    await(store.repo->insertNode(code, *code->content));
    auto task = TreeNode::create(u"- dash task"_s);
    task->parentId = root;
    task->isTask = true;
    task->content = u"# not a heading\n> not a quote\n\nsecond paragraph with <html> & &amp;\n\n"_s;
    await(store.repo->insertNode(task, *task->content));
    auto blank = TreeNode::create(u"Blank page"_s);
    blank->content = u"  \n"_s;
    await(store.repo->insertNode(blank, *blank->content));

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

void TestTransferFormats::markdownLineEscapes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << u"Just words, e.g. this (really)."_s << u"Just words, e.g. this (really)."_s;
    QTest::newRow("emphasis") << u"a *b* _c_ ~d~"_s << u"a \\*b\\* \\_c\\_ \\~d\\~"_s;
    QTest::newRow("backslash") << u"C:\\path"_s << u"C:\\\\path"_s;
    QTest::newRow("heading") << u"#tag"_s << u"\\#tag"_s;
    QTest::newRow("hash inside") << u"issue #4"_s << u"issue #4"_s;
    QTest::newRow("plus item") << u"+ more"_s << u"\\+ more"_s;
    QTest::newRow("rule") << u"---"_s << u"\\---"_s;
    QTest::newRow("numbered") << u"12) twelve"_s << u"12\\) twelve"_s;
    QTest::newRow("year") << u"2026 plans"_s << u"2026 plans"_s;
    QTest::newRow("indented quote") << u"  > quoted"_s << u"  \\> quoted"_s;
    QTest::newRow("reference") << u"&copy; & co &#38;"_s << u"\\&copy; & co \\&#38;"_s;
    QTest::newRow("html and table") << u"<br> | x"_s << u"\\<br\\> \\| x"_s;
}

void TestTransferFormats::markdownLineEscapes()
{
    QFETCH(QString, line);
    QFETCH(QString, escaped);
    QCOMPARE(escapeMarkdownLine(line), escaped);
}

void TestTransferFormats::formatChoiceByNameAndPath()
{
    QCOMPARE(formatForPath(u"/x/outline.OPML"_s), TransferFormat::Opml);
    QCOMPARE(formatForPath(u"notes.md"_s), TransferFormat::Markdown);
    QCOMPARE(formatForPath(u"backup.json"_s), TransferFormat::Tree);
    QCOMPARE(formatForPath(u"no-extension"_s), TransferFormat::Tree);
    QVERIFY(formatFromName(u"markdown"_s) == TransferFormat::Markdown);
    QVERIFY(formatFromName(u" OPML "_s) == TransferFormat::Opml);
    QVERIFY(!formatFromName(u"xml"_s));
    QCOMPARE(withFormatExtension(u"Notebook-2026-03-07.tree"_s, TransferFormat::Opml), u"Notebook-2026-03-07.opml"_s);
    QVERIFY(isImportablePath(u"a.opml"_s));
    QVERIFY(!isImportablePath(u"a.md"_s));

    // Markdown only goes out.
    TempStore store;
    DataIO io(store.helper.get());
    QVERIFY_THROWS_EXCEPTION(ArgumentError, importInFormat(io, "- a", TransferFormat::Markdown));
}

QTEST_GUILESS_MAIN(TestTransferFormats)
#include "test_transfer_formats.moc"
