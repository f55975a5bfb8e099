// DataIO: the .tree document written byte for byte, the import's checks and element rules, and the
// all-or-nothing import.

#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#include <QTimer>

#include <nlohmann/json.hpp>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "transfer/exported_tree.h"
#include "transfer/transfer_format.h"
#include "transfer/tree_document.h"
#include "tree/tree_provider.h"

// The data tables below use both enums as column types. QTest keeps each cell with its meta type
// and QFETCH reads it back by that type, so the types have to be known to Qt's meta-object system.
Q_DECLARE_METATYPE(twiglore::LongWork)
Q_DECLARE_METATYPE(twiglore::TransferFormat)

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

/// The failure of `task` as (kind, message), or nothing when it succeeded.
struct Failure
{
    // Holds "TypeError", "FormatError" or "ArgumentError" for the application's own errors, and
    // "other" for whatever else derives from std::exception. Tests compare it as text, so a new
    // catch clause in failureOf needs its own spelling here.
    QString kind;
    QString message;
};

// Turns an outcome into a value: awaiting the task rethrows whatever it threw, and the matching
// clause makes a Failure of it. The task is taken by value so that the coroutine frame owns it
// across suspensions. A successful result is dropped, since the callers look only for the error.
template <typename T>
QCoro::Task<std::optional<Failure>> failureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const TypeError &e) {
        co_return Failure{QStringLiteral("TypeError"), e.message()};
    } catch (const FormatError &e) {
        co_return Failure{QStringLiteral("FormatError"), e.message()};
    } catch (const ArgumentError &e) {
        co_return Failure{QStringLiteral("ArgumentError"), e.message()};
    } catch (const std::exception &e) {
        // The general clause has to stay last. Clauses are tried in order, so placed earlier it
        // would catch those of the specific errors that derive from std::exception and report them
        // as "other".
        co_return Failure{QStringLiteral("other"), errorText(e)};
    }
    co_return std::nullopt;
}

// The blocking form for test bodies: waitFor runs an event loop until the coroutine is done, so
// timers and work finishing on other threads are still served meanwhile.
template <typename T>
std::optional<Failure> failure(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(failureOf(std::move(task)));
}

// Accepts three or six fraction digits and a closing Z. "2026-01-02T00:00:00.500Z" matches, while
// ".5Z" or an offset such as "+00:00" at the end does not.
const QRegularExpression kCanonicalUtc(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));
// The same form with the Z left out. The two patterns exclude each other, so a match here also
// proves that no zone was written.
const QRegularExpression kLocalNoZone(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)"));

// The text must be one DateTime::parse accepts, because the optional is dereferenced without a
// check. Use it for literals in tests, not for values read from a store.
DateTime utc(const char *text)
{
    return *DateTime::parse(QString::fromLatin1(text));
}

// Parses into ordered_json, which keeps members in document order, so comparing two results also
// compares the order in which members were written. Invalid text throws, which fails the calling
// test.
ordered_json parse(const QString &text)
{
    return ordered_json::parse(text.toStdString());
}

/// The document without its "exportedAt", which changes with every export.
ordered_json withoutStamp(const QString &text)
{
    ordered_json document = parse(text);
    document.erase("exportedAt");
    return document;
}

/// Replaces the "exportedAt" value by a marker after checking its form.
QString stamped(QString text)
{
    // The value alone is captured, so the replacement below leaves the quotes and the spacing
    // around it in place for the byte comparison. Being static, the pattern is compiled once for
    // all calls.
    static const QRegularExpression stamp(QStringLiteral("\"exportedAt\": \"([^\"]*)\""));
    const QRegularExpressionMatch m = stamp.match(text);
    // A missing or malformed stamp gives a text that differs from any expected document, and the
    // comparison then prints it. Two texts without the member both get the same prefix, so
    // comparing them with each other still compares their whole content.
    if (!m.hasMatch() || !kCanonicalUtc.match(m.captured(1)).hasMatch())
        return QStringLiteral("bad exportedAt in: ") + text;
    return text.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("<now>"));
}

// Counts rows marked deleted too, as the query has no filter on sync_deleted. Tests that expect a
// number here must include their tombstones.
qint64 rowCount(TempStore &store)
{
    return store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
}

QStringList titles(const QList<NodePtr> &nodes)
{
    QStringList list;
    for (const NodePtr &node : nodes)
        list << node->title;
    return list;
}

/// A document of `count` root nodes with a page each, to keep an import busy for a while; titled
/// "<title> <n>", tasks when `tasks` is set.
QByteArray flatDocument(int count, const QByteArray &title = "imported", bool tasks = false)
{
    QByteArray document = R"({"version": 1, "tree": [)";
    // Titles are numbered from 0, so flatDocument(3) holds "imported 0" to "imported 2" and a
    // document of 20,000 ends with "imported 19999". The title is spliced in unescaped and must
    // therefore hold no quote, backslash or control character.
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            document += ',';
        document += R"({"title": ")" + title + ' ' + QByteArray::number(i) + R"(", "content": "some words on a page")"
            + (tasks ? R"(, "isTask": true})" : "}");
    }
    return document + "]}";
}

/// Every row of the table as text, to see that nothing changed.
QString storeText(TempStore &store)
{
    QStringList rows;
    // Deleted rows are listed as well, with their sync_deleted mark, so a change that merely moved
    // rows to the trash shows up. The fixed order by id makes two texts comparable.
    for (const Row &row : store.db().query(QStringLiteral("SELECT id, parent_id, title, sort_order, sync_deleted FROM nodes ORDER BY id")))
        rows << QStringList{row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("parent_id")).toString(),
                            row.value(QStringLiteral("title")).toString(), row.value(QStringLiteral("sort_order")).toString(),
                            row.value(QStringLiteral("sync_deleted")).toString()}
                    .join(QLatin1Char('|'));
    return rows.join(QLatin1Char('\n'));
}

/// Every column an import writes, row by row in id order, parents as the ordinal of their row
/// (ids differ between stores) and times of writing (missing timestamps) as "<now>".
QString importedRows(TempStore &store, const DateTime &startedAt)
{
    QStringList rows;
    // Maps a row's id to its place in id order. Two stores may number the same nodes differently,
    // but a parent's place among the rows is the same in both.
    QHash<qint64, int> ordinal;
    // Values at or after startedAt become "<now>", because two imports run at slightly different
    // moments. The caller must take startedAt before either import begins. Null gives an empty
    // text, and a value that does not parse is returned as stored, so neither is hidden by the
    // marker.
    const auto stamp = [&startedAt](const QVariant &value) {
        const std::optional<DateTime> time = value.isNull() ? std::nullopt : DateTime::parse(value.toString());
        return time && *time >= startedAt ? QStringLiteral("<now>") : value.toString();
    };
    for (const Row &row : store.db().query(QStringLiteral(
             "SELECT id, parent_id, sort_order, title, content, content_text, is_expanded, is_code, is_task, "
             "completed, due_date, created_at, updated_at FROM nodes ORDER BY id"))) {
        // The size is read before the row goes in, so the first row gets 0, the second 1 and so
        // on.
        ordinal.insert(row.value(QStringLiteral("id")).toLongLong(), int(ordinal.size()));
        const QVariant parent = row.value(QStringLiteral("parent_id"));
        // A root shows as "-". A parent that has not been met yet, which means one with a higher
        // id than its child, shows as -1, so rows written in the wrong order differ visibly from
        // rows written parent first.
        QStringList fields{parent.isNull() ? QStringLiteral("-") : QString::number(ordinal.value(parent.toLongLong(), -1))};
        // A null column is spelled out, as toString() would turn both null and an empty text into
        // the same empty field. An absent page and an empty page must stay distinguishable in the
        // comparison.
        for (const char *column : {"sort_order", "title", "content", "content_text", "is_expanded", "is_code", "is_task",
                                   "completed", "due_date"})
            fields << (row.value(QLatin1String(column)).isNull() ? QStringLiteral("<null>") : row.value(QLatin1String(column)).toString());
        fields << stamp(row.value(QStringLiteral("created_at"))) << stamp(row.value(QStringLiteral("updated_at")));
        rows << fields.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// Inserts a node with chosen timestamps, which tests need when they compare exported dates as
// exact text. The page itself is passed as its plain text too, and a node without a page passes an
// empty one. Returns the new row's id.
qint64 insert(TempStore &store, NodePtr node, const char *created, const char *updated)
{
    const QString plain = node->content.value_or(QString());
    return await(store.repo->insertNode(node, plain, utc(created), utc(updated)));
}

} // namespace

// Tests for import and export, each run by QTest as a slot. Those that touch a store build their
// own TempStore, so they share no rows and can run alone or in any order. Most drive a DataIO over
// that store and then check the result through the repository or plain SQL, so that an error in
// the export cannot hide one in the import.
class TestDataIO : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs slots by name: the one ending in _data fills a table, then the slot without the
    // suffix runs once per row. Renaming one of a pair without the other leaves the test without
    // its data.
    void importLeavesControlCharactersOut_data();
    void importLeavesControlCharactersOut();
    void documentIsByteExact();
    void roundTripKeepsEverythingButIdentity();
    void layoutIsTheLibrarysOwnForAnyShape();
    void emptyStore();
    void versionTable_data();
    void versionTable();
    void shapeErrors_data();
    void shapeErrors();
    void elementRules();
    void textReadsAsTheParsedDocument_data();
    void textReadsAsTheParsedDocument();
    void typeErrorLeavesStoreUnchanged_data();
    void typeErrorLeavesStoreUnchanged();
    void importUnderNodeAppendsAfterChildren();
    void unparsableStoredTimestampExportsWithoutZ();
    void subtreeRootNotFound();
    void subtreeOfDamagedParentCycleEnds();
    void rowsAsStoredReadAsTheirNodes_data();
    void rowsAsStoredReadAsTheirNodes();
    void exportToFileWritesTheExport_data();
    void exportToFileWritesTheExport();
    void exportToFileFailureKeepsTheFileThatWasThere();
    void deeplyNestedDocumentImports();
    void progressCountsNodes();
    void progressText_data();
    void progressText();
    void windowKeepsRunningDuringImport();
    void editDuringImportLandsAfterIt();
    void readsThatOnlyShowRowsDoNotWaitForAnImport();
    void cancelLeavesEverythingAsItWas_data();
    void cancelLeavesEverythingAsItWas();
};

