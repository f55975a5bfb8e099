// The settings screen's data flows (whole-tree export with save or share, import in its three
// modes), the node menu's subtree export and import, and the licence texts, over a real store and
// a scripted dialog host.

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <QCoroTimer>
#include <QtQml/QQmlExtensionPlugin>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "model/errors.h"
#include "screens/export_flow.h"
#include "screens/licenses.h"
#include "screens/qml_dialog_host.h"
#include "screens/settings_screen.h"
#include "screens/snackbar_messenger.h"
#include "screens/subtree_transfer.h"
#include "scripted_dialog_host.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "tree/tree_provider.h"

// Links the statically built QML plugin into the test program. Without this reference the linker
// may leave it out, and pageDrawsAndForwards() could not load its page.
Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

// The dialog kinds as QString, the type in which the scripted host reports what it was asked.
// Tests use them both to script an answer and to state the expected order of dialogs.
const QString kOpen = QString::fromLatin1(dialogkind::OpenExportDialog);
const QString kSave = QString::fromLatin1(dialogkind::SaveExportDialog);
const QString kAction = QString::fromLatin1(dialogkind::ExportActionSheet);
const QString kMode = QString::fromLatin1(dialogkind::ImportModeSheet);
const QString kPicker = QString::fromLatin1(dialogkind::MovePicker);
const QString kImportError = QString::fromLatin1(dialogkind::ImportError);

/// A share target that keeps files in a temporary folder and remembers what it was handed.
class RecordingSharer : public ExportSharer
{
public:
    // Deleted with the sharer, so a test must read a shared file while its Fixture is alive.
    QTemporaryDir dir;
    QStringList sharedPaths;
    QString mimeType;
    QString subject;
    // Makes shareFile() throw before it records anything, so sharedPaths stays empty after a
    // refusal.
    bool refuse = false;

    /// A platform with a share sheet, unless a test makes it the desktop.
    bool shareSheet = true;
    // Filled by copyFile() alone, apart from sharedPaths, so a test can tell "copy" from "show".
    QStringList copiedPaths;

    QString temporaryDirectory() const override { return dir.path(); }
    // A coroutine, so the strings are taken by value and live in its frame even if the caller's go
    // away. The refusal is thrown inside it and reaches the caller where the task is awaited.
    QCoro::Task<> shareFile(QString path, QString mime, QString subj) override
    {
        if (refuse)
            throw Error(u"No file manager to show it in."_s);
        sharedPaths << path;
        mimeType = mime;
        subject = subj;
        co_return;
    }
    // Decides which way "Share" goes: with a sheet, the export writes to temporaryDirectory() and
    // hands the file over; without one, it asks where to save and then offers the saved file.
    bool hasShareSheet() const override { return shareSheet; }
    void copyFile(const QString &path) override { copiedPaths << path; }
};

// An unreadable file gives a marker text and not an empty array, so a missing file cannot pass for
// an empty one in a comparison.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// One node object of the export format.
QString nodeJson(const QString &title, const QString &children = {})
{
    // The title is filled in twice, as title and within the page text, so a control character in
    // it counts as two removed. Both arguments are replaced in a single pass, so a "%2" inside a
    // title would stay as it is. Children go in as raw JSON, separated by commas.
    return uR"({"title": "%1", "content": "page of %1", "isExpanded": false, "isCode": false, "isTask": false,
               "completed": false, "dueDate": null, "createdAt": "2026-03-01T10:00:00.000Z",
               "updatedAt": "2026-03-02T10:00:00.000Z", "children": [%2]})"_s.arg(title, children);
}

// Takes the elements of the "tree" array as raw JSON. An empty string gives "tree": [], a valid
// export with no nodes.
QString document(const QString &treeElements)
{
    return uR"({"version": 1, "exportedAt": "2026-03-07T14:05:09.123Z", "tree": [%1]})"_s.arg(treeElements);
}

/// The live tree as "A(B,C),D", read straight from the store.
QString storeOutline(NodeRepository &repo)
{
    // The nodes are fetched once as a flat list, and the nesting is rebuilt from parentId. For
    // roots A and C with B below A, the top level visits A, finds "B" one level down and writes
    // "A(B)", then adds C: "A(B),C". Siblings keep the order in which the store returns them, so
    // the text checks order as well as nesting.
    const QList<NodePtr> nodes = await(repo.getAllNodes());
    // A std::function, because the lambda has to call itself through its own name. Roots are the
    // nodes whose parentId is empty, which is why the first call passes nullopt.
    std::function<QString(std::optional<qint64>)> level = [&](std::optional<qint64> parent) {
        QStringList parts;
        for (const NodePtr &node : nodes) {
            if (node->parentId != parent)
                continue;
            const QString inner = level(node->id);
            parts << (inner.isEmpty() ? node->title : node->title + u'(' + inner + u')');
        }
        return parts.join(u',');
    };
    return level(std::nullopt);
}

// Reads the provider's state in memory. Compared with storeRootTitles(), it shows whether the tree
// was reloaded after the store changed.
QStringList rootTitles(const TreeProvider &tree)
{
    QStringList titles;
    for (const NodePtr &node : tree.roots())
        titles << node->title;
    return titles;
}

// The counterpart of rootTitles(), read from the database and not from the provider.
QStringList storeRootTitles(NodeRepository &repo)
{
    QStringList titles;
    for (const NodePtr &node : await(repo.getRootNodes()))
        titles << node->title;
    return titles;
}

/// An item below `root` by object name, also among those a Repeater made (they are not QObject children).
QObject *findItem(QObject *root, const QString &name)
{
    // The QObject tree is tried first and covers items declared directly in the QML. The walk over
    // visual children comes after it, for delegates that have a visual parent but no QObject
    // parent below `root`.
    if (auto *found = root->findChild<QObject *>(name))
        return found;
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item)
        return nullptr;
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        // The call starts again with findChild() on this child, so objects declared inside a
        // delegate are found too. The search goes depth first and returns the first match.
        if (QObject *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Suspends before it answers, so start() returns while the version is still unknown. That gap lets
// a test look at the empty state or close the screen before the answer arrives.
QCoro::Task<SettingsScreen::AppVersion> slowVersion()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return SettingsScreen::AppVersion{u"1.2.0"_s, u"34"_s};
}

} // namespace

// Most tests here share a pattern: script the user's answers in the dialog host, await a flow,
// then check which dialogs were asked, what the store holds, what message is shown and whether the
// screen is idle again. host.remaining() being 0 proves that each scripted answer was used, so a
// flow that stops early does not go unnoticed.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in declaration order. A slot ending in _data is not a test of its
    // own; it supplies the rows for the test it is named after.
    void importCancelledChangesNothing_data();
    void importCancelledChangesNothing();
    void importModes_data();
    void importModes();
    void failingImportShowsTheErrorDialog_data();
    void failingImportShowsTheErrorDialog();
    void importStopsWhenTheScreenCloses();
    void importReadsOpmlFiles_data();
    void importReadsOpmlFiles();
    void importOfAGivenFileAsksTheModeFirst_data();
    void importOfAGivenFileAsksTheModeFirst();

    void exportSavesWhereTheDialogChose_data();
    void exportSavesWhereTheDialogChose();
    void exportInOtherFormats_data();
    void exportInOtherFormats();
    void exportShareWritesToTheTemporaryFolder();
    void exportBackedOutShowsNothing_data();
    void exportBackedOutShowsNothing();
    void exportFailureIsReported_data();
    void exportFailureIsReported();
    void busyScreenStartsNoSecondFlow();
    void aChosenFileIsWrittenWhenTheScreenClosesMeanwhile_data();
    void aChosenFileIsWrittenWhenTheScreenClosesMeanwhile();
    void saveDialogOpensInAFolderThatExists_data();
    void saveDialogOpensInAFolderThatExists();
    void desktopShareSavesThenOffersTheFile_data();
    void desktopShareSavesThenOffersTheFile();
    void exportAsksBeforeReplacingAFile_data();
    void exportAsksBeforeReplacingAFile();

    void versionIsReadAfterOpening();

    void subtreeExport();
    void subtreeExportBackedOutOrGone();
    void subtreeImport_data();
    void subtreeImport();
    void subtreeOpmlInAndOut();
    void subtreeImportFailures_data();
    void subtreeImportFailures();

    void pageDrawsAndForwards();

    void localPaths_data();
    void localPaths();
    void savePaths_data();
    void savePaths();
    void licenceTexts_data();
    void licenceTexts();

