// Tree state on a 100,000-node store: initial load, visible rows, expanding a large node, sorting
// it, deleting and restoring a large subtree, and the whole outline collapsed and expanded by
// levels. Prints its figures next to the goals.

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include "disk_store.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/outline_model.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

constexpr int kTotal = 100000;
constexpr int kRoots = 100;
constexpr int kExpandedRoots = 10;
constexpr int kFanOut = 12;              // three expanded levels of 12: 1,884 rows under each expanded root
constexpr int kBigChildren = 10000;      // children of the collapsed node that gets expanded and sorted
constexpr int kHeavyChildren = 49;       // the subtree that is deleted and restored:
constexpr int kHeavyGrandChildren = 101; // 1 + 49 + 49 * 101 = 4,999 nodes

struct Builder
{
    DiskStore &store;
    // The fixed seed makes titles and creation times repeat from run to run, so the sorts get the
    // same input each time.
    QRandomGenerator random{42};
    int count = 0;

    qint64 add(std::optional<qint64> parent, const QString &title, qint64 sortOrder, bool expanded = false)
    {
        // Creation times spread over a year so the date sorts have work to do.
        const QString created = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)
                                    .addSecs(random.bounded(365 * 24 * 3600))
                                    .toString(Qt::ISODateWithMs);
        // build() fills the store up to kTotal by this counter, so a row added past this method
        // would not be counted.
        ++count;
        return store.add({.parent = parent,
                          .title = title,
                          .content = QStringLiteral("Some page text for %1").arg(title),
                          .contentText = title,
                          .sortOrder = sortOrder,
                          .createdAt = created,
                          .expanded = expanded});
    }

    QString randomTitle()
    {
        // Capitalised and lower-case words are mixed, so a sort by title meets both cases.
        static const char *words[] = {"alpha", "Bravo", "charlie", "Delta", "echo", "Foxtrot", "golf", "Hotel"};
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(words[random.bounded(8)])).arg(random.bounded(1000000));
    }
};

struct Layout
{
    // A child of a collapsed root, whereas heavy is itself a root.
    qint64 big = 0;
    qint64 heavy = 0;
};

Layout build(DiskStore &store)
{
    Layout layout;
    Builder b{store};
    // One transaction spans all the inserts, instead of a commit for each of the 100,000 rows.
    Transaction tx(store.db());
    QList<qint64> collapsedRoots;
    for (int r = 0; r < kRoots; ++r) {
        // With 100 roots and 10 expanded the step is 10, so roots 0, 10, ... 90 are open.
        // kExpandedRoots has to divide kRoots: 30 would give a step of 3 and 34 open roots.
        const bool expanded = r % (kRoots / kExpandedRoots) == 0;
        const qint64 root = b.add(std::nullopt, QStringLiteral("Root %1").arg(r), r, expanded);
        if (!expanded) {
            collapsedRoots << root;
            continue;
        }
        for (int i = 0; i < kFanOut; ++i) {
            const qint64 l1 = b.add(root, b.randomTitle(), i, true);
            for (int j = 0; j < kFanOut; ++j) {
                const qint64 l2 = b.add(l1, b.randomTitle(), j, true);
                for (int k = 0; k < kFanOut; ++k)
                    b.add(l2, b.randomTitle(), k, false);
            }
        }
    }
    // Takes root 1, the first collapsed one, out of the list so that the filler below adds nothing
    // beside "Big". Root 2 is taken the same way for the heavy subtree, which keeps its size at
    // 4,999.
    layout.big = b.add(collapsedRoots.takeFirst(), QStringLiteral("Big"), 0);
    for (int i = 0; i < kBigChildren; ++i)
        b.add(layout.big, b.randomTitle(), i);
    layout.heavy = collapsedRoots.takeFirst();
    for (int i = 0; i < kHeavyChildren; ++i) {
        const qint64 child = b.add(layout.heavy, b.randomTitle(), i);
        for (int j = 0; j < kHeavyGrandChildren; ++j)
            b.add(child, b.randomTitle(), j);
    }
    // The rest fills the other collapsed roots two levels deep.
    int next = 0;
    // The fixed part comes to 33,939 rows, which leaves 66,061, or 2,131 batches of one child with
    // 30 children. The inner loop tests the count too, so other constants would still stop at
    // kTotal in mid-batch. At least one collapsed root must be left here, or the modulo divides by
    // zero.
    while (b.count < kTotal) {
        const qint64 root = collapsedRoots[next++ % collapsedRoots.size()];
        const qint64 child = b.add(root, b.randomTitle(), next);
        for (int j = 0; j < 30 && b.count < kTotal; ++j)
            b.add(child, b.randomTitle(), j);
    }
    tx.commit();
    return layout;
}

