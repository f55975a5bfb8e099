// The page editor: auto-save timing with one write in flight, the flush on close, following the
// store while clean, only text changes counting as edits (also through the real QML fields),
// modes and due dates, breadcrumbs, links and the pull after opening.

#include <QCoroTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "screens/page_editor_screen.h"
#include "screens/snackbar_messenger.h"
#include "screens/url_opener.h"
#include "scripted_dialog_host.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "store/sync_records.h"
#include "test_support.h"
#include "zone_scope.h"
#include "tree/tree_provider.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class RecordingUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return succeed;
    }
    QList<QUrl> opened;
    bool succeed = true;
};

const QString kDueDateKind = QString::fromLatin1(dialogkind::DueDate);
const QString kLinksKind = QString::fromLatin1(dialogkind::LinksSheet);
const QString kOpenLinkKind = QString::fromLatin1(dialogkind::OpenLink);

// A store with a loaded tree: Projects › Garden › Seeds (a page with text), and what an editor
// is wired to: a scripted dialog host, a messenger and a recording URL opener.
struct Fixture
{
    TempStore store;
    TreeProvider tree{store.repo.get()};
    QSignalSpy writes{store.repo.get(), &NodeRepository::localChange};
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    RecordingUrlOpener opener;
    qint64 projects = 0;
    qint64 garden = 0;
    qint64 seeds = 0;

    Fixture()
    {
        projects = store.add(u"Projects"_s);
        garden = store.add(u"Garden"_s, projects);
        auto node = TreeNode::create(u"Seeds"_s);
        node->parentId = garden;
        node->content = u"Sow in March"_s;
        seeds = await(store.repo->insertNode(node, u"Sow in March"_s));
        await(tree.initialize());
        // The inserts announce themselves queued: let them arrive before counting starts.
        settleAndCount(writes);
        writes.clear();
    }

    NodePtr node(qint64 id)
    {
        NodePtr found = tree.nodeById(id);
        return found ? found : await(tree.fetchFresh(id));
    }

    /// Writes of the main repository so far (queued notifications delivered first).
    int writeCount() { return settleAndCount(writes); }

    QString stored(qint64 id, const QString &column) { return store.column(id, column).toString(); }

    // A change made elsewhere (another device): straight into the file, then the tree reloads
    // as it does when remote rows were applied.
    void changeElsewhere(const QString &sql, const QVariantList &args)
    {
        store.db().execute(sql, args);
        await(tree.reload());
    }

    void remoteChange(qint64 id, const QString &title, const QString &content)
    {
        changeElsewhere(u"UPDATE nodes SET title = ?, content = ?, content_text = ? WHERE id = ?"_s,
                        {title, content, content, id});
    }

    /// An editor of `id` wired to this fixture, not opened yet.
    std::unique_ptr<PageEditorScreen> editorOf(qint64 id, std::chrono::milliseconds delay = 1000ms)
    {
        auto editor = std::make_unique<PageEditorScreen>();
        editor->setTree(&tree);
        editor->setNode(node(id));
        editor->setAutoSaveDelay(delay);
        editor->setDialogHost(&host);
        editor->setMessenger(&messenger);
        editor->setUrlOpener(&opener);
        return editor;
    }
};

std::unique_ptr<PageEditorScreen> openEditor(Fixture &f, qint64 id, std::chrono::milliseconds delay = 1000ms)
{
    auto editor = f.editorOf(id, delay);
    await(editor->open());
    return editor;
}

// The application root the QML files look up (settings, theme, tree), over a fixture's store.
struct QmlRig
{
    SettingsRepository settingsRepository;
    SettingsProvider settings{&settingsRepository};
    Theme theme{&settings};
    TwigloreApp app;
    QQmlEngine engine;

    explicit QmlRig(Fixture &f)
        : settingsRepository(f.store.helper.get()), app(&settings, &theme, f.store.dir.path())
    {
        await(settings.load());
        app.setTree(&f.tree);
        engine.addImportPath(u"qrc:/"_s);
    }

    /// A shown window made from QML text; null (with the errors logged) when it does not load.
    std::unique_ptr<QQuickWindow> window(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(u"qrc:/Twiglore/tests/rig.qml"_s));
        std::unique_ptr<QQuickWindow> made(qobject_cast<QQuickWindow *>(component.create()));
        if (!made) {
            qWarning() << component.errorString();
            return nullptr;
        }
        made->show();
        made->requestActivate();
        if (!QTest::qWaitForWindowExposed(made.get()))
            return nullptr;
        return made;
    }

    /// A window with a page stack (`stack`) on which `openEditor(id)` pushes the full-screen
    /// editor, as the outline does.
    std::unique_ptr<QQuickWindow> editorStack()
    {
        return window(R"(
            import QtQuick
            import QtQuick.Controls
            import Twiglore
            ApplicationWindow {
                width: 800; height: 600
                property QtObject dialogHost: null
                property SnackbarMessenger messenger: SnackbarMessenger {}
                property alias stack: stack
                function openEditor(id) {
                    stack.push("qrc:/Twiglore/qml/editor/PageEditorScreen.qml", { nodeId: id })
                }
                StackView { id: stack; anchors.fill: parent; initialItem: Item {} }
            })");
    }
};

// The editor inside a view (PageEditorView) once its node is shown.
PageEditorScreen *editorOf(QObject *view)
{
    if (!view)
        return nullptr;
    auto *editor = view->property("screenState").value<PageEditorScreen *>();
    return editor && editor->ready() ? editor : nullptr;
}

} // namespace

class TestPageEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheNodesFieldsAndWritesNothing();
    void oneWriteAboutASecondAfterTyping();
    void noWriteWhileTypingContinuously();
    void cursorAndSelectionAloneWriteNothing();
    void qmlFieldsReportOnlyTextChanges();
    void closingWithinTheSecondFlushes();
    void destroyingWithoutClosingFlushes();
    void oneWriteInFlight();
    void remoteChangeReplacesFieldsWhileClean();
    void remoteChangeIgnoredWhileDirty();
    void openingADeletedNodeClosesThePage();
    void openedPagesAreRememberedNewestFirst();
    void savingNeverMovesTheNodeBack_data();
    void savingNeverMovesTheNodeBack();
    void deletedElsewhereSaysSoAndComesBack_data();
    void deletedElsewhereSaysSoAndComesBack();
    void blankTitleKeepsTheStoredOne();
    void taskAndNoteKeepTheDueDate();
    void codeModeKeepsTheText();
    void editsReachTheNodeOnlyThroughTheTree();
    void pickedDueDateIsThatLocalDay_data();
    void pickedDueDateIsThatLocalDay();
    void repeatChosenWithTheDueDate();
    void cancelledPickerChangesNothing();
    void breadcrumbFollowsTheTree();
    void crumbTapSavesFirst();
    void linksButtonAndSheet();
    void tickBoxInTheHeader();
    void ctrlClickOnAnAddress_data();
    void ctrlClickOnAnAddress();
    void onlyWebAddressesReachTheOpener();
    void failedOpenShowsMessage();
    void pullOnceAfterTheFirstFrameWhenSignedIn();
    void leavingThePageWritesAndReturns_data();
    void leavingThePageWritesAndReturns();
    void paneWritesTheOldNodeWhenAnotherOpens();
};

void TestPageEditor::opensWithTheNodesFieldsAndWritesNothing()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QVERIFY(editor->ready());
    QCOMPARE(editor->titleText(), u"Seeds"_s);
    QCOMPARE(editor->contentText(), u"Sow in March"_s);
    QVERIFY(!editor->dirty());
    QVERIFY(!editor->autoSavePending());

    // A node without content: an empty field, and nothing written until something changes.
    auto empty = openEditor(f, f.garden);
    QCOMPARE(empty->contentText(), QString());
    empty->contentEdited(QString());
    QVERIFY(!empty->dirty());
    editor->close();
    empty->close();
    QCOMPARE(f.writeCount(), 0);
}

void TestPageEditor::oneWriteAboutASecondAfterTyping()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    editor->setSavedFlashDuration(2000ms);
    QSignalSpy saveState(editor.get(), &PageEditorScreen::saveStateChanged);

    editor->contentEdited(u"Sow in March!"_s);
    QVERIFY(editor->dirty());
    QTest::qWait(700);
    QCOMPARE(f.writeCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.writeCount(), 1, 1000);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in March!"_s);
    QCOMPARE(f.stored(f.seeds, u"content_text"_s), u"Sow in March!"_s);
    QVERIFY(!editor->dirty());
    QVERIFY(editor->showSaved());

    // "Saved" shows for about two seconds.
    QTest::qWait(1000);
    QVERIFY(editor->showSaved());
    QTRY_VERIFY_WITH_TIMEOUT(!editor->showSaved(), 2000);
    QCOMPARE(f.writeCount(), 1);
}

void TestPageEditor::noWriteWhileTypingContinuously()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QString text = editor->contentText();
    for (int i = 0; i < 6; ++i) {
        text += QLatin1Char('a' + i);
        editor->contentEdited(text);
        QTest::qWait(300);
    }
    QCOMPARE(f.writeCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.writeCount(), 1, 1500);
    QCOMPARE(f.stored(f.seeds, u"content"_s), text);
    QTest::qWait(300);
    QCOMPARE(f.writeCount(), 1);
}

void TestPageEditor::cursorAndSelectionAloneWriteNothing()
{
    Fixture f;
    f.store.db().execute(u"UPDATE nodes SET sync_dirty = 0"_s);
    const QString updatedAt = f.stored(f.seeds, u"updated_at"_s);
    auto editor = openEditor(f, f.seeds, 50ms);

    // What a field reports when only its cursor or selection moved: the same text.
    editor->contentEdited(editor->contentText());
    editor->titleEdited(editor->titleText());
    QVERIFY(!editor->dirty());
    QVERIFY(!editor->autoSavePending());
    QTest::qWait(200);
    editor->close();
    QCOMPARE(f.writeCount(), 0);
    QCOMPARE(f.stored(f.seeds, u"updated_at"_s), updatedAt);
    QCOMPARE(f.store.column(f.seeds, u"sync_dirty"_s).toLongLong(), 0);
}

void TestPageEditor::qmlFieldsReportOnlyTextChanges()
{
    Fixture f;
    QmlRig rig(f);
    QQmlComponent component(&rig.engine, QUrl(u"qrc:/Twiglore/qml/editor/PageEditorView.qml"_s));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{u"nodeId"_s, f.seeds}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *editor = view->property("screenState").value<PageEditorScreen *>();
    QVERIFY(editor);
    editor->setAutoSaveDelay(50ms);
    QTRY_VERIFY(editor->ready());
    QObject *content = view->findChild<QObject *>(u"contentField"_s);
    QObject *title = view->findChild<QObject *>(u"titleField"_s);
    QVERIFY(content && title);
    QTRY_COMPARE(content->property("text").toString(), u"Sow in March"_s);
    QCOMPARE(title->property("text").toString(), u"Seeds"_s);

    // Clicking into the page, moving the cursor and selecting: nothing is an edit.
    content->setProperty("cursorPosition", 4);
    QMetaObject::invokeMethod(content, "select", Q_ARG(int, 0), Q_ARG(int, 3));
    QMetaObject::invokeMethod(content, "deselect");
    title->setProperty("cursorPosition", 2);
    QMetaObject::invokeMethod(title, "selectAll");
    QTest::qWait(200);
    QVERIFY(!editor->dirty());
    QCOMPARE(f.writeCount(), 0);

    // A real change of the text is written.
    QMetaObject::invokeMethod(content, "insert", Q_ARG(int, 0), Q_ARG(QString, u"Now: "_s));
    QVERIFY(editor->dirty());
    QTRY_COMPARE(f.writeCount(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Now: Sow in March"_s);

    // Text the editor puts into the field itself (a remote change) is not an edit either.
    f.remoteChange(f.seeds, u"Seeds"_s, u"From elsewhere"_s);
    QTRY_COMPARE(content->property("text").toString(), u"From elsewhere"_s);
    QTest::qWait(200);
    QVERIFY(!editor->dirty());
    QCOMPARE(f.writeCount(), 1);
}

void TestPageEditor::closingWithinTheSecondFlushes()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    editor->titleEdited(u"Seeds 2026"_s);
    editor->contentEdited(u"Sow in April"_s);
    QTest::qWait(100);
    editor->close();
    QVERIFY(!editor->autoSavePending());
    QTRY_COMPARE(f.writeCount(), 1);
    QCOMPARE(f.stored(f.seeds, u"title"_s), u"Seeds 2026"_s);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in April"_s);
    // Closed editors follow nothing and write nothing more.
    editor->contentEdited(u"after close"_s);
    QTest::qWait(50);
    QCOMPARE(f.writeCount(), 1);
}

void TestPageEditor::destroyingWithoutClosingFlushes()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    editor->contentEdited(u"last words"_s);
    editor.reset();
    QTRY_COMPARE(f.writeCount(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"last words"_s);
}

void TestPageEditor::oneWriteInFlight()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds, 50ms);
    auto released = std::make_shared<bool>(false);
    auto entered = std::make_shared<int>(0);
    editor->setWriteGate([released, entered]() -> QCoro::Task<> {
        ++*entered;
        while (!*released)
            co_await QCoro::sleepFor(5ms);
    });

    editor->contentEdited(u"first"_s);
    QTRY_COMPARE(*entered, 1);
    QVERIFY(editor->saving());
    // Typing during the write: its timer fires while the first write is still running and is
    // dropped, not run beside it.
    editor->contentEdited(u"first and second"_s);
    QTest::qWait(200);
    QCOMPARE(*entered, 1);
    QCOMPARE(f.writeCount(), 0);

    *released = true;
    QTRY_COMPARE(f.writeCount(), 1);
    QTRY_VERIFY(!editor->saving());
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"first"_s);
    // The text changed during the write: still dirty, and no "Saved" for it yet.
    QVERIFY(editor->dirty());
    QVERIFY(!editor->showSaved());

    // The save that was dropped is made up for once the first write is done: the rest is stored
    // without another keystroke, and only then "Saved" shows.
    QTRY_COMPARE(f.writeCount(), 2);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"first and second"_s);
    QTRY_VERIFY(!editor->dirty());
    QVERIFY(editor->showSaved());
    editor->close();
}