private:
    // The screen is declared last and so destroyed first, while the tree, host, messenger and
    // sharer it points to still exist. Each test function, and each data row, builds its own.
    struct Fixture
    {
        TempStore store;
        TreeProvider tree{store.repo.get()};
        ScriptedDialogHost host;
        SnackbarMessenger messenger;
        RecordingSharer sharer;
        QTemporaryDir files;
        SettingsScreen screen;

        // The tree is initialised before the screen sees it, over a store that is still empty.
        // store.add() writes past the provider, so a test that needs its nodes in the tree calls
        // tree.reload() afterwards.
        Fixture()
        {
            await(tree.initialize());
            screen.setTree(&tree);
            screen.setDialogHost(&host);
            screen.setMessenger(&messenger);
            screen.setSharer(&sharer);
        }
        /// Writes `text` to a file in the fixture's folder and returns its URL, as a file dialog answers.
        QString file(const QString &name, const QString &text)
        {
            const QString path = files.filePath(name);
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly))
                qFatal("cannot write the test file");
            // Written as UTF-8. The QFile closes when the function returns, so the content is on
            // disk before a flow opens it.
            out.write(text.toUtf8());
            return QUrl::fromLocalFile(path).toString();
        }
        // Returns an empty string when nothing is showing. Tests that expect no message at all
        // check the messenger's serial() as well or instead.
        QString shownText() const { return messenger.showing() ? messenger.text() : QString(); }
    };
};

// --- Import ------------------------------------------------------------------------------------

void TestSettingsScreen::importCancelledChangesNothing_data()
{
    // The column names the dialog at which the user backs out. Dialogs before it are answered, and
    // those after it must not appear.
    QTest::addColumn<QString>("cancelAt");
    QTest::newRow("file picker") << kOpen;
    QTest::newRow("mode sheet") << kMode;
    QTest::newRow("move picker") << kPicker;
}

// Cancelling at any of the three dialogs must leave the store, the tree and the message bar as
// they were.
void TestSettingsScreen::importCancelledChangesNothing()
{
    QFETCH(QString, cancelAt);
    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"B"_s, a);
    const QString before = storeOutline(*f.store.repo);
    QSignalSpy reloads(&f.tree, &TreeProvider::changed);

    // Built up alongside the scripted answers. For the move picker it ends as open, mode, picker;
    // for the file picker it stays at the open dialog alone.
    QStringList expectedAsks{kOpen};
    if (cancelAt == kOpen) {
        f.host.cancelNext(kOpen);
    } else {
        f.host.answer(kOpen, f.file(u"one.tree"_s, document(nodeJson(u"New"_s))));
        expectedAsks << kMode;
        if (cancelAt == kMode) {
            f.host.cancelNext(kMode);
        } else {
            // This is the mode that goes on to ask for a target node, so it is the way to reach
            // the picker.
            f.host.answer(kMode, u"insertUnder"_s);
            f.host.cancelNext(kPicker);
            expectedAsks << kPicker;
        }
    }
    QSignalSpy busy(&f.screen, &SettingsScreen::busyChanged);
    await(f.screen.importFlow());

    QCOMPARE(f.host.askedKinds(), expectedAsks);
    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(storeOutline(*f.store.repo), before);
    QCOMPARE(f.messenger.showing(), false);
    QCOMPARE(f.messenger.serial(), 0);
    QCOMPARE(settleAndCount(reloads), 0);
    // Busy while the user was asked, and the data rows are enabled again afterwards.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(f.screen.busy(), false);
}

// The store starts as A(B),C in each row, and the outline column is the whole store afterwards.
// Merge appends new roots, insertUnder appends below the chosen parent, and replace leaves just
// what the file held.
void TestSettingsScreen::importModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("doc");
    QTest::addColumn<int>("pick"); // for insertUnder: 0 top level, 1 node A
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outline");

    const QString one = document(nodeJson(u"New"_s));
    // Two roots but three nodes: X with its child Y, and Z. The expected message says 3, so it
    // counts nodes at each depth and not just the roots.
    const QString three = document(nodeJson(u"X"_s, nodeJson(u"Y"_s)) + u", "_s + nodeJson(u"Z"_s));
    QTest::newRow("merge one node") << u"merge"_s << one << 0 << u"Imported 1 node."_s << u"A(B),C,New"_s;
    QTest::newRow("merge three nodes") << u"merge"_s << three << 0 << u"Imported 3 nodes."_s << u"A(B),C,X(Y),Z"_s;
    QTest::newRow("merge empty tree") << u"merge"_s << document({}) << 0 << u"Imported 0 nodes."_s << u"A(B),C"_s;
    QTest::newRow("insert under a node") << u"insertUnder"_s << three << 1 << u"Imported 3 nodes."_s << u"A(B,X(Y),Z),C"_s;
    QTest::newRow("insert under top level") << u"insertUnder"_s << one << 0 << u"Imported 1 node."_s << u"A(B),C,New"_s;
    QTest::newRow("replace all") << u"replace"_s << three << 0 << u"Imported 3 nodes."_s << u"X(Y),Z"_s;
    // An empty export is a valid one: replacing with it clears the store and reports 0 nodes
    // instead of an error.
    QTest::newRow("replace with empty tree") << u"replace"_s << document({}) << 0 << u"Imported 0 nodes."_s << QString();
    // Title and page both hold the NUL: two left out, and said so.
    QTest::newRow("control characters left out") << u"merge"_s << document(nodeJson(u"Ne\\u0000w"_s)) << 0
                                                 << u"Imported 1 node. Control characters removed: 2."_s << u"A(B),C,New"_s;
}

void TestSettingsScreen::importModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, doc);
    QFETCH(int, pick);
    QFETCH(QString, message);
    QFETCH(QString, outline);

    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"B"_s, a);
    f.store.add(u"C"_s);
    // Brings A, B and C into the provider, so that the later comparison with the store starts from
    // a tree that matched it.
    await(f.tree.reload());

    // A file chosen with the extension "json" is taken like a ".tree" one.
    f.host.answer(kOpen, f.file(u"export.json"_s, doc));
    f.host.answer(kMode, mode);
    // The parent is scripted for this mode alone. In the other modes the picker is not opened, and
    // an unused answer would make remaining() fail. nullopt stands for the top level, an id for a
    // node.
    if (mode == u"insertUnder")
        f.host.answerParent(pick == 1 ? std::optional<qint64>(a) : std::nullopt, pick == 1 ? u"A"_s : QString());
    await(f.screen.importFlow());

    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(storeOutline(*f.store.repo), outline);
    QCOMPARE(f.shownText(), message);
    QCOMPARE(f.screen.busy(), false);
    // The tree state was reloaded from the store.
    QCOMPARE(rootTitles(f.tree), storeRootTitles(*f.store.repo));
    // Index 2 is the picker, after the open dialog and the mode sheet. It is the same dialog kind
    // as for moving a node, but nothing is being moved here, so the request must not carry a
    // movingNodeId.
    if (mode == u"insertUnder") {
        const QVariantMap params = f.host.asks().at(2).params;
        QCOMPARE(params.value(u"title"_s).toString(), u"Insert under"_s);
        QCOMPARE(params.value(u"topLevelLabel"_s).toString(), u"Top level"_s);
        QCOMPARE(params.value(u"topLevelSubtitle"_s).toString(), u"Add as new root nodes"_s);
        QVERIFY(!params.contains(u"movingNodeId"_s));
    }
    // The open dialog offers ".tree", ".json" and ".opml" files.
    const QStringList filters = f.host.asks().at(0).params.value(u"nameFilters"_s).toStringList();
    // The order matters to the user: the first filter joins the patterns of the three that follow,
    // so each readable file shows without switching.
    QCOMPARE(filters, (QStringList{u"Outlines (*.tree *.json *.opml *.md *.markdown *.txt)"_s, u"Twiglore export (*.tree *.json)"_s, u"OPML outline (*.opml)"_s, u"Markdown or text (*.md *.markdown *.txt)"_s}));
}

// Covers the other readable formats and the notes added to the message when something was left
// out. An empty outline marks a row whose import has to fail; the last column is then matched
// against the error details.
void TestSettingsScreen::importReadsOpmlFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("outline"); // empty: the import fails
    QTest::addColumn<QString>("shown");   // the message, or the start of the error dialog's details
    QTest::newRow("outline") << u"outline.opml"_s << uR"(<?xml version="1.0"?><opml version="2.0"><head><title>x</title></head>
