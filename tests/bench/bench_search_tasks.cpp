// Search and tasks benchmark: a 100,000-node file with 300-character pages (1,000 roots with 99
// descendants each, three levels deep) and 5,000 open tasks with due dates spread around today.
// Times `NodeRepository::search` for each kind of query (rare and common words, phrases, words in any
// order, accents, typos), with the goal and the figure from before beside it, and
// the tasks page's load (open tasks, every path, bucketing, the rows for the view): done on the
// window's thread, and as the tasks screen does it (on a worker), each with the time until the
// buckets are there and the longest stretch the event loop did not turn meanwhile. Prints
// figures; asserts nothing.
//
// Usage: bench_search_tasks [runs] [nodes] [page-length]
//   (default 5 runs each, 100,000 nodes, 300-character pages; the median and the slowest are shown;
//   `bench_search_tasks 5 1000000 100` is the million-node figure)

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench_figures.h"
#include "model/async.h"
#include "model/logging.h"
#include "model/timestamps.h"
#include "disk_store.h"
#include "screens/tasks_screen.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::DiskStore;

namespace {

int kTotal = 100'000;
int kRoots = 1'000; // each with 99 descendants
int kPageLength = 300;
int kOpenTasks = 5'000;
constexpr int kRareEvery = 20'000;    // 5 pages hold the rare word
constexpr int kAccentedEvery = 1'000; // "Café Über"

const char *const kWords[] = {"garden", "window", "letter", "market", "silver", "orange", "travel", "meeting",
                              "budget", "kitchen", "winter", "summer", "planet", "rocket", "pencil", "coffee",
                              "bridge", "forest", "island", "museum", "number", "office", "parcel", "report",
                              "ticket", "valley", "yellow", "canvas", "dinner", "engine"};

QString page(std::mt19937 &random, qint64 id)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(kWords)) - 1);
    QString text;
    if (id % kRareEvery == 0)
        text = QStringLiteral("xylophonist ");
    if (id % kAccentedEvery == 7)
        text += QStringLiteral("Café Über ");
    while (text.size() < kPageLength) {
        text += QString::fromLatin1(kWords[pick(random)]);
        text += QLatin1Char(' ');
    }
    text.truncate(kPageLength);
    return text;
}

void build(DiskStore &store)
{
    std::mt19937 random(42);
    const QDate today = QDate::currentDate();
    const int taskEvery = kTotal / kOpenTasks;
    Transaction transaction(store.db());
    // As an import does: rows written in bulk are indexed for search afterwards.
    store.helper().deferSearchIndex();
    const auto add = [&](std::optional<qint64> parent, qint64 sortOrder) {
        const qint64 id = store.nextId();
        const bool task = id % taskEvery == 0;
        QVariant due;
        if (task && id % 3 != 0)
            due = DateTime::localMidnight(today.addDays(int(id % 41) - 20)).toUtcIso();
        return store.add({.parent = parent,
                          .title = QStringLiteral("Node %1 %2").arg(id).arg(QString::fromLatin1(kWords[id % 30])),
                          .content = page(random, id),
                          .sortOrder = sortOrder,
                          .task = task,
                          .dueDate = due});
    };
    // Each root: 9 children with 10 grandchildren each (1 + 9 + 90 = 100 nodes).
    for (int r = 0; r < kRoots; ++r) {
        const qint64 root = add(std::nullopt, r);
        for (int c = 0; c < 9; ++c) {
            const qint64 child = add(root, c);
            for (int g = 0; g < 10; ++g)
                add(child, g);
        }
    }
    transaction.commit();
}

struct Figures
{
    double median = 0;
    double worst = 0;
    qsizetype rows = 0;
};

Figures measure(int runs, const std::function<qsizetype()> &run)
{
    std::vector<double> times;
    qsizetype rows = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        rows = run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), rows};
}

using LoadRun = twiglore::test::EventLoopRun;
using twiglore::test::underEventLoop;

qsizetype taskCount(const QList<BucketModel> &buckets)
{
    qsizetype count = 0;
    for (const BucketModel &bucket : buckets)
        for (const ParentGroup &group : bucket.groups)
            count += group.tasks.size();
    return count;
}

