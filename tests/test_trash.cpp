// The trash: what a delete (here, from another device, replayed by the history) puts in it, how a
// restore brings it back (same ids, old place), what deleting for good removes and keeps, expiry,
// and the migration that lists the deletes of an older file.

#include <QSignalSpy>
#include <QTest>

#include "model/timestamps.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

/// A small outline: Home > (Work > (Plan, Notes), Errands), and a second root Later.
struct Fixture
{
    // Declared before the tree, which holds a plain pointer to this store's repository. Members
    // are destroyed in reverse order, so the tree goes first.
    TempStore store;
    std::unique_ptr<TreeProvider> tree;
    // Row ids in the store, filled in by the constructor.
    qint64 home = 0, work = 0, plan = 0, notes = 0, errands = 0, later = 0;

    Fixture()
    {
        // The order of these calls is the order of the siblings: Work stands before Errands, and
        // Home before Later. The restore tests check the old place against it.
        home = store.add(QStringLiteral("Home"));
        work = store.add(QStringLiteral("Work"), home);
        plan = store.add(QStringLiteral("Plan"), work);
        notes = store.add(QStringLiteral("Notes"), work);
        errands = store.add(QStringLiteral("Errands"), home);
        later = store.add(QStringLiteral("Later"));
        await(store.repo->setExpanded(home, true));
        await(store.repo->setExpanded(work, true));
        // The tree is built last, when the rows and their expanded flags are already in the store.
        tree = std::make_unique<TreeProvider>(store.repo.get());
        await(tree->initialize());
    }

    // Also finds deleted rows, which the tests need after a delete.
    NodePtr node(qint64 id) { return await(store.repo->getRowAnyState(id)); }

    /// Deletes as the outline does: a recorded step.
    qint64 deleteRecorded(qint64 id)
    {
        // The draft is begun before the delete, while the node is still live, and committed after
        // it. The returned step number is what holdsStep and undoStep take later on.
        const NodePtr live = await(store.repo->getNode(id));
        auto draft = await(tree->history()->beginDelete(live));
        await(tree->deleteNode(live));
        return await(tree->history()->commit(std::move(draft)));
    }

    // Read anew from the store on each call, so a list fetched earlier does not follow later
    // changes.
    QList<TrashEntry> trash() { return await(store.repo->getTrash()); }

    /// id|parent|sort|deleted|sync id for the listed rows.
    QStringList rows(const QList<qint64> &ids)
    {
        // Each text stands for one row, in the order of the ids given, so two snapshots can be
        // compared as a whole. A root has no parent and leaves the second field empty, as in
        // "id||sort|0|sync id".
        QStringList out;
        for (const qint64 id : ids) {
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(id)
                       .arg(store.column(id, QStringLiteral("parent_id")).toString(),
                            store.column(id, QStringLiteral("sort_order")).toString(),
                            store.column(id, QStringLiteral("sync_deleted")).toString(),
                            store.column(id, QStringLiteral("sync_id")).toString());
        }
        return out;
    }

    // Builds a row as another device would send it, with only the deleted flag chosen by the
    // caller. Nodes are named by sync id, as row ids are local to one store. The row must have a
    // sync id, and so must its parent if it has one.
    SyncNodePayload payloadOf(qint64 id, bool deleted)
    {
        const NodePtr row = node(id);
        SyncNodePayload payload;
        payload.syncId = *row->syncId;
        if (row->parentId)
            payload.parentSyncId = *node(*row->parentId)->syncId;
        payload.title = row->title;
        payload.content = row->content;
        payload.sortOrder = row->sortOrder;
        payload.createdAt = row->createdAt;
        // 60,000,000 microseconds are one minute, so the incoming change is later than the edits
        // the test has just made locally.
        payload.updatedAt = DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() + 60'000'000, true);
        payload.deleted = deleted;
        payload.revision = 7;
        return payload;
    }
};

} // namespace

