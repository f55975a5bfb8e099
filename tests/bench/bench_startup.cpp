// Start-up benchmark: starts the real app on files of 1,000, 100,000 and 1,000,000 nodes (pages
// of 100 characters, the same rows expanded in each) with TWIGLORE_STARTUP_TRACE=exit and prints
// when the first frame and the loaded outline were on screen, and the app's resident memory then
// (VmRSS) and at its peak (VmHWM).
// Needs a display (run it under xvfb-run). Prints figures; asserts nothing.
//
// Usage: bench_startup [runs] [nodes...]   (default 3 runs of each of 1000 100000 1000000)

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include "bench_figures.h"
#include "disk_store.h"
#include "store/database_helper.h"
#include "store/sqlite.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::DiskStore;
using twiglore::test::GeneratedNode;

namespace {

constexpr int kFanout = 10;
constexpr int kPageLength = 100;

// Ten roots, each a breadth-first subtree with ten children per node. The first root and its
// first child are expanded in every file, so the outline shows the same 30 rows whatever the size.
void build(DiskStore &store, int total)
{
    const QString filler = QStringLiteral("ordinary words of a page ").repeated(5);
    Transaction tx(store.db());
    // As an import does: rows written in bulk are indexed for search afterwards.
    store.helper().deferSearchIndex();
    const int roots = 10;
    for (int r = 0; r < roots; ++r) {
        store.addBreadthFirst(std::nullopt, r, total / roots, kFanout, [&](int made) {
            const qint64 id = store.nextId();
            return GeneratedNode{.title = QStringLiteral("Node %1").arg(id),
                                 .content = (QStringLiteral("Page %1 ").arg(id) + filler).left(kPageLength),
                                 .expanded = r == 0 && made <= 1};
        });
    }
    tx.commit();
    twiglore::test::await(store.helper().catchUpSearchIndex());
    store.settle();
    // The app opens the file itself.
    store.close();
}

struct Run
{
    qint64 firstFrame = -1;
    qint64 treeReady = -1;
    qint64 residentMb = -1; // at tree-ready
    qint64 peakMb = -1;     // highest so far, at tree-ready
};

Run startApp(const QString &directory)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TWIGLORE_STARTUP_TRACE"), QStringLiteral("exit"));
    env.insert(QStringLiteral("TWIGLORE_NO_KEYCHAIN"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TWIGLORE_APP_PATH), {QStringLiteral("--data-dir"), directory});
    Run run;
    if (!app.waitForFinished(120'000)) {
        app.kill();
        app.waitForFinished();
        return run;
    }
    static const QRegularExpression line(QStringLiteral("^startup (first-frame|tree-ready) (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    for (auto it = line.globalMatch(err); it.hasNext();) {
        const auto match = it.next();
        (match.captured(1) == QLatin1String("first-frame") ? run.firstFrame : run.treeReady) =
            match.captured(2).toLongLong();
    }
    static const QRegularExpression memory(QStringLiteral("^startup resident (\\d+) peak (\\d+)$"),
                                           QRegularExpression::MultilineOption);
    if (const auto match = memory.match(err); match.hasMatch()) {
        run.residentMb = match.captured(1).toLongLong();
        run.peakMb = match.captured(2).toLongLong();
    }
    return run;
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {1'000, 100'000, 1'000'000};
    std::sort(sizes.begin(), sizes.end()); // peak memory of children only grows

    for (const int size : sizes) {
        DiskStore store;
        QElapsedTimer timer;
        timer.start();
        build(store, size);
        std::printf("%d nodes built in %lld ms\n", size, static_cast<long long>(timer.elapsed()));
        std::vector<qint64> first, ready, resident, peak;
        // One start first so that the search index and caches are as after any earlier run.
        startApp(store.directory());
        for (int i = 0; i < runs; ++i) {
            const Run run = startApp(store.directory());
            first.push_back(run.firstFrame);
            ready.push_back(run.treeReady);
            resident.push_back(run.residentMb);
            peak.push_back(run.peakMb);
        }
        std::printf("%8d nodes: first-frame median %5lld ms, tree-ready median %5lld ms; "
                    "at tree-ready resident (VmRSS) median %lld MB, peak (VmHWM) median %lld MB\n",
                    size, static_cast<long long>(median(first)), static_cast<long long>(median(ready)),
                    static_cast<long long>(median(resident)), static_cast<long long>(median(peak)));
        std::fflush(stdout);
    }
    twiglore::test::printMachineLoad();
    return 0;
}