void TestDataIO::documentIsByteExact()
{
    TempStore store;
    auto root = TreeNode::create(QStringLiteral("Café ☕"));
    root->isExpanded = true;
    // The two stamps differ in precision on purpose: the expected text keeps three digits for the
    // first and six for the second. The child's stamps below cover padding, where "00:00:00Z"
    // becomes ".000Z" and "00:00:00.5Z" becomes ".500Z".
    const qint64 rootId = insert(store, root, "2026-03-07T14:05:09.123Z", "2026-03-07T14:05:09.123456Z");
    auto child = TreeNode::create(QStringLiteral("Plan"));
    child->parentId = rootId;
    child->content = QStringLiteral("line 1\nsay \"hi\"\t/");
    child->isTask = true;
    child->completed = true;
    child->isCode = true;
    child->dueDate = utc("2026-03-08T23:00:00Z");
    insert(store, child, "2026-01-01T00:00:00Z", "2026-01-02T00:00:00.5Z");
    // Deleted nodes are not part of any export.
    await(store.repo->deleteNode(store.add(QStringLiteral("Gone"), rootId)));

    // In a raw string the backslashes are part of the expected bytes: the page's newline, quotes
    // and tab appear as two-character escapes, while its slash and the non-ASCII title stand as
    // they are. The block ends with the closing bracket of "tree", so both documents below can
    // share it.
    const QString nodes = QStringLiteral(R"(    {
      "title": "Café ☕",
      "content": null,
      "isExpanded": true,
      "isCode": false,
      "isTask": false,
      "completed": false,
      "dueDate": null,
      "createdAt": "2026-03-07T14:05:09.123Z",
      "updatedAt": "2026-03-07T14:05:09.123456Z",
      "children": [
        {
          "title": "Plan",
          "content": "line 1\nsay \"hi\"\t/",
          "isExpanded": false,
          "isCode": true,
          "isTask": true,
          "completed": true,
          "dueDate": "2026-03-08T23:00:00.000Z",
          "createdAt": "2026-01-01T00:00:00.000Z",
          "updatedAt": "2026-01-02T00:00:00.500Z",
          "children": []
        }
      ]
    }
  ])");
    const QString whole = QStringLiteral("{\n  \"version\": 1,\n  \"exportedAt\": \"<now>\",\n  \"tree\": [\n") + nodes
        + QStringLiteral("\n}");
    // A subtree export differs from a whole one in a single member, the root's title, which stands
    // between "exportedAt" and "tree". The root node itself is still the one element of the tree.
    const QString subtree = QStringLiteral("{\n  \"version\": 1,\n  \"exportedAt\": \"<now>\",\n"
                                           "  \"subtreeRoot\": \"Café ☕\",\n  \"tree\": [\n")
        + nodes + QStringLiteral("\n}");

    DataIO io(store.helper.get());
    QCOMPARE(stamped(await(io.exportJson())), whole);
    QCOMPARE(stamped(await(io.exportSubtreeJson(rootId))), subtree);
}

void TestDataIO::roundTripKeepsEverythingButIdentity()
{
    TempStore store;
    auto a = TreeNode::create(QStringLiteral("A"));
    a->content = QStringLiteral("page of A");
    a->isExpanded = true;
    const qint64 aId = insert(store, a, "2020-01-02T03:04:05.678Z", "2021-05-06T07:08:09.123456Z");
    // An empty title is a legal title and must come back empty. It must not be taken for a missing
    // one, which an import names "Untitled".
    auto b = TreeNode::create(QString());
    b->parentId = aId;
    b->isTask = true;
    b->dueDate = utc("2026-03-07T23:00:00.000Z");
    const qint64 bId = insert(store, b, "2020-02-02T00:00:00Z", "2020-02-03T00:00:00Z");
    auto c = TreeNode::create(QStringLiteral("C"));
    c->parentId = aId;
    c->isCode = true;
    c->completed = true;
    // This sets the optional to an empty text, whereas B's content is left unset. Whatever the
    // first export writes for each of them, the second must write the same again.
    c->content = QString();
    insert(store, c, "2020-03-02T00:00:00Z", "2020-03-03T00:00:00Z");
    store.add(QStringLiteral("D"), bId);
    store.add(QStringLiteral("E"));

    DataIO io(store.helper.get());
    const QString first = await(io.exportJson());
    // Five nodes: A with its children B and C, D below B, and E at the top level. The count covers
    // every level and not just the two roots.
    QCOMPARE(await(io.importJson(first)), 5);

    // The copies stand after the originals at the top level and hold the same document.
    const ordered_json before = withoutStamp(first);
    const ordered_json after = withoutStamp(await(io.exportJson()));
    // Two original roots and two copies. The first pair is compared with the earlier export to
    // show that merging did not touch what was there, the second pair to show that the copies
    // equal it.
    QCOMPARE(after["tree"].size(), size_t(4));
    QVERIFY(after["tree"][0] == before["tree"][0] && after["tree"][1] == before["tree"][1]);
    QVERIFY(after["tree"][2] == before["tree"][0]);
    QVERIFY(after["tree"][3] == before["tree"][1]);

    // New rows, new sync ids, dirty, with their page text searchable.
    const QList<NodePtr> roots = await(store.repo->getRootNodes());
    QCOMPARE(titles(roots), (QStringList{"A", "E", "A", "E"}));
    // An id above E's shows that the copy is a new row. Export carries no ids, so nothing in the
    // document could tie the copy to its original.
    QVERIFY(*roots[2]->id > *roots[1]->id);
    QVERIFY(roots[2]->syncId && roots[2]->syncId != roots[0]->syncId);
    QCOMPARE(store.column(*roots[2]->id, QStringLiteral("sync_dirty")).toLongLong(), 1);
    QCOMPARE(store.column(*roots[2]->id, QStringLiteral("content_text")).toString(), QStringLiteral("page of A"));
    // The timestamp comes from the document and not from the moment of writing, and all six
    // fraction digits survive the round trip.
    QCOMPARE(store.column(*roots[2]->id, QStringLiteral("updated_at")).toString(),
             QStringLiteral("2021-05-06T07:08:09.123456Z"));
}