void TestPageEditor::remoteChangeReplacesFieldsWhileClean()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QSignalSpy titleReplaced(editor.get(), &PageEditorScreen::titleReplaced);
    QSignalSpy contentReplaced(editor.get(), &PageEditorScreen::contentReplaced);

    f.remoteChange(f.seeds, u"Seeds (shared)"_s, u"Sow in May"_s);
    QTRY_COMPARE(editor->titleText(), u"Seeds (shared)"_s);
    QCOMPARE(editor->contentText(), u"Sow in May"_s);
    QCOMPARE(titleReplaced.count(), 1);
    QCOMPARE(contentReplaced.count(), 1);
    QCOMPARE(contentReplaced.first().first().toString(), u"Sow in May"_s);
    // The editor keeps its own copy; the shared node is the tree's, refreshed by the tree.
    QCOMPARE(f.node(f.seeds)->content, std::optional<QString>(u"Sow in May"_s));
    QVERIFY(!editor->dirty());
    QVERIFY(!editor->autoSavePending());

    // A flag changed elsewhere shows too.
    f.changeElsewhere(u"UPDATE nodes SET is_code = 1 WHERE id = ?"_s, {f.seeds});
    QTRY_VERIFY(editor->isCode());
    QCOMPARE(titleReplaced.count(), 1);
    editor->close();
    QCOMPARE(f.writeCount(), 0);
}

void TestPageEditor::remoteChangeIgnoredWhileDirty()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds, 300ms);
    editor->contentEdited(u"Mine"_s);
    f.remoteChange(f.seeds, u"Theirs"_s, u"Theirs too"_s);
    QTest::qWait(20);
    QCOMPARE(editor->titleText(), u"Seeds"_s);
    QCOMPARE(editor->contentText(), u"Mine"_s);
    // The next save writes the user's text over it.
    QTRY_COMPARE(f.writeCount(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Mine"_s);
    QCOMPARE(f.stored(f.seeds, u"title"_s), u"Seeds"_s);
}

// Every page that opens counts (the outline, search, tasks and links all open it through an
// editor), newest first, each node once, the oldest dropped beyond the limit.
void TestPageEditor::openedPagesAreRememberedNewestFirst()
{
    Fixture f;
    QVERIFY(f.tree.recentlyOpened().isEmpty());
    for (const qint64 id : {f.seeds, f.garden, f.seeds})
        openEditor(f, id)->close();
    QCOMPARE(f.tree.recentlyOpened(), (QList<qint64>{f.seeds, f.garden}));

    // The pane (a link followed there) counts as well.
    auto pane = f.editorOf(f.projects);
    pane->setOnOpenNode([](NodePtr) {});
    await(pane->open());
    QCOMPARE(f.tree.recentlyOpened().first(), f.projects);
    pane->close();
    QCOMPARE(f.writeCount(), 0); // remembered in memory, never written

    QList<qint64> many;
    for (int i = 0; i < TreeProvider::kRecentlyOpened + 5; ++i) {
        const qint64 id = f.store.add(u"Page %1"_s.arg(i));
        openEditor(f, id)->close();
        many.prepend(id);
    }
    QCOMPARE(f.tree.recentlyOpened(), many.first(TreeProvider::kRecentlyOpened));
}

void TestPageEditor::openingADeletedNodeClosesThePage()
{
    Fixture f;
    // A search hit whose node was deleted meanwhile.
    await(f.tree.deleteNode(f.tree.nodeById(f.projects)));
    f.writeCount();
    f.writes.clear();
    PageEditorScreen editor;
    editor.setTree(&f.tree);
    editor.setMessenger(&f.messenger);
    editor.setNodeId(f.seeds);
    QSignalSpy missing(&editor, &PageEditorScreen::nodeMissing);
    await(editor.open());
    QCOMPARE(missing.count(), 1);
    QVERIFY(!editor.ready());
    QVERIFY(f.tree.recentlyOpened().isEmpty()); // a page that never opened is not offered
    QCOMPARE(f.messenger.text(), u"This note no longer exists."_s);
    editor.close();
    QCOMPARE(f.writeCount(), 0);

    // The real page leaves the stack by itself instead of spinning.
    QmlRig rig(f);
    auto window = rig.editorStack();
    QVERIFY(window);
    QObject *stack = window->property("stack").value<QObject *>();
    QMetaObject::invokeMethod(window.get(), "openEditor", Q_ARG(QVariant, f.garden));
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    auto *shown = window->property("messenger").value<SnackbarMessenger *>();
    QVERIFY(shown);
    QCOMPARE(shown->text(), u"This note no longer exists."_s);
}

void TestPageEditor::savingNeverMovesTheNodeBack_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("moved through the tree state") << false;
    QTest::newRow("moved by an applied remote row") << true;
}