<body><outline text="N"><outline text="M" _complete="true"/></outline></body></opml>)"_s
                             << u"A,N(M)"_s << u"Imported 2 nodes."_s;
    QTest::newRow("malformed") << u"outline.opml"_s << u"<opml version=\"2.0\">\n<body>\n<outline text=\"N\">\n</body></opml>"_s << QString()
                               << u"Line 4, column 7: Opening and ending tag mismatch."_s;
    // The rest of this file is well formed, so the DOCTYPE by itself is the reason for the
    // refusal.
    QTest::newRow("doctype") << u"outline.opml"_s << u"<!DOCTYPE opml [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><opml><body/></opml>"_s
                             << QString() << u"OPML files with a DOCTYPE are not accepted"_s;
    // The other formats the import reads, and what an import had to leave out.
    QTest::newRow("markdown") << u"notes.md"_s << u"# N\n- M\n  ```\n  code\n  ```\n"_s << u"A,N(M)"_s << u"Imported 2 nodes."_s;
    // Nesting comes from the indentation: "- M" stands two spaces in and so becomes a child of N.
    QTest::newRow("markdown file named .markdown") << u"notes.markdown"_s << u"- N\n  - M\n"_s << u"A,N(M)"_s << u"Imported 2 nodes."_s;
    QTest::newRow("text file") << u"list.txt"_s << u"N\n"_s << u"A,N"_s << u"Imported 1 node."_s;
    // A NUL in a plain text file refuses the whole file. In a JSON export, an escaped NUL is
    // merely dropped and counted, as importModes() expects.
    QTest::newRow("binary file as text") << u"list.txt"_s << u"N\u0000M"_s << QString() << u"Not a text file"_s;
    // There is no month 13, so the date is left empty and counted in the message, while the node
    // itself is kept. M has nothing but a title and is imported all the same, as the fields it
    // lacks are not required.
    QTest::newRow("unreadable due date") << u"export.tree"_s
                                         << uR"({"version": 1, "tree": [{"title": "N", "dueDate": "2027-13-45", "children": [{"title": "M"}]}]})"_s
                                         << u"A,N(M)"_s << u"Imported 2 nodes. 1 due date could not be read and was left empty."_s;
    QTest::newRow("unknown outline type") << u"outline.opml"_s
                                          << uR"(<opml><body><outline text="N" type="mindmap"><outline text="M"/></outline></body></opml>)"_s
                                          << u"A,N(M)"_s
                                          << u"Imported 2 nodes. 1 outline of an unknown type was imported as a plain note."_s;
}

// Rows that must fail use "replace", the mode with most to lose, and rows that succeed use
// "merge", so that A stays visible next to the imported nodes.
void TestSettingsScreen::importReadsOpmlFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QString, fileText);
    QFETCH(QString, outline);
    QFETCH(QString, shown);
    Fixture f;
    f.store.add(u"A"_s);
    await(f.tree.reload());
    f.host.answer(kOpen, f.file(fileName, fileText));
    // "Replace all": a refused file must not have emptied the store.
    f.host.answer(kMode, outline.isEmpty() ? u"replace"_s : u"merge"_s);
    // The error dialog is dismissed here and not confirmed, as it is in
    // failingImportShowsTheErrorDialog(). The flow has to end properly either way.
    if (outline.isEmpty())
        f.host.cancelNext(kImportError);
    await(f.screen.importFlow());

    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(f.screen.busy(), false);
    if (outline.isEmpty()) {
        QCOMPARE(storeOutline(*f.store.repo), u"A"_s);
        QCOMPARE(f.host.askedKinds().last(), kImportError);
        const QString details = f.host.asks().last().params.value(u"details"_s).toString();
        // Searches within the details, so extra text around the expected phrase does not fail the
        // row.
        QVERIFY2(details.contains(shown), qPrintable(details));
    } else {
        QCOMPARE(storeOutline(*f.store.repo), outline);
        QCOMPARE(f.shownText(), shown);
        QCOMPARE(rootTitles(f.tree), storeRootTitles(*f.store.repo));
    }
}

// A row has either a file text or a ready-made answer for the open dialog. An empty details column
// asks only that some text is shown, so the exact wording for a JSON syntax or type error is not
// pinned.
void TestSettingsScreen::failingImportShowsTheErrorDialog_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("fileText"); // empty: the answer is `answer` itself
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("details"); // expected start of the details line

    // The first node is valid and the second has a number as its title. An import that wrote nodes
    // as it read them would leave "Fine" behind, or in replace mode an already emptied store; the
    // test expects neither.
    const QString typeErrorPartWay = document(nodeJson(u"Fine"_s) + uR"(, {"title": 5})"_s);
    QTest::newRow("malformed JSON") << u"merge"_s << u"{\"version\": 1, \"tree\": ["_s << QString() << QString();
    QTest::newRow("unsupported version") << u"merge"_s << uR"({"version": 2, "tree": []})"_s << QString()
                                         << u"Unsupported export version: 2"_s;
    QTest::newRow("no tree array") << u"replace"_s << uR"({"version": 1})"_s << QString()
                                   << u"Missing or invalid \"tree\" array."_s;
    QTest::newRow("type error part-way, merge") << u"merge"_s << typeErrorPartWay << QString() << QString();
    QTest::newRow("type error part-way, replace") << u"replace"_s << typeErrorPartWay << QString() << QString();
    // A file that cannot be read fails before the mode sheet, which is why the test scripts no
    // mode for this row or the next.
    QTest::newRow("file gone") << u"merge"_s << QString() << QUrl::fromLocalFile(u"/nonexistent/x.tree"_s).toString()
                               << u"Cannot read"_s;
    QTest::newRow("no local path") << u"merge"_s << QString() << u"https://example.com/x.tree"_s
                                   << u"Could not read selected file path."_s;
}

// A failed import must look as if it had not been started: same outline, no reload of the tree and
// no message besides the dialog.
void TestSettingsScreen::failingImportShowsTheErrorDialog()
{
    QFETCH(QString, mode);
    QFETCH(QString, fileText);
    QFETCH(QString, answer);
    QFETCH(QString, details);

    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"B"_s, a);
    await(f.tree.reload());
    const QString before = storeOutline(*f.store.repo);
    QSignalSpy reloads(&f.tree, &TreeProvider::changed);

    const bool readable = !fileText.isEmpty();
    // For a row with a file text, the text is written out and the file's URL answered. Otherwise
    // the row's own answer is passed on unchanged.
    f.host.answer(kOpen, readable ? f.file(u"bad.tree"_s, fileText) : answer);
    if (readable)
        f.host.answer(kMode, mode);
    f.host.answer(kImportError, true);
    await(f.screen.importFlow());

    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(f.host.askedKinds().last(), kImportError);
    const QString shown = f.host.asks().last().params.value(u"details"_s).toString();
    QVERIFY2(!shown.isEmpty(), "the dialog has details");
    // Checks just the beginning, since the rest can hold details such as the path or the system's
    // own error text.
    if (!details.isEmpty())
        QVERIFY2(shown.startsWith(details), qPrintable(shown));
    // Nothing changed, nothing was reloaded, no message.
    QCOMPARE(storeOutline(*f.store.repo), before);
    QCOMPARE(settleAndCount(reloads), 0);
    QCOMPARE(f.messenger.serial(), 0);
    QCOMPARE(f.screen.busy(), false);
}

// The asks column serves twice: the test scripts an answer for each kind in it and afterwards
// compares it with what was really asked.
void TestSettingsScreen::importOfAGivenFileAsksTheModeFirst_data()
{
    QTest::addColumn<QString>("fileText"); // empty: the file does not exist
    QTest::addColumn<QString>("mode");     // empty: the mode sheet is dismissed
    QTest::addColumn<QStringList>("asks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outline");

    const QString one = document(nodeJson(u"New"_s));
    const QString two = document(nodeJson(u"X"_s) + u", "_s + nodeJson(u"Y"_s));
    QTest::newRow("merge") << one << u"merge"_s << QStringList{kMode} << u"Imported 1 node."_s << u"A(B),New"_s;
    QTest::newRow("replace all") << two << u"replace"_s << QStringList{kMode} << u"Imported 2 nodes."_s << u"X,Y"_s;
    QTest::newRow("insert under a node") << two << u"insertUnder"_s << QStringList{kMode, kPicker}
                                         << u"Imported 2 nodes."_s << u"A(B,X,Y)"_s;
    QTest::newRow("mode sheet dismissed") << two << QString() << QStringList{kMode} << QString() << u"A(B)"_s;
    // The JSON breaks off, yet the mode sheet still comes first, so the content is parsed after
    // the mode is chosen. Even with "replace" chosen, A(B) must survive.
    QTest::newRow("not a tree") << u"{\"version\": 1"_s << u"replace"_s << QStringList{kMode, kImportError}
                                << QString() << u"A(B)"_s;
    // In contrast, a missing file is reported at once, without asking for a mode that could not be
    // used.
    QTest::newRow("file gone") << QString() << QString() << QStringList{kImportError} << QString() << u"A(B)"_s;
}