void TestDataIO::layoutIsTheLibrarysOwnForAnyShape()
{
    // The writer streams one node at a time; whatever the shape, its text must equal one
    // pretty-printing of the whole document by the JSON library.
    TempStore store;
    const qint64 a = store.add(QStringLiteral("A"));
    const qint64 a1 = store.add(QStringLiteral("A1"), a);
    store.add(QStringLiteral("A1a"), a1);
    const qint64 a1b = store.add(QStringLiteral("A1b"), a1);
    store.add(QStringLiteral("A1b-i"), a1b);
    store.add(QStringLiteral("A2"), a);
    store.add(QStringLiteral("B"));
    const qint64 c = store.add(QStringLiteral("C \"quoted\"\n{braces} [brackets]"));
    store.add(QStringLiteral("C1"), c);
    // Every character the library escapes in its own way, and some it leaves as they are, in a
    // title and in a page; a task with a due date beside nodes without page or date.
    const QString awkward = QStringLiteral("\\ \b\f\n\r\t \x01\x1f\x7f / \u00e9 \u20ac \U0001F331 end");
    const qint64 d = store.add(awkward, c);
    // Set by SQL directly, so that the row holds exactly these values in every exported column
    // without passing through a node first.
    store.db().execute(QStringLiteral("UPDATE nodes SET content = ?, is_task = 1, completed = 1, is_code = 1, "
                                      "is_expanded = 1, due_date = '2026-04-01T22:00:00.000Z' WHERE id = ?"),
                       {QStringLiteral("page ") + awkward, d});

    DataIO io(store.helper.get());
    // The shapes are the whole outline, a subtree with several levels, a subtree holding a single
    // child, and one whose root title has quotes and a newline in it, which must also be escaped
    // in "subtreeRoot".
    for (const QByteArray &text : {await(io.exportJsonUtf8()), await(io.exportSubtreeJsonUtf8(a)),
                                   await(io.exportSubtreeJsonUtf8(a1b)), await(io.exportSubtreeJsonUtf8(c))}) {
        // Reprinting needs ordered_json: a plain json object sorts its keys, and the text would
        // differ even from a correct export. An indent of 2 is the layout the writer has to match.
        const std::string reprinted = ordered_json::parse(text.toStdString()).dump(2);
        QCOMPARE(text, QByteArray::fromStdString(reprinted));
    }
    // The two exports are made one after the other and may carry different stamps, so their
    // lengths are compared instead of their bytes.
    QCOMPARE(await(io.exportJson()).toUtf8().size(), await(io.exportJsonUtf8()).size());
}

void TestDataIO::emptyStore()
{
    TempStore store;
    DataIO io(store.helper.get());
    const QString document = await(io.exportJson());
    QCOMPARE(stamped(document), QStringLiteral("{\n  \"version\": 1,\n  \"exportedAt\": \"<now>\",\n  \"tree\": []\n}"));
    QCOMPARE(await(io.importJson(document)), 0);

    // Replacing with an empty tree empties the outline; what it held waits in the trash, beside
    // what was deleted before.
    await(store.repo->deleteNode(store.add(QStringLiteral("deleted"))));
    store.add(QStringLiteral("live"));
    // With no parent and replace set, this is the one import here that removes something although
    // it adds nothing. Its result counts the imported nodes, hence 0, and says nothing of the row
    // that went to the trash.
    QCOMPARE(await(io.importJson(document, std::nullopt, true)), 0);
    QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0")).toInt(), 0);
    QCOMPARE(await(store.repo->getTrash()).size(), 2);
    // After the replace, the outline exports exactly as the store that never held anything: the
    // two rows in the trash leave no mark in the document.
    QCOMPARE(stamped(await(io.exportJson())), stamped(document));
}

void TestDataIO::versionTable_data()
{
    // Each version is a fragment of JSON with its own trailing comma, ready to be spliced in front
    // of "tree"; the empty fragment stands for a document without the member. An empty error means
    // that the document must be accepted.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("error");
    QTest::newRow("1") << "\"version\": 1," << QString();
    // The version is compared as a number, so 1.0 counts as 1. Text "1" and true do not, and the
    // message quotes the rejected value as JSON, which is why the text keeps its quotes there.
    QTest::newRow("1.0") << "\"version\": 1.0," << QString();
    QTest::newRow("2") << "\"version\": 2,"
                       << "Unsupported export version: 2";
    QTest::newRow("text 1") << "\"version\": \"1\","
                            << "Unsupported export version: \"1\"";
    QTest::newRow("missing") << ""
                             << "Unsupported export version: null";
    QTest::newRow("null") << "\"version\": null,"
                          << "Unsupported export version: null";
    QTest::newRow("true") << "\"version\": true,"
                          << "Unsupported export version: true";
}

void TestDataIO::versionTable()
{
    QFETCH(QString, version);
    QFETCH(QString, error);
    TempStore store;
    store.add(QStringLiteral("kept"));
    DataIO io(store.helper.get());
    // For the row "2" this gives {"version": 2, "tree": [{"title": "new"}]}. The tree is valid in
    // every row, so the version alone decides the outcome.
    const QString document = QStringLiteral("{%1 \"tree\": [{\"title\": \"new\"}]}").arg(version);

    // With replace on: a rejected document must not even have emptied the store.
    const auto result = failure(io.importJson(document, std::nullopt, true));
    const QList<NodePtr> roots = await(store.repo->getRootNodes());
    if (error.isEmpty()) {
        QVERIFY2(!result, qPrintable(result ? result->message : QString()));
        QCOMPARE(titles(roots), QStringList{"new"});
    } else {
        // QVERIFY returns from the test on failure, which guards the dereferences that follow.
        QVERIFY(result);
        QCOMPARE(result->kind, QStringLiteral("FormatError"));
        QCOMPARE(result->message, error);
        QCOMPARE(titles(roots), QStringList{"kept"});
    }
}

void TestDataIO::shapeErrors_data()
{
    // Passed as bytes and not as QString, since one row is not valid UTF-8 and would be altered by
    // the conversion. The rows that reach the check of "tree" carry a valid version, so that the
    // version is not what gets rejected.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");
    QTest::newRow("array") << QByteArray("[]") << "Top-level value must be a JSON object.";
    QTest::newRow("number") << QByteArray("1") << "Top-level value must be a JSON object.";
    QTest::newRow("no tree") << QByteArray("{\"version\": 1}") << "Missing or invalid \"tree\" array.";
    QTest::newRow("tree object") << QByteArray("{\"version\": 1, \"tree\": {}}") << "Missing or invalid \"tree\" array.";
    QTest::newRow("tree null") << QByteArray("{\"version\": 1, \"tree\": null}") << "Missing or invalid \"tree\" array.";
    // Parser failures keep the parser's own text (where and why); only its start is fixed here.
    QTest::newRow("cut short") << QByteArray("{\"version\": 1, \"tree\": [") << "parse error";
    QTest::newRow("empty") << QByteArray() << "parse error";
    // The bad byte sits in a member the import has no use for. The document is refused all the
    // same, and although its tree is empty and replace is on, the store must keep its row.
    QTest::newRow("not utf-8") << QByteArray("{\"version\": 1, \"tree\": [], \"x\": \"\xff\"}") << "parse error";
}

void TestDataIO::shapeErrors()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    TempStore store;
    const qint64 kept = store.add(QStringLiteral("kept"));
    DataIO io(store.helper.get());
    const auto result = failure(io.importJsonUtf8(document, std::nullopt, true));
    QVERIFY(result);
    QCOMPARE(result->kind, QStringLiteral("FormatError"));
    QVERIFY2(result->message.startsWith(error), qPrintable(result->message));
    // The count and the lookup by id belong together: one row could also be a different row, and
    // the lookup shows that it is the one put in before.
    QCOMPARE(rowCount(store), 1);
    QVERIFY(await(store.repo->getNode(kept)));
}