// Each test builds its own store, so the tests share no rows and do not depend on their order.
class TestTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deleteListsTheSubtreeByItsTop();
    void restoreBringsBackSameIdsInPlace_data();
    void restoreBringsBackSameIdsInPlace();
    void earlierDeleteInsideStaysItsOwnEntry();
    void deleteFromAnotherDeviceIsOneEntry();
    void restoreIsOneUndoableStep();
    void deleteForeverRemovesOnlyWhatTheServerKnows_data();
    void deleteForeverRemovesOnlyWhatTheServerKnows();
    void emptyAndExpire();
    void startCleansByTheSetting_data();
    void startCleansByTheSetting();
    void undoOfAnEarlierStep_data();
    void undoOfAnEarlierStep();
    void olderFileListsItsDeletes();
    void replaceAllPutsTheOldTreeInTheTrash_data();
    void replaceAllPutsTheOldTreeInTheTrash();
    void failedReplaceAllLeavesNoTrace();
};

// Four rows are deleted in two steps, which must give two entries and not four. Later is deleted
// first, so it is listed second.
void TestTrash::deleteListsTheSubtreeByItsTop()
{
    Fixture f;
    f.deleteRecorded(f.later);
    f.deleteRecorded(f.work);
    const QList<TrashEntry> trash = f.trash();
    QCOMPARE(trash.size(), 2);
    // Newest first.
    QCOMPARE(trash[0].id, f.work);
    QCOMPARE(trash[0].title, QStringLiteral("Work"));
    // The path names the ancestors without the node itself, so a root such as Later has an empty
    // one.
    QCOMPARE(trash[0].path, QStringLiteral("Home"));
    // Work itself, Plan and Notes.
    QCOMPARE(trash[0].nodeCount, 3);
    QCOMPARE(trash[0].origin, TrashOrigin::ThisDevice);
    QVERIFY(DateTime::parse(trash[0].deletedAt).has_value());
    QCOMPARE(trash[1].id, f.later);
    QCOMPARE(trash[1].path, QString());
    QCOMPARE(trash[1].nodeCount, 1);
    // Equality is allowed because both deletes can fall on the same moment. The times are ISO
    // texts in UTC, which sort as texts in the order of time.
    QVERIFY(trash[1].deletedAt <= trash[0].deletedAt);
}

// In the last row Home is deleted after Work, so Work's old parent is no longer live when Work is
// restored, and it has to come back as a root.
void TestTrash::restoreBringsBackSameIdsInPlace_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("parentGone");
    QTest::addColumn<bool>("toTopLevel");
    QTest::newRow("child, parent live") << "work" << false << false;
    QTest::newRow("root") << "later" << false << false;
    QTest::newRow("child, parent deleted since") << "work" << true << true;
}

void TestTrash::restoreBringsBackSameIdsInPlace()
{
    QFETCH(QString, which);
    QFETCH(bool, parentGone);
    QFETCH(bool, toTopLevel);
    Fixture f;
    const qint64 top = which == QLatin1String("work") ? f.work : f.later;
    // The top comes first in this list. The top-level case below relies on that when it treats the
    // first row apart from the others.
    const QList<qint64> subtree = top == f.work ? QList<qint64>{f.work, f.plan, f.notes} : QList<qint64>{f.later};
    const QStringList before = f.rows(subtree);
    // Kept from before the delete, to compare with the place after the restore.
    const std::optional<qint64> oldParent = f.node(top)->parentId;
    f.deleteRecorded(top);
    if (parentGone)
        f.deleteRecorded(f.home);
    // Restoring through the history also brings the in-memory tree up to date, which the nodeById
    // check further down needs.
    const NodePtr restored = await(f.tree->history()->restoreFromTrash(top));
    QVERIFY(restored);
    QCOMPARE(*restored->id, top);
    // Not const, because in the top-level case the first row has rightly got a new parent and sort
    // order. It is overwritten with its old text so that the full comparison below covers the
    // remaining rows.
    QStringList after = f.rows(subtree);
    if (toTopLevel) {
        QCOMPARE(f.node(top)->parentId, std::nullopt);
        // Below every other root.
        const SiblingLayout roots = await(f.store.repo->getSiblingLayout(std::nullopt));
        QCOMPARE(roots.entries.back().id, top);
        // The rest of each row (ids, sync ids, deleted flag) as before.
        after[0] = before[0];
    } else {
        QCOMPARE(f.node(top)->parentId, oldParent);
        const SiblingLayout siblings = await(f.store.repo->getSiblingLayout(oldParent));
        // For Work the first sibling must be Work again, ahead of Errands. For Later it must still
        // be Home, so a restored root may not jump to the front.
        QCOMPARE(siblings.entries.front().id, top == f.work ? f.work : f.home);
    }
    QCOMPARE(after, before);
    // A restore is a change like any other, so each row of the subtree must be marked for the next
    // push and not just the top.
    for (const qint64 id : subtree)
        QCOMPARE(f.store.column(id, QStringLiteral("sync_dirty")).toInt(), 1);
    // The outline shows it (the in-memory tree follows the store).
    QVERIFY(f.tree->nodeById(top));
    for (const TrashEntry &entry : f.trash())
        QVERIFY(entry.id != top);
}