// A file opened with the app goes through the same import, minus the file picker: the mode
// sheet comes first, and nothing changes unless the user picks a mode.
void TestSettingsScreen::importOfAGivenFileAsksTheModeFirst()
{
    QFETCH(QString, fileText);
    QFETCH(QString, mode);
    QFETCH(QStringList, asks);
    QFETCH(QString, message);
    QFETCH(QString, outline);

    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"B"_s, a);
    await(f.tree.reload());

    // importFileFlow() takes a plain path, while the fixture's file() returns a URL as a dialog
    // would, so it is converted back. The missing file gets a name in the same folder that is not
    // created.
    const QString path = fileText.isEmpty() ? f.files.filePath(u"gone.tree"_s)
                                            : QUrl(f.file(u"opened.tree"_s, fileText)).toLocalFile();
    // Scripts just the dialogs the row expects. An empty mode becomes a dismissal of the mode
    // sheet, and the picker answers with node A.
    for (const QString &kind : asks) {
        if (kind == kMode && mode.isEmpty())
            f.host.cancelNext(kMode);
        else if (kind == kMode)
            f.host.answer(kMode, mode);
        else if (kind == kPicker)
            f.host.answerParent(a, u"A"_s);
        else
            f.host.answer(kImportError, true);
    }
    await(f.screen.importFileFlow(path));

    QCOMPARE(f.host.askedKinds(), asks);
    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(storeOutline(*f.store.repo), outline);
    QCOMPARE(f.shownText(), message);
    QCOMPARE(rootTitles(f.tree), storeRootTitles(*f.store.repo));
    QCOMPARE(f.screen.busy(), false);
}

// The answer "merge" is valid, but its callback closes the screen first, so the flow has to check
// for that after waiting. Export differs: a file already chosen is still written, as
// aChosenFileIsWrittenWhenTheScreenClosesMeanwhile() shows.
void TestSettingsScreen::importStopsWhenTheScreenCloses()
{
    Fixture f;
    f.store.add(u"A"_s);
    f.host.answer(kOpen, f.file(u"one.tree"_s, document(nodeJson(u"New"_s))));
    // The page goes away while the mode sheet is open; its answer must not import anything.
    f.host.answer(kMode, u"merge"_s, [&] { f.screen.close(); });
    await(f.screen.importFlow());

    QCOMPARE(storeOutline(*f.store.repo), u"A"_s);
    QCOMPARE(f.host.askedKinds(), (QStringList{kOpen, kMode}));
    QCOMPARE(f.messenger.serial(), 0);
}

// --- Export ------------------------------------------------------------------------------------

void TestSettingsScreen::exportSavesWhereTheDialogChose_data()
{
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<QString>("writtenName");
    QTest::newRow("as suggested") << u"Notebook.tree"_s << u"Notebook.tree"_s;
    QTest::newRow("typed without extension") << u"backup"_s << u"backup.tree"_s;
}

// Follows a saved export from the dialog's request to the bytes on disk, then imports those bytes
// into a second store to prove that nothing in the outline was lost.
void TestSettingsScreen::exportSavesWhereTheDialogChose()
{
    QFETCH(QString, chosenName);
    QFETCH(QString, writtenName);

    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"B"_s, a);
    f.store.add(u"C"_s);
    const QString chosen = f.files.filePath(chosenName);
    // A bare action without a format means the .tree format. exportInOtherFormats() answers with a
    // map that names both.
    f.host.answer(kAction, u"save"_s);
    f.host.answer(kSave, QUrl::fromLocalFile(chosen).toString());
    await(f.screen.exportFlow());

    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(f.shownText(), u"Export complete."_s);
    QCOMPARE(f.screen.busy(), false);
    QVERIFY(f.sharer.sharedPaths.isEmpty());

    // Index 1 is the save dialog, since the action sheet was asked first.
    const QVariantMap params = f.host.asks().at(1).params;
    QCOMPARE(params.value(u"title"_s).toString(), u"Twiglore export"_s);
    QCOMPARE(params.value(u"fileName"_s).toString(), u"Notebook-"_s + dateString() + u".tree"_s);
    QCOMPARE(params.value(u"nameFilters"_s).toStringList(), QStringList{u"Twiglore export (*.tree)"_s});

    // The file holds the whole tree, and reads back as the same tree.
    QFile written(f.files.filePath(writtenName));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(root.value(u"version"_s).toInt(), 1);
    QCOMPARE(root.value(u"tree"_s).toArray().size(), 2);
    TempStore other;
    DataIO io(other.helper.get());
    // The array above has two elements, the roots A and C, while the import counts three nodes,
    // because B is nested below A. A separate store makes sure that the outline comes from the
    // file.
    QCOMPARE(await(io.importJsonUtf8(bytes)), 3);
    QCOMPARE(storeOutline(*other.repo), u"A(B),C"_s);
}

// The content column is the complete file for A(B),C, down to the final newline, so a change in
// indentation or in the way a leaf is written shows up here.
void TestSettingsScreen::exportInOtherFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("content");
    QTest::newRow("opml") << u"opml"_s << u"opml"_s << u"OPML outline (*.opml)"_s << u"text/x-opml"_s
                          << uR"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0">
  <head>
    <title>Twiglore export</title>
  </head>
  <body>
    <outline text="A">
      <outline text="B"/>
    </outline>
    <outline text="C"/>
  </body>
</opml>
)"_s;
    QTest::newRow("markdown") << u"md"_s << u"md"_s << u"Markdown (*.md)"_s << u"text/markdown"_s
                              << u"- A\n  - B\n- C\n"_s;
}

// Exports the same tree twice through one screen, first saved and then shared, and expects
// identical text from both ways.
void TestSettingsScreen::exportInOtherFormats()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QString, filter);
    QFETCH(QString, mimeType);
    QFETCH(QString, content);

    Fixture f;
    const qint64 a = f.store.add(u"A"_s);
    f.store.add(u"B"_s, a);
    f.store.add(u"C"_s);
    // Saved: typed without extension, the file gets the format's.
    f.host.answer(kAction, QVariantMap{{u"action"_s, u"save"_s}, {u"format"_s, format}});
    // The name is typed without an extension. With the format "md" the file has to appear as
    // "backup.md", which is where the test looks for it.
    f.host.answer(kSave, QUrl::fromLocalFile(f.files.filePath(u"backup"_s)).toString());
    await(f.screen.exportFlow());
    QCOMPARE(f.shownText(), u"Export complete."_s);
    const QVariantMap params = f.host.asks().at(1).params;
    QCOMPARE(params.value(u"fileName"_s).toString(), u"Notebook-"_s + dateString() + u'.' + extension);
    QCOMPARE(params.value(u"nameFilters"_s).toStringList(), QStringList{filter});
    QCOMPARE(params.value(u"defaultSuffix"_s).toString(), extension);
    QFile saved(f.files.filePath(u"backup."_s + extension));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), content);

    // Shared: the same document, named and typed for its format.
    f.host.answer(kAction, QVariantMap{{u"action"_s, u"share"_s}, {u"format"_s, format}});
    await(f.screen.exportFlow());
    // The sharer keeps its default share sheet, so this run needs no save dialog. The file is
    // named and written by the export itself.
    QCOMPARE(f.sharer.sharedPaths.size(), 1);
    QVERIFY(f.sharer.sharedPaths.at(0).endsWith(u'.' + extension));
    QCOMPARE(f.sharer.mimeType, mimeType);
    QFile shared(f.sharer.sharedPaths.at(0));
    QVERIFY(shared.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(shared.readAll()), content);
    QCOMPARE(f.host.remaining(), 0);
}

// Just the action sheet is scripted: with a share sheet there is no save dialog and no question
// about replacing the old file. If "stale" were kept or added to, the JSON check at the end would
// fail.
void TestSettingsScreen::exportShareWritesToTheTemporaryFolder()
{
    Fixture f;
    f.store.add(u"A"_s);
    // An old file of the same name is replaced.
    const QString expected = f.sharer.dir.filePath(u"Notebook-"_s + dateString() + u".tree"_s);
    {
        // The enclosing block closes the file, so the old content is on disk before the export
        // writes to the same path.
        QFile old(expected);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stale");
    }
    f.host.answer(kAction, u"share"_s);
    await(f.screen.exportFlow());

    QCOMPARE(f.sharer.sharedPaths, QStringList{expected});
    QCOMPARE(f.sharer.mimeType, u"application/json"_s);
    QCOMPARE(f.sharer.subject, u"Twiglore export"_s);
    QFile shared(expected);
    QVERIFY(shared.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(shared.readAll()).object().value(u"tree"_s).toArray().size(), 1);
    QCOMPARE(f.shownText(), u"Export complete."_s);
}