void TestDataIO::elementRules()
{
    TempStore store;
    DataIO io(store.helper.get());
    const QString document = QStringLiteral(R"({"version": 1, "tree": [
        1, "text", null, [], true,
        {"title": "A", "children": [2, {"title": "B"}, "y", null]},
        {"content": "no title", "children": {"title": "ignored"}},
        {"title": ""},
        {"title": "Dates", "dueDate": "not a date", "createdAt": 5, "updatedAt": "",
         "isTask": null, "completed": true},
        {"title": "Local", "dueDate": "2026-03-07", "createdAt": "2026-03-07T10:00:00+02:00"}
    ]})");
    // Taken before the import, so that a creation time filled in by it has to lie between this
    // moment and the check.
    const DateTime before = DateTime::nowUtc();
    // The six are A, its child B, the node without a title, the one with an empty title, Dates and
    // Local. The five root elements and three children that are not objects are skipped without an
    // error and without counting.
    QCOMPARE(await(io.importJson(document)), 6);

    const QList<NodePtr> roots = await(store.repo->getRootNodes());
    // A missing title becomes "Untitled", while a title given as "" is kept. Skipped elements
    // leave no gap in the order.
    QCOMPARE(titles(roots), (QStringList{"A", "Untitled", "", "Dates", "Local"}));
    QCOMPARE(titles(await(store.repo->getChildren(*roots[0]->id))), QStringList{"B"});
    // "children" given as an object and not as a list is ignored, so the node stays but the title
    // inside it is not imported.
    QVERIFY(await(store.repo->getChildren(*roots[1]->id)).isEmpty());

    const NodePtr &untitled = roots[1];
    QCOMPARE(untitled->content, std::optional<QString>(QStringLiteral("no title")));
    QVERIFY(!untitled->isExpanded && !untitled->isCode && !untitled->isTask && !untitled->completed);
    QVERIFY(!roots[0]->content);

    // Unusable timestamps read as none: no due date, created at import time, updated = created.
    const NodePtr &dates = roots[3];
    QVERIFY(!dates->dueDate);
    // An explicit null flag reads as false. "completed" is still taken from the document even
    // though the node is no task: the members are read independently of each other.
    QVERIFY(!dates->isTask);
    QVERIFY(dates->completed);
    QVERIFY(dates->createdAt >= before && dates->createdAt <= DateTime::nowUtc());
    // The two columns are compared with each other, as their value is the time of the import and
    // cannot be written down here.
    QCOMPARE(store.column(*dates->id, QStringLiteral("updated_at")), store.column(*dates->id, QStringLiteral("created_at")));

    // Texts without a zone are local; offsets are honoured; both are stored in the canonical form.
    const NodePtr &local = roots[4];
    // A bare date means midnight in the machine's zone, so the expected instant is computed; a
    // literal would hold in one zone only. The offset case below needs no such care: 10:00 at
    // +02:00 is 08:00 UTC everywhere.
    QCOMPARE(local->dueDate, std::optional<DateTime>(DateTime::localMidnight(QDate(2026, 3, 7)).toUtc()));
    QCOMPARE(store.column(*local->id, QStringLiteral("created_at")).toString(),
             QStringLiteral("2026-03-07T08:00:00.000Z"));
}

void TestDataIO::textReadsAsTheParsedDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    // Wraps a tree in a valid document, so the rows using it differ in their nodes alone. Rows
    // about the top level spell out the whole text. Nodes that must not be imported are titled
    // "no", or have "dropped" in the title, and the test looks for both.
    const auto doc = [](const char *tree) { return QByteArray(R"({"version": 1, "tree": )") + tree + '}'; };
    QTest::newRow("every member") << doc(R"([{"title": "A", "content": "page", "isExpanded": true, "isCode": true,
        "isTask": true, "completed": false, "dueDate": "2026-03-07", "createdAt": "2026-01-02T03:04:05.678Z",
        "updatedAt": "2026-01-03T00:00:00+02:00", "children": [{"title": "B"}, {"title": "C"}]}, {"title": "D"}])");
    QTest::newRow("children before the title") << doc(R"([{"children": [{"title": "inner"}], "title": "outer"}])");
    QTest::newRow("repeated members: the last counts")
        << doc(R"([{"title": 5, "title": "fixed", "isTask": "yes", "isTask": true, "dueDate": "2026-01-01",
                    "dueDate": 7, "content": "first", "content": null}])");
    // By the time the second list arrives, nodes of the first have already been read, nested ones
    // included. They have to be taken back without disturbing P's other members or the node that
    // follows P.
    QTest::newRow("repeated children: the last list counts")
        << doc(R"([{"title": "P", "children": [{"title": "dropped", "children": [{"title": "also dropped"}]}],
                    "isCode": true, "children": [{"title": "kept"}]}, {"title": "after"}])");
    QTest::newRow("children replaced by a non-list")
        << doc(R"([{"title": "P", "children": [{"title": "dropped"}], "children": {"title": "not a node"}}, {"title": "Q"}])");
    QTest::newRow("elements that are no nodes take no place")
        << doc(R"([1, [{"title": "in a list"}], {"title": "A", "children": [null, "x", {"title": "B"}, [], {"title": "C"}]},
                   true, {"title": "D"}])");
    QTest::newRow("node-like values inside members")
        << doc(R"([{"title": "A", "extra": {"children": [{"title": "no"}]}, "tree": [{"title": "no"}],
                    "content": "c", "more": [[{"title": "no"}]]}])");
    QTest::newRow("repeated tree: the last counts")
        << QByteArray(R"({"tree": [{"title": "first"}], "version": 1, "tree": [{"title": "second"}]})");
    QTest::newRow("version after the tree, other members kept")
        << QByteArray(R"({"tree": [{"title": "A"}], "exportedAt": {"x": [1, 2]}, "version": 1.0})");
    QTest::newRow("wrong type in a member") << doc(R"([{"title": "A"}, {"title": {"children": [{"title": "no"}]}}])");
    QTest::newRow("wrong flag in a child") << doc(R"([{"title": "A", "children": [{"isCode": [true]}]}])");
    // The raw string leaves the escapes for the JSON reader to resolve, among them a NUL and a
    // character written as a surrogate pair.
    QTest::newRow("texts with escapes") << doc(R"([{"title": "a\u0000b \"q\" \u00e9\ud83d\ude00", "content": "line\nline\t"}])");
    QTest::newRow("tree repeated as a non-list") << QByteArray(R"({"version": 1, "tree": [{"title": "A"}], "tree": 5})");
    QTest::newRow("version repeated") << QByteArray(R"({"version": 1, "tree": [], "version": "1"})");
    // The object given as version contains a "tree" of its own. It must not be mistaken for the
    // document's tree, and the version must be reported just as it is when the value has been
    // parsed.
    QTest::newRow("version as a value with nodes inside")
        << QByteArray(R"({"version": {"tree": [{"title": "no"}]}, "tree": [{"title": "A"}]})");
    QTest::newRow("top level is a list") << QByteArray(R"([{"version": 1, "tree": [{"title": "A"}]}])");
    QTest::newRow("nested tree key is no tree") << QByteArray(R"({"version": 1, "x": {"tree": [{"title": "no"}]}, "tree": [{"title": "A"}]})");
}

// Document text is read straight into the import's nodes without building the JSON values; what
// it imports (or the error it gives) must be what the same document, parsed, imports.
void TestDataIO::textReadsAsTheParsedDocument()
{
    QFETCH(QByteArray, document);
    const DateTime startedAt = DateTime::nowUtc();
    TempStore fromText;
    TempStore fromParsed;
    // Both stores start with the same row under the same id, so that the position and the parents
    // of what is imported can be compared directly.
    const qint64 existing = fromText.add(QStringLiteral("Existing"));
    QCOMPARE(fromParsed.add(QStringLiteral("Existing")), existing);
    DataIO textIo(fromText.helper.get());
    DataIO parsedIo(fromParsed.helper.get());

    const std::optional<Failure> textFailure = failure(textIo.importJsonUtf8(document));
    // The second path builds the JSON values first and imports from those. Parsing happens outside
    // the import, so every document in the table has to be valid JSON; an error is then about its
    // content.
    const std::optional<Failure> parsedFailure =
        failure(parsedIo.importDocument(ordered_json::parse(document.constBegin(), document.constEnd())));
    // Compared before the messages, so that a failure on one side only stops the test here and the
    // optionals are dereferenced when both hold a value.
    QCOMPARE(textFailure.has_value(), parsedFailure.has_value());
    if (textFailure) {
        QCOMPARE(textFailure->kind, parsedFailure->kind);
        QCOMPARE(textFailure->message, parsedFailure->message);
    }
    const QString rows = importedRows(fromText, startedAt);
    QCOMPARE(rows, importedRows(fromParsed, startedAt));
    // "Existing" alone is one line without a newline, so a newline shows that at least one more
    // row came in. Without this check, two imports that both did nothing would pass as equal.
    QVERIFY2(textFailure || rows.count(QLatin1Char('\n')) > 0, "the document imported nothing");
    // The bars pin "no" to a whole field, as the two letters could well occur inside another text;
    // "dropped" is distinctive enough to be looked for anywhere.
    QVERIFY(!rows.contains(QStringLiteral("|no|")) && !rows.contains(QStringLiteral("dropped")));
}

// Flags and texts are tried with and without replace. A zero is refused as a flag rather than read
// as false, and the messages name the member together with the JSON type that was found.
void TestDataIO::typeErrorLeavesStoreUnchanged_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("badMember");
    QTest::addColumn<QString>("error");
    QTest::newRow("merge, flag") << false << "\"isTask\": \"yes\""
                                 << "\"isTask\" must be true, false or null, not string.";
    QTest::newRow("replace, flag") << true << "\"isTask\": \"yes\""
                                   << "\"isTask\" must be true, false or null, not string.";
    QTest::newRow("merge, title") << false << "\"title\": 5"
                                  << "\"title\" must be a string or null, not number.";
    QTest::newRow("replace, content") << true << "\"content\": [\"x\"]"
                                      << "\"content\" must be a string or null, not array.";
    QTest::newRow("replace, completed") << true << "\"completed\": 0"
                                        << "\"completed\" must be true, false or null, not number.";
}