void printLoads(const char *label, std::vector<LoadRun> runs, qsizetype tasks)
{
    std::vector<double> times, gaps;
    for (const LoadRun &run : runs) {
        times.push_back(run.ms);
        gaps.push_back(run.longestGapMs);
    }
    std::printf("tasks load, %-16s buckets there after median %7.1f ms (slowest %7.1f; goal < 300 ms at 50,000 "
                "open tasks, before: 1.1 s); longest event-loop gap median %7.1f ms (slowest %7.1f)  (%lld tasks)\n",
                label, twiglore::test::median(times), *std::max_element(times.begin(), times.end()),
                twiglore::test::median(gaps), *std::max_element(gaps.begin(), gaps.end()), qlonglong(tasks));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (argc > 2) {
        kTotal = std::max(100, atoi(argv[2])) / 100 * 100;
        kRoots = kTotal / 100;
        kOpenTasks = kTotal / 20;
    }
    if (argc > 3)
        kPageLength = std::max(20, atoi(argv[3]));

    DiskStore store;
    DatabaseHelper &helper = store.helper();
    NodeRepository &repository = store.repo();
    TreeProvider tree(&repository);

    QElapsedTimer buildTimer;
    buildTimer.start();
    build(store);
    std::printf("built %d nodes (%d-character pages, %d open tasks) in %.0f ms\n", kTotal, kPageLength,
                kOpenTasks, double(buildTimer.elapsed()));
    buildTimer.restart();
    await(helper.catchUpSearchIndex());
    std::printf("search index built in %.0f ms (%s)\n", double(buildTimer.elapsed()),
                helper.searchIndexCurrent() ? "in use" : "NOT in use: TWIGLORE_SEARCH_INDEX=0 or no FTS5");

    // Each kind of query, with the goal and what search took before the index marked titles
    // (medians of 5 runs on the same machine, load 8-17: at 1,000,000 nodes with 100-character
    // pages, and at the default 100,000 nodes with 300-character pages).
    const bool millionRun = kTotal >= 1'000'000 && kPageLength == 100;
    const bool defaultRun = kTotal == 100'000 && kPageLength == 300;
    const auto search = [&](const char *label, const QString &query, const char *atMillion, const char *atDefault) {
        const Figures f = measure(runs, [&] { return await(repository.search(query)).size(); });
        const char *before = millionRun ? atMillion : defaultRun ? atDefault
                                                                 : "not measured at this size";
        std::printf("search %-34s median %7.1f ms  slowest %7.1f ms  (%lld hits; goal < 50 ms at 1,000,000 nodes; "
                    "before: %s)\n",
                    label, f.median, f.worst, qlonglong(f.rows), before);
    };
    search("rare word", QStringLiteral("xylophonist"), "0.6 ms", "0.3 ms");
    search("common word", QStringLiteral("garden"), "4.7 ms", "5.3 ms");
    search("three-letter fragment", QStringLiteral("ket"), "1.9 ms", "2.0 ms");
    search("no match", QStringLiteral("zzqqxx"), "0.1 ms", "0.1 ms");
    search("phrase of two common words", QStringLiteral("garden window"), "720.5 ms", "155.1 ms");
    search("quoted phrase of two common words", QStringLiteral("\"window garden\""), "533.4 ms", "106.4 ms");
    search("words: rare and common, any order", QStringLiteral("garden xylophonist"), "9.2 ms", "6.0 ms");
    search("words: two common, any order", QStringLiteral("window garden"), "717.8 ms", "155.6 ms");
    search("words: three common, any order", QStringLiteral("coffee window garden"), "797.8 ms", "158.2 ms");
    search("accented word, typed without", QStringLiteral("uber"), "6.1 ms", "1.6 ms");
    search("accented words, other case", QStringLiteral("CAFE ÜBER"), "9.3 ms", "2.5 ms");
    search("typo in a rare word", QStringLiteral("xylophnist"), "0.8 ms", "0.9 ms");
    search("typo in a common word", QStringLiteral("gaden"), "6.9 ms", "11.8 ms");
    search("typo beside a common word", QStringLiteral("gaden window"), "1857.1 ms", "371.4 ms");

    // As the screen did before its reads moved to a worker: everything on the window's thread,
    // the rows for the view included.
    std::vector<LoadRun> onWindow;
    onWindow.reserve(size_t(runs));
    std::vector<double> viewMs;
    qsizetype tasksShown = 0;
    for (int i = 0; i < runs; ++i) {
        onWindow.push_back(underEventLoop([&](std::function<void()> finish) {
            const QList<BucketModel> buckets =
                await(TasksScreen::loadBuckets(tree.repository(), [] { return QDateTime::currentDateTime(); }));
            QElapsedTimer view;
            view.start();
            const QList<TaskLine> rows = TasksScreen::linesOf(buckets);
            Q_UNUSED(rows);
            viewMs.push_back(double(view.nsecsElapsed()) / 1e6);
            tasksShown = taskCount(buckets);
            finish();
        }));
    }
    printLoads("window's thread", onWindow, tasksShown);
    std::printf("  of which the page's lines (linesOf) median %7.1f ms\n", twiglore::test::median(viewMs));

    // The tasks screen: read, bucketed and turned into lines on a worker; the window's thread only
    // takes the result. Opened once, then loaded again as after an edit (the list it replaces is
    // there then).
    std::vector<LoadRun> opening, reloads;
    {
        TasksScreen screen;
        screen.setTree(&tree);
        for (int i = 0; i <= runs; ++i) {
            (i == 0 ? opening : reloads).push_back(underEventLoop([&](std::function<void()> finish) {
                QObject::connect(&screen, &TasksScreen::changed, &screen, [&screen, finish] {
                    if (!screen.loading())
                        finish();
                });
                if (i == 0)
                    screen.start();
                else
                    twiglore::detachTask(screen.load(), lcTasksScreen, "reload failed:");
            }));
            QObject::disconnect(&screen, &TasksScreen::changed, &screen, nullptr);
        }
        tasksShown = taskCount(screen.buckets());
        screen.close();
    }
    printLoads("screen opening", opening, tasksShown);
    printLoads("screen reload", reloads, tasksShown);
    twiglore::test::printMachineLoad();
    return 0;
}