void TestPageEditor::savingNeverMovesTheNodeBack()
{
    QFETCH(bool, remote);
    Fixture f;
    // Seeds sits under a collapsed branch: the editor keeps a copy of its own.
    QVERIFY(!f.tree.nodeById(f.seeds));
    auto editor = openEditor(f, f.seeds, 300ms);

    if (remote) {
        SyncNodePayload payload;
        payload.syncId = f.stored(f.seeds, u"sync_id"_s);
        payload.parentSyncId = f.stored(f.projects, u"sync_id"_s);
        payload.title = u"Seeds"_s;
        payload.content = u"Sow in March"_s;
        payload.sortOrder = 7;
        payload.createdAt = *DateTime::parse(f.stored(f.seeds, u"created_at"_s));
        payload.updatedAt = DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() + 60'000'000, true);
        payload.revision = 3;
        QVERIFY(await(f.store.repo->applyRemote(payload)));
        await(f.tree.reload());
    } else {
        await(f.tree.moveTo(await(f.tree.fetchFresh(f.seeds)), f.projects));
    }
    const QString parentAfterMove = f.stored(f.seeds, u"parent_id"_s);
    const QString orderAfterMove = f.stored(f.seeds, u"sort_order"_s);
    QCOMPARE(parentAfterMove.toLongLong(), f.projects);
    f.writeCount();
    f.writes.clear();

    editor->contentEdited(u"Sow in April"_s);
    QTRY_COMPARE(f.writeCount(), 1);
    QTRY_VERIFY(!editor->saving());
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in April"_s);
    QCOMPARE(f.stored(f.seeds, u"parent_id"_s), parentAfterMove);
    QCOMPARE(f.stored(f.seeds, u"sort_order"_s), orderAfterMove);

    // The page-level toggles write no position either.
    editor->toggleCodeMode();
    QTRY_COMPARE(f.stored(f.seeds, u"is_code"_s), u"1"_s);
    QCOMPARE(f.stored(f.seeds, u"parent_id"_s), parentAfterMove);
    QCOMPARE(f.stored(f.seeds, u"sort_order"_s), orderAfterMove);
}

void TestPageEditor::deletedElsewhereSaysSoAndComesBack_data()
{
    QTest::addColumn<int>("how"); // 0: "Restore", 1: typing, 2: deleted on this device
    QTest::newRow("restored with the action") << 0;
    QTest::newRow("restored by typing") << 1;
    QTest::newRow("deleted here: no message") << 2;
}

// The open page's note (and its folder) deleted on another device: the page says so at once, and
// "Restore" or typing brings the note back at the top level, with what was typed, as an edit that
// is pushed. Nothing typed lands in a hidden row.
void TestPageEditor::deletedElsewhereSaysSoAndComesBack()
{
    QFETCH(int, how);
    Fixture f;
    auto editor = openEditor(f, f.seeds, 100ms);
    if (how == 2) {
        await(f.tree.deleteNode(f.node(f.seeds)));
        QCoreApplication::processEvents();
        QVERIFY(!editor->deletedElsewhere());
        QVERIFY(!f.messenger.showing());
        return;
    }
    f.changeElsewhere(u"UPDATE nodes SET sync_deleted = 1, sync_dirty = 0 WHERE id IN (?, ?)"_s, {f.garden, f.seeds});
    QTRY_VERIFY(editor->deletedElsewhere());
    QCOMPARE(f.messenger.text(), u"This note was deleted on another device."_s);
    QCOMPARE(f.messenger.actionLabel(), u"Restore"_s);

    if (how == 0) {
        f.messenger.triggerAction();
    } else {
        editor->contentEdited(u"Typed after the delete"_s);
    }
    QTRY_COMPARE(f.stored(f.seeds, u"sync_deleted"_s), u"0"_s);
    QTRY_VERIFY(!editor->deletedElsewhere());
    QTRY_VERIFY(!editor->saving() && !editor->dirty());
    QCOMPARE(f.stored(f.seeds, u"sync_dirty"_s), u"1"_s);
    QVERIFY(f.store.column(f.seeds, u"parent_id"_s).isNull()); // its folder stays deleted
    QCOMPARE(f.stored(f.garden, u"sync_deleted"_s), u"1"_s);
    QCOMPARE(f.stored(f.seeds, u"content"_s), how == 1 ? u"Typed after the delete"_s : u"Sow in March"_s);
    QVERIFY(f.tree.nodeById(f.seeds));
}