// Plan is deleted on its own before Work. Deleting or restoring Work must then leave Plan alone,
// or a restore would bring back something the user had removed on purpose.
void TestTrash::earlierDeleteInsideStaysItsOwnEntry()
{
    Fixture f;
    f.deleteRecorded(f.plan);
    f.deleteRecorded(f.work);
    QList<TrashEntry> trash = f.trash();
    QCOMPARE(trash.size(), 2);
    QCOMPARE(trash[0].id, f.work);
    QCOMPARE(trash[0].nodeCount, 2); // Work and Notes; Plan went before
    // Goes straight to the repository, so only the store is checked here and no undo step is
    // involved.
    QVERIFY(await(f.store.repo->restoreFromTrash(f.work)));
    QCOMPARE(f.store.column(f.notes, QStringLiteral("sync_deleted")).toInt(), 0);
    QCOMPARE(f.store.column(f.plan, QStringLiteral("sync_deleted")).toInt(), 1);
    trash = f.trash();
    QCOMPARE(trash.size(), 1);
    QCOMPARE(trash[0].id, f.plan);
    // Ancestor titles are joined from the root down. Plan's parent Work is live again at this
    // point.
    QCOMPARE(trash[0].path, QStringLiteral("Home / Work"));
    QVERIFY(await(f.store.repo->restoreFromTrash(f.plan)));
    // Since Work came back first, Plan returns to its old parent and not to the top level.
    QCOMPARE(f.node(f.plan)->parentId, std::optional<qint64>(f.work));
    QVERIFY(f.trash().isEmpty());
    // Nothing more to restore.
    QVERIFY(!await(f.store.repo->restoreFromTrash(f.plan)));
}

void TestTrash::deleteFromAnotherDeviceIsOneEntry()
{
    Fixture f;
    await(f.store.repo->markSyncedBatch({}));
    // The other device deleted Work with its children; the rows arrive children first.
    QList<SyncNodePayload> batch{f.payloadOf(f.plan, true), f.payloadOf(f.notes, true), f.payloadOf(f.work, true)};
    // When Plan and Notes arrive, Work is still live in this store, so they look like deletes of
    // their own. Once Work has come in as well, all three must be gathered under it.
    await(f.store.repo->applyRemoteBatch(batch, {}));
    const QList<TrashEntry> trash = f.trash();
    QCOMPARE(trash.size(), 1);
    QCOMPARE(trash[0].id, f.work);
    QCOMPARE(trash[0].origin, TrashOrigin::OtherDevice);
    QCOMPARE(trash[0].nodeCount, 3);
    QCOMPARE(trash[0].path, QStringLiteral("Home"));
    const auto restored = await(f.store.repo->restoreFromTrash(f.work));
    QVERIFY(restored);
    // The result lists the restored rows: Work, Plan and Notes.
    QCOMPARE(restored->rows.size(), size_t(3));
    for (const qint64 id : {f.work, f.plan, f.notes}) {
        QCOMPARE(f.store.column(id, QStringLiteral("sync_deleted")).toInt(), 0);
        // The other device believes these rows are deleted, so the restore has to be pushed back
        // to it.
        QCOMPARE(f.store.column(id, QStringLiteral("sync_dirty")).toInt(), 1);
    }
    // A restore made on the other device (the row live again) takes the entry away.
    await(f.store.repo->applyRemoteBatch({f.payloadOf(f.errands, true)}, {}));
    QCOMPARE(f.trash().size(), 1);
    // The same node is sent again, now live. payloadOf can still read it because node() finds
    // deleted rows too.
    await(f.store.repo->applyRemoteBatch({f.payloadOf(f.errands, false)}, {}));
    QVERIFY(f.trash().isEmpty());
}

