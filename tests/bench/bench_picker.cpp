// Move picker benchmark: opening the picker over a large file (by default 1,000,000 nodes with
// pages of 100 characters: 100 roots, one node with 10,000 children, a 500,000-node subtree, the
// rest spread under the other roots). For each run it prints the time from start() until the rows
// are there, the longest stretch the event loop did not turn meanwhile (a 16 ms timer's longest
// gap), resident memory before the load, after it and after the picker is gone, and the time to
// expand and collapse the row with 10,000 children. Prints figures; asserts nothing.
//
// Usage: bench_picker [runs] [scale]   (default 3 runs; scale 10 = 1,000,000 nodes, 1 = 100,000)

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include "bench_figures.h"
#include "disk_store.h"
#include "screens/move_picker_screen.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"

using namespace twiglore;
using twiglore::test::DiskStore;
using twiglore::test::EventLoopRun;
using twiglore::test::GeneratedNode;
using twiglore::test::median;
using twiglore::test::residentMb;
using twiglore::test::underEventLoop;

namespace {

constexpr int kRoots = 100;
constexpr int kWideChildren = 10'000;
constexpr int kFanout = 10;

GeneratedNode row(qint64 n)
{
    // A page of 100 characters.
    QString page = QStringLiteral("Page of node %1 with a line of ordinary text in it, written to fill a hundred characters. ").arg(n);
    page = page.leftJustified(100, QLatin1Char('.'), true);
    return GeneratedNode{.title = QStringLiteral("Node %1").arg(n), .content = page, .task = n % 7 == 0};
}

/// Builds the tree; yields the id of the node with `kWideChildren` children.
qint64 build(DiskStore &store, int total)
{
    const int bigSubtree = total / 2;
    const int rawSubtree = total / 20;
    Transaction tx(store.db());
    store.helper().deferSearchIndex();
    const qint64 wide = store.add(row(store.nextId()));
    for (int i = 0; i < kWideChildren; ++i) {
        GeneratedNode child = row(store.nextId());
        child.parent = wide;
        child.sortOrder = i;
        store.add(child);
    }
    auto subtree = [&](qint64 sortOrder, int size) {
        store.addBreadthFirst(std::nullopt, sortOrder, size, kFanout, [&](int) { return row(store.nextId()); });
    };
    subtree(1, bigSubtree);
    subtree(2, rawSubtree);
    const int rest = total - (1 + kWideChildren) - bigSubtree - rawSubtree;
    const int otherRoots = kRoots - 3;
    for (int r = 0; r < otherRoots; ++r)
        subtree(3 + r, rest / otherRoots + (r < rest % otherRoots ? 1 : 0));
    tx.commit();
    store.db().exec(QStringLiteral("ANALYZE"));
    store.settle();
    return wide;
}

struct Run
{
    double loadMs = 0;
    double longestGapMs = 0;
    double before = 0;
    double loaded = 0;
    double closed = 0;
    double expandMs = 0;
    double collapseMs = 0;
    int rows = 0;
};

Run openPicker(NodeRepository &repo, qint64 wide)
{
    Run run;
    run.before = residentMb();
    auto picker = std::make_unique<MovePickerScreen>();
    picker->setRepository(&repo);

    // Until the rows are there, with the longest stretch the window would have frozen meanwhile.
    const EventLoopRun load = underEventLoop([&picker](std::function<void()> finish) {
        QObject::connect(
            picker.get(), &MovePickerScreen::stateChanged, picker.get(), [&picker, finish] {
                if (!picker->loading())
                    finish();
            },
            Qt::QueuedConnection);
        picker->start();
        if (!picker->loading())
            finish();
    });
    run.loadMs = load.ms;
    run.longestGapMs = load.longestGapMs;
    run.rows = picker->model()->rowCount();
    run.loaded = residentMb();

    QElapsedTimer expand;
    expand.start();
    picker->toggleExpanded(wide);
    run.expandMs = expand.nsecsElapsed() / 1e6;
    expand.restart();
    picker->toggleExpanded(wide);
    run.collapseMs = expand.nsecsElapsed() / 1e6;

    picker.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.closed = residentMb();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const int scale = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 10;
    const int total = 100'000 * scale;

    DiskStore store;
    QElapsedTimer buildTimer;
    buildTimer.start();
    const qint64 wide = build(store, total);
    std::printf("built %d nodes in %.0f ms (file %.1f MB)\n", total, buildTimer.nsecsElapsed() / 1e6,
                QFileInfo(store.helper().filePath()).size() / 1e6);
    std::fflush(stdout);

    std::vector<double> loads, gaps, growth, expands;
    for (int i = 0; i < runs; ++i) {
        const Run run = openPicker(store.repo(), wide);
        std::printf("run %d: rows there after %.0f ms, longest event-loop gap %.0f ms, %d rows; "
                    "resident %.0f MB before, %.0f MB loaded, %.0f MB closed; expand 10,000 children %.1f ms, "
                    "collapse %.1f ms\n",
                    i + 1, run.loadMs, run.longestGapMs, run.rows, run.before, run.loaded, run.closed, run.expandMs,
                    run.collapseMs);
        std::fflush(stdout);
        loads.push_back(run.loadMs);
        gaps.push_back(run.longestGapMs);
        growth.push_back(run.loaded - run.before);
        expands.push_back(run.expandMs);
    }
    std::printf("picker at %d nodes: load median %.0f ms, longest gap median %.0f ms (goal: one frame), "
                "memory while open median +%.0f MB, expand median %.1f ms\n",
                total, median(loads), median(gaps), median(growth), median(expands));
    return 0;
}
