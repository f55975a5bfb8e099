// Store benchmark: a 100,000-node file (100 roots, one node with 10,000 children, a 50,000-node
// subtree, a 5,000-node subtree, the rest spread under the other roots) and the reads and the
// soft delete the outline depends on. Prints figures; asserts nothing.
//
// Usage: bench_store [runs] [scale]   (default 5 runs per read; the delete runs 3 times on a reset
// file). `scale` multiplies the file and the big subtree: 10 gives 1,000,000 nodes and a
// 500,000-node subtree.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include "bench_figures.h"
#include "disk_store.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::DiskStore;
using twiglore::test::GeneratedNode;
using twiglore::test::median;

namespace {

int kTotal = 100'000;
constexpr int kRoots = 100;
constexpr int kWideChildren = 10'000;
int kBigSubtree = 50'000;
constexpr int kRawSubtree = 5'000;
constexpr int kFanout = 10;

GeneratedNode row(qint64 n)
{
    return GeneratedNode{.title = QStringLiteral("Node %1").arg(n),
                         .content = QStringLiteral("Page of node %1 with a line of ordinary text in it.").arg(n),
                         .task = n % 7 == 0};
}

// A subtree of `size` nodes under `parent` (the first one is its top), `kFanout` children a node.
qint64 subtree(DiskStore &store, std::optional<qint64> parent, qint64 sortOrder, int size)
{
    return store.addBreadthFirst(parent, sortOrder, size, kFanout, [&](int) { return row(store.nextId()); });
}

struct Layout
{
    qint64 wide = 0; // the node with 10,000 children
    qint64 big = 0;  // top of the 50,000-node subtree
    qint64 raw = 0;  // top of the 5,000-node subtree
};

Layout build(DiskStore &store)
{
    Layout layout;
    Transaction tx(store.db());
    // As an import does: rows written in bulk are indexed for search afterwards (not here: these
    // figures do not search).
    store.helper().deferSearchIndex();
    // Root 0 holds the wide node's 10,000 children directly.
    GeneratedNode wide = row(store.nextId());
    layout.wide = store.add(wide);
    for (int i = 0; i < kWideChildren; ++i) {
        GeneratedNode child = row(store.nextId());
        child.parent = layout.wide;
        child.sortOrder = i;
        store.add(child);
    }
    layout.big = subtree(store, std::nullopt, 1, kBigSubtree);
    layout.raw = subtree(store, std::nullopt, 2, kRawSubtree);
    const int rest = kTotal - (1 + kWideChildren) - kBigSubtree - kRawSubtree;
    const int otherRoots = kRoots - 3;
    for (int r = 0; r < otherRoots; ++r) {
        const int size = rest / otherRoots + (r < rest % otherRoots ? 1 : 0);
        subtree(store, std::nullopt, 3 + r, size);
    }
    tx.commit();
    store.db().exec(QStringLiteral("ANALYZE"));
    store.settle();
    return layout;
}

// Wall-clock and CPU time of this thread, in milliseconds. The CPU figure is the steadier one on
// a machine that is busy with other work.
struct Sample
{
    double wall;
    double cpu;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <typename F>
Sample measure(F &&body)
{
    QElapsedTimer timer;
    const double cpu0 = threadCpuMs();
    timer.start();
    body();
    return Sample{timer.nsecsElapsed() / 1e6, threadCpuMs() - cpu0};
}

void report(const char *name, const std::vector<Sample> &runs, const char *goal, qint64 items)
{
    std::vector<double> wall, cpu;
    QString all;
    for (const Sample &s : runs) {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
        all += QStringLiteral(" %1").arg(s.wall, 0, 'f', 1);
    }
    std::printf("%-34s median %8.1f ms wall %8.1f ms cpu  (wall runs:%s)  items %lld  goal %s\n", name,
                median(wall), median(cpu), qPrintable(all), static_cast<long long>(items), goal);
    std::fflush(stdout);
}

template <typename F>
std::vector<Sample> time(int runs, F &&body, qint64 *items)
{
    std::vector<Sample> results;
    results.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i)
        results.push_back(measure([&] { *items = body(); }));
    return results;
}

qint64 countMaps(const QVariantMap &map)
{
    qint64 n = 1;
    for (const QVariant &child : map.value(QStringLiteral("children")).toList())
        n += countMaps(child.toMap());
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const int scale = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
    kTotal *= scale;
    kBigSubtree *= scale;

    DiskStore store;
    DatabaseHelper &helper = store.helper();
    NodeRepository &repo = store.repo();

    QElapsedTimer buildTimer;
    buildTimer.start();
    const Layout layout = build(store);
    std::printf("built %d nodes in %.0f ms (file %.1f MB)\n", kTotal, buildTimer.nsecsElapsed() / 1e6,
                QFileInfo(helper.filePath()).size() / 1e6);

    qint64 items = 0;
    auto roots = time(
        runs, [&] { return qint64(await(repo.getRootNodes()).size()); }, &items);
    report("getRootNodes", roots, "< 20 ms", items);

    auto children = time(
        runs, [&] { return qint64(await(repo.getChildren(layout.wide)).size()); }, &items);
    report("getChildren (10,000 children)", children, "< 40 ms", items);

    auto all = time(
        runs, [&] { return qint64(await(repo.getAllNodes()).size()); }, &items);
    report("getAllNodes", all, "< 400 ms", items);

    auto parents = time(
        runs, [&] { return qint64(await(repo.getParentIds()).size()); }, &items);
    report("getParentIds", parents, "-", items);

    auto raw = time(
        std::min(runs, 3), [&] { return countMaps(*await(repo.getSubtreeRaw(layout.raw))); }, &items);
    report("getSubtreeRaw (5,000 nodes)", raw, "-", items);

    // The delete runs on the same rows each time: the subtree is made live again between runs.
    std::vector<Sample> deletes;
    for (int i = 0; i < 3; ++i) {
        deletes.push_back(measure([&] { await(repo.deleteNode(layout.big)); }));
        items = helper.connection().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 1")).toLongLong();
        helper.connection().execute(QStringLiteral("UPDATE nodes SET sync_deleted = 0"));
        helper.connection().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    report(qPrintable(QStringLiteral("deleteNode (%1-node subtree)").arg(kBigSubtree)), deletes,
           scale > 1 ? "< 5000 ms" : "< 1000 ms", items);

    // A single user write, for scale: each one is a durable commit.
    auto insert = time(
        runs, [&] {
            auto node = TreeNode::create(QStringLiteral("one more"));
            node->parentId = layout.wide;
            return await(repo.insertNode(node));
        },
        &items);
    report("insertNode (one row, durable)", insert, "-", 1);
    test::printMachineLoad();
    return 0;
}