// Restoring, undoing that and redoing it must each move the whole subtree, in the store and in the
// in-memory tree alike.
void TestTrash::restoreIsOneUndoableStep()
{
    Fixture f;
    f.deleteRecorded(f.work);
    TreeHistory *history = f.tree->history();
    history->clear(); // as after an import: only the trash knows the delete
    QVERIFY(await(history->restoreFromTrash(f.work)));
    // The restore is recorded as a new step. With the history cleared before, this text can't come
    // from the earlier delete.
    QCOMPARE(history->undoText(), QStringLiteral("restore of \"Work\""));
    QVERIFY(await(history->undo()));
    QCOMPARE(f.store.column(f.work, QStringLiteral("sync_deleted")).toInt(), 1);
    QCOMPARE(f.store.column(f.notes, QStringLiteral("sync_deleted")).toInt(), 1);
    QVERIFY(!f.tree->nodeById(f.work));
    // Undoing the restore puts the subtree back as one entry with all three nodes, just as the
    // first delete left it.
    QCOMPARE(f.trash().size(), 1);
    QCOMPARE(f.trash()[0].nodeCount, 3);
    QVERIFY(await(history->redo()));
    QCOMPARE(f.store.column(f.plan, QStringLiteral("sync_deleted")).toInt(), 0);
    QVERIFY(f.tree->nodeById(f.work));
    QVERIFY(f.trash().isEmpty());
}

// Rows may go at once if the server never had them or already knows of the delete. In the last
// case the rows are the only record of a delete still to be pushed, and removing them would leave
// the nodes alive on the server.
void TestTrash::deleteForeverRemovesOnlyWhatTheServerKnows_data()
{
    QTest::addColumn<bool>("pushedBefore");
    QTest::addColumn<bool>("deletePushed");
    QTest::addColumn<bool>("rowsRemoved");
    QTest::newRow("never on a server") << false << false << true;
    QTest::newRow("on the server, delete pushed") << true << true << true;
    QTest::newRow("on the server, delete not pushed yet") << true << false << false;
}

void TestTrash::deleteForeverRemovesOnlyWhatTheServerKnows()
{
    QFETCH(bool, pushedBefore);
    QFETCH(bool, deletePushed);
    QFETCH(bool, rowsRemoved);
    Fixture f;
    // A revision together with a cleared dirty flag makes every row look as if it had been pushed.
    if (pushedBefore)
        f.store.db().exec(QStringLiteral("UPDATE nodes SET sync_revision = 3, sync_dirty = 0"));
    f.deleteRecorded(f.work);
    // The delete has marked its rows dirty again; clearing the flag stands for a finished push of
    // that delete.
    if (deletePushed)
        f.store.db().exec(QStringLiteral("UPDATE nodes SET sync_dirty = 0"));
    // Returns the number of rows removed: 3 for Work, Plan and Notes, or 0 when they have to wait
    // for the push.
    const qint64 removed = await(f.store.repo->deleteForever(f.work));
    QCOMPARE(removed, rowsRemoved ? 3 : 0);
    // The entry leaves the trash in all three cases, even when the rows stay behind.
    QVERIFY(f.trash().isEmpty());
    // Counts rows whatever their deleted flag, since kept rows are still marked as deleted.
    const qint64 left = f.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE id IN (%1, %2, %3)")
                                                .arg(f.work)
                                                .arg(f.plan)
                                                .arg(f.notes))
                            .toLongLong();
    QCOMPARE(left, rowsRemoved ? 0 : 3);
    // The rest of the outline is untouched.
    QVERIFY(await(f.store.repo->getNode(f.errands)));
    QVERIFY(await(f.store.repo->getNode(f.home)));
}

