// Outline drawing figures on the real main window: scrolling a 20,000-row outline from top to
// bottom in programmatic contentY steps (time from the step to the finished frame), expanding
// nodes with 10,000 children each until they are on screen (each one's first expansion: the
// store read, the model's insert and the rows' delegates), moving the current row with keys over
// the 20,000 rows, and indenting the node with 10,000 children with Tab. Prints its figures.
//
// Run under a real X server for meaningful numbers, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/tests/bench_outline_ui [SECTION...]
// where SECTION is any of scroll, expand, keys, tab (all of them by default).
// QSG_RENDER_LOOP=basic is set so every frame is prepared and drawn on this thread.

#include <algorithm>
#include <chrono>
#include <numeric>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "disk_store.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "screens/outline_key_controller.h"
#include "tree/tree_provider.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;
using twiglore::test::DiskStore;

namespace {

constexpr int kRows = 20000;
constexpr int kChildren = 10000;
// Further collapsed nodes with 10,000 children each, expanded once each for the expansion figure.
constexpr int kMoreBig = 5;

/// Inserts `count` rows under `parent` in one transaction (seeding only).
void seed(DiskStore &store, std::optional<qint64> parent, int count, const QString &prefix)
{
    Transaction tx(store.db());
    for (int i = 0; i < count; ++i)
        store.add({.parent = parent, .title = prefix + QString::number(i), .sortOrder = i, .dirty = true});
    tx.commit();
}

struct Stats
{
    double mean = 0, p50 = 0, p95 = 0, max = 0;
};

Stats statsOf(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    s.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    s.p50 = ms[ms.size() / 2];
    s.p95 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    s.max = ms.back();
    return s;
}

/// Time from `since` to the start of rendering of the last frame (polish and scene sync: the
/// frame's preparation), in milliseconds.
double g_prepareMs = 0;

/// Waits for the next finished frame; its duration from `since`, in milliseconds.
double waitFrame(QQuickWindow *window, QElapsedTimer &since)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    const auto connection = QObject::connect(
        window, &QQuickWindow::beforeRendering, window,
        [&since] { g_prepareMs = double(since.nsecsElapsed()) / 1e6; },
        Qt::DirectConnection);
    window->requestUpdate();
    const bool ok = swapped.wait(5000);
    QObject::disconnect(connection);
    if (!ok)
        return -1;
    return double(since.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QStringList sections = app.arguments().mid(1);
    if (sections.isEmpty())
        sections = {QStringLiteral("scroll"), QStringLiteral("expand"), QStringLiteral("keys"), QStringLiteral("tab")};
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The rows are written first; then the app's own helper opens the file, as at start-up.
    DiskStore store;
    seed(store, std::nullopt, kRows, QStringLiteral("Row "));
    const qint64 bigId = store.add({.title = QStringLiteral("Big"), .sortOrder = kRows, .dirty = true});
    seed(store, bigId, kChildren, QStringLiteral("Child "));
    std::vector<qint64> moreBig;
    for (int b = 0; b < kMoreBig; ++b) {
        moreBig.push_back(store.add({.title = QStringLiteral("Big %1").arg(b + 2), .sortOrder = kRows + 1 + b, .dirty = true}));
        seed(store, moreBig.back(), kChildren, QStringLiteral("Child %1.").arg(b + 2));
    }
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
    if (!list)
        return 1;

    QElapsedTimer load;
    load.start();
    while (!(tree.isLoaded() && list->property("count").toInt() == kRows + 1 + kMoreBig) && load.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    printf("outline loaded: %d rows in %lld ms (tree initialize + first frames)\n", list->property("count").toInt(),
           load.elapsed());
    QElapsedTimer t;
    t.start();
    waitFrame(window, t);

    // Scrolling, in two step sizes: a 16-pixel step per frame over the first 2,000 frames, and a
    // page per frame over the whole list.
    std::vector<double> prepared;
    auto scroll = [&](double step, int maxFrames) {
        std::vector<double> frames;
        prepared.clear();
        const double height = list->height();
        list->setProperty("contentY", 0.0);
        QElapsedTimer settle;
        settle.start();
        waitFrame(window, settle);
        double y = 0;
        for (int i = 0; i < maxFrames; ++i) {
            const double maxY = list->property("contentHeight").toDouble() + list->property("originY").toDouble()
                + list->property("bottomMargin").toDouble() - height;
            if (y >= maxY)
                break;
            y = std::min(y + step, maxY);
            QElapsedTimer frame;
            frame.start();
            list->setProperty("contentY", y);
            const double ms = waitFrame(window, frame);
            if (ms >= 0) {
                frames.push_back(ms);
                prepared.push_back(g_prepareMs);
            }
        }
        return frames;
    };
    if (sections.contains(QStringLiteral("scroll"))) {
        const auto smooth = statsOf(scroll(16.0, 2000));
        const auto smoothPrep = statsOf(prepared);
        printf("scroll 16 px/frame, 2000 frames: whole frame mean %.2f ms (median %.2f, p95 %.2f, max %.2f); "
               "preparation mean %.2f ms (p95 %.2f)\n",
               smooth.mean, smooth.p50, smooth.p95, smooth.max, smoothPrep.mean, smoothPrep.p95);
        const auto paged = scroll(list->height(), 100000);
        const auto pagedStats = statsOf(paged);
        const auto pagedPrep = statsOf(prepared);
        printf("scroll one page/frame, top to bottom (%zu frames): whole frame mean %.2f ms (median %.2f, p95 %.2f, max %.2f); "
               "preparation mean %.2f ms (p95 %.2f)\n",
               paged.size(), pagedStats.mean, pagedStats.p50, pagedStats.p95, pagedStats.max, pagedPrep.mean, pagedPrep.p95);
    }

    // Expanding a node with 10,000 children, from the call to the frame that shows them: each
    // further big node once (its first expansion reads its children from the store), collapsed
    // again after, then the first one, which stays open for the sections below.
    auto expandOnScreen = [&](qint64 id, double *treeMs) {
        const double maxY = list->property("contentHeight").toDouble() + list->property("originY").toDouble()
            + list->property("bottomMargin").toDouble() - list->height();
        list->setProperty("contentY", maxY);
        QElapsedTimer settle;
        settle.start();
        const double settleMs = waitFrame(window, settle);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            printf("  to the end: %.1f ms\n", settleMs);
        QElapsedTimer expand;
        expand.start();
        test::await(tree.toggleExpanded(tree.nodeById(id)));
        *treeMs = double(expand.nsecsElapsed()) / 1e6;
        return waitFrame(window, expand);
    };
    std::vector<double> expandTree, expandScreen;
    if (sections.contains(QStringLiteral("expand"))) {
        for (const qint64 id : moreBig) {
            double treeMs = 0;
            expandScreen.push_back(expandOnScreen(id, &treeMs));
            expandTree.push_back(treeMs);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                printf("  expand %lld: tree %.1f ms, screen %.1f ms, delegates %lld, contentY %.0f of %.0f\n", id, treeMs,
                       expandScreen.back(),
                       qlonglong(list->property("contentItem").value<QQuickItem *>()->childItems().size()),
                       list->property("contentY").toDouble(), list->property("contentHeight").toDouble());
            test::await(tree.toggleExpanded(tree.nodeById(id)));
            QElapsedTimer collapsed;
            collapsed.start();
            waitFrame(window, collapsed);
        }
    }
    {
        double treeMs = 0;
        expandScreen.push_back(expandOnScreen(bigId, &treeMs));
        expandTree.push_back(treeMs);
    }
    const int count = list->property("count").toInt();
    const auto expandTreeStats = statsOf(expandTree), expandScreenStats = statsOf(expandScreen);
    printf("expand a node with %d children (%zu nodes): tree + model median %.1f ms, on screen median %.1f ms "
           "(max %.1f; goal under 25 ms); rows now %d\n",
           kChildren, expandScreen.size(), expandTreeStats.p50, expandScreenStats.p50, expandScreenStats.max, count);

    // Keys, as the window receives them: from the press to the frame that shows the new current row.
    auto *keys = window->findChild<OutlineKeyController *>();
    if (!keys)
        return 1;
    list->setProperty("contentY", 0.0);
    list->forceActiveFocus();
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(window, &down);
        QCoreApplication::sendEvent(window, &up);
    };
    auto keyFrames = [&](int key, int times, const char *label) {
        std::vector<double> frames, prep;
        for (int i = 0; i < times; ++i) {
            QElapsedTimer frame;
            frame.start();
            press(key);
            const double ms = waitFrame(window, frame);
            if (ms >= 0) {
                frames.push_back(ms);
                prep.push_back(g_prepareMs);
            }
        }
        const auto whole = statsOf(frames);
        const auto prepStats = statsOf(prep);
        printf("%s x%d over %d rows: preparation mean %.2f ms (median %.2f, p95 %.2f, max %.2f); whole frame mean %.2f ms "
               "(p95 %.2f); current row now %d\n",
               label, times, list->property("count").toInt(), prepStats.mean, prepStats.p50, prepStats.p95, prepStats.max,
               whole.mean, whole.p95, keys->currentRow());
    };
    if (sections.contains(QStringLiteral("keys"))) {
        press(Qt::Key_Home);
        QElapsedTimer settleKeys;
        settleKeys.start();
        waitFrame(window, settleKeys);
        keyFrames(Qt::Key_Down, 500, "Down");
        keyFrames(Qt::Key_PageDown, 200, "Page Down");
        keyFrames(Qt::Key_Up, 200, "Up");
        keyFrames(Qt::Key_End, 5, "End");
        keyFrames(Qt::Key_Home, 5, "Home");
    }
    if (!sections.contains(QStringLiteral("tab")))
        return 0;

    // Tab on the node with 10,000 visible children: it becomes the last child of the row above.
    test::await(keys->setCurrentNodeFlow(bigId));
    QElapsedTimer settleBig;
    settleBig.start();
    waitFrame(window, settleBig);
    QElapsedTimer indent;
    indent.start();
    press(Qt::Key_Tab);
    while (tree.nodeById(bigId)->parentId == std::nullopt && indent.elapsed() < 10000)
        QCoreApplication::processEvents();
    const double indentTreeMs = double(indent.nsecsElapsed()) / 1e6;
    const double indentFrameMs = waitFrame(window, indent);
    printf("Tab on a node with %d visible children: moved in tree + model %.1f ms, on screen %.1f ms "
           "(preparation %.1f ms); current row %d\n",
           kChildren, indentTreeMs, indentFrameMs, g_prepareMs, keys->currentRow());

    // Tab and Shift+Tab on one of the 10,000 siblings: into the sibling above and out again.
    const qint64 middleId = bigId + 1 + kChildren / 2;
    const qint64 aboveId = middleId - 1;
    std::vector<double> tabMs, backMs;
    for (int round = 0; round < 5; ++round) {
        test::await(keys->setCurrentNodeFlow(middleId));
        QElapsedTimer settleRound;
        settleRound.start();
        waitFrame(window, settleRound);
        for (const bool in : {true, false}) {
            QElapsedTimer move;
            move.start();
            press(in ? Qt::Key_Tab : Qt::Key_Backtab, in ? Qt::NoModifier : Qt::ShiftModifier);
            const std::optional<qint64> wanted = in ? std::optional(aboveId) : std::optional(bigId);
            while (tree.nodeById(middleId)->parentId != wanted && move.elapsed() < 10000)
                QCoreApplication::processEvents();
            const double ms = waitFrame(window, move);
            (in ? tabMs : backMs).push_back(ms);
        }
    }
    const auto tab = statsOf(tabMs), back = statsOf(backMs);
    printf("Tab in a list of %d siblings: on screen median %.1f ms (max %.1f); Shift+Tab back: median %.1f ms "
           "(max %.1f); goal under 30 ms\n",
           kChildren, tab.p50, tab.max, back.p50, back.max);
    return 0;
}