void TestDataIO::typeErrorLeavesStoreUnchanged()
{
    QFETCH(bool, replace);
    QFETCH(QString, badMember);
    QFETCH(QString, error);
    TempStore store;
    const qint64 a = store.add(QStringLiteral("A"));
    store.add(QStringLiteral("A1"), a);
    // The tombstone is not in any export, so the comparison of documents cannot see it. The row
    // count of 3 further down covers it.
    await(store.repo->deleteNode(store.add(QStringLiteral("tombstone"))));
    DataIO io(store.helper.get());
    const ordered_json before = withoutStamp(await(io.exportJson()));
    const QVariant maxId = store.db().scalar(QStringLiteral("SELECT MAX(id) FROM nodes"));
    const QVariant cacheSize = store.db().scalar(QStringLiteral("PRAGMA cache_size"));

    // Several nodes go in first; the bad one sits in a nested list near the end.
    const QString document = QStringLiteral(R"({"version": 1, "tree": [
        {"title": "one", "children": [{"title": "two"}]},
        {"title": "three", "children": [{"title": "four"}, {"title": "bad", %1}, {"title": "never"}]}
    ]})")
                                 .arg(badMember);
    // Merging goes under A, replacing takes no parent. In the row with a bad title, the node has
    // "title" twice and the last one counts, so the number is what gets checked.
    const auto result = failure(io.importJson(document, replace ? std::nullopt : std::optional<qint64>(a), replace));
    QVERIFY(result);
    QCOMPARE(result->kind, QStringLiteral("TypeError"));
    QCOMPARE(result->message, error);

    // An error has to end the transaction too. Left open, it would swallow the later import on
    // this connection instead of letting it commit.
    QVERIFY(!store.db().inTransaction());
    const ordered_json after = withoutStamp(await(io.exportJson()));
    QVERIFY2(after == before, after.dump(2).c_str());
    QCOMPARE(rowCount(store), 3);
    // The highest id is unchanged, so none of the nodes read before the bad one, "one" to "four",
    // has left a row behind.
    QCOMPARE(store.db().scalar(QStringLiteral("SELECT MAX(id) FROM nodes")), maxId);
    // The import's larger page cache is given back, on failure as on success.
    QCOMPARE(store.db().scalar(QStringLiteral("PRAGMA cache_size")), cacheSize);

    // The store is still usable afterwards.
    QCOMPARE(await(io.importJson(QStringLiteral(R"({"version": 1, "tree": [{"title": "ok"}]})"))), 1);
    QCOMPARE(store.db().scalar(QStringLiteral("PRAGMA cache_size")), cacheSize);
}

void TestDataIO::importUnderNodeAppendsAfterChildren()
{
    TempStore store;
    const qint64 parent = store.add(QStringLiteral("P"));
    store.add(QStringLiteral("c1"), parent);
    store.add(QStringLiteral("c2"), parent);
    store.add(QStringLiteral("other root"));
    DataIO io(store.helper.get());
    const QString document = QStringLiteral(
        R"({"version": 1, "tree": [{"title": "X", "children": [{"title": "X1"}]}, {"title": "Y"}]})");
    // X, X1 and Y. The id given is the parent of the document's root nodes, while X1 still goes
    // under X.
    QCOMPARE(await(io.importJson(document, parent)), 3);

    const QList<NodePtr> children = await(store.repo->getChildren(parent));
    QCOMPARE(titles(children), (QStringList{"c1", "c2", "X", "Y"}));
    // Strictly increasing, as equal sort orders would leave the order of siblings open. It also
    // shows that the new nodes were numbered after c2 and did not start again from the beginning.
    QVERIFY(children[1]->sortOrder < children[2]->sortOrder && children[2]->sortOrder < children[3]->sortOrder);
    QCOMPARE(titles(await(store.repo->getChildren(*children[2]->id))), QStringList{"X1"});
    QCOMPARE(titles(await(store.repo->getRootNodes())), (QStringList{"P", "other root"}));
}

void TestDataIO::unparsableStoredTimestampExportsWithoutZ()
{
    TempStore store;
    const qint64 id = store.add(QStringLiteral("odd"));
    // Written by SQL, since the repository takes timestamps as DateTime values and could not store
    // such a text.
    store.db().execute(QStringLiteral("UPDATE nodes SET created_at = 'yesterday-ish' WHERE id = ?"), {id});
    DataIO io(store.helper.get());
    const ordered_json node = parse(await(io.exportJson()))["tree"][0];
    const QString created = QString::fromStdString(node["createdAt"].get<std::string>());
    const QString updated = QString::fromStdString(node["updatedAt"].get<std::string>());
    // The damaged value is replaced by a time without a zone, while "updatedAt" of the same node
    // keeps the canonical form. One bad timestamp neither fails the export nor affects the others.
    QVERIFY2(kLocalNoZone.match(created).hasMatch(), qPrintable(created));
    QVERIFY2(kCanonicalUtc.match(updated).hasMatch(), qPrintable(updated));
}

void TestDataIO::subtreeRootNotFound()
{
    TempStore store;
    const qint64 gone = store.add(QStringLiteral("gone"));
    await(store.repo->deleteNode(gone));
    DataIO io(store.helper.get());
    // A deleted node and an id that was not given out are refused with the same error, so a caller
    // cannot tell the two apart by it.
    for (const qint64 id : {gone, qint64(999)}) {
        const auto result = failure(io.exportSubtreeJson(id));
        QVERIFY(result);
        QCOMPARE(result->kind, QStringLiteral("ArgumentError"));
        QCOMPARE(result->message, QStringLiteral("Subtree root id=%1 not found.").arg(id));
    }
}

void TestDataIO::subtreeOfDamagedParentCycleEnds()
{
    // A file damaged elsewhere: A's parent is its own child B. The export must end, not recurse.
    TempStore store;
    const qint64 a = store.add(QStringLiteral("A"));
    const qint64 b = store.add(QStringLiteral("B"), a);
    // From here A and B are each other's parent, so a walk that follows children from A comes back
    // to A after B.
    store.db().execute(QStringLiteral("UPDATE nodes SET parent_id = ? WHERE id = ?"), {b, a});
    DataIO io(store.helper.get());
    const ordered_json tree = parse(await(io.exportSubtreeJson(a)))["tree"];
    QCOMPARE(tree.size(), size_t(1));
    QCOMPARE(tree[0]["children"].size(), size_t(1));
    QCOMPARE(tree[0]["children"][0]["title"].get<std::string>(), std::string("B"));
    // The walk stops where a node would appear a second time: A holds B, and B's list is empty
    // although A is stored as its child.
    QVERIFY(tree[0]["children"][0]["children"].empty());
}

void TestDataIO::rowsAsStoredReadAsTheirNodes_data()
{
    // The export takes a row's bytes as they are only where a node would give the same back; for
    // anything else it goes through a node. Each case stores one odd value in a row among plain ones.
    QTest::addColumn<QString>("set");
    // Marks rows whose value has the wrong storage type. For those the expected outcome is an
    // error from both reads; for the others it is the same text from both.
    QTest::addColumn<bool>("damaged");
    QTest::newRow("plain rows") << QString() << false;
    // Casting a blob literal to TEXT stores its bytes unchecked, which is how a text column comes
    // to hold bytes that are not valid UTF-8. Binding a QString could not produce them.
    QTest::newRow("invalid UTF-8") << u"title = CAST(X'41FF42' AS TEXT), content = CAST(X'C0AF' AS TEXT)"_s << false;
    QTest::newRow("byte order mark") << u"title = CAST(X'EFBBBF41' AS TEXT)"_s << false;
    QTest::newRow("encoded surrogate") << u"content = CAST(X'61EDA08062' AS TEXT)"_s << false;
    QTest::newRow("cut short") << u"title = CAST(X'41E282' AS TEXT)"_s << false;
    QTest::newRow("server's zone") << u"created_at = '2026-03-07T14:05:09.123+00:00'"_s << false;
    QTest::newRow("local time") << u"updated_at = '2026-03-07 14:05:09', due_date = '2026-03-08'"_s << false;
    QTest::newRow("zero microseconds") << u"updated_at = '2026-03-07T14:05:09.123000Z'"_s << false;
    QTest::newRow("microseconds") << u"updated_at = '2026-03-07T14:05:09.123456Z'"_s << false;
    QTest::newRow("no such day") << u"due_date = '2026-02-30T00:00:00.000Z'"_s << false;
    QTest::newRow("empty due date") << u"due_date = ''"_s << false;
    QTest::newRow("flag other than 1") << u"is_task = 2, completed = 1, is_code = 0, is_expanded = -1"_s << false;
    QTest::newRow("repeat rules") << u"is_task = 1, repeat_rule = 'FREQ=DAILY'"_s << false;
    QTest::newRow("empty repeat rule") << u"is_task = 1, repeat_rule = ''"_s << false;
    QTest::newRow("escapes") << u"title = 'a \"b\" \\ c' || char(1) || char(9) || char(10), content = char(31)"_s << false;
    // Without the cast, the value stays a blob in SQLite whatever the column's declared type. The
    // same goes for text that is no number and for fractions: they are kept as they are in an
    // integer column.
    QTest::newRow("blob as title") << u"title = X'41'"_s << true;
    QTest::newRow("text as flag") << u"is_code = 'yes'"_s << true;
    QTest::newRow("fraction as order") << u"sort_order = 1.5"_s << true;
    QTest::newRow("blob as sync id") << u"sync_id = X'00'"_s << true;
}

