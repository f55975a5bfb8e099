// Frame gaps in the real main window while a large import runs from the settings screen: the
// window is asked for a new frame after every frame (as an animation would), and a timer ticks
// every 16 ms on the window's thread; the longest interval between two frames and between two
// ticks, over the import (parsing and writing on the worker, the tree reloaded on this thread)
// and over the search index's catch-up that follows it, is what the user would see as a stall.
// Prints its figures.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/bench_import_frames [NODES] [--screenshot FILE]
//
// NODES defaults to 100,000 (1,000 roots of 99 children each, pages of 100 characters).
// --screenshot saves the window once the import is a third of the way through.
// QSG_RENDER_LOOP=basic is set so every frame is prepared and drawn on this thread.

#include <algorithm>
#include <cstdio>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "model/async.h"
#include "model/logging.h"
#include "screens/long_work_status.h"
#include "screens/qml_dialog_host.h"
#include "screens/settings_screen.h"
#include "scripted_dialog_host.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "tree/tree_provider.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

namespace {

/// A ".tree" document of `nodes` nodes: roots of 99 children each.
QByteArray treeDocument(int nodes)
{
    const QByteArray page(100, 'w');
    QByteArray out = R"({"version": 1, "tree": [)";
    int written = 0;
    for (int root = 0; written < nodes; ++root) {
        if (root > 0)
            out += ',';
        out += R"({"title": "Root )" + QByteArray::number(root) + R"(", "content": ")" + page + R"(", "children": [)";
        ++written;
        for (int child = 0; child < 99 && written < nodes; ++child, ++written) {
            if (child > 0)
                out += ',';
            out += R"({"title": "Child )" + QByteArray::number(written) + R"(", "content": ")" + page + R"("})";
        }
        out += "]}";
    }
    return out + "]}";
}

/// The longest interval between two calls of `mark`, in milliseconds.
struct Gaps
{
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    qint64 count = 0;
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        count = 0;
    }
    void mark()
    {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++count;
    }
    /// Ends the period: the time since the last call counts too.
    void finish() { mark(); }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    int nodes = 100'000;
    QString screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else
            nodes = args[i].toInt();
    }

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
    for (int i = 0; i < 20; ++i)
        test::await(repository.insertNode(TreeNode::create(QStringLiteral("Existing %1").arg(i))));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Twiglore/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    window->resize(1280, 800);
    auto *pages = window->property("dialogHost").value<QmlDialogHost *>();
    if (!pages)
        return 1;
    detachTask([](QmlDialogHost *host) -> QCoro::Task<> { co_await host->showPage(QStringLiteral("settings/SettingsScreen")); }(pages),
               lcStore, "settings page:");
    QQuickItem *page = nullptr;
    QElapsedTimer waiting;
    waiting.start();
    while (!(page = window->findChild<QQuickItem *>(QStringLiteral("settingsScreen"))) && waiting.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto *screen = page ? page->property("screenState").value<SettingsScreen *>() : nullptr;
    if (!screen)
        return 1;
    // The mode sheet is answered from a script; everything else is the window's own.
    test::ScriptedDialogHost answers;
    answers.answer(QString::fromLatin1(dialogkind::ImportModeSheet), QStringLiteral("merge"));
    screen->setDialogHost(&answers);
    while (waiting.elapsed() < 1'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The data rows and the progress below them in view.
    if (auto *progress = page->findChild<QQuickItem *>(QStringLiteral("longWorkProgress"))) {
        for (QQuickItem *item = progress->parentItem(); item; item = item->parentItem()) {
            if (item->property("contentY").isValid() && item->property("contentHeight").toDouble() > item->height()) {
                item->setProperty("contentY", item->property("contentHeight").toDouble() - item->height());
                break;
            }
        }
    }

    const QString file = dir.filePath(QStringLiteral("import.tree"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(treeDocument(nodes)) < 0)
            return 1;
    }

    Gaps frames;
    Gaps ticks;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        frames.mark();
        window->update();
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // The tick asks for a frame too. `update()` rather than `requestUpdate()`: the scene graph
    // swaps only a frame it was told is dirty, so a bare request draws nothing new and is not
    // counted.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.mark();
        window->update();
    });

    bool shot = false;
    LongWorkStatus *status = root.longWork();
    QObject::connect(status, &LongWorkStatus::changed, window, [&] {
        if (!screenshot.isEmpty() && !shot && status->active() && status->fraction() >= 0.33) {
            shot = true;
            // The frame that shows this report first.
            QTimer::singleShot(50, window, [&] { window->grabWindow().save(screenshot); });
        }
    });

    frames.start();
    ticks.start();
    ticker.start(16);
    window->update();
    QElapsedTimer importing;
    importing.start();
    bool done = false;
    detachTask(
        [](SettingsScreen *s, QString path, bool *finished) -> QCoro::Task<> {
            co_await s->importFileFlow(path);
            *finished = true;
        }(screen, file, &done),
        lcStore, "import:");
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const qint64 importMs = importing.elapsed();
    frames.finish();
    ticks.finish();
    const qint64 importFrameGap = frames.longest, importTickGap = ticks.longest, importFrames = frames.count;

    frames.start();
    ticks.start();
    QElapsedTimer indexing;
    indexing.start();
    while (!DatabaseHelper::instance().searchIndexCurrent() && indexing.elapsed() < 600'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const qint64 indexMs = indexing.elapsed();
    frames.finish();
    ticks.finish();
    ticker.stop();

    printf("import of %d nodes from the settings screen: %lld ms, %lld frames\n", nodes, importMs, importFrames);
    printf("longest frame gap %lld ms (timer ticks: longest gap %lld ms) during the import\n", importFrameGap,
           importTickGap);
    printf("search index catch-up after it: %lld ms, %lld frames; longest frame gap %lld ms (timer ticks: %lld ms)\n",
           indexMs, frames.count, frames.longest, ticks.longest);
    printf("outline rows now: %zu roots\n", tree.roots().size());
    if (!screenshot.isEmpty())
        printf("screenshot %s: %s\n", qPrintable(screenshot), shot ? "saved" : "not taken");
    return 0;
}
