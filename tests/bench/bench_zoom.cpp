// Zoom figures on the real main window over a million-node store: zooming into a node with
// 10,000 children (deep in the tree, its path collapsed) from the call until the frame that shows
// its rows, and zooming back out. Prints its figures with the goal beside them.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/bench_zoom [NODES]
// QSG_RENDER_LOOP=basic is set so every frame is prepared and drawn on this thread.

#include <algorithm>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "bench_figures.h"
#include "disk_store.h"
#include "screens/main_screen.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_provider.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;
using twiglore::test::DiskStore;

namespace {

constexpr int kChildren = 10000;
constexpr int kRoots = 1000;

/// Waits for the next finished frame; the time from `since`, in milliseconds (-1: none came).
double waitFrame(QQuickWindow *window, QElapsedTimer &since)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->requestUpdate();
    if (!swapped.wait(5000))
        return -1;
    return double(since.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int total = argc > 1 ? std::max(kChildren + kRoots + 2, QByteArray(argv[1]).toInt()) : 1'000'000;

    // 1,000 roots share the rows that are not the big node's children; the big node hangs two
    // levels down under the last root, collapsed like everything else.
    DiskStore store;
    qint64 bigId = 0;
    {
        Transaction tx(store.db());
        std::vector<qint64> roots;
        for (int i = 0; i < kRoots; ++i)
            roots.push_back(store.add({.title = QStringLiteral("Root %1").arg(i), .sortOrder = i}));
        const int spread = total - kRoots - kChildren - 2;
        for (int i = 0; i < spread; ++i)
            store.add({.parent = roots[size_t(i % kRoots)], .title = QStringLiteral("Row %1").arg(i), .sortOrder = i / kRoots});
        const qint64 middle = store.add({.parent = roots.back(), .title = QStringLiteral("Middle"), .sortOrder = total});
        bigId = store.add({.parent = middle, .title = QStringLiteral("Big"), .sortOrder = 0});
        for (int i = 0; i < kChildren; ++i)
            store.add({.parent = bigId, .title = QStringLiteral("Child %1").arg(i), .sortOrder = i});
        tx.commit();
    }
    const qint64 rows = store.liveRows();
    store.settle();
    store.close();
    DatabaseHelper::setDataDirectory(store.directory());

    NodeRepository repository(&DatabaseHelper::instance());
    TreeProvider tree(&repository);
    SettingsRepository settingsRepository(&DatabaseHelper::instance());
    SettingsProvider settings(&settingsRepository);
    test::await(settings.load());
    Theme theme(&settings);
    TwigloreApp root(&settings, &theme, store.directory());
    root.setTree(&tree);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Twiglore/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    window->resize(1280, 800);
    auto *list = window->findChild<QQuickItem *>(QStringLiteral("outlineList"));
    auto *screen = window->findChild<MainScreen *>();
    if (!list || !screen)
        return 1;

    QElapsedTimer load;
    load.start();
    while (!(tree.isLoaded() && list->property("count").toInt() == kRoots) && load.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    printf("store: %lld live rows; outline loaded with %d rows in %lld ms\n", rows, list->property("count").toInt(),
           load.elapsed());
    test::printMachineLoad();

    // Three rounds: each zooms in (the path and the children are read again after a zoom out
    // of everything, as they are not loaded until the zoom asks for them) and back out.
    std::vector<double> inTree, inScreen, outScreen;
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            test::await(tree.reload()); // forgets the loaded branch
        QElapsedTimer settle;
        settle.start();
        waitFrame(window, settle);
        QElapsedTimer zoom;
        zoom.start();
        const NodePtr big = std::make_shared<TreeNode>(QStringLiteral("Big"));
        big->id = bigId;
        test::await(screen->zoomToFlow(big));
        inTree.push_back(double(zoom.nsecsElapsed()) / 1e6);
        const int shown = list->property("count").toInt();
        inScreen.push_back(waitFrame(window, zoom));
        if (shown != kChildren) {
            printf("zoom showed %d rows, not %d\n", shown, kChildren);
            return 1;
        }
        QElapsedTimer out;
        out.start();
        test::await(screen->zoomToFlow(nullptr));
        outScreen.push_back(waitFrame(window, out));
    }
    printf("zoom into a node with %d children of a %lld-node store: tree + model %.1f ms, on screen %.1f ms "
           "(median of 3; goal < 100 ms on screen)\n",
           kChildren, rows, test::median(inTree), test::median(inScreen));
    printf("zoom back out to %d roots: on screen %.1f ms (median of 3)\n", kRoots, test::median(outScreen));
    return 0;
}