void TestPageEditor::blankTitleKeepsTheStoredOne()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds, 20ms);
    QCOMPARE(editor->titleError(), QString());
    // A blank title is refused in the field: nothing is written and no "Saved" mark shows.
    bool savedShown = false;
    connect(editor.get(), &PageEditorScreen::saveStateChanged, editor.get(),
            [&] { savedShown = savedShown || editor->showSaved(); });
    editor->titleEdited(u"   "_s);
    QCOMPARE(editor->titleError(), u"A title cannot be empty."_s);
    QTest::qWait(100);
    QCOMPARE(f.writeCount(), 0);
    QVERIFY(!editor->dirty());
    QVERIFY(!savedShown);
    QCOMPARE(f.stored(f.seeds, u"title"_s), u"Seeds"_s);
    // Page text typed meanwhile is still written, still without the mark.
    editor->contentEdited(u"Sow in April"_s);
    QTRY_COMPARE(f.writeCount(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in April"_s);
    QCOMPARE(f.stored(f.seeds, u"title"_s), u"Seeds"_s);
    QTest::qWait(50);
    QVERIFY(!savedShown);
    // The field keeps what was typed until the next change of the tree puts the stored title back.
    QCOMPARE(editor->titleText(), u"   "_s);
    await(f.tree.toggleExpanded(f.node(f.projects)));
    QTRY_COMPARE(editor->titleText(), u"Seeds"_s);
    QCOMPARE(editor->titleError(), QString());

    // Trailing blanks are stored trimmed and shown trimmed after the next change.
    editor->titleEdited(u"Seeds 2  "_s);
    QTRY_COMPARE(f.writeCount(), 2);
    QTRY_VERIFY(savedShown);
    QCOMPARE(f.stored(f.seeds, u"title"_s), u"Seeds 2"_s);
    QCOMPARE(editor->titleText(), u"Seeds 2  "_s);
    await(f.tree.toggleExpanded(f.node(f.projects)));
    QTRY_COMPARE(editor->titleText(), u"Seeds 2"_s);
    QCOMPARE(f.writeCount(), 2);
}

void TestPageEditor::taskAndNoteKeepTheDueDate()
{
    Fixture f;
    const QString due = DateTime::localMidnight(QDate(2026, 6, 1)).toUtcIso();
    f.changeElsewhere(u"UPDATE nodes SET is_task = 1, completed = 1, due_date = ? WHERE id = ?"_s, {due, f.seeds});
    auto editor = openEditor(f, f.seeds);
    QVERIFY(editor->isTask());
    QVERIFY(editor->hasDueDate());

    await(editor->toggleTaskModeFlow());
    QVERIFY(!editor->isTask());
    QCOMPARE(f.store.column(f.seeds, u"is_task"_s).toLongLong(), 0);
    QCOMPARE(f.store.column(f.seeds, u"completed"_s).toLongLong(), 0);
    QCOMPARE(f.stored(f.seeds, u"due_date"_s), due);

    await(editor->toggleTaskModeFlow());
    QVERIFY(editor->isTask());
    QCOMPARE(f.store.column(f.seeds, u"is_task"_s).toLongLong(), 1);
    QCOMPARE(f.store.column(f.seeds, u"completed"_s).toLongLong(), 0);
    QCOMPARE(f.stored(f.seeds, u"due_date"_s), due);
    QCOMPARE(editor->dueChipLabel(), u"Due Jun 1, 2026"_s);

    await(editor->clearDueDateFlow());
    QVERIFY(!editor->hasDueDate());
    QCOMPARE(editor->dueChipLabel(), u"Add due date"_s);
    QVERIFY(f.store.column(f.seeds, u"due_date"_s).isNull());
    // The toggles wrote the flags only; the page text is untouched.
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in March"_s);
    QCOMPARE(f.writeCount(), 3);
}

void TestPageEditor::codeModeKeepsTheText()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QSignalSpy contentReplaced(editor.get(), &PageEditorScreen::contentReplaced);
    await(editor->toggleCodeModeFlow());
    QVERIFY(editor->isCode());
    QCOMPARE(f.store.column(f.seeds, u"is_code"_s).toLongLong(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in March"_s);
    await(editor->toggleCodeModeFlow());
    QCOMPARE(f.store.column(f.seeds, u"is_code"_s).toLongLong(), 0);
    QCOMPARE(contentReplaced.count(), 0);
}

void TestPageEditor::editsReachTheNodeOnlyThroughTheTree()
{
    Fixture f;
    // The node object handed over (here a copy, as a search hit may be) is changed only by the
    // tree, which announces its writes; what the editor shows is its own copy of the fields.
    const NodePtr handed = std::make_shared<TreeNode>(*f.node(f.seeds));
    auto editor = f.editorOf(f.seeds);
    editor->setNode(handed);
    await(editor->open());
    QSignalSpy treeChanges(&f.tree, &TreeProvider::changed);

    await(editor->toggleTaskModeFlow());
    await(editor->toggleCodeModeFlow());
    f.host.answer(kDueDateKind, QVariant(u"2026-03-05"_s));
    await(editor->pickDueDateFlow());
    QCOMPARE(treeChanges.count(), 3);
    QVERIFY(editor->isTask());
    QVERIFY(editor->isCode());
    QCOMPARE(editor->dueChipLabel(), u"Due Mar 5, 2026"_s);
    QCOMPARE(f.store.column(f.seeds, u"is_task"_s).toLongLong(), 1);
    QCOMPARE(f.store.column(f.seeds, u"is_code"_s).toLongLong(), 1);

    // A change from elsewhere reaches the editor's fields, not the object it was handed.
    f.remoteChange(f.seeds, u"Seeds (shared)"_s, u"Sow in May"_s);
    QTRY_COMPARE(editor->titleText(), u"Seeds (shared)"_s);
    QCOMPARE(editor->contentText(), u"Sow in May"_s);
    QCOMPARE(handed->title, u"Seeds"_s);
    QCOMPARE(handed->content, std::optional<QString>(u"Sow in March"_s));
    editor->close();
    QCOMPARE(f.writeCount(), 3);
}

void TestPageEditor::pickedDueDateIsThatLocalDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Los Angeles") << QByteArray("America/Los_Angeles");
    QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo");
    QTest::newRow("Kiritimati (+14)") << QByteArray("Pacific/Kiritimati");
}

void TestPageEditor::pickedDueDateIsThatLocalDay()
{
    QFETCH(QByteArray, zone);
    ZoneScope scope(zone);
    Fixture f;
    f.changeElsewhere(u"UPDATE nodes SET is_task = 1 WHERE id = ?"_s, {f.seeds});
    auto editor = openEditor(f, f.seeds);

    f.host.answer(kDueDateKind, QVariant(u"2026-03-05"_s));
    await(editor->pickDueDateFlow());
    QCOMPARE(editor->dueChipLabel(), u"Due Mar 5, 2026"_s);
    QCOMPARE(f.stored(f.seeds, u"due_date"_s), DateTime::localMidnight(QDate(2026, 3, 5)).toUtcIso());
    QVERIFY(f.stored(f.seeds, u"due_date"_s).endsWith(QLatin1Char('Z')));
    QCOMPARE(f.host.asks()[0].params[u"firstDate"_s], u"2000-01-01"_s);
    QCOMPARE(f.host.asks()[0].params[u"lastDate"_s], u"2100-01-01"_s);

    // Opened again (also in a fresh editor reading the stored value), the picker starts on 5 March.
    auto again = openEditor(f, f.seeds);
    QCOMPARE(again->dueChipLabel(), u"Due Mar 5, 2026"_s);
    f.host.cancelNext(kDueDateKind);
    await(again->pickDueDateFlow());
    QCOMPARE(f.host.asks()[1].params[u"initialDate"_s], u"2026-03-05"_s);
}

void TestPageEditor::repeatChosenWithTheDueDate()
{
    Fixture f;
    f.changeElsewhere(u"UPDATE nodes SET is_task = 1 WHERE id = ?"_s, {f.seeds});
    auto editor = openEditor(f, f.seeds);

    // The dialog answers the day and the schedule in one: the chip says both in plain words.
    f.host.answer(kDueDateKind, QVariantMap{{u"date"_s, u"2027-03-05"_s}, {u"repeat"_s, u"FREQ=WEEKLY;BYDAY=FR"_s}});
    await(editor->pickDueDateFlow());
    QCOMPARE(f.stored(f.seeds, u"repeat_rule"_s), u"FREQ=WEEKLY;BYDAY=FR"_s);
    QTRY_COMPARE(editor->dueChipLabel(), u"Due Mar 5, 2027 · Every week on Friday"_s);
    QCOMPARE(f.host.asks()[0].params[u"repeat"_s], QString());

    // Opened again, the dialog starts from the stored rule; a bare day keeps it, "" ends it.
    f.host.answer(kDueDateKind, QVariant(u"2027-03-12"_s));
    await(editor->pickDueDateFlow());
    QCOMPARE(f.host.asks()[1].params[u"repeat"_s], u"FREQ=WEEKLY;BYDAY=FR"_s);
    QCOMPARE(f.stored(f.seeds, u"repeat_rule"_s), u"FREQ=WEEKLY;BYDAY=FR"_s);
    f.host.answer(kDueDateKind, QVariantMap{{u"date"_s, u"2027-03-12"_s}, {u"repeat"_s, QString()}});
    await(editor->pickDueDateFlow());
    QVERIFY(f.store.column(f.seeds, u"repeat_rule"_s).isNull());
    QTRY_COMPARE(editor->dueChipLabel(), u"Due Mar 12, 2027"_s);

    // Clearing the due date ends the schedule too.
    f.host.answer(kDueDateKind, QVariantMap{{u"date"_s, u"2027-03-12"_s}, {u"repeat"_s, u"FREQ=DAILY"_s}});
    await(editor->pickDueDateFlow());
    QCOMPARE(f.stored(f.seeds, u"repeat_rule"_s), u"FREQ=DAILY"_s);
    await(editor->clearDueDateFlow());
    QVERIFY(f.store.column(f.seeds, u"repeat_rule"_s).isNull());
    QVERIFY(f.store.column(f.seeds, u"due_date"_s).isNull());
}

void TestPageEditor::cancelledPickerChangesNothing()
{
    Fixture f;
    f.changeElsewhere(u"UPDATE nodes SET is_task = 1 WHERE id = ?"_s, {f.seeds});
    auto editor = openEditor(f, f.seeds);
    f.host.cancelNext(kDueDateKind);
    await(editor->pickDueDateFlow());
    QCOMPARE(f.host.asks()[0].params[u"initialDate"_s], QDate::currentDate().toString(Qt::ISODate));
    QVERIFY(!editor->hasDueDate());
    QCOMPARE(f.writeCount(), 0);

    // Closed while the picker is open: the answer is dropped.
    f.host.answer(kDueDateKind, QVariant(u"2026-04-01"_s), [&] { editor->close(); });
    await(editor->pickDueDateFlow());
    QVERIFY(!editor->hasDueDate());
    QCOMPARE(f.writeCount(), 0);
}

void TestPageEditor::breadcrumbFollowsTheTree()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QCOMPARE(editor->crumbs().size(), 3);
    QVERIFY(editor->showBreadcrumb());
    QCOMPARE(editor->crumbsForView()[1].toMap()[u"title"_s], u"Garden"_s);
    QSignalSpy crumbs(editor.get(), &PageEditorScreen::crumbsChanged);

    // An unrelated change (an ancestor's page text) does not rebuild the bar...
    auto garden = f.node(f.garden);
    TreeProvider::TextUpdate text;
    text.content = u"compost"_s;
    await(f.tree.updateNodeText(garden, text));
    QTest::qWait(20);
    QCOMPARE(crumbs.count(), 0);
    // ...renaming an ancestor does.
    await(f.tree.rename(garden, u"Allotment"_s));
    QTRY_COMPARE(crumbs.count(), 1);
    QCOMPARE(editor->crumbsForView()[1].toMap()[u"title"_s], u"Allotment"_s);

    // A root has a path of one entry: no bar.
    auto root = openEditor(f, f.projects);
    QCOMPARE(root->crumbs().size(), 1);
    QVERIFY(!root->showBreadcrumb());
}