void TestDataIO::rowsAsStoredReadAsTheirNodes()
{
    QFETCH(QString, set);
    QFETCH(bool, damaged);
    TempStore store;
    const qint64 a = store.add(QStringLiteral("A"));
    const qint64 odd = store.add(QStringLiteral("odd"), a);
    store.add(QStringLiteral("after"), a);
    store.add(QStringLiteral("below"), odd);
    store.db().execute(QStringLiteral("UPDATE nodes SET content = 'page', due_date = '2026-04-01T22:00:00.000Z' WHERE id = ?"), {a});
    // The first row of the table has nothing to set, and an UPDATE with an empty SET clause would
    // not be valid SQL. The odd row has a parent, a later sibling and a child, so a slip in
    // reading it would also show around it.
    if (!set.isEmpty())
        store.db().execute(u"UPDATE nodes SET "_s + set + u" WHERE id = ?"_s, {odd});

    // Each format as written from either read, or the error either read fails with.
    const auto written = [&store](ExportedTree::Read how, std::optional<qint64> root) {
        // The result has one text per format, or a "failed: " entry in place of those that could
        // not be made. Errors become part of the list so that the two reads must also agree on the
        // message.
        QStringList files;
        try {
            const ExportedTree tree = ExportedTree::read(store.db(), root, {}, how);
            for (const TransferFormat format : {TransferFormat::Tree, TransferFormat::Opml, TransferFormat::Markdown})
                files << stamped(QString::fromUtf8(writeInFormat(tree, format)));
        } catch (const Error &e) {
            files << u"failed: "_s + e.message();
        }
        return files;
    };
    // The odd row is read as part of the whole outline, inside A's subtree and as the root of its
    // own, since each selects its rows differently.
    for (const std::optional<qint64> root : {std::optional<qint64>(), std::optional(a), std::optional(odd)}) {
        const QStringList stored = written(ExportedTree::Read::AsStored, root);
        QCOMPARE(stored, written(ExportedTree::Read::ThroughNodes, root));
        QVERIFY(!stored.isEmpty());
    }
    // A damaged row fails the export as it fails the tree's own read.
    QCOMPARE(written(ExportedTree::Read::AsStored, std::nullopt).constFirst().startsWith(u"failed: "_s), damaged);
}

void TestDataIO::exportToFileWritesTheExport_data()
{
    QTest::addColumn<TransferFormat>("format");
    QTest::addColumn<bool>("subtree");
    // Each format gives two rows, one for the whole outline and one for a subtree, named after the
    // format, which makes six runs.
    for (const TransferFormat format : {TransferFormat::Tree, TransferFormat::Opml, TransferFormat::Markdown}) {
        QTest::newRow(qPrintable(formatName(format))) << format << false;
        QTest::newRow(qPrintable(formatName(format) + u" subtree"_s)) << format << true;
    }
}

void TestDataIO::exportToFileWritesTheExport()
{
    // Written into the file as it is made: the same bytes as the export in memory, pages larger
    // than the writer's buffer included.
    QFETCH(TransferFormat, format);
    QFETCH(bool, subtree);
    TempStore store;
    const qint64 a = store.add(u"A <b> & \"c\""_s);
    const qint64 b = store.add(u"B"_s, a);
    store.add(u"C"_s);
    // 3 << 20 is 3,145,728 characters. The page belongs to B below A, so it is in the subtree
    // export as well, and the text after the long run shows that the end was not lost.
    store.db().execute(u"UPDATE nodes SET content = ? WHERE id = ?"_s, {QString(3 << 20, u'p') + u"\n# end"_s, b});
    const std::optional<qint64> root = subtree ? std::optional(a) : std::nullopt;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out."_s + formatExtension(format));
    DataIO io(store.helper.get());
    await(io.exportToFile(path, format, root));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    const QString inMemory = QString::fromUtf8(await(io.exportUtf8(format, root)));
    // The shift binds tighter than the comparison, so this reads as size > (3 << 20).
    QVERIFY(written.size() > 3 << 20);
    // The .tree text carries the time of its export, which differs between the two runs, so it is
    // masked first. The other formats are compared as they are.
    if (format == TransferFormat::Tree)
        QCOMPARE(stamped(written), stamped(inMemory));
    else
        QCOMPARE(written, inMemory);
    // C lies outside A's subtree and may appear in the whole export alone. It shows in quotes or
    // as a Markdown list item, depending on the format; A's own title has a lowercase "c", so it
    // cannot be mistaken for it.
    QCOMPARE(written.contains(u"\"C\""_s) || written.contains(u"- C\n"_s), !subtree);
}

void TestDataIO::exportToFileFailureKeepsTheFileThatWasThere()
{
    TempStore store;
    const qint64 a = store.add(u"A"_s);
    // 1 << 20 characters make the export about four times as large as the 256 KiB limit set below,
    // so writing fails partway and not at the start.
    store.db().execute(u"UPDATE nodes SET content = ? WHERE id = ?"_s, {QString(1 << 20, u'p'), a});
    QTemporaryDir dir;
    DataIO io(store.helper.get());

    // A folder that is not there: said so, and nothing is left.
    const QString nowhere = dir.filePath(u"missing/out.tree"_s);
    auto missing = failure(io.exportToFile(nowhere, TransferFormat::Tree));
    QVERIFY(missing && missing->message.startsWith(u"Cannot write "_s + QDir::toNativeSeparators(nowhere)));
    QVERIFY(!QFile::exists(nowhere));

#ifdef Q_OS_UNIX
    // A full disk, as a file size limit makes it (writes fail with EFBIG rather than ENOSPC): the
    // good file stays, and no part-written copy is left beside it.
    const QString path = dir.filePath(u"Notebook.md"_s);
    {
        // The inner block closes the file before the export begins, so the text is on disk and no
        // handle of this test is left open on it.
        QFile good(path);
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("the good file");
    }
    struct rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
    // write returns an error instead, which is what the export has to deal with.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays where it was, so an unprivileged
    // process may raise the soft one again afterwards.
    small.rlim_cur = 256 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto full = failure(io.exportToFile(path, TransferFormat::Markdown));
    // Limit and handler are put back before the result is checked. A failing QVERIFY leaves the
    // function at once, and the rest of the process would otherwise run with the small limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(full);
    QVERIFY2(full->message.startsWith(u"Cannot write "_s + QDir::toNativeSeparators(path)), qPrintable(full->message));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the good file"));
    // Hidden files are listed as well, because a temporary copy beside the target may have a name
    // starting with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Notebook.md"_s});
#endif
}

void TestDataIO::deeplyNestedDocumentImports()
{
    // The deepest chain a document may hold, far deeper than any outline; a recursive walk would
    // need a frame per level.
    constexpr int depth = kMaxDocumentDepth;
    QString document = QStringLiteral("{\"version\": 1, \"tree\": [");
    for (int i = 0; i < depth; ++i)
        document += QStringLiteral("{\"title\": \"n%1\", \"children\": [").arg(i);
    // One "]}" per level closes a node's children and the node itself, and the last one below
    // closes the tree and the document. With two levels the text is {"version": 1, "tree":
    // [{"title": "n0", "children": [{"title": "n1", "children": []}]}]}.
    document += QString(depth, QLatin1Char(']')).replace(QStringLiteral("]"), QStringLiteral("]}"));
    document += QStringLiteral("]}");

    TempStore store;
    DataIO io(store.helper.get());
    QCOMPARE(await(io.importJson(document)), depth);
    const qint64 deepest = store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ?"),
                                             {QStringLiteral("n%1").arg(depth - 1)})
                               .toLongLong();
    // The breadcrumb includes the node itself, so its length equals the depth only if every level
    // was linked to the one above it.
    QCOMPARE(await(store.repo->getBreadcrumb(deepest)).size(), depth);
}