void TestTrash::emptyAndExpire()
{
    Fixture f;
    f.deleteRecorded(f.later);
    f.deleteRecorded(f.work);
    // Later went 40 days ago.
    const QString old = DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() - 40LL * 86400 * 1000000, true).toUtcIso();
    f.store.db().execute(QStringLiteral("UPDATE trash SET deleted_at = ? WHERE node_id = ?"), {old, f.later});
    // Only Later, at 40 days, is past the limit of 30. Work was deleted just now and stays, and a
    // second call finds nothing more.
    QCOMPARE(await(f.store.repo->expireTrash(30)), 1);
    QCOMPARE(f.trash().size(), 1);
    QCOMPARE(f.trash()[0].id, f.work);
    QCOMPARE(await(f.store.repo->expireTrash(30)), 0);
    // The result counts nodes and not entries: the single entry Work stands for 3 rows.
    QCOMPARE(await(f.store.repo->emptyTrash()), 3);
    QVERIFY(f.trash().isEmpty());
    // Of the six rows, one went with Later and three with Work, which leaves Home and Errands.
    QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong(), 2);
}

// The ages lie close around the limit: with the default of 30 days, 31 is removed and 29 is kept.
// The 60-day row keeps an entry that the default would have removed, so the setting must really be
// read.
void TestTrash::startCleansByTheSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("removed");
    QTest::newRow("default, 31 days") << QString() << 31 << true;
    QTest::newRow("default, 29 days") << QString() << 29 << false;
    QTest::newRow("10 days, 11 days old") << "10" << 11 << true;
    QTest::newRow("60 days, 40 days old") << "60" << 40 << false;
    // A setting that makes no sense keeps the default rather than emptying the trash.
    QTest::newRow("unreadable setting") << "soon" << 29 << false;
    // Taken literally, zero days would remove an entry that is one day old. It has to stay,
    // because the default applies.
    QTest::newRow("zero") << "0" << 1 << false;
}

void TestTrash::startCleansByTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(int, ageDays);
    QFETCH(bool, removed);
    Fixture f;
    f.deleteRecorded(f.later);
    // A null text means that the setting is not written at all, which is how the default rows
    // differ from a row with an unreadable value.
    if (!setting.isNull())
        await(f.store.repo->setSetting(QString::fromLatin1(NodeRepository::kTrashDaysSetting), setting));
    // The cast widens the product before it is formed; 31 days in microseconds would overflow an
    // int.
    const QString at =
        DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() - qint64(ageDays) * 86400 * 1000000, true).toUtcIso();
    // Needs no condition, as Later is the only entry in the trash.
    f.store.db().execute(QStringLiteral("UPDATE trash SET deleted_at = ?"), {at});
    QCOMPARE(await(f.store.repo->cleanAtStart()), removed ? 1 : 0);
    QCOMPARE(f.trash().isEmpty(), removed);
    // For a row that no longer exists the column read gives an invalid value, so this checks that
    // the node itself went and not just its entry.
    QCOMPARE(f.store.column(f.later, QStringLiteral("id")).isValid(), !removed);
}

// The "later" column says what happens between the delete and its undo. In the "tick" case the
// code renames Errands as a step of its own.
void TestTrash::undoOfAnEarlierStep_data()
{
    QTest::addColumn<QString>("later");
    QTest::addColumn<bool>("undone");
    QTest::newRow("a tick elsewhere") << "tick" << true;
    QTest::newRow("history forgotten, trash holds it") << "clear" << true;
    QTest::newRow("parent deleted meanwhile") << "parent" << false;
}