void TestPageEditor::crumbTapSavesFirst()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QSignalSpy replace(editor.get(), &PageEditorScreen::replacePageRequested);
    editor->contentEdited(u"typed just now"_s);
    // The last entry (the node itself) does nothing.
    editor->crumbTapped(f.seeds);
    QTest::qWait(20);
    QCOMPARE(replace.count(), 0);

    editor->crumbTapped(f.projects);
    QTRY_COMPARE(replace.count(), 1);
    QCOMPARE(replace.first().first().toLongLong(), f.projects);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"typed just now"_s);
    QCOMPARE(f.writeCount(), 1);

    // In the split pane the ancestor opens in the pane instead.
    auto pane = f.editorOf(f.seeds);
    NodePtr opened;
    pane->setOnOpenNode([&](NodePtr node) { opened = node; });
    await(pane->open());
    QVERIFY(pane->inPane());
    QSignalSpy paneReplace(pane.get(), &PageEditorScreen::replacePageRequested);
    await(pane->onCrumbTap(f.node(f.garden)));
    QVERIFY(opened);
    QCOMPARE(opened->id, f.garden);
    QCOMPARE(paneReplace.count(), 0);
}

void TestPageEditor::linksButtonAndSheet()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    QVERIFY(editor->links().isEmpty());
    editor->contentEdited(u"see https://example.com."_s);
    QCOMPARE(editor->links(), QStringList{u"https://example.com"_s});
    QCOMPARE(editor->linksTooltip(), u"Open link"_s);
    editor->contentEdited(u"https://a.org and https://a.org"_s);
    QCOMPARE(editor->linksTooltip(), u"Links (2)"_s);

    // Chosen and confirmed: opened.
    f.host.answer(kLinksKind, QVariant(u"https://a.org"_s));
    f.host.answer(kOpenLinkKind, QVariant(true));
    await(editor->openLinkPickerFlow());
    QCOMPARE(f.host.asks()[0].params[u"urls"_s].toStringList(), (QStringList{u"https://a.org"_s, u"https://a.org"_s}));
    QCOMPARE(f.host.asks()[1].params[u"url"_s], u"https://a.org"_s);
    QCOMPARE(f.opener.opened, QList<QUrl>{QUrl(u"https://a.org"_s)});

    // Cancelled confirmation, dismissed confirmation, dismissed sheet: nothing opens.
    f.host.answer(kLinksKind, QVariant(u"https://a.org"_s));
    f.host.answer(kOpenLinkKind, QVariant(false));
    await(editor->openLinkPickerFlow());
    f.host.answer(kLinksKind, QVariant(u"https://a.org"_s));
    f.host.cancelNext(kOpenLinkKind);
    await(editor->openLinkPickerFlow());
    f.host.cancelNext(kLinksKind);
    await(editor->openLinkPickerFlow());
    QCOMPARE(f.opener.opened.size(), 1);
    QCOMPARE(f.host.remaining(), 0);

    // A page without addresses asks nothing.
    editor->contentEdited(u"no links"_s);
    await(editor->openLinkPickerFlow());
    QCOMPARE(f.host.asks().size(), 7);
}