void TestSettingsScreen::exportBackedOutShowsNothing_data()
{
    QTest::addColumn<bool>("atSheet");
    QTest::newRow("choice sheet dismissed") << true;
    QTest::newRow("save dialog cancelled") << false;
}

// Backing out is not an error: there is no message, no half-made file in the folder, and the
// screen is idle again.
void TestSettingsScreen::exportBackedOutShowsNothing()
{
    QFETCH(bool, atSheet);
    Fixture f;
    f.store.add(u"A"_s);
    if (atSheet) {
        f.host.cancelNext(kAction);
    } else {
        f.host.answer(kAction, u"save"_s);
        f.host.cancelNext(kSave);
    }
    await(f.screen.exportFlow());

    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(f.messenger.serial(), 0);
    QCOMPARE(f.screen.busy(), false);
    // The fixture's folder is where saved files go, and nothing has been put there, so an empty
    // folder means that nothing was written.
    QVERIFY(QDir(f.files.path()).isEmpty());
    QVERIFY(f.sharer.sharedPaths.isEmpty());
}

// One failure for each way out: a folder that does not exist when saving, and a sharer that throws
// when sharing. Both have to reach the user with the same "Export failed: " in front of the
// reason.
void TestSettingsScreen::exportFailureIsReported_data()
{
    QTest::addColumn<bool>("share");
    QTest::addColumn<QString>("message");
    QTest::newRow("unwritable folder") << false << u"Export failed: Cannot write"_s;
    QTest::newRow("desktop refuses the file") << true << u"Export failed: No file manager to show it in."_s;
}

void TestSettingsScreen::exportFailureIsReported()
{
    QFETCH(bool, share);
    QFETCH(QString, message);
    Fixture f;
    f.store.add(u"A"_s);
    f.host.answer(kAction, share ? u"share"_s : u"save"_s);
    if (share)
        f.sharer.refuse = true;
    else
        f.host.answer(kSave, QUrl::fromLocalFile(f.files.filePath(u"missing/folder/x.tree"_s)).toString());
    await(f.screen.exportFlow());

    QVERIFY2(f.shownText().startsWith(message), qPrintable(f.shownText()));
    // The screen must be idle after a failure too; otherwise its data rows would stay disabled.
    QCOMPARE(f.screen.busy(), false);
}

// Runs both export flows, each once with a usable folder and once with a missing one, so success
// and failure after closing are both covered.
void TestSettingsScreen::aChosenFileIsWrittenWhenTheScreenClosesMeanwhile_data()
{
    QTest::addColumn<bool>("subtree");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("message");
    QTest::newRow("whole tree") << false << true << u"Export complete."_s;
    QTest::newRow("subtree") << true << true << u"Subtree exported."_s;
    QTest::newRow("whole tree, folder missing") << false << false << u"Export failed: "_s;
    QTest::newRow("subtree, folder missing") << true << false << u"Export failed: "_s;
}

// Once the user has picked a place, closing the screen does not withdraw that choice. The
// messenger belongs to the fixture and not to the screen, so the result can still be shown after
// close().
void TestSettingsScreen::aChosenFileIsWrittenWhenTheScreenClosesMeanwhile()
{
    QFETCH(bool, subtree);
    QFETCH(bool, writable);
    QFETCH(QString, message);
    Fixture f;
    const qint64 a = f.store.add(u"Plans"_s);
    await(f.tree.reload());
    const QString chosen = f.files.filePath(writable ? u"out.tree"_s : u"missing/folder/out.tree"_s);
    // exportSubtree() works with a plain ScreenState. It shares the fixture's host and messenger,
    // so both kinds of run are checked in the same way.
    ScreenState subtreeScreen;
    subtreeScreen.setDialogHost(&f.host);
    subtreeScreen.setMessenger(&f.messenger);
    // The screen closes while the save dialog is open; the user then picks the file.
    f.host.answer(kAction, u"save"_s);
    // The callback stands for something that happens while the dialog is open. It closes both
    // screens, whichever one the row uses, before the answer takes effect.
    f.host.answer(kSave, QUrl::fromLocalFile(chosen).toString(), [&] {
        f.screen.close();
        subtreeScreen.close();
    });
    if (subtree)
        await(exportSubtree(&subtreeScreen, &f.tree, f.tree.nodeById(a), &f.sharer));
    else
        await(f.screen.exportFlow());

    QCOMPARE(f.host.remaining(), 0);
    QCOMPARE(QFileInfo::exists(chosen), writable);
    if (writable) {
        QFile written(chosen);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The quotation marks are part of the search, so the title is found as a complete JSON
        // string.
        QVERIFY(written.readAll().contains("\"Plans\""));
    }
    // Why it was or was not written is told in the window, which is still there.
    QVERIFY2(f.shownText().startsWith(message), qPrintable(f.shownText()));
}

// The callback runs while the first flow waits on its sheet and tries to start two more. If either
// had started, another kind would stand in askedKinds().
void TestSettingsScreen::busyScreenStartsNoSecondFlow()
{
    Fixture f;
    f.store.add(u"A"_s);
    bool busyWhileAsking = false;
    // While the export's sheet is open, "Import data" (and "Export all data") do nothing.
    f.host.cancelNext(kAction, [&] {
        busyWhileAsking = f.screen.busy();
        f.screen.importData();
        f.screen.exportAll();
    });
    QSignalSpy busy(&f.screen, &SettingsScreen::busyChanged);
    f.screen.exportAll();
    // exportAll() returns without a task to await, so the event loop runs until busy has changed
    // twice, on and off. More than one flow would have changed it more often.
    QTRY_COMPARE(busy.count(), 2);

    QVERIFY(busyWhileAsking);
    QCOMPARE(f.host.askedKinds(), QStringList{kAction});
    QCOMPARE(f.screen.busy(), false);
}

// --- About -------------------------------------------------------------------------------------

void TestSettingsScreen::versionIsReadAfterOpening()
{
    {
        Fixture f;
        // Has to be set before start(), which is what begins the reading.
        f.screen.setVersionSource(&slowVersion);
        QSignalSpy changed(&f.screen, &SettingsScreen::versionTextChanged);
        f.screen.start();
        // Not known yet: the subtitle is empty, not "Version ".
        QCOMPARE(f.screen.versionText(), QString());
        QCOMPARE(f.screen.versionSubtitle(), QString());
        QVERIFY(changed.wait());
        // Joined from the two parts of the version source: "1.2.0" and "34" give "1.2.0+34".
        QCOMPARE(f.screen.versionText(), u"1.2.0+34"_s);
        QCOMPARE(f.screen.versionSubtitle(), u"Version 1.2.0+34"_s);
    }
    {
        // Closed before the answer came: nothing is set.
        Fixture f;
        f.screen.setVersionSource(&slowVersion);
        QSignalSpy changed(&f.screen, &SettingsScreen::versionTextChanged);
        f.screen.start();
        f.screen.close();
        // Well beyond the 5 ms slowVersion() sleeps, so the answer has come in by the time the
        // checks run, and the closed screen has ignored it.
        QTest::qWait(30);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.screen.versionText(), QString());
    }
    {
        // The build's own numbers by default.
        Fixture f;
        // No version source is set here. The expected text is put together by the compiler from
        // the two build macros, so it follows the build without a change to the test.
        await(f.screen.loadVersion());
        QCOMPARE(f.screen.versionText(), QStringLiteral(TWIGLORE_VERSION "+" TWIGLORE_BUILD_NUMBER));
    }
}

// --- Subtree export and import -------------------------------------------------------------

void TestSettingsScreen::subtreeExport()
{
    Fixture f;
    ScreenState screen;
    screen.setDialogHost(&f.host);
    screen.setMessenger(&f.messenger);
    const qint64 a = f.store.add(u"Plans: 2026/Q1?"_s);
    f.store.add(u"B"_s, a);
    f.store.add(u"Other"_s);
    await(f.tree.reload());
    const NodePtr node = f.tree.nodeById(a);
    QVERIFY(node);

    const QString chosen = f.files.filePath(u"out.tree"_s);
    f.host.answer(kAction, u"save"_s);
    f.host.answer(kSave, QUrl::fromLocalFile(chosen).toString());
    await(exportSubtree(&screen, &f.tree, node, &f.sharer));

    QCOMPARE(f.shownText(), u"Subtree exported."_s);
    const QVariantMap params = f.host.asks().at(1).params;
    // Each run of characters a file name cannot hold becomes one "_".
    QCOMPARE(params.value(u"fileName"_s).toString(), u"Plans_ 2026_Q1_.tree"_s);
    // Only the file name is altered. The dialog title, like subtreeRoot in the file, keeps the
    // node's title as it was typed.
    QCOMPARE(params.value(u"title"_s).toString(), u"Twiglore: Plans: 2026/Q1?"_s);
    QFile written(chosen);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(written.readAll()).object();
    QCOMPARE(root.value(u"subtreeRoot"_s).toString(), u"Plans: 2026/Q1?"_s);
    const QJsonArray tree = root.value(u"tree"_s).toArray();
    // One element, the chosen node itself, with B as its single child. The export includes the
    // root of the subtree and not just what lies below it.
    QCOMPARE(tree.size(), 1);
    QCOMPARE(tree.at(0).toObject().value(u"children"_s).toArray().size(), 1);
}