void TestDataIO::progressCountsNodes()
{
    TempStore store;
    DataIO io(store.helper.get());
    QList<std::pair<LongWork, qint64>> reports;
    qint64 lastTotal = -1;
    io.setProgressListener([&](LongWork work, qint64 done, qint64 total) {
        reports.append({work, done});
        lastTotal = total;
    });
    // Nine nodes in the document; elements that are not objects are not nodes.
    const QString document = QStringLiteral(R"({"version": 1, "tree": [
        {"title": "a", "children": [{"title": "a1"}, {"title": "a2", "children": [{"title": "a21"}]}, 7]},
        "skip",
        {"title": "b"}, {"title": "c"}, {"title": "d"}, {"title": "e"}, {"title": "f", "children": []}
    ]})");
    // The nine are a, a1, a2, a21, b, c, d, e and f; the 7 and "skip" are not counted. The total
    // must leave them out too, or the last report would stop short of it.
    QCOMPARE(await(io.importJson(document)), 9);
    QCOMPARE(lastTotal, 9);
    QVERIFY(reports.first() == std::make_pair(LongWork::Import, qint64(0)));
    QVERIFY(reports.last() == std::make_pair(LongWork::Import, qint64(9)));
    // Strictly increasing means that no count is reported twice, neither the 0 at the start nor
    // the full count at the end.
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].second > reports[i - 1].second);

    // An export counts the nodes it writes: the live ones.
    await(store.repo->deleteNode(store.add(QStringLiteral("gone"))));
    reports.clear();
    await(io.exportJsonUtf8());
    QCOMPARE(lastTotal, 9);
    QVERIFY(reports.first() == std::make_pair(LongWork::Export, qint64(0)));
    QVERIFY(reports.last() == std::make_pair(LongWork::Export, qint64(9)));

    // A failed import reports no end.
    reports.clear();
    QVERIFY(failure(io.importJson(QStringLiteral(R"({"version": 1, "tree": [{"title": 5}]})"))));
    // The one node of this document fails, so a report of 1 would claim a node that was not
    // imported.
    QVERIFY(!reports.contains(std::make_pair(LongWork::Import, qint64(1))));
}

void TestDataIO::progressText_data()
{
    QTest::addColumn<LongWork>("work");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    // Numbers are grouped by commas, and the text ends in a single ellipsis character rather than
    // three dots.
    QTest::newRow("import") << LongWork::Import << qint64(45'000) << qint64(100'000)
                            << QStringLiteral("Importing 45,000 of 100,000 nodes\u2026");
    QTest::newRow("export") << LongWork::Export << qint64(0) << qint64(7) << QStringLiteral("Exporting 0 of 7 nodes\u2026");
    QTest::newRow("index") << LongWork::SearchIndex << qint64(1'000'000) << qint64(1'000'000)
                           << QStringLiteral("Indexing for search 1,000,000 of 1,000,000 nodes\u2026");
}

void TestDataIO::progressText()
{
    QFETCH(LongWork, work);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    // The qualifier is needed: inside the class, the plain name finds the test slot and hides the
    // function under test.
    QCOMPARE(twiglore::progressText(work, done, total), text);
}

void TestDataIO::importLeavesControlCharactersOut_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("removed");
    // The character is removed and the text around it joined, without a blank in its place: "Be",
    // NUL, "fore" becomes "Before".
    QTest::newRow("NUL in the title") << QByteArray(R"({"title": "Be\u0000fore after"})") << u"Before after"_s << QString() << 1;
    // The three removed are U+0001, the carriage return and U+001F. A CR LF pair thus ends up as a
    // plain newline.
    QTest::newRow("controls in the page, tab and newline kept")
        << QByteArray(R"({"title": "T", "content": "a\u0001b\r\n\tc\u001f"})") << u"T"_s << u"ab\n\tc"_s << 3;
    QTest::newRow("DEL and other characters stay") << QByteArray(R"({"title": "x\u007fy é", "content": "\u0085"})") << u"x\u007fy é"_s
                                                   << u"\u0085"_s << 0;
    // Nothing is left of the title, and it stays empty. "Untitled" is for a missing title, not for
    // one that became empty.
    QTest::newRow("a title of controls only") << QByteArray(R"({"title": "\u0000\u0002"})") << QString() << QString() << 2;
}

void TestDataIO::importLeavesControlCharactersOut()
{
    QFETCH(QByteArray, node);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(int, removed);
    TempStore store;
    DataIO io(store.helper.get());
    QCOMPARE(await(io.importJsonUtf8(R"({"version": 1, "tree": [)" + node + "]}")), 1);
    // The count covers title and page together and belongs to the import just run on this DataIO.
    QCOMPARE(io.removedControlCharacters(), removed);
    const QList<Row> rows = store.db().query(u"SELECT title, content, content_text FROM nodes"_s);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"title"_s).toString(), title);
    QCOMPARE(rows.first().value(u"content"_s).toString(), content);
    // The searchable text must have been cleaned like the page, otherwise searching would work on
    // characters that the page no longer has.
    QCOMPARE(rows.first().value(u"content_text"_s).toString(), content);
    // The text after a NUL is found.
    if (title.contains(u"after"_s))
        QCOMPARE(store.db().scalar(u"SELECT COUNT(*) FROM nodes WHERE title LIKE '%after%'"_s).toInt(), 1);
}

// Runs the slots under a QCoreApplication, which supplies the event loop that awaiting needs,
// without a display. The moc output is included because the Q_OBJECT class is declared in a source
// file. It needs the declarations alone, so slots may be defined below it.
QTEST_GUILESS_MAIN(TestDataIO)
#include "test_data_io.moc"