void TestTrash::undoOfAnEarlierStep()
{
    QFETCH(QString, later);
    QFETCH(bool, undone);
    Fixture f;
    TreeHistory *history = f.tree->history();
    // The step number is kept the way a message with an Undo button would keep it, and used after
    // other things have happened.
    const qint64 step = f.deleteRecorded(f.work);
    QVERIFY(step > 0);
    if (later == QLatin1String("tick")) {
        const NodePtr errands = f.tree->nodeById(f.errands);
        auto draft = await(history->beginEdit(errands, QStringLiteral("rename")));
        await(f.tree->rename(errands, QStringLiteral("Shopping")));
        await(history->commit(std::move(draft)));
    } else if (later == QLatin1String("parent")) {
        f.deleteRecorded(f.home);
    } else {
        history->clear();
    }
    // The spies are set up after the preparation, so they count only what the undo itself sends.
    QSignalSpy messages(history, &TreeHistory::message);
    QSignalSpy tookBack(history, &TreeHistory::tookBack);
    // What the message's Undo does.
    const auto action = [&] {
        // A history that no longer holds the step can't undo it, so the trash is used instead.
        // Otherwise undoStep takes back this very step, even when a newer one lies on top.
        if (!history->holdsStep(step))
            return await(history->restoreFromTrash(f.work)) != nullptr;
        return await(history->undoStep(step));
    }();
    QCOMPARE(action, undone);
    QCOMPARE(f.store.column(f.work, QStringLiteral("sync_deleted")).toInt(), undone ? 0 : 1);
    if (undone) {
        QVERIFY(f.tree->nodeById(f.work));
        QCOMPARE(f.node(f.work)->parentId, std::optional<qint64>(f.home));
        QCOMPARE(f.store.column(f.notes, QStringLiteral("sync_deleted")).toInt(), 0);
        if (later == QLatin1String("tick")) {
            // The later rename stays, and is still the step Ctrl+Z takes back.
            QCOMPARE(f.node(f.errands)->title, QStringLiteral("Shopping"));
            // The text names the node by its title before the rename, so it says Errands although
            // the node is now called Shopping.
            QCOMPARE(history->undoText(), QStringLiteral("rename of \"Errands\""));
            QCOMPARE(tookBack.count(), 1);
            // The signal carries the id of the node that came back, here Work.
            QCOMPARE(tookBack.first().first().toLongLong(), f.work);
        }
    } else {
        // With Home deleted there is no place to return to. The undo is refused with exactly one
        // message, and Work stays in the trash.
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Can't undo: the note changed since."));
    }
}

// The old file has three deleted rows and no trash table. Its top-most deleted rows have to become
// the entries: Gone, with Under gone inside it, and Old root.
void TestTrash::olderFileListsItsDeletes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.db"));
    {
        // The inner block closes this connection before DatabaseHelper opens the same file and
        // brings it up to date.
        SqliteConnection db(path);
        db.exec(QStringLiteral(
            "CREATE TABLE nodes (id INTEGER PRIMARY KEY AUTOINCREMENT, parent_id INTEGER, title TEXT NOT NULL DEFAULT "
            "'New Page', content TEXT, content_text TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL DEFAULT 0, "
            "created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
            "is_expanded INTEGER NOT NULL DEFAULT 0, is_code INTEGER NOT NULL DEFAULT 0, is_task INTEGER NOT NULL "
            "DEFAULT 0, completed INTEGER NOT NULL DEFAULT 0, due_date TEXT, sync_id TEXT, sync_revision INTEGER, "
            "sync_deleted INTEGER NOT NULL DEFAULT 0, sync_dirty INTEGER NOT NULL DEFAULT 1, "
            "FOREIGN KEY (parent_id) REFERENCES nodes(id) ON DELETE CASCADE); "
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT); "
            "INSERT INTO nodes (id, parent_id, title, sync_id, sync_deleted, updated_at) VALUES "
            "(1, NULL, 'Kept', 'a', 0, '2026-05-01T10:00:00.000Z'), (2, 1, 'Gone', 'b', 1, '2026-05-02T10:00:00.000Z'), "
            "(3, 2, 'Under gone', 'c', 1, '2026-05-02T10:00:00.000Z'), (4, NULL, 'Old root', 'd', 1, "
            "'2026-04-01T10:00:00.000Z'); PRAGMA user_version = 4"));
    }
    DatabaseHelper helper(path);
    NodeRepository repo(&helper);
    const QList<TrashEntry> trash = await(repo.getTrash());
    QCOMPARE(trash.size(), 2);
    QCOMPARE(trash[0].id, 2);
    // Rows 2 and 3; row 3 lies under row 2 and gets no entry of its own.
    QCOMPARE(trash[0].nodeCount, 2);
    QCOMPARE(trash[0].path, QStringLiteral("Kept"));
    // The old table has no column for the time of a delete, so the row's updated_at is used. This
    // also puts Old root, from April, after Gone, from May.
    QCOMPARE(trash[0].deletedAt, QStringLiteral("2026-05-02T10:00:00.000Z"));
    QCOMPARE(trash[1].id, 4);
    // The file began at version 4 and must end at the current one, or the migration would run
    // again at the next start.
    QCOMPARE(helper.connection().scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseHelper::kSchemaVersion);
}