void TestSettingsScreen::subtreeExportBackedOutOrGone()
{
    Fixture f;
    ScreenState screen;
    screen.setDialogHost(&f.host);
    screen.setMessenger(&f.messenger);
    const qint64 a = f.store.add(u"A"_s);
    await(f.tree.reload());
    // Kept across the deletion below. The tree is not reloaded after it, so provider and pointer
    // still know the node, and the export has to notice from the store that it is gone.
    const NodePtr node = f.tree.nodeById(a);

    // Backing out of the save dialog shows nothing.
    f.host.answer(kAction, u"save"_s);
    f.host.cancelNext(kSave);
    await(exportSubtree(&screen, &f.tree, node, &f.sharer));
    QCOMPARE(f.messenger.serial(), 0);

    // A node deleted meanwhile cannot be exported.
    await(f.store.repo->deleteNode(a));
    // No dialog answer is scripted for this run. The id in the expected message is the one the
    // node had when it was added.
    await(exportSubtree(&screen, &f.tree, node, &f.sharer));
    QCOMPARE(f.shownText(), u"Export failed: Subtree root id=%1 not found."_s.arg(a));
    QCOMPARE(f.host.remaining(), 0);
}

// There is no mode to choose here: the imported nodes always go below the given parent, after the
// children it already has. The message names that parent.
void TestSettingsScreen::subtreeImport_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outline");
    QTest::newRow("one node") << document(nodeJson(u"New"_s)) << u"Imported 1 node under \"Parent\"."_s
                              << u"Parent(Old,New),Other"_s;
    QTest::newRow("three nodes") << document(nodeJson(u"X"_s, nodeJson(u"Y"_s)) + u","_s + nodeJson(u"Z"_s))
                                 << u"Imported 3 nodes under \"Parent\"."_s << u"Parent(Old,X(Y),Z),Other"_s;
    QTest::newRow("control characters left out") << document(nodeJson(u"Ne\\u0001w"_s))
                                                 << u"Imported 1 node under \"Parent\". Control characters removed: 2."_s
                                                 << u"Parent(Old,New),Other"_s;
}

// The file picker is the single dialog scripted, since the parent is already known from the node
// the import was started on.
void TestSettingsScreen::subtreeImport()
{
    QFETCH(QString, doc);
    QFETCH(QString, message);
    QFETCH(QString, outline);
    Fixture f;
    ScreenState screen;
    screen.setDialogHost(&f.host);
    screen.setMessenger(&f.messenger);
    const qint64 parent = f.store.add(u"Parent"_s);
    f.store.add(u"Old"_s, parent);
    f.store.add(u"Other"_s);
    await(f.tree.reload());
    QSignalSpy reloads(&f.tree, &TreeProvider::changed);

    f.host.answer(kOpen, f.file(u"in.tree"_s, doc));
    await(importSubtree(&screen, &f.tree, f.tree.nodeById(parent)));

    QCOMPARE(storeOutline(*f.store.repo), outline);
    QCOMPARE(f.shownText(), message);
    // The opposite of the failure cases: a successful import has to make the tree announce a
    // change.
    QVERIFY(settleAndCount(reloads) > 0);
    QCOMPARE(f.host.remaining(), 0);
}

// Brings in OPML and sends the same branch out as Markdown, so what one format reads can be
// followed into what the other writes.
void TestSettingsScreen::subtreeOpmlInAndOut()
{
    Fixture f;
    ScreenState screen;
    screen.setDialogHost(&f.host);
    screen.setMessenger(&f.messenger);
    const qint64 parent = f.store.add(u"Parent"_s);
    f.store.add(u"Old"_s, parent);
    await(f.tree.reload());

    f.host.answer(kOpen, f.file(u"in.opml"_s, uR"(<opml version="2.0"><body><outline text="X &amp; Y" _note="note">
<outline text="Z"/></outline></body></opml>)"_s));
    await(importSubtree(&screen, &f.tree, f.tree.nodeById(parent)));
    // "&amp;" has become "&" in the title, and the nested outline Z is a child. The note is not
    // part of the outline; it shows in the Markdown below.
    QCOMPARE(storeOutline(*f.store.repo), u"Parent(Old,X & Y(Z))"_s);
    QCOMPARE(f.shownText(), u"Imported 2 nodes under \"Parent\"."_s);

    f.host.answer(kAction, QVariantMap{{u"action"_s, u"save"_s}, {u"format"_s, u"md"_s}});
    f.host.answer(kSave, QUrl::fromLocalFile(f.files.filePath(u"branch.md"_s)).toString());
    await(exportSubtree(&screen, &f.tree, f.tree.nodeById(parent), &f.sharer));
    // Suggested from the node's title and the chosen format, whereas the file itself goes to the
    // name that was answered, "branch.md".
    QCOMPARE(f.host.asks().last().params.value(u"fileName"_s).toString(), u"Parent.md"_s);
    QFile saved(f.files.filePath(u"branch.md"_s));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Each level is indented by two more spaces. The note imported from "_note" follows its item
    // after a blank line, indented four spaces like the child Z, so Markdown keeps both inside "X
    // & Y".
    QCOMPARE(QString::fromUtf8(saved.readAll()), u"- Parent\n  - Old\n  - X & Y\n\n    note\n    - Z\n"_s);
    QCOMPARE(f.host.remaining(), 0);
}

void TestSettingsScreen::subtreeImportFailures_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("fileText");
    QTest::newRow("picker cancelled") << true << QString();
    QTest::newRow("not an export") << false << u"[1, 2, 3]"_s;
    // As in the whole-tree import, a valid first node followed by a wrong type must leave nothing
    // of the file in the store.
    QTest::newRow("type error part-way") << false << document(nodeJson(u"Fine"_s) + uR"(, {"isTask": "yes"})"_s);
}

// A cancelled picker ends in silence, while a file that cannot be used brings up the error dialog.
// In both cases the parent stays without children and no message is shown.
void TestSettingsScreen::subtreeImportFailures()
{
    QFETCH(bool, cancel);
    QFETCH(QString, fileText);
    Fixture f;
    ScreenState screen;
    screen.setDialogHost(&f.host);
    screen.setMessenger(&f.messenger);
    const qint64 parent = f.store.add(u"Parent"_s);
    await(f.tree.reload());

    if (cancel) {
        f.host.cancelNext(kOpen);
    } else {
        f.host.answer(kOpen, f.file(u"bad.tree"_s, fileText));
        f.host.answer(kImportError, true);
    }
    await(importSubtree(&screen, &f.tree, f.tree.nodeById(parent)));

    QCOMPARE(storeOutline(*f.store.repo), u"Parent"_s);
    QCOMPARE(f.messenger.serial(), 0);
    QCOMPARE(f.host.remaining(), 0);
    // Picks out the "[1, 2, 3]" row, the one whose wording is pinned: this is valid JSON, but an
    // array where an object is required.
    if (!cancel && fileText.startsWith(u'[')) {
        QCOMPARE(f.host.asks().last().params.value(u"details"_s).toString(),
                 u"Top-level value must be a JSON object."_s);
    }
}

// --- The page ----------------------------------------------------------------------------------