void TestPageEditor::tickBoxInTheHeader()
{
    Fixture f;
    f.changeElsewhere(u"UPDATE nodes SET is_task = 1 WHERE id = ?"_s, {f.seeds});
    auto editor = openEditor(f, f.seeds);
    QVERIFY(editor->isTask());
    QVERIFY(!editor->completed());
    // Unsaved page text goes first, then the tick, as one step of the history.
    editor->contentEdited(u"Sow in April"_s);
    await(editor->toggleCompletedFlow());
    QVERIFY(editor->completed());
    QCOMPARE(f.store.column(f.seeds, u"completed"_s).toLongLong(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in April"_s);
    QVERIFY(!editor->dirty());
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.store.column(f.seeds, u"completed"_s).toLongLong(), 0);
    QTRY_VERIFY(!editor->completed());
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in April"_s);

    // A note has no tick box: nothing happens.
    await(editor->toggleTaskModeFlow());
    QVERIFY(!editor->isTask());
    await(editor->toggleCompletedFlow());
    QCOMPARE(f.store.column(f.seeds, u"completed"_s).toLongLong(), 0);
}

void TestPageEditor::ctrlClickOnAnAddress_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("link");
    // "see https://a.org/x and\nhttp://b.net" (the address starts at 4 and ends before 19).
    QTest::newRow("first character") << 4 << u"https://a.org/x"_s;
    QTest::newRow("inside") << 12 << u"https://a.org/x"_s;
    QTest::newRow("last character") << 18 << u"https://a.org/x"_s;
    QTest::newRow("just after") << 19 << QString();
    QTest::newRow("plain word") << 1 << QString();
    QTest::newRow("second line") << 25 << u"http://b.net"_s;
    QTest::newRow("past the end") << 200 << QString();
    QTest::newRow("no position") << -1 << QString();
}

void TestPageEditor::ctrlClickOnAnAddress()
{
    QFETCH(int, position);
    QFETCH(QString, link);
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    editor->contentEdited(u"see https://a.org/x and\nhttp://b.net"_s);
    QCOMPARE(editor->linkAt(position), link);

    // The click asks the same "Open link?" question as the links button, and opens only when
    // confirmed.
    f.host.answer(kOpenLinkKind, QVariant(true));
    QCOMPARE(editor->openLinkAt(position), !link.isEmpty());
    if (link.isEmpty()) {
        QCOMPARE(f.host.asks().size(), 0);
        return;
    }
    QTRY_COMPARE(f.opener.opened.size(), 1);
    QCOMPARE(f.host.asks().size(), 1);
    QCOMPARE(f.host.asks()[0].kind, kOpenLinkKind);
    QCOMPARE(f.host.asks()[0].params[u"url"_s], link);
    QCOMPARE(f.opener.opened.first(), QUrl(link));
    f.host.answer(kOpenLinkKind, QVariant(false));
    QVERIFY(editor->openLinkAt(position));
    QTRY_COMPARE(f.host.asks().size(), 2);
    QTest::qWait(20);
    QCOMPARE(f.opener.opened.size(), 1);

    // With addresses not underlined (the setting off) a click is only a click.
    SettingsRepository settingsRepository(f.store.helper.get());
    SettingsProvider settings(&settingsRepository);
    await(settings.load());
    editor->setSettings(&settings);
    await(settings.setHyperlinksEnabled(false));
    QCOMPARE(editor->linkAt(position), QString());
    QVERIFY(!editor->openLinkAt(position));
}

void TestPageEditor::onlyWebAddressesReachTheOpener()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    // Confirmed, but not a web address (or not an address at all): dropped without a word.
    for (const QString &address : {u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u"smb://host/share"_s,
                                   u"http://"_s, u"not a link"_s}) {
        f.host.answer(kOpenLinkKind, QVariant(true));
        await(editor->confirmAndLaunch(address));
    }
    QVERIFY(f.opener.opened.isEmpty());
    QVERIFY(!f.messenger.showing());
    QCOMPARE(f.host.remaining(), 0);
}

void TestPageEditor::failedOpenShowsMessage()
{
    Fixture f;
    auto editor = openEditor(f, f.seeds);
    f.opener.succeed = false;
    f.host.answer(kOpenLinkKind, QVariant(true));
    await(editor->confirmAndLaunch(u"https://unreachable.example/x"_s));
    QCOMPARE(f.opener.opened.size(), 1);
    QVERIFY(f.messenger.showing());
    QCOMPARE(f.messenger.text(), u"Could not open https://unreachable.example/x"_s);

    // Closed while the dialog was open: nothing is opened.
    f.host.answer(kOpenLinkKind, QVariant(true), [&] { editor->close(); });
    await(editor->confirmAndLaunch(u"https://example.com"_s));
    QCOMPARE(f.opener.opened.size(), 1);
}

