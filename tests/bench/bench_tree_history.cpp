// Undo history: undo and redo of the delete of a 50,000-node subtree, and the memory the history
// holds for 200 steps of 1,000-node deletes. Prints its figures next to the goals.

#include <cstdio>
#include <ctime>

#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "disk_store.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

/// A node with `children` children of `grandChildren` children each.
qint64 subtree(DiskStore &store, std::optional<qint64> parent, const QString &title, qint64 sortOrder, int children,
               int grandChildren, bool expanded)
{
    // Returns the new row's id, which the next level passes as its parent, so a parent has to be
    // added before its children.
    const auto add = [&](std::optional<qint64> under, const QString &name, qint64 order, bool open) {
        return store.add({.parent = under,
                          .title = name,
                          .content = QStringLiteral("Some page text for %1").arg(name),
                          .contentText = name,
                          .sortOrder = order,
                          .expanded = open});
    };
    const qint64 top = add(parent, title, sortOrder, expanded);
    // With `children` at 0 the loop is skipped and the subtree is the top alone, as for "Before"
    // and "After". Otherwise it holds 1 + children + children * grandChildren nodes.
    for (int c = 0; c < children; ++c) {
        const qint64 child = add(top, QStringLiteral("%1.%2").arg(title).arg(c), c, expanded);
        for (int g = 0; g < grandChildren; ++g)
            add(child, QStringLiteral("%1.%2.%3").arg(title).arg(c).arg(g), g, false);
    }
    return top;
}

struct Figure
{
    double wall = 0;
    double cpu = 0;
};

struct Timer
{
    QElapsedTimer wall;
    // Processor time of the whole process, so work done on its other threads counts too.
    std::clock_t cpu = 0;
    void restart()
    {
        wall.restart();
        cpu = std::clock();
    }
    // Can be called repeatedly without stopping the timer. The cast to double comes before the
    // scaling, so fractions of a millisecond survive: with 1,000,000 clocks per second, 1,500
    // ticks give 1.5 ms.
    Figure take() const { return {wall.nsecsElapsed() / 1e6, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC}; }
};

// Wall time is judged first and CPU time only when that fails: against a goal of 1000, 1200 ms
// wall with 800 ms cpu prints "ok by cpu time", and "MISSED" needs both at or over the goal.
void report(const char *what, Figure f, double goal)
{
    std::printf("%-46s %8.1f ms wall %8.1f ms cpu   goal < %5.0f ms   %s\n", what, f.wall, f.cpu, goal,
                f.wall < goal ? "ok" : (f.cpu < goal ? "ok by cpu time" : "MISSED"));
}

// `mallinfo2` has size_t fields where `mallinfo` has int, so a heap above 2 GB does not wrap.
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Timer timer;

    // --- Undo and redo of a 50,000-node delete --------------------------------------------------
    {
        // The block ends the life of this store and tree before the memory part takes its
        // readings.
        DiskStore store;
        await(store.helper().database());
        qint64 big = 0;
        {
            Transaction tx(store.db());
            // "Before" and "After" take sort orders 0 and 2 around "Big" at 1, so undo has to put
            // the subtree back between two siblings.
            subtree(store, std::nullopt, QStringLiteral("Before"), 0, 0, 0, false);
            // 1 + 100 + 100 * 499 = 50,001 nodes, the top and its children expanded.
            big = subtree(store, std::nullopt, QStringLiteral("Big"), 1, 100, 499, true);
            subtree(store, std::nullopt, QStringLiteral("After"), 2, 0, 0, false);
            tx.commit();
        }
        TreeProvider tree(&store.repo());
        await(tree.initialize());
        TreeHistory &history = *tree.history();
        std::printf("store: %lld live rows; visible rows %lld\n", store.liveRows(), qint64(tree.flatRows().size()));

        timer.restart();
        // The draft is begun while the node is still in the tree and committed only after the
        // delete. The timing covers all three calls.
        auto draft = await(history.beginDelete(tree.nodeById(big)));
        await(tree.deleteNode(tree.nodeById(big)));
        await(history.commit(std::move(draft)));
        const Figure deletion = timer.take();
        std::printf("delete with its step (50,001 nodes): %.1f ms wall; live rows %lld; history %lld bytes\n",
                    deletion.wall, store.liveRows(), history.approximateBytes());

        timer.restart();
        // A false result does not stop the run, so the figure counts only if the line below it
        // says "yes".
        const bool undone = await(history.undo());
        report("undo of the delete (50,001 nodes)", timer.take(), 1000);
        std::printf("  undone %s; live rows %lld; visible rows %lld\n", undone ? "yes" : "NO", store.liveRows(),
                    qint64(tree.flatRows().size()));

        timer.restart();
        // Needs the undo above to have succeeded, since that is what leaves a step to redo.
        const bool redone = await(history.redo());
        report("redo of the delete (50,001 nodes)", timer.take(), 1000);
        std::printf("  redone %s; live rows %lld; visible rows %lld\n\n", redone ? "yes" : "NO", store.liveRows(),
                    qint64(tree.flatRows().size()));
    }

    // --- Memory of 200 steps of 1,000-node deletes -----------------------------------------------
    {
        DiskStore store;
        await(store.helper().database());
        std::vector<qint64> tops;
        {
            Transaction tx(store.db());
            // 1 + 9 + 9 * 110 = 1,000 nodes each.
            for (int i = 0; i < TreeHistory::kLimit; ++i)
                tops.push_back(subtree(store, std::nullopt, QStringLiteral("T%1").arg(i), i, 9, 110, false));
            tx.commit();
        }
        TreeProvider tree(&store.repo());
        await(tree.initialize());
        TreeHistory &history = *tree.history();
        std::printf("store: %lld live rows in %d subtrees\n", store.liveRows(), TreeHistory::kLimit);
        timer.restart();
        for (const qint64 top : tops) {
            auto draft = await(history.beginDelete(tree.nodeById(top)));
            await(tree.deleteNode(tree.nodeById(top)));
            await(history.commit(std::move(draft)));
        }
        // The step count shows how many deletes the memory figure below really stands for.
        std::printf("200 deletes with their steps: %.0f ms wall; %d steps\n", timer.take().wall, history.undoCount());
        // Trimmed before both heap readings, so that they are taken under the same conditions.
        malloc_trim(0);
        const qint64 withHistory = heapInUse();
        // Has to be read before `clear`, which empties what it counts.
        const qint64 counted = history.approximateBytes();
        history.clear();
        malloc_trim(0);
        // The store and the tree are alive at both readings, so their memory largely cancels out
        // and the difference is what clearing released.
        const qint64 freed = withHistory - heapInUse();
        // The verdict uses the measured heap, not the history's own count. 20 MB over 200 steps of
        // 1,000 nodes leaves about 105 bytes a node.
        std::printf("%-46s %8.2f MB heap freed by clearing, %.2f MB counted   goal < 20 MB   %s\n",
                    "history memory (200 x 1,000-node deletes)", freed / 1048576.0, counted / 1048576.0,
                    freed < qint64(20) * 1048576 ? "ok" : "MISSED");
    }
    // A missed goal shows only in the printed text; the exit code stays 0.
    return 0;
}