void TestTrash::replaceAllPutsTheOldTreeInTheTrash_data()
{
    QTest::addColumn<bool>("synced");
    QTest::newRow("a device that never synced") << false;
    QTest::newRow("a synced device") << true;
}

void TestTrash::replaceAllPutsTheOldTreeInTheTrash()
{
    QFETCH(bool, synced);
    Fixture f;
    // Errands went earlier, on its own; Plan has a page, the others none.
    f.deleteRecorded(f.errands);
    f.store.db().execute(QStringLiteral("UPDATE nodes SET content = 'Q3 goals', content_text = 'Q3 goals' WHERE id = ?"), {f.plan});
    // Every row gets a revision, its own id, and a clear dirty flag, so the dirty flags found
    // after the import were set by the import.
    if (synced)
        f.store.db().execute(QStringLiteral("UPDATE nodes SET sync_revision = id, sync_dirty = 0"));
    // Errands is left out because it is already deleted and does not belong to the tree that gets
    // replaced.
    const QStringList before = f.rows({f.home, f.work, f.plan, f.notes, f.later});

    DataIO io(f.store.helper.get());
    // The last argument asks for the existing tree to be replaced. The result counts the imported
    // nodes, here the single "New tree".
    QCOMPARE(await(io.importJson(QStringLiteral(R"({"version": 1, "tree": [{"title": "New tree"}]})"), std::nullopt, true)), 1);

    // Each old top is an entry of its own, newest first, from "Replace all", with all its rows;
    // the earlier delete keeps its own entry and origin.
    const QList<TrashEntry> trash = f.trash();
    QCOMPARE(trash.size(), 3);
    QCOMPARE(trash[0].id, f.home);
    QCOMPARE(trash[0].origin, TrashOrigin::ReplaceAll);
    // Home, Work, Plan and Notes. Errands was also under Home but had been deleted before, so it
    // is not counted again.
    QCOMPARE(trash[0].nodeCount, 4);
    QCOMPARE(trash[0].path, QString());
    QCOMPARE(trashOriginText(trash[0].origin), QStringLiteral("Replace all"));
    QCOMPARE(trash[1].id, f.later);
    QCOMPARE(trash[1].origin, TrashOrigin::ReplaceAll);
    QCOMPARE(trash[1].nodeCount, 1);
    QCOMPARE(trash[2].id, f.errands);
    QCOMPARE(trash[2].origin, TrashOrigin::ThisDevice);
    // The rows are still there, deleted; only those the server knows are news for it.
    for (const qint64 id : {f.home, f.work, f.plan, f.notes, f.later}) {
        QCOMPARE(f.store.column(id, QStringLiteral("sync_deleted")).toInt(), 1);
        // On a device that never synced, the server has none of these rows and there is no delete
        // to send. On a synced one, each row has to be pushed as deleted.
        QCOMPARE(f.store.column(id, QStringLiteral("sync_dirty")).toInt(), synced ? 1 : 0);
    }
    // The page kept its text in its history before it went; the pages without text kept none.
    const QList<PageRevision> revisions = await(f.store.repo->getRevisions(f.plan));
    QCOMPARE(revisions.size(), 1);
    QCOMPARE(revisions[0].reason, RevisionReason::ReplaceAll);
    QCOMPARE(revisions[0].title, QStringLiteral("Plan"));
    QCOMPARE(revisionReasonText(revisions[0].reason), QStringLiteral("Replace all"));
    // The list entry supplies the id, and the kept text is then checked on the revision fetched by
    // that id.
    const std::optional<PageRevision> kept = await(f.store.repo->getRevision(revisions[0].id));
    QVERIFY(kept);
    QCOMPARE(kept->content, std::optional<QString>(QStringLiteral("Q3 goals")));
    QVERIFY(await(f.store.repo->getRevisions(f.notes)).isEmpty());
    QVERIFY(await(f.store.repo->getRevisions(f.home)).isEmpty());

    // Restored, the old tree comes back whole beside the new one, with its ids and sync ids.
    await(f.tree->reload());
    // The import wrote to the store without going through the in-memory tree, hence the reload
    // before a restore through the history.
    const NodePtr home = await(f.tree->history()->restoreFromTrash(f.home));
    QVERIFY(home);
    QVERIFY(await(f.store.repo->restoreFromTrash(f.later)));
    const QStringList after = f.rows({f.home, f.work, f.plan, f.notes, f.later});
    // Parent and sort order are part of the comparison, so the old roots must get back their
    // former places although a new root has come in meanwhile.
    QCOMPARE(after, before);
    QCOMPARE(f.store.column(f.plan, QStringLiteral("content")).toString(), QStringLiteral("Q3 goals"));
    for (const qint64 id : {f.home, f.work, f.plan, f.notes, f.later})
        QCOMPARE(f.store.column(id, QStringLiteral("sync_dirty")).toInt(), 1);
    const QList<Row> roots = f.store.db().query(
        QStringLiteral("SELECT title FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY title"));
    QStringList titles;
    for (const Row &row : roots)
        titles << row.value(QStringLiteral("title")).toString();
    // The three live roots stand side by side: restoring the old tree does not push out the
    // imported one.
    QCOMPARE(titles, (QStringList{QStringLiteral("Home"), QStringLiteral("Later"), QStringLiteral("New tree")}));
    // A second Replace all over a page whose text the history already holds adds no copy of it.
    QCOMPARE(await(io.importJson(QStringLiteral(R"({"version": 1, "tree": []})"), std::nullopt, true)), 0);
    // Plan's text has not changed since its first revision, so the second replacement must not
    // store it again.
    QCOMPARE(await(f.store.repo->getRevisions(f.plan)).size(), 1);
    // Errands is still there from the start, Home and Later went in again, and "New tree" is now
    // replaced as well.
    QCOMPARE(f.trash().size(), 4);
}

