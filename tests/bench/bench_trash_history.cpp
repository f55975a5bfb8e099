// Trash and page history: restoring a 100,000-node subtree from the trash, listing the trash of a
// million-node store, keeping a revision beside each auto-save of a million-node store, and
// opening the history of a page with 1,000 revisions. Prints its figures next to the goals.

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench_figures.h"
#include "disk_store.h"
#include "model/timestamps.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

// Prints one figure in fixed-width columns. The comparison is strict, so a time equal to the goal
// counts as MISSED, and a miss only shows in the text: it does not stop the run or change the exit
// code.
void report(const char *what, double ms, double goal)
{
    std::printf("%-58s %9.3f ms   goal < %6.1f ms   %s\n", what, ms, goal, ms < goal ? "ok" : "MISSED");
}

// Callback that addBreadthFirst uses to make its rows. The number goes into both title and
// content, so 7 gives "Node 7" and "Page of node 7".
GeneratedNode plainNode(int made)
{
    GeneratedNode node;
    node.title = QStringLiteral("Node %1").arg(made);
    node.content = QStringLiteral("Page of node %1").arg(made);
    return node;
}

} // namespace

// The sections share one store and must stay in this order: the subtree under `big` is deleted,
// listed in the trash, restored, and then read back as the source of the tombstones. `page` serves
// both history sections. The exit code is 0 whatever the figures are.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    printMachineLoad();
    QElapsedTimer timer;

    // --- A million-node store: 900,000 live rows, and 100,000 in the trash ----------------------
    DiskStore store;
    await(store.helper().database());
    qint64 big = 0;
    qint64 page = 0;
    {
        // One transaction spans all the inserts, so filling the store does not pay for a commit
        // per row.
        Transaction tx(store.db());
        for (int i = 0; i < 9; ++i)
            store.addBreadthFirst(std::nullopt, i, 100'000, 10, plainNode);
        // The tenth tree is the one to be deleted and restored, so its id is kept. With the nine
        // before it this makes 1,000,000 rows, and the diary page comes on top.
        big = store.addBreadthFirst(std::nullopt, 9, 100'000, 10, plainNode);
        GeneratedNode diary;
        diary.title = QStringLiteral("Diary");
        diary.content = QStringLiteral("Today");
        diary.sortOrder = 10;
        page = store.add(diary);
        tx.commit();
    }
    store.settle();
    // Created after the rows are committed, so that initialize() finds them and nodeById(big) can
    // resolve below.
    TreeProvider tree(&store.repo());
    await(tree.initialize());
    // A hundred smaller deletes besides, as a month of use leaves them.
    const QList<NodePtr> roots = await(store.repo().getChildren(*tree.roots().front()->id));
    {
        int deleted = 0;
        for (const NodePtr &child : roots) {
            const QList<NodePtr> grandChildren = await(store.repo().getChildren(*child->id));
            for (const NodePtr &grandChild : grandChildren) {
                // The count is tested before it is raised, so the values 0 to 99 delete and at
                // most 100 nodes are deleted here. The break leaves only the inner loop; each
                // later child stops at its first grandchild.
                if (deleted++ >= 100)
                    break;
                await(store.repo().deleteNode(*grandChild->id));
            }
        }
    }
    timer.start();
    await(tree.deleteNode(tree.nodeById(big)));
    std::printf("store: %lld live rows; delete of a 100,000-node subtree %.0f ms\n", store.liveRows(),
                timer.nsecsElapsed() / 1e6);

    std::vector<double> listings;
    qint64 entries = 0;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        entries = await(store.repo().getTrash()).size();
        listings.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("trash entries: %lld\n", entries);
    std::vector<double> readOnly;
    // Runs after the default getTrash() calls above, so both series list the same trash entries
    // and differ in the read mode.
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        await(store.repo().getTrash(NodeRepository::Read::Now));
        readOnly.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("list the trash without bringing it up to date (the CLI's)", median(readOnly), 100);
    report("list the trash (1,000,000-row store), median of 5", median(listings), 100);

    timer.restart();
    // A null result is printed as "NO" and the run goes on.
    const NodePtr restored = await(tree.history()->restoreFromTrash(big));
    const double restoreMs = timer.nsecsElapsed() / 1e6;
    report("restore a 100,000-node subtree from the trash", restoreMs, 2000);
    std::printf("  restored %s; live rows %lld\n", restored ? "yes" : "NO", store.liveRows());

    // --- The same subtree deleted on another device: every row arrives as a tombstone ------------
    {
        QList<SyncNodePayload> batch;
        // Walks down from `big` through parent_id. The LEFT JOIN matters for `big` itself: it was
        // added without a parent, and an inner join would drop it from the batch.
        store.db().forEachRow(
            QStringLiteral("WITH RECURSIVE s(id) AS (SELECT ? UNION ALL SELECT n.id FROM nodes n JOIN s ON n.parent_id = s.id) "
                           "SELECT n.sync_id, p.sync_id, n.title, n.content, n.sort_order FROM s JOIN nodes n ON n.id = s.id "
                           "LEFT JOIN nodes p ON p.id = n.parent_id"),
            {big}, [&batch](const SqliteConnection::RowView &row) {
                SyncNodePayload payload;
                payload.syncId = row.value(0).toString();
                if (!row.value(1).isNull())
                    payload.parentSyncId = row.value(1).toString();
                payload.title = row.value(2).toString();
                payload.content = row.value(3).toString();
                payload.sortOrder = row.value(4).toLongLong();
                payload.createdAt = DateTime::nowUtc();
                // 60'000'000 microseconds puts the tombstones one minute ahead of the clock, later
                // than the edit times of the rows just restored.
                payload.updatedAt = DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() + 60'000'000, true);
                payload.deleted = true;
                payload.revision = 5;
                batch.append(payload);
            });
        // Clears the pending-change mark on every row, so the tombstones do not meet unsent local
        // edits. Done before the timer restarts, so it is not counted.
        store.db().exec(QStringLiteral("UPDATE nodes SET sync_dirty = 0"));
        timer.restart();
        await(store.repo().applyRemoteBatch(batch, {}));
        const double applyMs = timer.nsecsElapsed() / 1e6;
        // The first trash read after the batch is timed apart from the apply, because this read
        // also brings the trash up to date.
        timer.restart();
        const QList<TrashEntry> trash = await(store.repo().getTrash());
        const double settleMs = timer.nsecsElapsed() / 1e6;
        std::printf("remote delete of %lld rows applied in %.0f ms; trash then read in %.1f ms (%lld entries, newest %lld "
                    "nodes)\n",
                    qint64(batch.size()), applyMs, settleMs, qint64(trash.size()),
                    trash.isEmpty() ? 0 : trash.first().nodeCount);
    }

    // --- A revision beside each auto-save ---------------------------------------------------------
    // The auto-save's own write is not timed here: only what the history adds to it.
    std::vector<double> saves;
    NodePtr diary = await(store.repo().getNode(page));
    for (int i = 0; i < 200; ++i) {
        // The text differs on each pass, so every save changes the page before the revision check.
        diary->content = QStringLiteral("Today I wrote %1 words").arg(i);
        await(store.repo().updateNodeFields(diary, diary->content));
        timer.restart();
        await(store.repo().recordRevisionIfDue(page));
        saves.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("revision check beside an auto-save (median of 200)", median(saves), 1);
    report("revision check beside an auto-save (slowest of 200)", *std::max_element(saves.begin(), saves.end()), 1);
    timer.restart();
    await(store.repo().recordRevision(page, RevisionReason::EditEnded));
    report("revision when editing ends (one write)", timer.nsecsElapsed() / 1e6, 1);

    // --- Opening a history of 1,000 revisions ----------------------------------------------------
    {
        // Rows go straight into the table instead of through recordRevision(), in one commit, and
        // add to the revisions the saves above left behind.
        Transaction tx(store.db());
        for (int i = 0; i < 1000; ++i) {
            store.db().execute(QStringLiteral("INSERT INTO page_history (node_id, saved_at, reason, title, content, bytes) "
                                              "VALUES (?, ?, 'edit', 'Diary', ?, 2000)"),
                               {page, nowUtcIso(), QStringLiteral("Line %1 of the page\n").arg(i).repeated(40)});
        }
        tx.commit();
    }
    std::vector<double> opens;
    qint64 listed = 0;
    for (int i = 0; i < 5; ++i) {
        timer.restart();
        listed = await(store.repo().getRevisions(page)).size();
        opens.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("revisions: %lld\n", listed);
    report("open the history of a page (1,000 revisions), median of 5", median(opens), 50);
    return 0;
}