void TestSettingsScreen::pageDrawsAndForwards()
{
    Fixture f;
    SettingsRepository settingsRepository(f.store.helper.get());
    SettingsProvider settings(&settingsRepository);
    await(settings.load());
    Theme theme(&settings);
    TwigloreApp app(&settings, &theme, f.store.dir.path());
    // The page is not handed the tree directly. The check on state->tree() below shows that it
    // took the tree from the app object.
    app.setTree(&f.tree);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, QUrl(u"qrc:/Twiglore/qml/settings/SettingsScreen.qml"_s));
    // Declared after the engine, the app and the settings, so the page is destroyed before the
    // objects it is bound to. errorString() explains a null result, such as a QML error.
    std::unique_ptr<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));
    auto *state = page->property("screenState").value<SettingsScreen *>();
    QVERIFY(state);
    QCOMPARE(state->tree(), &f.tree);

    // The version line fills in after opening.
    QTRY_COMPARE(state->versionText(), QStringLiteral(TWIGLORE_VERSION "+" TWIGLORE_BUILD_NUMBER));
    // About: name and version, the copyright line, the licences, in this order.
    QObject *about = findItem(page.get(), u"aboutTile"_s);
    QObject *copyright = findItem(page.get(), u"copyrightTile"_s);
    QObject *licences = findItem(page.get(), u"licensesTile"_s);
    QVERIFY(about && copyright && licences);
    QCOMPARE(copyright->property("title").toString(), u"Copyright © 2026 the Twiglore authors"_s);
    QVERIFY(about->property("y").toReal() < copyright->property("y").toReal());
    QVERIFY(copyright->property("y").toReal() < licences->property("y").toReal());

    // Segments and switches change the settings.
    QObject *dark = findItem(page.get(), u"segment_Dark"_s);
    QObject *large = findItem(page.get(), u"segment_Large"_s);
    QVERIFY(dark && large);
    QVERIFY(!dark->property("checked").toBool());
    // Emits the button's signal directly, so neither a window nor mouse events are needed.
    QMetaObject::invokeMethod(dark, "clicked");
    QTRY_COMPARE(settings.themeMode(), SettingsProvider::ThemeMode::Dark);
    QTRY_VERIFY(dark->property("checked").toBool());
    QMetaObject::invokeMethod(large, "clicked");
    QTRY_COMPARE(settings.fontSize(), SettingsProvider::FontSize::Large);

    QObject *hyperlinks = page->findChild<QObject *>(u"hyperlinksTile"_s);
    QObject *split = page->findChild<QObject *>(u"splitInLandscapeTile"_s);
    QVERIFY(hyperlinks && split);
    // The test expects the opposite of whatever was set before, so it does not depend on the
    // default.
    const bool linksBefore = settings.hyperlinksEnabled();
    QMetaObject::invokeMethod(hyperlinks, "clicked");
    QTRY_COMPARE(settings.hyperlinksEnabled(), !linksBefore);
    QMetaObject::invokeMethod(split, "clicked");
    QTRY_COMPARE(settings.splitInLandscape(), true);

    // No sync panel in this window: the section says so.
    QObject *notConfigured = page->findChild<QObject *>(u"syncNotConfigured"_s);
    QVERIFY(notConfigured);
    QCOMPARE(notConfigured->property("text").toString(), u"Cloud sync is not configured."_s);

    // While a flow runs, both data rows are disabled and the progress bar shows.
    state->setDialogHost(&f.host);
    QObject *exportRow = page->findChild<QObject *>(u"exportAllTile"_s);
    QObject *importRow = page->findChild<QObject *>(u"importTile"_s);
    QObject *bar = page->findChild<QObject *>(u"busyBar"_s);
    QVERIFY(exportRow && importRow && bar);
    bool seenBusy = false;
    // The properties are read inside the callback, because the busy state lasts only as long as
    // the flow. Once it has ended, there would be nothing left to see.
    f.host.cancelNext(kAction, [&] {
        seenBusy = !exportRow->property("enabled").toBool() && !importRow->property("enabled").toBool()
            && bar->property("visible").toBool();
    });
    QMetaObject::invokeMethod(exportRow, "clicked");
    QTRY_COMPARE(f.host.remaining(), 0);
    QTRY_VERIFY(importRow->property("enabled").toBool());
    QVERIFY(seenBusy);
    QVERIFY(!bar->property("visible").toBool());

    // While the flow waits on the window's ask (the file picker here), nothing is being worked
    // on: the rows stay disabled, but no bar animates behind the picker.
    QmlDialogHost windowHost;
    // The new host is given to the page as well as to the screen state, so that the page can see
    // that an ask is pending while the state sends its asks there.
    page->setProperty("dialogHost", QVariant::fromValue(&windowHost));
    state->setDialogHost(&windowHost);
    QMetaObject::invokeMethod(importRow, "clicked");
    // With no window to show it, the ask stays pending, which holds the flow at the file picker
    // while the checks below run.
    QTRY_COMPARE(windowHost.pendingCount(), 1);
    QVERIFY(state->busy());
    QVERIFY(!importRow->property("enabled").toBool());
    QVERIFY(!bar->property("visible").toBool());
    // Ends the pending ask as if the user had cancelled. The wait that follows matters: windowHost
    // is a local object, and the flow must be done with it before the function returns.
    windowHost.cancelAll();
    QTRY_VERIFY(!state->busy());
    QVERIFY(!bar->property("visible").toBool());
}

// --- Helpers and resources ---------------------------------------------------------------------

void TestSettingsScreen::localPaths_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("path");
    // Percent-encoding is undone for URLs, so "a%20b" becomes "a b".
    QTest::newRow("file URL text") << QVariant(u"file:///tmp/a%20b.tree"_s) << u"/tmp/a b.tree"_s;
    QTest::newRow("QUrl") << QVariant(QUrl::fromLocalFile(u"/tmp/x.json"_s)) << u"/tmp/x.json"_s;
    QTest::newRow("absolute path") << QVariant(u"/tmp/y.tree"_s) << u"/tmp/y.tree"_s;
    QTest::newRow("remote URL") << QVariant(u"https://example.com/x.tree"_s) << QString();
    QTest::newRow("content URI") << QVariant(u"content://media/1"_s) << QString();
    // Refused and not resolved against the working directory, which has nothing to do with the
    // user's choice.
    QTest::newRow("relative path") << QVariant(u"x.tree"_s) << QString();
    QTest::newRow("empty") << QVariant(QString()) << QString();
}

void TestSettingsScreen::localPaths()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, path);
    QCOMPARE(localPathOf(answer), path);
}

// Two kinds of answer are covered: a map with a folder and a typed name, and a file URL that
// already holds the whole path. Both get the extension if it is missing.
void TestSettingsScreen::savePaths_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("path"); // "~" stands for the home folder
    const QVariant folder = QUrl::fromLocalFile(u"/data/exports"_s).toString();
    // Builds the map form of the answer with the same folder each time, so a row differs only in
    // what was typed.
    const auto typed = [&folder](const QString &name) { return QVariant(QVariantMap{{u"folder"_s, folder}, {u"name"_s, name}}); };
    QTest::newRow("name in the folder") << typed(u"Notebook.tree"_s) << u"/data/exports/Notebook.tree"_s;
    QTest::newRow("name without extension") << typed(u"backup"_s) << u"/data/exports/backup.tree"_s;
    // An absolute path typed as the name wins over the folder shown in the dialog.
    QTest::newRow("full path typed as the name") << typed(u"/srv/share/typed.tree"_s) << u"/srv/share/typed.tree"_s;
    QTest::newRow("path in the home folder") << typed(u"~/Desktop/x.tree"_s) << u"~/Desktop/x.tree"_s;
    // The path is joined and then tidied: "old/.." cancels out, which leaves "2027/x.tree" below
    // the folder.
    QTest::newRow("relative path into a subfolder") << typed(u"old/../2027/x.tree"_s) << u"/data/exports/2027/x.tree"_s;
    // Blanks count as no name, so there is no path, instead of a file called ".tree".
    QTest::newRow("name of blanks") << typed(u"  "_s) << QString();
    QTest::newRow("a dialog's file URL") << QVariant(u"file:///tmp/a%20b.tree"_s) << u"/tmp/a b.tree"_s;
    QTest::newRow("a dialog's URL without extension") << QVariant(u"file:///tmp/plain"_s) << u"/tmp/plain.tree"_s;
    QTest::newRow("remote URL") << QVariant(u"https://example.com/x.tree"_s) << QString();
}

void TestSettingsScreen::savePaths()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, path);
    // The home folder differs from machine to machine, so the expected path is completed here. The
    // answer is left alone, since expanding "~" is part of what is tested.
    path.replace(u"~"_s, QDir::homePath());
    QCOMPARE(exportPathOf(answer, TransferFormat::Tree), path);
}

void TestSettingsScreen::saveDialogOpensInAFolderThatExists_data()
{
    QTest::addColumn<bool>("withDocuments");
    QTest::newRow("home without a documents folder") << false;
    QTest::newRow("home with a documents folder") << true;
}