void TestTrash::failedReplaceAllLeavesNoTrace()
{
    Fixture f;
    // Gives Plan a text, so that a revision would be stored for it if the replacement went
    // through.
    f.store.db().execute(QStringLiteral("UPDATE nodes SET content = 'Q3 goals' WHERE id = ?"), {f.plan});
    DataIO io(f.store.helper.get());
    // The second node's flag is of the wrong type: the import fails after the old tree was cleared
    // inside its transaction.
    const QString document = QStringLiteral(R"({"version": 1, "tree": [{"title": "A"}, {"title": "B", "isTask": "yes"}]})");
    // Node A is valid and the error comes only with B, so the import is already under way when it
    // fails.
    QVERIFY_THROWS_EXCEPTION(std::exception, await(io.importJson(document, std::nullopt, true)));
    QVERIFY(f.trash().isEmpty());
    QVERIFY(await(f.store.repo->getRevisions(f.plan)).isEmpty());
    for (const qint64 id : {f.home, f.work, f.plan, f.notes, f.errands, f.later})
        QCOMPARE(f.store.column(id, QStringLiteral("sync_deleted")).toInt(), 0);
    // The six rows of the fixture and no more, so node A was rolled back together with the rest.
    QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toInt(), 6);
}

// The trash is tested without any window, so a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestTrash)
#include "test_trash.moc"
