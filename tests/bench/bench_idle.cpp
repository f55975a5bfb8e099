// What the real main window costs while nothing changes: each screen, sheet, dialog and picker is
// opened in turn, left to settle, and then watched for a few seconds with nothing happening; the
// frames drawn and the CPU time this process used in that stretch are printed beside the goal
// (no frames, under 1 % of one core). The settings screen's own flows are included with their
// asks open (the import file picker, the "How should this tree be imported?" sheet), and one
// long import runs while the outline is shown and the settings page is out of sight.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/bench_idle [SECONDS]
//
// SECONDS is how long each case is watched (default 3). With IDLE_DEBUG=1 set, each case also
// lists the properties that changed in the second after it was watched (what still moves). The window uses the render loop the
// program itself would pick; frames are counted when a frame is swapped.

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include "app/cursor_blink.h"
#include "app/theme.h"
#include "app/twiglore_app.h"
#include "bench_figures.h"
#include "model/async.h"
#include "model/logging.h"
#include "screens/dialog_host.h"
#include "screens/export_flow.h"
#include "screens/long_work_status.h"
#include "screens/qml_dialog_host.h"
#include "screens/settings_screen.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "tree/tree_provider.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

namespace {

std::atomic<long> g_frames{0};

/// CPU time (user and system, every thread) this process has used, in milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

/// Runs the event loop for `ms`, sleeping while there is nothing to do (processEvents with a time
/// limit would poll).
void runFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, qint64 ms = 10'000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        runFor(20);
    return done();
}

void popPage(QQuickItem *stack)
{
    QQmlExpression pop(qmlContext(stack), stack, QStringLiteral("pop()"));
    pop.evaluate();
}

struct Watch
{
    long frames = 0;
    double cpuPercent = 0;
};

/// Frames and CPU (in % of one core) over `ms` of doing nothing.
Watch watchIdle(qint64 ms)
{
    const long frames0 = g_frames.load();
    const double cpu0 = cpuMs();
    QElapsedTimer t;
    t.start();
    runFor(ms);
    return {g_frames.load() - frames0, 100.0 * (cpuMs() - cpu0) / double(t.elapsed())};
}

int g_failed = 0;
QQuickWindow *g_window = nullptr;

/// Debugging aid: which properties change while nothing should.
void printChanges(QQuickWindow *window, qint64 ms)
{
    QList<QObject *> all = window->findChildren<QObject *>();
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    for (QObject *o : all) {
        QString chain;
        for (QObject *up = o->parent(); up && chain.size() < 400; up = up->parent())
            chain += QLatin1String(" < ") + QString::fromLatin1(up->metaObject()->className()) + QLatin1Char(' ') + up->objectName();
        const QMetaObject *mo = o->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (!p.hasNotifySignal())
                continue;
            spies.emplace_back(QString::fromLatin1(mo->className()) + QLatin1Char(' ') + o->objectName() + QLatin1Char('.')
                                   + QString::fromLatin1(p.name()) + chain,
                               std::make_unique<QSignalSpy>(o, p.notifySignal()));
        }
    }
    runFor(ms);
    for (const auto &[name, spy] : spies) {
        if (spy->count() > 0)
            printf("      %s: %lld\n", qPrintable(name), qlonglong(spy->count()));
    }
}

void report(const char *what, const Watch &w)
{
    const bool ok = w.frames == 0 && w.cpuPercent < 1.0;
    if (!ok)
        ++g_failed;
    if (qEnvironmentVariableIsSet("IDLE_DEBUG"))
        printChanges(g_window, 1000);
    printf("  %-44s %5ld frames  %6.2f %% of a core   (goal 0 frames, < 1 %%)%s\n", what, w.frames, w.cpuPercent,
           ok ? "" : "   <-- over");
    fflush(stdout);
}

/// Closes whatever the window shows over the outline: open popups, file dialogs, pushed pages.
void closeEverything(QQuickWindow *window, QQuickItem *stack)
{
    for (QObject *object : window->findChildren<QObject *>()) {
        if (object->property("opened").toBool())
            QMetaObject::invokeMethod(object, "close");
        else if (QByteArray(object->metaObject()->className()).contains("FileDialog")
                 && object->property("visible").toBool())
            QMetaObject::invokeMethod(object, "reject");
    }
    runFor(400);
    while (stack->property("depth").toInt() > 1) {
        popPage(stack);
        runFor(600);
    }
    runFor(600);
}