// The save dialog opens in the documents folder, or in the home folder where there is none; the
// chosen file lands there.
void TestSettingsScreen::saveDialogOpensInAFolderThatExists()
{
    // The environment is changed before the start folder is asked for, so both possible homes can
    // be tried on any machine without touching the real one.
    QFETCH(bool, withDocuments);
    QTemporaryDir home;
    if (withDocuments)
        QVERIFY(QDir(home.path()).mkdir(u"Documents"_s));
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // Points the configuration into the temporary home as well, so the real user's own setting for
    // the documents folder does not apply.
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_s).toUtf8());
    // A failed QCOMPARE returns from the function at once. The guard restores the environment on
    // that way out too, so later tests do not run with a home that has been deleted.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        // qgetenv() gives a null array for a variable that was not set. It is then removed again,
        // as setting it to an empty text would not be the same state.
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    });
    const QString expected = withDocuments ? home.filePath(u"Documents"_s) : home.path();
    QCOMPARE(exportStartFolder(), expected);

    Fixture f;
    f.store.add(u"A"_s);
    f.host.answer(kAction, u"save"_s);
    // The user keeps the folder the dialog shows and the suggested name.
    const QString name = u"Notebook-"_s + dateString() + u".tree"_s;
    f.host.answer(kSave, QVariantMap{{u"folder"_s, QUrl::fromLocalFile(expected).toString()}, {u"name"_s, name}});
    await(f.screen.exportFlow());

    const QVariantMap params = f.host.asks().at(1).params;
    QCOMPARE(params.value(u"folder"_s).toString(), QUrl::fromLocalFile(expected).toString());
    // The folder is passed twice: as a URL for the dialog to use, and in the platform's own
    // spelling for display.
    QCOMPARE(params.value(u"folderPath"_s).toString(), QDir::toNativeSeparators(expected));
    QCOMPARE(f.shownText(), u"Export complete."_s);
    QVERIFY(contentOf(QDir(expected).filePath(name)).contains("\"title\": \"A\""));
}

void TestSettingsScreen::desktopShareSavesThenOffersTheFile_data()
{
    // The first three rows take each way out of the sheet. The last repeats "show" with a sharer
    // that throws.
    QTest::addColumn<QString>("offer"); // the answer to the sheet; empty: dismissed
    QTest::addColumn<bool>("noFileManager");
    QTest::newRow("show in the file manager") << u"show"_s << false;
    QTest::newRow("copy to the clipboard") << u"copy"_s << false;
    QTest::newRow("sheet dismissed") << QString() << false;
    QTest::newRow("no file manager to show it in") << u"show"_s << true;
}

// Without a share sheet, "Share" saves where the user chooses (never into a temporary folder),
// then offers the file on; the message says where it is.
void TestSettingsScreen::desktopShareSavesThenOffersTheFile()
{
    QFETCH(QString, offer);
    QFETCH(bool, noFileManager);
    Fixture f;
    // Turns the sharer into a desktop without a share sheet, which sends "Share" down the saving
    // path.
    f.sharer.shareSheet = false;
    f.sharer.refuse = noFileManager;
    f.store.add(u"A"_s);
    const QString chosen = f.files.filePath(u"shared.opml"_s);
    f.host.answer(kAction, QVariantMap{{u"action"_s, u"share"_s}, {u"format"_s, u"opml"_s}});
    // The typed name has no extension, and the chosen format supplies it: "shared" becomes
    // "shared.opml", the path expected below.
    f.host.answer(kSave, QVariantMap{{u"folder"_s, QUrl::fromLocalFile(f.files.path()).toString()}, {u"name"_s, u"shared"_s}});
    const QString sheet = QString::fromLatin1(dialogkind::SharedFileSheet);
    if (offer.isEmpty())
        f.host.cancelNext(sheet);
    else
        f.host.answer(sheet, offer);
    await(f.screen.exportFlow());

    QCOMPARE(f.host.askedKinds(), (QStringList{kAction, kSave, sheet}));
    QCOMPARE(f.host.asks().at(1).params.value(u"nameFilters"_s).toStringList(), QStringList{u"OPML outline (*.opml)"_s});
    QCOMPARE(f.host.asks().at(2).params.value(u"path"_s).toString(), QDir::toNativeSeparators(chosen));
    QVERIFY(contentOf(chosen).contains("<outline text=\"A\"/>"));
    QVERIFY2(QDir(f.sharer.dir.path()).isEmpty(), "nothing is written to the temporary folder");
    // "show" goes through shareFile() and "copy" through copyFile(), so at most one of the lists
    // has an entry. With no file manager both stay empty, because the sharer throws before it
    // records the path.
    QCOMPARE(f.sharer.sharedPaths, offer == u"show" && !noFileManager ? QStringList{chosen} : QStringList());
    QCOMPARE(f.sharer.copiedPaths, offer == u"copy" ? QStringList{chosen} : QStringList());
    // The file is saved either way: a file manager that cannot be opened is no failed export.
    QCOMPARE(f.shownText(), u"Export complete. The file is at %1."_s.arg(QDir::toNativeSeparators(chosen)) + (noFileManager ? u" No file manager to show it in."_s : QString()));
}

// "Save" and the desktop form of "Share" both write to a place the user picked, so both have to
// ask before replacing a file.
void TestSettingsScreen::exportAsksBeforeReplacingAFile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("replace");
    QTest::newRow("save, replace") << u"save"_s << true;
    QTest::newRow("save, keep the file") << u"save"_s << false;
    QTest::newRow("desktop share, replace") << u"share"_s << true;
    QTest::newRow("desktop share, keep the file") << u"share"_s << false;
}

// Checks the question itself as well as what follows from each answer. The file starts with a
// known text, so keeping it can be told from writing it anew.
void TestSettingsScreen::exportAsksBeforeReplacingAFile()
{
    QFETCH(QString, action);
    QFETCH(bool, replace);
    Fixture f;
    f.sharer.shareSheet = false;
    f.store.add(u"A"_s);
    const QString chosen = f.files.filePath(u"existing.tree"_s);
    {
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
    }
    f.host.answer(kAction, action);
    f.host.answer(kSave, QUrl::fromLocalFile(chosen).toString());
    f.host.answerConfirm(replace);
    // The sheet that offers the file comes only after a share that was really written. A plain
    // save has no such sheet, and keeping the old file ends the flow.
    if (replace && action == u"share")
        f.host.cancelNext(QString::fromLatin1(dialogkind::SharedFileSheet));
    await(f.screen.exportFlow());

    const QString confirm = QString::fromLatin1(dialogkind::Confirm);
    // Compares the first three asks, since a replaced share has the sheet as a fourth. The refusal
    // is checked for exactly three further down.
    QCOMPARE(f.host.askedKinds().mid(0, 3), (QStringList{kAction, kSave, confirm}));
    const QVariantMap question = f.host.asks().at(2).params;
    QCOMPARE(question.value(u"title"_s).toString(), u"Replace \"existing.tree\"?"_s);
    QVERIFY(question.value(u"text"_s).toString().contains(QDir::toNativeSeparators(f.files.path())));
    if (replace) {
        QVERIFY(contentOf(chosen).contains("\"title\": \"A\""));
        QVERIFY(f.shownText().startsWith(u"Export complete."_s));
    } else {
        QCOMPARE(contentOf(chosen), QByteArray("keep me"));
        // Keeping the old file counts as backing out, so neither success nor failure is announced.
        QCOMPARE(f.shownText(), QString());
        QCOMPARE(f.host.askedKinds().size(), 3);
    }
}

// Each phrase comes from the text itself, so an entry that points to another component's file
// fails.
void TestSettingsScreen::licenceTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("Twiglore") << u"Twiglore"_s << u"the Twiglore authors"_s;
    QTest::newRow("Qt") << u"Qt"_s << u"GNU LESSER GENERAL PUBLIC LICENSE"_s;
    QTest::newRow("SQLite") << u"SQLite"_s << u"May you do good and not evil."_s;
    QTest::newRow("QCoro") << u"QCoro"_s << u"Daniel Vrátil"_s;
    QTest::newRow("QtKeychain") << u"QtKeychain"_s << u"Redistributions in binary form"_s;
    QTest::newRow("nlohmann/json") << u"nlohmann/json"_s << u"Niels Lohmann"_s;
}

// Looks up the entry by its name and loads the text through the entry's "file" value, the same two
// steps that lead from a list of licences to a text.
void TestSettingsScreen::licenceTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, phrase);
    QVariantMap found;
    for (const QVariant &entry : LicenseCatalog::allEntries()) {
        if (entry.toMap().value(u"name"_s).toString() == name)
            found = entry.toMap();
    }
    // An unknown name leaves the map empty. Stopping here names the missing component, instead of
    // failing later on an empty text.
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    const QString text = LicenseCatalog::licenseText(found.value(u"file"_s).toString());
    QVERIFY2(text.contains(phrase), qPrintable(name));
    // Only the shipped texts can be read.
    QCOMPARE(LicenseCatalog::licenseText(u"../twiglore.db"_s), QString());
}

// Starts a full GUI application, unlike the plain one in the settings tests, because this class
// loads a Qt Quick page.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
