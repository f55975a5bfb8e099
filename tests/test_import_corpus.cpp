// The fuzz corpora, replayed in the normal tests: every ".tree", OPML and Markdown input ends in an import or
// a clear error, a refused one changes nothing and an imported one exports again; every pasted text
// keeps the paste parser's promises. And documents nested far too deep.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include "fuzz/import_check.h"
#include "test_support.h"
#include "tree/tree_provider.h"

Q_DECLARE_METATYPE(twiglore::TransferFormat)

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

/// The inputs kept for the fuzz target `name` (import_tree, import_opml, import_markdown or paste).
QStringList corpusFiles(const QString &name)
{
    QStringList files;
    QDirIterator it(QStringLiteral(TWIGLORE_SOURCE_DIR "/tests/fuzz/corpus/") + name, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

/// A document whose node objects nest `levels` deep, each the only child of the one above.
QByteArray nestedDocument(int levels, bool expanded)
{
    const QByteArray open = expanded ? R"({"title": "level", "isExpanded": true, "children": [)"
                                     : R"({"title": "level", "children": [)";
    QByteArray text = R"({"version": 1, "tree": [)";
    text.reserve(text.size() + levels * (open.size() + 2) + 4);
    for (int i = 0; i < levels; ++i)
        text += open;
    for (int i = 0; i < levels; ++i)
        text += "]}";
    text += "]}";
    return text;
}

/// An OPML file whose outlines nest `levels` deep.
QByteArray nestedOpml(int levels)
{
    QByteArray text = "<opml version=\"2.0\"><body>";
    text.reserve(text.size() + qsizetype(levels) * 32 + 32);
    for (int i = 0; i < levels; ++i)
        text += "<outline text=\"level\">";
    for (int i = 0; i < levels; ++i)
        text += "</outline>";
    text += "</body></opml>";
    return text;
}

} // namespace

class TestImportCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpusEndsInImportOrClearError_data();
    void corpusEndsInImportOrClearError();
    void pastedCorpusKeepsTheParsersPromises();
    void millionLevelsAreRefused_data();
    void millionLevelsAreRefused();
    void deepestDocumentImportsAndLoads();
};

void TestImportCorpus::corpusEndsInImportOrClearError_data()
{
    QTest::addColumn<QString>("corpus");
    QTest::addColumn<TransferFormat>("format");
    QTest::newRow(".tree") << u"import_tree"_s << TransferFormat::Tree;
    QTest::newRow("OPML") << u"import_opml"_s << TransferFormat::Opml;
    QTest::newRow("Markdown") << u"import_markdown"_s << TransferFormat::Markdown;
}

void TestImportCorpus::corpusEndsInImportOrClearError()
{
    QFETCH(QString, corpus);
    QFETCH(TransferFormat, format);
    TempStore store;
    store.add(u"Kept"_s);
    int imported = 0;
    int refused = 0;
    for (const QString &path : corpusFiles(corpus)) {
        const fuzz::Outcome outcome = await(fuzz::importOnce(store.helper.get(), contentOf(path), format));
        (outcome == fuzz::Outcome::Imported ? imported : refused) += 1;
        // The hand-written seeds say in their names what should become of them; inputs the fuzzer
        // found only have to end one way or the other.
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(u"valid-"_s))
            QVERIFY2(outcome == fuzz::Outcome::Imported, qPrintable(name));
        else if (name.startsWith(u"refused-"_s))
            QVERIFY2(outcome == fuzz::Outcome::Refused, qPrintable(name));
        QCOMPARE(store.db().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    }
    qInfo() << imported << "inputs imported," << refused << "refused";
    // The corpus holds both kinds; an empty folder would test nothing.
    QVERIFY(imported > 0);
    QVERIFY(refused > 0);
}

void TestImportCorpus::pastedCorpusKeepsTheParsersPromises()
{
    const QStringList files = corpusFiles(u"paste"_s);
    QVERIFY(!files.isEmpty());
    // A broken promise ends the process with the reason (see fuzz::pasteOnce).
    for (const QString &path : files)
        fuzz::pasteOnce(contentOf(path));
}

void TestImportCorpus::millionLevelsAreRefused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<TransferFormat>("format");
    const auto tree = TransferFormat::Tree;
    QTest::newRow("node objects") << nestedDocument(1'000'000, false) << tree;
    QTest::newRow("bare arrays") << QByteArray(R"({"version": 1, "tree": )") + QByteArray(1'000'000, '[')
            + QByteArray(1'000'000, ']') + "}"
                                 << tree;
    QTest::newRow("in the version") << QByteArray(R"({"version": )") + QByteArray(1'000'000, '[')
            + QByteArray(1'000'000, ']') + R"(, "tree": []})"
                                    << tree;
    QTest::newRow("unclosed") << QByteArray(1'000'000, '{') << tree;
    QTest::newRow("one level too deep") << nestedDocument(kMaxDocumentDepth + 1, false) << tree;
    QTest::newRow("OPML") << nestedOpml(1'000'000) << TransferFormat::Opml;
    QTest::newRow("OPML one level too deep") << nestedOpml(kMaxDocumentDepth + 1) << TransferFormat::Opml;
}

void TestImportCorpus::millionLevelsAreRefused()
{
    QFETCH(QByteArray, document);
    QFETCH(TransferFormat, format);
    TempStore store;
    store.add(u"Kept"_s);
    DataIO io(store.helper.get());
    try {
        await(importInFormat(io, document, format, std::nullopt, true));
        QFAIL("the document was imported");
    } catch (const FormatError &e) {
        QCOMPARE(e.message(), u"The document nests deeper than %1 levels."_s.arg(kMaxDocumentDepth));
    }
    QCOMPARE(store.db().scalar(u"SELECT group_concat(title) FROM nodes"_s).toString(), u"Kept"_s);
}

void TestImportCorpus::deepestDocumentImportsAndLoads()
{
    // As deep as a document may be, all expanded: imported, loaded into the outline (whose load
    // walks the levels on the call stack) and exported again in both formats. (Deep imports are
    // slow, so the OPML reader's side of the limit is checked without importing.)
    TempStore store;
    DataIO io(store.helper.get());
    QCOMPARE(await(io.importJsonUtf8(nestedDocument(kMaxDocumentDepth, true))), kMaxDocumentDepth);
    TreeProvider tree(store.repo.get());
    await(tree.initialize());
    QVERIFY(!tree.hasLoadError());
    QCOMPARE(tree.nodesById().size(), size_t(kMaxDocumentDepth));
    QCOMPARE(tree.flatRows().size(), kMaxDocumentDepth);
    const QByteArray exported = await(io.exportJsonUtf8());
    QVERIFY(exported.count("\"level\"") == kMaxDocumentDepth);
    for (const QByteArray &opml : {convertExport(exported, TransferFormat::Opml), nestedOpml(kMaxDocumentDepth)}) {
        int depth = 0;
        walkTreeDocument(readOpml(opml), [&depth](const DocumentNode &, int level, bool) { depth = level + 1; });
        QCOMPARE(depth, kMaxDocumentDepth);
    }
}

QTEST_GUILESS_MAIN(TestImportCorpus)
#include "test_import_corpus.moc"