/// A ".tree" document of `nodes` nodes under one root.
QByteArray treeDocument(int nodes)
{
    QByteArray out = R"({"version": 1, "tree": [{"title": "Imported", "children": [)";
    for (int i = 1; i < nodes; ++i) {
        if (i > 1)
            out += ',';
        out += R"({"title": "Row )" + QByteArray::number(i) + R"(", "content": "some words on the page"})";
    }
    return out + "]}]}";
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // As the program has it; its quiet time is what each case waits out before it is watched.
    CursorBlinkLimit cursorBlink(2'000);
    const qint64 watchMs = app.arguments().size() > 1 ? qint64(app.arguments()[1].toDouble() * 1000) : 3000;

    QTemporaryDir dir;
    DatabaseHelper::setDataDirectory(dir.path());
    test::await(DatabaseHelper::instance().database());
    NodeRepository repository(&DatabaseHelper::instance());
    TreeProvider tree(&repository);
    SettingsRepository settingsRepository(&DatabaseHelper::instance());
    SettingsProvider settings(&settingsRepository);
    test::await(settings.load());
    Theme theme(&settings);
    TwigloreApp root(&settings, &theme, dir.path());
    root.setTree(&tree);
    DatabaseHelper::instance().setProgressListener(root.longWork()->listener());
    qint64 firstId = 0;
    for (int i = 0; i < 30; ++i) {
        const qint64 made = test::await(repository.insertNode(TreeNode::create(QStringLiteral("Row %1").arg(i))));
        if (i == 0)
            firstId = made;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Twiglore/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    window->resize(1280, 800);
    g_window = window;
    auto *host = window->property("dialogHost").value<QmlDialogHost *>();
    auto *stack = window->findChild<QQuickItem *>(QStringLiteral("rootStack"));
    if (!host || !stack)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [] { ++g_frames; }, Qt::DirectConnection);
    if (!waitUntil([&] { return tree.isLoaded(); }))
        return 1;
    runFor(1500);

    printf("idle for %lld ms in each case after 2.5 s to settle (text cursors stop blinking after 2 s of no input\n"
           "here, %d s in the program), %s render loop\n",
           watchMs, CursorBlinkLimit::kDefaultTimeoutMs / 1000, qgetenv("QSG_RENDER_LOOP").isEmpty() ? "default" : qgetenv("QSG_RENDER_LOOP").constData());
    test::printMachineLoad();
    report("outline, nothing open", watchIdle(watchMs));

    const QString nodeId = QString::number(firstId);
    struct Case
    {
        const char *kind;
        QVariantMap params;
    };
    const QVariantMap confirm{{QStringLiteral("title"), QStringLiteral("Delete?")},
                              {QStringLiteral("message"), QStringLiteral("Really?")},
                              {QStringLiteral("confirmText"), QStringLiteral("Delete")}};
    const std::vector<Case> cases = {
        {dialogkind::Search, {}},
        {dialogkind::Tasks, {}},
        {dialogkind::Settings, {}},
        {dialogkind::KeyboardShortcuts, {}},
        {dialogkind::PageEditor, {{QStringLiteral("nodeId"), firstId}, {QStringLiteral("title"), QStringLiteral("Row 0")}}},
        {dialogkind::MovePicker, {{QStringLiteral("movingNodeId"), firstId}, {QStringLiteral("movingTitle"), QStringLiteral("Row 0")}}},
        {dialogkind::Destination, {}},
        {dialogkind::TitlePrompt, {{QStringLiteral("heading"), QStringLiteral("New note")}}},
        {dialogkind::Checklist, {}},
        {dialogkind::QuickCapture, {}},
        {dialogkind::Confirm, confirm},
        {dialogkind::SortMode, {}},
        {dialogkind::ImportError, {{QStringLiteral("details"), QStringLiteral("line 1: not JSON")}}},
        {dialogkind::Welcome, {}},
        {dialogkind::NodeMenu, {{QStringLiteral("nodeId"), firstId}, {QStringLiteral("title"), QStringLiteral("Row 0")}}},
        {dialogkind::DueDate, {{QStringLiteral("initialDate"), QStringLiteral("2027-01-03")}}},
        {dialogkind::LinksSheet, {{QStringLiteral("urls"), QStringList{QStringLiteral("https://example.org")}}}},
        {dialogkind::OpenLink, {{QStringLiteral("url"), QStringLiteral("https://example.org")}}},
        {dialogkind::ImportModeSheet, {}},
        {dialogkind::ExportActionSheet, {}},
        {dialogkind::RestoreBackupSheet, {}},
    };
    for (const Case &c : cases) {
        detachTask([](QmlDialogHost *h, QString kind, QVariantMap params) -> QCoro::Task<> { co_await h->request(kind, params); }(
                                                                              host, QString::fromLatin1(c.kind), c.params),
                   lcStore, "idle bench:");
        runFor(2500);
        report(c.kind, watchIdle(watchMs));
        closeEverything(window, stack);
    }
    (void)nodeId;

    // The settings screen's flows, each waiting on its ask.
    detachTask([](QmlDialogHost *h) -> QCoro::Task<> { co_await h->showPage(QString::fromLatin1(dialogkind::Settings)); }(host),
               lcStore, "idle bench:");
    QQuickItem *page = nullptr;
    waitUntil([&] { return (page = window->findChild<QQuickItem *>(QStringLiteral("settingsScreen"))) != nullptr; });
    auto *screen = page ? page->property("screenState").value<SettingsScreen *>() : nullptr;
    if (!screen)
        return 1;
    runFor(1500);
    report("settings: import file picker open", [&] {
        screen->importData();
        runFor(1500);
        return watchIdle(watchMs);
    }());
    closeEverything(window, stack);
    waitUntil([&] { return !screen->busy(); }, 3000);

    const QString file = dir.filePath(QStringLiteral("import.tree"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(treeDocument(100)) < 0)
            return 1;
    }
    detachTask(
        [](QmlDialogHost *h, QString path) -> QCoro::Task<> {
            QVariantMap params{{QStringLiteral("importFile"), path}};
            co_await h->showPage(QString::fromLatin1(dialogkind::Settings), params);
        }(host, file),
        lcStore, "idle bench:");
    runFor(2000);
    report("settings: import mode sheet open", watchIdle(watchMs));
    closeEverything(window, stack);

    // A long import started from the settings page, which is then left: once the work is done
    // and the outline has its rows, nothing moves.
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(treeDocument(50'000)) < 0)
            return 1;
    }
    detachTask([](QmlDialogHost *h) -> QCoro::Task<> { co_await h->showPage(QString::fromLatin1(dialogkind::Settings)); }(host),
               lcStore, "idle bench:");
    page = nullptr;
    waitUntil([&] { return (page = window->findChild<QQuickItem *>(QStringLiteral("settingsScreen"))) != nullptr; });
    screen = page ? page->property("screenState").value<SettingsScreen *>() : nullptr;
    if (!screen)
        return 1;
    runFor(1000);
    // Answers the mode sheet with "merge" when it opens.
    QMetaObject::Connection answer = QObject::connect(host, &QmlDialogHost::requested, host, [host](int id, const QString &kind) {
        if (kind == QLatin1String(dialogkind::ImportModeSheet))
            QTimer::singleShot(0, host, [host, id] { host->respond(id, QStringLiteral("merge")); });
    });
    bool imported = false;
    detachTask(
        [](SettingsScreen *s, QString path, bool *finished) -> QCoro::Task<> {
            co_await s->importFileFlow(path);
            *finished = true;
        }(screen, file, &imported),
        lcStore, "idle bench:");
    runFor(300);
    popPage(stack);
    const long framesBefore = g_frames.load();
    waitUntil([&] { return imported; }, 120'000);
    printf("  (import of 50,000 rows with the settings page left: %ld frames while it ran)\n", g_frames.load() - framesBefore);
    QObject::disconnect(answer);
    waitUntil([&] { return DatabaseHelper::instance().searchIndexCurrent(); }, 120'000);
    // The message that tells the import's outcome goes away by itself: that is a change.
    QObject *messenger = window->property("messenger").value<QObject *>();
    waitUntil([&] { return !messenger || !messenger->property("showing").toBool(); }, 30'000);
    runFor(1500);
    report("outline after a long import", watchIdle(watchMs));

    printf("%s\n", g_failed == 0 ? "every case idle" : "some cases not idle");
    return 0;
}