void TestDataIO::windowKeepsRunningDuringImport()
{
    // The rows are written on a thread of their own: the caller's event loop keeps turning, and its
    // connection reads the store as it was until the import commits.
    TempStore store;
    store.add(QStringLiteral("before"));
    DataIO io(store.helper.get());
    int ticks = 0;
    qint64 seenWhileRunning = -1;
    io.setProgressListener([&](LongWork, qint64 done, qint64 total) {
        // Takes one sample, at the first report that is neither the start nor the end. The value
        // stays at -1 if no such report comes, and the comparison with 1 fails then.
        if (done > 0 && done < total && seenWhileRunning < 0)
            seenWhileRunning = rowCount(store);
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    QCOMPARE(await(io.importJsonUtf8(flatDocument(20'000))), 20'000);
    ticker.stop();
    QVERIFY2(ticks > 0, "the event loop stood still while the import ran");
    // Just the row that was there before: the thousands already written are not committed and
    // hence not visible on this connection.
    QCOMPARE(seenWhileRunning, 1);
    QCOMPARE(rowCount(store), 20'001);
    // The import has indexed its rows for search in its own transaction: the index is complete
    // as it commits, with nothing left for a catch-up on this thread.
    QVERIFY(store.helper->searchIndexCurrent());
    QVERIFY(!await(store.helper->catchUpSearchIndex()));
    // 19999 is the last title of the document, so the end of the import has been indexed as well.
    QCOMPARE(await(store.repo->search(QStringLiteral("imported 19999"))).size(), 1);
    // This is FTS5's own check. With rank 1 it also compares the index with the table the text
    // comes from, and a mismatch raises an error here.
    store.db().exec(QStringLiteral("INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"));
    // Edits after it are indexed as they are made again.
    store.add(QStringLiteral("written after the import"));
    QVERIFY(store.helper->searchIndexCurrent());
    QCOMPARE(await(store.repo->search(QStringLiteral("after the import"))).size(), 1);
    // "aft" is merely a part of "after", and the query has no prefix star, so this also shows that
    // the index finds parts of words in rows added after the import.
    QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes_search WHERE nodes_search MATCH 'aft'")).toInt(), 1);
}

void TestDataIO::readsThatOnlyShowRowsDoNotWaitForAnImport()
{
    // A search, the tasks list, a page's breadcrumb and an expanded row are answered while the
    // import's worker holds the store, from the rows as they were before it; the expansion is
    // stored once it has committed.
    TempStore store;
    const qint64 plans = store.add(QStringLiteral("Plans"));
    auto pie = TreeNode::create(QStringLiteral("apple pie"));
    pie->parentId = plans;
    pie->isTask = true;
    pie->id = await(store.repo->insertNode(pie));
    TreeProvider tree(store.repo.get());
    await(tree.initialize());
    // The toggle below has to be an expansion. Starting from a collapsed row makes sure of that.
    QVERIFY(!tree.nodeById(plans)->isExpanded);

    DataIO io(store.helper.get());
    bool started = false;
    std::optional<QStringList> found;
    std::optional<QStringList> tasks;
    std::optional<QStringList> crumbs;
    QStringList rowsShown;
    bool expandStored = false;
    bool answeredAtOnce = false;
    // Starts as true, the failing value, so the check at the end cannot pass unless the listener
    // has really looked.
    bool expandStoredAtOnce = true;
    io.setProgressListener([&](LongWork, qint64 done, qint64 total) {
        // The reads are started once, at the first report from the middle of the import, when its
        // rows are partly written and not committed.
        if (started || done == 0 || done >= total)
            return;
        started = true;
        // The lambdas capture nothing and take pointers as parameters. Parameters are copied into
        // the coroutine's frame, whereas captures would live in the closure, which is gone at the
        // end of this statement while the task may still be suspended. What the pointers refer to
        // must outlive the tasks.
        detachTask([](TreeProvider *t, std::optional<QStringList> *out) -> QCoro::Task<> {
            *out = QStringList();
            for (const SearchResult &hit : co_await t->search(QStringLiteral("apple")))
                (*out)->append(hit.node->title);
        }(&tree, &found),
                   lcStore, "search:");
        detachTask([](TreeProvider *t, std::optional<QStringList> *out) -> QCoro::Task<> {
            *out = titles(co_await t->incompleteTasks());
        }(&tree, &tasks),
                   lcStore, "tasks:");
        detachTask([](TreeProvider *t, NodePtr node, std::optional<QStringList> *out) -> QCoro::Task<> {
            *out = titles(co_await t->breadcrumbFor(node));
        }(&tree, pie, &crumbs),
                   lcStore, "breadcrumb:");
        detachTask([](TreeProvider *t, qint64 id, bool *stored) -> QCoro::Task<> {
            co_await t->toggleExpanded(t->nodeById(id));
            *stored = true;
        }(&tree, plans, &expandStored),
                   lcStore, "expand:");
        // Looked at before control goes back to the event loop. The tasks and the breadcrumb are
        // assigned after their co_await, so a value found there by now was answered without
        // waiting for the import.
        answeredAtOnce = found && tasks && crumbs;
        // The row already shows as expanded although nothing is stored yet: the provider changes
        // its own state first and writes later.
        for (const VisibleRow &row : tree.flatRows())
            rowsShown << row.node->title;
        expandStoredAtOnce = expandStored;
    });
    // The imported nodes are tasks titled "apple" and go under the same parent, so each would turn
    // up in the search and in the tasks list if a read saw uncommitted rows.
    QCOMPARE(await(io.importJsonUtf8(flatDocument(20'000, "apple", true), plans)), 20'000);
    QVERIFY(started);
    QVERIFY2(answeredAtOnce, "a read waited for the import");
    QCOMPARE(*found, QStringList{QStringLiteral("apple pie")});
    QCOMPARE(*tasks, QStringList{QStringLiteral("apple pie")});
    QCOMPARE(*crumbs, (QStringList{QStringLiteral("Plans"), QStringLiteral("apple pie")}));
    QCOMPARE(rowsShown, (QStringList{QStringLiteral("Plans"), QStringLiteral("apple pie")}));
    QVERIFY2(!expandStoredAtOnce, "the expansion was written while the import held the store");
    // Keeps the event loop running until the pending write has gone through, for ten seconds at
    // most.
    QTRY_VERIFY_WITH_TIMEOUT(expandStored, 10'000);
    QCOMPARE(store.column(plans, QStringLiteral("is_expanded")).toInt(), 1);

    // Afterwards the same reads see the imported rows.
    QCOMPARE(await(tree.search(QStringLiteral("apple 19999"))).size(), 1);
    // The 20,000 imported tasks and the apple pie.
    QCOMPARE(await(tree.incompleteTasks()).size(), 20'001);
}

void TestDataIO::cancelLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("import") << QStringLiteral("import");
    QTest::newRow("import under a node") << QStringLiteral("insertUnder");
    QTest::newRow("replace") << QStringLiteral("replace");
    QTest::newRow("export") << QStringLiteral("export");
}

void TestDataIO::cancelLeavesEverythingAsItWas()
{
    QFETCH(QString, operation);
    TempStore store;
    const qint64 a = store.add(QStringLiteral("A"));
    store.add(QStringLiteral("B"), a);
    // An export can be cancelled midway only if there is enough to write, so the store is filled
    // first. The snapshot below is taken after that and includes these rows.
    if (operation == QLatin1String("export"))
        QCOMPARE(await(DataIO(store.helper.get()).importJsonUtf8(flatDocument(20'000))), 20'000);
    const QString before = storeText(store);

    DataIO io(store.helper.get());
    // Starting out set also shows that a stale request does not cancel the next run: if it did,
    // the work would end before a progress report, and the reports are checked below.
    const CancelToken cancel = std::make_shared<std::atomic_bool>(true); // cleared when work starts
    io.setCancelToken(cancel);
    QList<qint64> reports;
    // "Cancel" pressed once the progress shows work under way, as the window's button does.
    io.setProgressListener([&](LongWork, qint64 done, qint64 total) {
        reports << done;
        // The first report, 0 of the total, already sets the token. The closing report of 0 of 0
        // does not, since 0 is not less than 0.
        if (done < total)
            cancel->store(true);
    });
    std::optional<Failure> failed;
    if (operation == QLatin1String("export"))
        failed = failure(io.exportJsonUtf8());
    else
        failed = failure(io.importJsonUtf8(flatDocument(20'000),
                                           operation == QLatin1String("insertUnder") ? std::optional<qint64>(a) : std::nullopt,
                                           operation == QLatin1String("replace")));
    QVERIFY(failed);
    QCOMPARE(failed->message, QStringLiteral("Cancelled."));
    // The text includes the deletion marks, so a cancelled replace must also have brought back the
    // rows it had moved to the trash.
    QCOMPARE(storeText(store), before);
    QCOMPARE(store.db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The progress shown ends (0 of 0) instead of waiting for a last report that never comes.
    QVERIFY(reports.size() >= 2);
    // With at least two reports, this 0 is the closing one and not the 0 from the start.
    QCOMPARE(reports.last(), 0);

    // The next run starts afresh and goes through.
    io.setProgressListener({});
    if (operation == QLatin1String("export"))
        QVERIFY(!await(io.exportJsonUtf8()).isEmpty());
    else
        QCOMPARE(await(io.importJsonUtf8(flatDocument(3))), 3);
}

void TestDataIO::editDuringImportLandsAfterIt()
{
    // A rename made while the import's worker holds the write lock waits for it without stopping
    // the event loop (instead of blocking on the lock, or failing with "database is locked"), and
    // lands once the import has committed; nothing of either is lost.
    TempStore store;
    const qint64 id = store.add(QStringLiteral("before"));
    DataIO io(store.helper.get());
    bool started = false;
    bool startedWhileImporting = false;
    bool editDoneAtOnce = false;
    bool editDone = false;
    QString editFailure;
    io.setProgressListener([&](LongWork, qint64 done, qint64 total) {
        if (started || done == 0 || done >= total)
            return;
        started = true;
        // One row means that the import is not visible yet, which proves that the edit began while
        // it was running.
        startedWhileImporting = rowCount(store) == 1; // the import has not committed yet
        detachTask(
            [](TempStore *s, qint64 node, bool *finished, QString *failed) -> QCoro::Task<> {
                // Errors are recorded and the flag is set either way, so a failing edit shows its
                // message at the end instead of letting the wait run into its timeout.
                try {
                    NodePtr renamed = co_await s->repo->getNode(node);
                    renamed->title = QStringLiteral("renamed");
                    co_await s->repo->updateNodeFields(renamed);
                } catch (const std::exception &e) {
                    *failed = errorText(e);
                }
                *finished = true;
            }(&store, id, &editDone, &editFailure),
            lcStore, "edit:");
        // Read straight after the start: the edit must still be pending here. Had it finished, the
        // caller's thread would have been held until the lock was free.
        editDoneAtOnce = editDone;
    });
    QCOMPARE(await(io.importJsonUtf8(flatDocument(20'000))), 20'000);
    QVERIFY(started);
    QVERIFY(startedWhileImporting);
    QVERIFY2(!editDoneAtOnce, "the edit held up the caller's thread until the import committed");
    QTRY_VERIFY_WITH_TIMEOUT(editDone, 10'000);
    QCOMPARE(editFailure, QString());
    // The title is read back from the store, so the rename was really written and is not just a
    // change to the node in memory.
    QCOMPARE(await(store.repo->getNode(id))->title, QStringLiteral("renamed"));
    QCOMPARE(rowCount(store), 20'001);
}