double cpuNow()
{
    timespec ts{};
    // This clock adds up the time of all threads in the process, so a step that works on several
    // threads can show more CPU than wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

/// Wall-clock and CPU time of one step. On a busy machine the CPU time is the steadier figure.
struct Timer
{
    QElapsedTimer wall;
    double cpuStart = 0;
    void restart()
    {
        // The CPU clock is read before the wall clock starts, and take() reads the wall clock
        // first, so the cost of reading the CPU clock stays out of the wall figure.
        cpuStart = cpuNow();
        wall.restart();
    }
    double ms() const { return double(wall.nsecsElapsed()) / 1e6; }
    double cpu() const { return cpuNow() - cpuStart; }
};

struct Figure
{
    double wall = 0;
    double cpu = 0;
};

Figure take(const Timer &t)
{
    return Figure{t.ms(), t.cpu()};
}

void report(const char *what, Figure f, double goal)
{
    // Wall time decides first, and CPU time can still pass a step slowed by other processes: 350
    // ms wall and 280 ms CPU against a goal of 300 prints "ok by cpu time".
    std::printf("%-42s %8.1f ms wall %8.1f ms cpu   goal < %5.0f ms   %s\n", what, f.wall, f.cpu, goal,
                f.wall < goal ? "ok" : (f.cpu < goal ? "ok by cpu time" : "MISSED"));
}

void info(const char *what, Figure f)
{
    std::printf("%-42s %8.1f ms wall %8.1f ms cpu\n", what, f.wall, f.cpu);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    DiskStore store;
    await(store.helper().database());

    Timer timer;
    timer.restart();
    const Layout layout = build(store);
    std::printf("store: %lld nodes built in %.0f ms (%s)\n", store.liveRows(), timer.ms(),
                qPrintable(store.helper().filePath()));

    TreeProvider tree(&store.repo());
    timer.restart();
    await(tree.initialize());
    const Figure initialize = take(timer);

    // flatRows: the median of a few runs.
    QList<Figure> walks;
    int rows = 0;
    for (int i = 0; i < 9; ++i) {
        timer.restart();
        rows = int(tree.flatRows().size());
        walks << take(timer);
    }
    std::sort(walks.begin(), walks.end(), [](const Figure &a, const Figure &b) { return a.wall < b.wall; });

    std::printf("visible rows after load: %d, loaded nodes: %zu\n\n", rows, tree.nodesById().size());
    report("initialize", initialize, 300);
    report("flatRows (median of 9)", walks[walks.size() / 2], 20);

    // The outline model follows every step; its share is printed separately. Slots run in the
    // order they were connected: start mark, the model, end mark.
    Figure modelFigure;
    Timer modelTimer;
    QObject::connect(&tree, &TreeProvider::changed, [&] { modelTimer.restart(); });
    timer.restart();
    OutlineModel model(&tree);
    info("outline model first fill", take(timer));
    QObject::connect(&tree, &TreeProvider::changed, [&] { modelFigure = take(modelTimer); });

    // "Big" lives under a collapsed root: open that root first (not timed).
    const NodePtr holder = tree.nodeById(*await(tree.fetchFresh(layout.big))->parentId);
    await(tree.toggleExpanded(holder));
    const NodePtr big = tree.nodeById(layout.big);

    timer.restart();
    await(tree.toggleExpanded(big));
    report("toggleExpanded (10,000 children)", take(timer), 100);
    info("  of which outline model update", modelFigure);
    std::printf("  visible rows now: %d\n", model.count());

    timer.restart();
    await(tree.sortChildren(big, SortMode::titleAsc));
    report("sortChildren (10,000 by title)", take(timer), 1000);
    info("  of which outline model update", modelFigure);
    std::printf("  model: layout change %s, row moves %d\n", model.lastDiff().layoutChanged ? "yes" : "no",
                model.lastDiff().moveSignals);

    timer.restart();
    await(tree.sortChildren(big, SortMode::newestFirst));
    info("sortChildren (10,000 newest first)", take(timer));

    const NodePtr heavy = tree.nodeById(layout.heavy);
    timer.restart();
    const auto snapshot = await(tree.deleteNode(heavy));
    const Figure deletion = take(timer);
    timer.restart();
    await(tree.restoreSnapshot(*snapshot));
    const Figure restore = take(timer);
    report("delete + restoreSnapshot (4,999 nodes)", Figure{deletion.wall + restore.wall, deletion.cpu + restore.cpu}, 2000);
    info("  delete", deletion);
    info("  restore", restore);
    std::printf("  live rows after restore: %lld\n",
                store.liveRows());

    timer.restart();
    await(tree.reload());
    info("reload", take(timer));
    info("  of which outline model update", modelFigure);
    std::printf("  model: reset %s, rows %d\n", model.lastDiff().reset ? "yes" : "no", model.count());

    // The whole outline's levels, each one batch of expansion flags (the goal is for a million nodes).
    for (const auto &[levels, what] : {std::pair{1, "collapse all"}, std::pair{2, "expand to level 2"},
                                       std::pair{3, "expand to level 3"}, std::pair{0, "expand all"}, std::pair{1, "collapse all again"}}) {
        timer.restart();
        await(tree.expandToLevel(levels));
        report(what, take(timer), 1000);
        std::printf("  visible rows now: %d\n", model.count());
    }
    return 0;
}