void TestPageEditor::pullOnceAfterTheFirstFrameWhenSignedIn()
{
    Fixture f;
    int pulls = 0;
    bool signedIn = true;
    const EditorSyncHook hook{[&] { return signedIn; }, [&] { ++pulls; }};

    const auto openWithHook = [&] {
        auto editor = f.editorOf(f.seeds);
        editor->setSyncHook(hook);
        await(editor->open());
        return editor;
    };

    auto editor = openWithHook();
    QCOMPARE(pulls, 0);
    editor->firstFrameShown();
    QCOMPARE(pulls, 1);
    editor->firstFrameShown();
    QCOMPARE(pulls, 1);

    // Signed out at opening: no pull.
    signedIn = false;
    auto signedOut = openWithHook();
    signedOut->firstFrameShown();
    QCOMPARE(pulls, 1);

    // Closed before its first frame: no pull.
    signedIn = true;
    auto closed = openWithHook();
    closed->close();
    closed->firstFrameShown();
    QCOMPARE(pulls, 1);

    // No sync engine at all.
    auto none = openEditor(f, f.seeds);
    none->setSync(nullptr);
    none->firstFrameShown();
    QCOMPARE(pulls, 1);
}

void TestPageEditor::leavingThePageWritesAndReturns_data()
{
    QTest::addColumn<bool>("useEscape");
    QTest::newRow("back arrow") << false;
    QTest::newRow("Escape") << true;
}

void TestPageEditor::leavingThePageWritesAndReturns()
{
    QFETCH(bool, useEscape);
    Fixture f;
    QmlRig rig(f);
    auto window = rig.editorStack();
    QVERIFY(window);
    QObject *stack = window->property("stack").value<QObject *>();
    QMetaObject::invokeMethod(window.get(), "openEditor", Q_ARG(QVariant, f.seeds));
    QTRY_COMPARE(stack->property("depth").toInt(), 2);
    auto *page = stack->property("currentItem").value<QQuickItem *>();
    QVERIFY(page);
    QObject *view = page->property("editor").value<QObject *>();
    QTRY_VERIFY(editorOf(view));
    // Long enough that only leaving can write.
    editorOf(view)->setAutoSaveDelay(1h);
    QTRY_VERIFY(page->property("visible").toBool() && stack->property("busy").toBool() == false);

    auto *content = view->findChild<QQuickItem *>(u"contentField"_s);
    QVERIFY(content);
    // The page text has the keyboard as soon as the page shows; taking it writes nothing.
    QTRY_VERIFY(content->hasActiveFocus());
    QVERIFY(!editorOf(view)->dirty());
    for (const char c : QByteArrayLiteral("Before leaving. "))
        if (c)
            QTest::keyClick(window.get(), c);
    QVERIFY(editorOf(view)->dirty());

    if (useEscape) {
        QTRY_VERIFY(content->hasActiveFocus());
        QTest::keyClick(window.get(), Qt::Key_Escape);
    } else {
        auto *back = view->findChild<QQuickItem *>(u"backButton"_s);
        QVERIFY(back && back->isVisible());
        const QPointF centre = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    QTRY_COMPARE(stack->property("depth").toInt(), 1);
    QTRY_COMPARE(f.writeCount(), 1);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Before leaving. Sow in March"_s);
}

void TestPageEditor::paneWritesTheOldNodeWhenAnotherOpens()
{
    Fixture f;
    QmlRig rig(f);
    // As the outline holds it: one pane per selected node, made afresh when the selection moves.
    auto window = rig.window(R"(
        import QtQuick
        import QtQuick.Controls
        import Twiglore
        ApplicationWindow {
            id: root
            width: 800; height: 600
            property QtObject dialogHost: null
            property QtObject messenger: null
            property var selected: -1
            property Item pane: null
            Repeater {
                model: root.selected >= 0 ? [root.selected] : []
                delegate: PageEditorPane {
                    required property var modelData
                    width: root.width; height: root.height
                    nodeId: modelData
                    onOpenNodeRequested: id => root.selected = id
                    onCloseRequested: root.selected = -1
                    Component.onCompleted: root.pane = this
                }
            }
        })");
    QVERIFY(window);
    // A pane torn down by its own request must not trip over itself.
    QTest::failOnWarning(QRegularExpression(u"Error|not defined"_s));
    const auto paneEditor = [&]() -> PageEditorScreen * {
        auto *pane = window->property("pane").value<QQuickItem *>();
        return pane ? editorOf(pane->property("editor").value<QObject *>()) : nullptr;
    };

    window->setProperty("selected", f.seeds);
    QTRY_VERIFY(paneEditor() && paneEditor()->nodeId() == f.seeds);
    paneEditor()->setAutoSaveDelay(1h);
    QVERIFY(paneEditor()->inPane());
    QTRY_COMPARE(paneEditor()->crumbs().size(), 3);

    // A crumb opens the ancestor in the pane; what was typed is written first.
    paneEditor()->contentEdited(u"Sow in April"_s);
    paneEditor()->crumbTapped(f.garden);
    QTRY_VERIFY(paneEditor() && paneEditor()->nodeId() == f.garden);
    QCOMPARE(f.stored(f.seeds, u"content"_s), u"Sow in April"_s);
    QCOMPARE(f.writeCount(), 1);

    // Selecting another node within the save delay writes the edits of the one left.
    paneEditor()->setAutoSaveDelay(1h);
    paneEditor()->titleEdited(u"Allotment"_s);
    window->setProperty("selected", f.projects);
    QTRY_VERIFY(paneEditor() && paneEditor()->nodeId() == f.projects);
    QTRY_COMPARE(f.writeCount(), 2);
    QCOMPARE(f.stored(f.garden, u"title"_s), u"Allotment"_s);

    // The close button empties the pane, writing nothing more (nothing was typed).
    auto *close = window->property("pane").value<QQuickItem *>()->findChild<QQuickItem *>(u"closeButton"_s);
    QVERIFY(close);
    QMetaObject::invokeMethod(close, "clicked");
    QTRY_COMPARE(window->property("selected").toInt(), -1);
    QCOMPARE(f.writeCount(), 2);
}

QTEST_MAIN(TestPageEditor)
#include "test_page_editor.moc"
