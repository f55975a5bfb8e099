// The sync bookkeeping of NodeRepository against a real SQLite file: the conflict rule and the
// sameness test of applyRemote, parent repair, acknowledgement by updated_at text, the whole-batch
// transaction, the watermark row, and that none of it announces a local change.

#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "store/sqlite.h"
#include "store/sync_merge.h"
#include "sync/sync_manager.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::settleAndCount;
using twiglore::test::TempStore;

namespace {

// SQLite's total_changes() counts the rows inserted, updated or deleted on this connection since
// it was opened. It also counts an update that writes the same values again, so an unchanged
// number is stronger evidence than unchanged rows.
qint64 totalChanges(TempStore &store)
{
    return store.db().scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
}

// The fixed order makes two such lists comparable with a plain equality check.
QList<Row> allRows(TempStore &store)
{
    return store.db().query(QStringLiteral("SELECT * FROM nodes ORDER BY id"));
}

QString syncIdOf(TempStore &store, qint64 id)
{
    return store.column(id, QStringLiteral("sync_id")).toString();
}

// Tombstones are counted too, since the query does not look at sync_deleted.
qint64 rowCount(TempStore &store)
{
    return store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
}

// Finds tombstones as well as live rows. Callers that dereference the result directly rely on the
// row being there; the others use the empty result to show that it is not.
std::optional<qint64> idOfSyncId(TempStore &store, const QString &syncId)
{
    const QVariant v = store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE sync_id = ?"), {syncId});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// Builds a payload as if another device had sent it. Every payload gets the same two instants, so
// a test that needs a newer version has to set updatedAt itself.
SyncNodePayload remote(const QString &syncId, const QString &title, std::optional<QString> parent = std::nullopt,
                       std::optional<qint64> revision = std::nullopt)
{
    SyncNodePayload p;
    p.syncId = syncId;
    p.parentSyncId = std::move(parent);
    p.title = title;
    p.content = QStringLiteral("<p>%1</p>").arg(title);
    p.createdAt = *DateTime::parse(QStringLiteral("2026-01-02T03:04:05.000Z"));
    p.updatedAt = *DateTime::parse(QStringLiteral("2026-01-02T03:04:06.000Z"));
    p.revision = revision;
    return p;
}

// The payload a server would hold for the local row `id` right now (all fields equal).
SyncNodePayload payloadOfRow(TempStore &store, qint64 id)
{
    // Reading through getDirtyNodes needs the row dirty; flip it for the read only.
    const QVariant dirty = store.column(id, QStringLiteral("sync_dirty"));
    store.db().execute(QStringLiteral("UPDATE nodes SET sync_dirty = 1 WHERE id = ?"), {id});
    // Stays default-constructed when no row has this id.
    SyncNodePayload payload;
    // The read returns every dirty row of the store, so the wanted one has to be picked out.
    for (const DirtyNode &row : await(store.repo->getDirtyNodes())) {
        if (row.node->id == id)
            payload = SyncManager::toPayload(row);
    }
    // Only the flag is put back. Both updates go around the repository and leave updated_at alone,
    // so the row ends as it was; they do raise the count of totalChanges(), so take that count
    // afterwards.
    store.db().execute(QStringLiteral("UPDATE nodes SET sync_dirty = ? WHERE id = ?"), {dirty, id});
    return payload;
}

// State of the local row before the remote version arrives. The values travel through the data
// table as int, which needs no registration of the enum with Qt's type system.
enum Local {
    NoRow,
    CleanRow,
    DirtyRow
};
// How the payload differs from the local row. OtherTitle needs no code of its own, as it is the
// payload just as remote() builds it; the tombstone and the one without content start from that
// payload too.
enum Variation {
    OtherTitle,
    SameFields,
    Tombstone,
    WithoutContent
};

} // namespace

// Each test works on a database of its own and plays the server by building payloads by hand.
// Setup and checks often use plain SQL, because the repository's own reads hide tombstones and its
// writes would set flags and timestamps.
class TestSyncBookkeeping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyRemote_data()
    {
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("variation");
        QTest::addColumn<qint64>("deltaMs"); // remote updatedAt minus the local one
        QTest::addColumn<qint64>("remoteRevision");
        QTest::addColumn<bool>("expectChanged");
        QTest::addColumn<QString>("expectTitle"); // "" = no row
        QTest::addColumn<int>("expectDirty");
        QTest::addColumn<qint64>("expectRevision"); // -1 = NULL
        // Stricter than expectChanged being false: taking over only a revision does not count as a
        // change, yet it does write.
        QTest::addColumn<bool>("expectNoWrite");

        // The local row (when there is one) is "Local", revision 5.
        // A row flagged dirty without a change of its own (against its base) takes the remote
        // version whatever the clocks say.
        QTest::newRow("dirty, nothing changed here, remote same instant: remote taken")
            << int(DirtyRow) << int(OtherTitle) << 0LL << 9LL << true << "Remote" << 0 << 9LL << false;
        // 365 days of 86,400,000 ms are 31,536,000,000 ms, which does not fit into 32 bits, hence
        // the LL suffix. With the cases of 0 and +1 ms around it, this shows that the clock has no
        // say.
        QTest::newRow("dirty, nothing changed here, remote a year earlier: remote taken")
            << int(DirtyRow) << int(OtherTitle) << -31536000000LL << 9LL << true << "Remote" << 0 << 9LL << false;
        QTest::newRow("dirty, nothing changed here, remote 1 ms later: remote taken")
            << int(DirtyRow) << int(OtherTitle) << 1LL << 9LL << true << "Remote" << 0 << 9LL << false;
        // The payload carries revision 5, the very version the local row is based on, so it brings
        // no news even with another title and an instant one second later. The row stays dirty and
        // waits for its push.
        QTest::newRow("dirty, remote is the base again: local stays")
            << int(DirtyRow) << int(OtherTitle) << 1000LL << 5LL << false << "Local" << 1 << 5LL << true;
        // One hour older, and still applied: a clean row has nothing of its own to protect.
        QTest::newRow("clean, remote older: applied")
            << int(CleanRow) << int(OtherTitle) << -3600000LL << 9LL << true << "Remote" << 0 << 9LL << false;
        // The revision moves from 5 to 9, which is a write, but the caller is told that nothing
        // changed.
        QTest::newRow("identical except revision: revision only")
            << int(CleanRow) << int(SameFields) << 0LL << 9LL << false << "Local" << 0 << 9LL << false;
        // updatedAt belongs to the sameness test, so a difference of one second in it alone makes
        // the version count as changed. The title stays "Local" because the payload is a copy of
        // the row.
        QTest::newRow("clean, only updatedAt differs: applied")
            << int(CleanRow) << int(SameFields) << 1000LL << 9LL << true << "Local" << 0 << 9LL << false;
        QTest::newRow("identical including revision: nothing written")
            << int(CleanRow) << int(SameFields) << 0LL << 5LL << false << "Local" << 0 << 5LL << true;
        // The row keeps its dirty flag and stays at revision 5 although 9 came in. Since
        // expectNoWrite is false, the case does not rule out a write to other columns.
        QTest::newRow("dirty, identical, later revision: dirty row keeps its revision")
            << int(DirtyRow) << int(SameFields) << 0LL << 9LL << false << "Local" << 1 << 5LL << false;
        // The tombstone replaces the row's fields as well, so the title becomes "Remote"; the row
        // itself stays in the table with sync_deleted set.
        QTest::newRow("clean, remote tombstone: row deleted")
            << int(CleanRow) << int(Tombstone) << 1000LL << 9LL << true << "Remote" << 0 << 9LL << false;
        // With an empty expected title the test returns once it has seen that there is no row, so
        // the two -1 values are not looked at.
        QTest::newRow("tombstone for an unknown row: nothing created")
            << int(NoRow) << int(Tombstone) << 0LL << 9LL << false << "" << -1 << -1LL << true;
        // A missing content is stored as NULL in content and as an empty string in content_text.
        QTest::newRow("new row without content")
            << int(NoRow) << int(WithoutContent) << 0LL << 9LL << true << "Remote" << 0 << 9LL << false;
        QTest::newRow("new row without revision")
            << int(NoRow) << int(OtherTitle) << 0LL << -1LL << true << "Remote" << 0 << -1LL << false;
    }

    // Prepares the local row, shapes the payload, takes the baselines and then applies the payload
    // once. The baselines must come after the setup, because the setup writes to the same table.
    void applyRemote()
    {
        QFETCH(int, local);
        QFETCH(int, variation);
        QFETCH(qint64, deltaMs);
        QFETCH(qint64, remoteRevision);
        QFETCH(bool, expectChanged);
        QFETCH(QString, expectTitle);
        QFETCH(int, expectDirty);
        QFETCH(qint64, expectRevision);
        QFETCH(bool, expectNoWrite);

        TempStore store;
        QSignalSpy localChanges(store.repo.get(), &NodeRepository::localChange);
        SyncNodePayload payload = remote(QStringLiteral("6f1c1a55-0000-4000-8000-000000000001"), QStringLiteral("Remote"));
        if (local != NoRow) {
            const qint64 id = store.add(QStringLiteral("Local"));
            // Adding the row announces a local change of its own. Waiting for it and clearing the
            // spy leaves only signals that applyRemote might cause.
            settleAndCount(localChanges);
            localChanges.clear();
            const QString updated = store.column(id, QStringLiteral("updated_at")).toString();
            // Makes the row clean at revision 5 and so fixes the base that later versions are
            // compared with. The acknowledgement takes effect only if the text equals the stored
            // updated_at.
            await(store.repo->markSynced(syncIdOf(store, id), 5, updated));
            // Sets nothing but the flag. The row is dirty yet equal to its base, which is the
            // "nothing changed here" of the case names.
            if (local == DirtyRow)
                store.db().execute(QStringLiteral("UPDATE nodes SET sync_dirty = 1 WHERE id = ?"), {id});
            // Replaces the whole payload, so it has to run before the id, the instant and the
            // revision are set below.
            if (variation == SameFields)
                payload = payloadOfRow(store, id);
            payload.syncId = syncIdOf(store, id);
            // Instants are handled in microseconds, so a deltaMs of 1 adds 1000 to the local
            // value.
            payload.updatedAt = DateTime::fromUsecsSinceEpoch(
                DateTime::parse(updated)->usecsSinceEpoch() + deltaMs * 1000, true);
        }
        if (variation == Tombstone)
            payload.deleted = true;
        if (variation == WithoutContent)
            payload.content.reset();
        // Negative stands for a payload without a revision, since the column type cannot be empty.
        payload.revision = remoteRevision >= 0 ? std::optional<qint64>(remoteRevision) : std::nullopt;

        const QList<Row> before = allRows(store);
        const qint64 changesBefore = totalChanges(store);
        QCOMPARE(await(store.repo->applyRemote(payload)), expectChanged);

        if (expectNoWrite) {
            // Catches a statement that rewrites equal values, which the comparison of the rows
            // below cannot see.
            QCOMPARE(totalChanges(store), changesBefore);
            QCOMPARE(allRows(store), before);
        }
        // Plain SQL, because the tombstone case needs to see a row that the repository no longer
        // returns.
        const QList<Row> rows = store.db().query(QStringLiteral("SELECT * FROM nodes WHERE sync_id = ?"),
                                                 {payload.syncId});
        if (expectTitle.isEmpty()) {
            QVERIFY(rows.isEmpty());
            return;
        }
        QCOMPARE(rows.size(), 1);
        const Row &row = rows.first();
        QCOMPARE(row.value("title").toString(), expectTitle);
        QCOMPARE(row.value("sync_dirty").toLongLong(), qint64(expectDirty));
        if (expectRevision < 0)
            QVERIFY(row.value("sync_revision").isNull() || !row.value("sync_revision").isValid());
        else
            QCOMPARE(row.value("sync_revision").toLongLong(), expectRevision);
        if (expectChanged) {
            // The remote version is taken whole, instants in the canonical UTC form.
            QCOMPARE(row.value("updated_at").toString(), payload.updatedAt.toUtcIso());
            QCOMPARE(row.value("sync_deleted").toLongLong(), payload.deleted ? 1LL : 0LL);
            // content_text takes the payload's content as it was sent, tags included: for the
            // default payload that is "<p>Remote</p>".
            QCOMPARE(row.value("content_text").toString(), payload.content.value_or(QString()));
            if (!payload.content)
                QVERIFY(row.value("content").isNull() || !row.value("content").isValid());
        }
        // A row that came from elsewhere must not look like a user's edit, whichever case ran.
        QCOMPARE(settleAndCount(localChanges), 0);
    }

    // A remote version meeting a local change is merged against the row's base; the local change
    // is the same whether the app made it or another program wrote the row (fields, updated_at,
    // sync_dirty = 1).
    void remoteMeetsLocalChange_data()
    {
        QTest::addColumn<bool>("viaShell");
        QTest::addColumn<QString>("localContent");
        QTest::addColumn<bool>("localTask");
        QTest::addColumn<QString>("remoteContent");
        QTest::addColumn<QString>("remoteTitle");
        QTest::addColumn<bool>("remoteDeleted");
        QTest::addColumn<QString>("expectContent");
        QTest::addColumn<QString>("expectTitle");
        QTest::addColumn<bool>("expectTask");
        QTest::addColumn<bool>("expectDeleted");
        QTest::addColumn<bool>("expectKeptBoth");

        // Must stay equal to the content the test body gives the node before marking it synced. A
        // case that passes this text for one side means that this side left the content alone.
        const QString base = QStringLiteral("one\ntwo\nthree");
        // Each case runs twice with the same expectations, once for each way of making the local
        // change.
        for (const bool shell : {false, true}) {
            const char *how = shell ? "other program: " : "app: ";
            QTest::addRow("%sdifferent lines", how)
                << shell << QStringLiteral("ONE\ntwo\nthree") << false << QStringLiteral("one\ntwo\nTHREE")
                << QStringLiteral("Base") << false << QStringLiteral("ONE\ntwo\nTHREE") << QStringLiteral("Base")
                << false << false << false;
            QTest::addRow("%ssame line", how)
                << shell << QStringLiteral("one\nmine\nthree") << false << QStringLiteral("one\ntheirs\nthree")
                << QStringLiteral("Base") << false
                << QStringLiteral("one\n%1\ntheirs\n%2\nmine\n%3\nthree")
                       .arg(QString::fromLatin1(merge::kOtherMarker), QString::fromLatin1(merge::kThisMarker),
                            QString::fromLatin1(merge::kEndMarker))
                << QStringLiteral("Base") << false << false << true;
            // Fields are merged one by one: is_task changed only here and the title only there, so
            // both changes survive.
            QTest::addRow("%stask here, title there", how)
                << shell << base << true << base << QStringLiteral("Retitled") << false << base
                << QStringLiteral("Retitled") << true << false << false;
            // The added line "four" is a local change, so the remote tombstone does not win. The
            // row stays live with the local text, and this does not count as having kept both
            // versions.
            QTest::addRow("%sedit beats a delete", how)
                << shell << QStringLiteral("one\ntwo\nthree\nfour") << false << base << QStringLiteral("Base") << true
                << QStringLiteral("one\ntwo\nthree\nfour") << QStringLiteral("Base") << false << false << false;
        }
    }

    // Brings a row to a known base at revision 5, changes it locally, then applies a version with
    // revision 9 that was derived from the same base.
    void remoteMeetsLocalChange()
    {
        QFETCH(bool, viaShell);
        QFETCH(QString, localContent);
        QFETCH(bool, localTask);
        QFETCH(QString, remoteContent);
        QFETCH(QString, remoteTitle);
        QFETCH(bool, remoteDeleted);

        TempStore store;
        const qint64 id = store.add(QStringLiteral("Base"));
        NodePtr node = await(store.repo->getNode(id));
        node->content = QStringLiteral("one\ntwo\nthree");
        await(store.repo->updateNode(node, *node->content));
        // Copied before the local change, so that it describes the base. The incoming version is
        // built from this copy and differs from the base only in the fields set on it.
        SyncNodePayload base = payloadOfRow(store, id);
        await(store.repo->markSynced(base.syncId, 5, store.column(id, QStringLiteral("updated_at")).toString()));

        if (viaShell) {
            // A program that writes the table directly gives the repository no chance to note the
            // previous values, so the base must already have been stored when the row was marked
            // synced. The old timestamp shows that the local change is not recognised by its date.
            store.db().execute(QStringLiteral("UPDATE nodes SET content = ?, content_text = ?, is_task = ?, "
                                              "updated_at = '2020-01-01T00:00:00.000Z', sync_dirty = 1 WHERE id = ?"),
                               {localContent, localContent, localTask ? 1 : 0, id});
        } else {
            node = await(store.repo->getNode(id));
            node->content = localContent;
            node->isTask = localTask;
            await(store.repo->updateNode(node, localContent));
        }

        SyncNodePayload incoming = base;
        incoming.content = remoteContent;
        incoming.title = remoteTitle;
        incoming.deleted = remoteDeleted;
        incoming.revision = 9;
        // A clock a year behind: it decides nothing.
        incoming.updatedAt = *DateTime::parse(QStringLiteral("2019-01-01T00:00:00.000Z"));
        // The batch form is used because its result names the rows where both versions were kept;
        // applyRemote returns only a bool.
        const auto result = await(store.repo->applyRemoteBatch({incoming}, NodeRepository::RemoteBatchOptions()));

        const Row row = store.db().query(QStringLiteral("SELECT * FROM nodes WHERE id = ?"), {id}).first();
        QTEST(row.value("content").toString(), "expectContent");
        QTEST(row.value("title").toString(), "expectTitle");
        QTEST(row.value("is_task").toLongLong() == 1, "expectTask");
        QTEST(row.value("sync_deleted").toLongLong() == 1, "expectDeleted");
        QTEST(!result.keptBoth.isEmpty(), "expectKeptBoth");
        // The merge goes out like an edit, based on the version it was merged with.
        QCOMPARE(row.value("sync_dirty").toLongLong(), 1LL);
        const QList<DirtyNode> dirty = await(store.repo->getDirtyNodes());
        QCOMPARE(dirty.size(), 1);
        // The base moved from 5 to 9 with the merge. The next push thereby states that it builds
        // on revision 9, the version whose changes it already contains.
        QCOMPARE(dirty.first().baseRevision, std::optional<qint64>(9));
        QCOMPARE(SyncManager::toPayload(dirty.first()).baseRevision, std::optional<qint64>(9));
    }

    // A note moved here while another device retitled it: the merge keeps both, and the batch's
    // parent repair does not put it back under the parent the other device still names.
    void localMoveSurvivesTheRetitleFromElsewhere()
    {
        TempStore store;
        const qint64 folder = store.add(QStringLiteral("Folder"));
        const qint64 other = store.add(QStringLiteral("Other"));
        const qint64 id = store.add(QStringLiteral("Note"), folder);
        // All three rows become clean first, so the base of the note names Folder as its parent
        // and the later move is the only local change.
        for (const qint64 row : {folder, other, id}) {
            await(store.repo->markSynced(syncIdOf(store, row), 5,
                                         store.column(row, QStringLiteral("updated_at")).toString()));
        }
        // Must be taken before the move: the other device does not know about it, so its version
        // still names Folder.
        SyncNodePayload incoming = payloadOfRow(store, id);
        await(store.repo->moveNode(id, other, std::nullopt));
        incoming.title = QStringLiteral("Retitled elsewhere");
        incoming.revision = 9;
        const auto result = await(store.repo->applyRemoteBatch({incoming}, NodeRepository::RemoteBatchOptions()));
        // Linking the note to the parent named in the payload would undo the move, so the repair
        // has to leave this row alone and count nothing.
        QCOMPARE(result.relinked, 0);
        QCOMPARE(store.column(id, QStringLiteral("parent_id")).toLongLong(), other);
        QCOMPARE(store.column(id, QStringLiteral("title")).toString(), QStringLiteral("Retitled elsewhere"));
        QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), 1LL);
    }

    void applyRemoteWritesInstantsInUtcAndKeepsCreatedAtOfExistingRows()
    {
        TempStore store;
        SyncNodePayload p = remote(QStringLiteral("a"), QStringLiteral("Dated"));
        // 12:00 at an offset of +02:00 is 10:00 UTC, which is the text expected in the column
        // below.
        p.updatedAt = *DateTime::parse(QStringLiteral("2026-03-01T12:00:00.250+02:00"));
        // The 123 microseconds must survive, so the stored text has six decimals here where the
        // others have three.
        p.createdAt = *DateTime::parse(QStringLiteral("2026-02-01T00:00:00.000123Z"));
        p.dueDate = *DateTime::parse(QStringLiteral("2026-03-05T23:00:00.000Z"));
        QVERIFY(await(store.repo->applyRemote(p)));
        const qint64 id = *idOfSyncId(store, QStringLiteral("a"));
        QCOMPARE(store.column(id, "updated_at").toString(), QStringLiteral("2026-03-01T10:00:00.250Z"));
        QCOMPARE(store.column(id, "created_at").toString(), QStringLiteral("2026-02-01T00:00:00.000123Z"));
        QCOMPARE(store.column(id, "due_date").toString(), QStringLiteral("2026-03-05T23:00:00.000Z"));

        // The same version again is recognised as unchanged although it came with another offset.
        p.updatedAt = *DateTime::parse(QStringLiteral("2026-03-01T10:00:00.250Z"));
        // Sameness is judged by the instant, not by the way it was written, so the same version is
        // not reported as a change.
        QVERIFY(!await(store.repo->applyRemote(p)));

        // A newer version changes everything but created_at and the local id.
        SyncNodePayload newer = p;
        newer.title = QStringLiteral("Dated again");
        // Deliberately different from the stored value, to show that an existing row does not take
        // it over.
        newer.createdAt = *DateTime::parse(QStringLiteral("2020-01-01T00:00:00.000Z"));
        newer.dueDate.reset();
        newer.updatedAt = *DateTime::parse(QStringLiteral("2026-03-01T10:00:01.000Z"));
        QVERIFY(await(store.repo->applyRemote(newer)));
        // Other rows refer to this one through parent_id, so an update must keep the local id and
        // not replace the row with a new one.
        QCOMPARE(*idOfSyncId(store, QStringLiteral("a")), id);
        QCOMPARE(store.column(id, "created_at").toString(), QStringLiteral("2026-02-01T00:00:00.000123Z"));
        QVERIFY(store.column(id, "due_date").isNull());
        QCOMPARE(store.column(id, "title").toString(), QStringLiteral("Dated again"));
    }

    // The first half applies the rows one at a time, child before parent; the second half gives
    // the same list to a fresh store in one batch. Both must end with the same links.
    void parentArrivingLaterTakesItsWaitingChild()
    {
        TempStore store;
        const QList<SyncNodePayload> batch{
            remote(QStringLiteral("child"), QStringLiteral("Child"), QStringLiteral("parent"), 1),
            remote(QStringLiteral("orphan"), QStringLiteral("Orphan"), QStringLiteral("nowhere"), 2),
            remote(QStringLiteral("parent"), QStringLiteral("Parent"), std::nullopt, 3),
        };
        // A parent that is not there yet is no error: the row is stored and reported as applied.
        QVERIFY(await(store.repo->applyRemote(batch[0])));
        QVERIFY(await(store.repo->applyRemote(batch[1])));
        const qint64 child = *idOfSyncId(store, QStringLiteral("child"));
        QVERIFY(store.column(child, "parent_id").isNull()); // at the top level while its parent is away

        // The parent comes in a later, separate apply (a live event, the next pull): the child
        // moves under it then, without the child's row being sent again.
        QVERIFY(await(store.repo->applyRemote(batch[2])));
        QCOMPARE(store.column(child, "parent_id").toLongLong(), *idOfSyncId(store, QStringLiteral("parent")));
        // Its parent "nowhere" never arrives, so it stays at the top level.
        QVERIFY(store.column(*idOfSyncId(store, QStringLiteral("orphan")), "parent_id").isNull());
        // The repair is local: not dirty, updated_at untouched; a relink finds nothing left to do.
        QCOMPARE(store.column(child, "sync_dirty").toLongLong(), 0LL);
        QCOMPARE(store.column(child, "updated_at").toString(), batch[0].updatedAt.toUtcIso());
        // The whole list is passed again, orphan included. The child is already linked and the
        // orphan's parent is still unknown, so the count is 0.
        QCOMPARE(await(store.repo->relinkParents(batch)), 0LL);
        // Only the orphan is still waiting.
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT group_concat(sync_id) FROM sync_waiting_parents")).toString(),
                 QStringLiteral("orphan"));

        // Within one batch the same holds, whatever the order.
        TempStore other;
        const auto applied = await(other.repo->applyRemoteBatch(batch, {}));
        QCOMPARE(applied.applied, 3LL);
        QCOMPARE(other.column(*idOfSyncId(other, QStringLiteral("child")), "parent_id").toLongLong(),
                 *idOfSyncId(other, QStringLiteral("parent")));
    }

    // A folder deleted on one device and then edited on another, later, comes back everywhere (the
    // newer edit wins). A note that was lifted to the top level by the tombstone must go back in,
    // as it stays in on a device that never saw the tombstone; a note moved here meanwhile stays
    // where the user put it.
    void folderComingBackTakesItsLiftedNotesBack()
    {
        TempStore store;
        // Not const, unlike the two notes: the same folder is sent three times, as created,
        // deleted and restored.
        SyncNodePayload folder = remote(QStringLiteral("p"), QStringLiteral("Folder"), std::nullopt, 1);
        const SyncNodePayload note = remote(QStringLiteral("c"), QStringLiteral("Note"), QStringLiteral("p"), 2);
        const SyncNodePayload moved = remote(QStringLiteral("m"), QStringLiteral("Moved"), QStringLiteral("p"), 3);
        QVERIFY(await(store.repo->applyRemoteBatch({folder, note, moved}, {})).applied == 3);

        folder.deleted = true;
        folder.updatedAt = *DateTime::parse(QStringLiteral("2026-01-02T03:05:00.000Z"));
        folder.revision = 4;
        QVERIFY(await(store.repo->applyRemote(folder)));
        // Neither note was sent again; applying the folder's tombstone alone lifted both to the
        // top level.
        QVERIFY(store.column(*idOfSyncId(store, "c"), "parent_id").isNull());
        QVERIFY(store.column(*idOfSyncId(store, "m"), "parent_id").isNull());

        // The user moves one lifted note under another top-level row before the folder comes back.
        const qint64 other = store.add(QStringLiteral("Elsewhere"));
        QTest::qWait(2);
        // A move by the user replaces the remembered wish to return to the folder. Without that,
        // the folder's return would pull this note out of the place chosen for it.
        await(store.repo->moveNode(*idOfSyncId(store, "m"), other, std::nullopt));

        folder.deleted = false;
        folder.title = QStringLiteral("Folder, edited");
        // One minute after the tombstone and with revision 5 after 4, so this is the later version
        // by either measure.
        folder.updatedAt = *DateTime::parse(QStringLiteral("2026-01-02T03:06:00.000Z"));
        folder.revision = 5;
        QVERIFY(await(store.repo->applyRemote(folder)));
        QCOMPARE(store.column(*idOfSyncId(store, "c"), "parent_id").toLongLong(), *idOfSyncId(store, "p"));
        QCOMPARE(store.column(*idOfSyncId(store, "m"), "parent_id").toLongLong(), other);
        // Nothing is left waiting: one note was linked again, and the other gave up its claim when
        // it was moved.
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM sync_waiting_parents")).toLongLong(), 0LL);
    }

    // Live rows are lifted out of a deleted folder, while deleted rows keep pointing at it. The
    // second half of the test covers the deleted ones.
    void liveRowsUnderADeletedParentGoToTheTopLevel()
    {
        TempStore store;
        SyncNodePayload parent = remote(QStringLiteral("p"), QStringLiteral("Folder"), std::nullopt, 1);
        SyncNodePayload child = remote(QStringLiteral("c"), QStringLiteral("Note"), QStringLiteral("p"), 2);
        QVERIFY(await(store.repo->applyRemote(parent)));
        QVERIFY(await(store.repo->applyRemote(child)));
        QCOMPARE(store.column(*idOfSyncId(store, "c"), "parent_id").toLongLong(), *idOfSyncId(store, "p"));

        // The folder is deleted elsewhere while the note stays live: the note comes to the top level
        // with the tombstone itself (no relink of the note needed), as on a device that never had
        // the folder.
        parent.deleted = true;
        parent.updatedAt = DateTime::nowUtc();
        parent.revision = 3;
        QVERIFY(await(store.repo->applyRemote(parent)));
        QVERIFY(store.column(*idOfSyncId(store, "c"), "parent_id").isNull());
        // The child's payload still names the folder, but a deleted folder does not count as a
        // parent to return to, so there is nothing to move.
        QCOMPARE(await(store.repo->relinkParents({parent, child})), 0LL);
        QVERIFY(store.column(*idOfSyncId(store, "c"), "parent_id").isNull());
        // Its next echo finds it unchanged there.
        QVERIFY(!await(store.repo->applyRemote(child)));

        // A tombstone keeps its link to the deleted parent.
        SyncNodePayload gone = remote(QStringLiteral("g"), QStringLiteral("Gone"), QStringLiteral("p"), 4);
        // This row arrives live while its folder is already deleted, and only then becomes a
        // tombstone itself.
        QVERIFY(await(store.repo->applyRemote(gone)));
        gone.deleted = true;
        gone.updatedAt = DateTime::nowUtc();
        QVERIFY(await(store.repo->applyRemote(gone)));
        QCOMPARE(store.column(*idOfSyncId(store, "g"), "parent_id").toLongLong(), *idOfSyncId(store, "p"));
        QCOMPARE(await(store.repo->relinkParents({gone})), 0LL);
    }

    // Calls the repair directly, without applying the payloads first, so the only thing it can
    // change is the parent link.
    void relinkParentsMovesToTopLevelAndSkipsUnknownRows()
    {
        TempStore store;
        const qint64 top = store.add(QStringLiteral("Top"));
        const qint64 child = store.add(QStringLiteral("Child"), top);
        SyncNodePayload p = payloadOfRow(store, child);
        // The row still sits under Top, while its payload now says it has no parent. The repair
        // must clear the link and not only set new ones.
        p.parentSyncId.reset();
        // Read after payloadOfRow, which writes to the table itself. An empty list must not touch
        // any row.
        const qint64 before = totalChanges(store);
        QCOMPARE(await(store.repo->relinkParents({})), 0LL);
        QCOMPARE(totalChanges(store), before);
        // No row has the id "ghost", so it is skipped without an error and only the real child is
        // counted.
        QCOMPARE(await(store.repo->relinkParents({remote(QStringLiteral("ghost"), QStringLiteral("G")), p})), 1LL);
        QVERIFY(store.column(child, "parent_id").isNull());
    }

    // Covers the gap between reading rows for a push and the server's answer. An acknowledgement
    // is valid only for the version that was sent, recognised by its stored updated_at.
    void markSyncedMatchesTheUpdatedAtText()
    {
        TempStore store;
        QSignalSpy localChanges(store.repo.get(), &NodeRepository::localChange);
        const qint64 a = store.add(QStringLiteral("A"));
        const qint64 b = store.add(QStringLiteral("B"));
        settleAndCount(localChanges);
        localChanges.clear();
        // Holds updated_at as it was at this moment, which is what a push would remember while it
        // waits for the answer.
        const QList<DirtyNode> dirty = await(store.repo->getDirtyNodes());
        QCOMPARE(dirty.size(), 2);

        // B is edited after it was read for the push.
        store.db().execute(QStringLiteral("UPDATE nodes SET updated_at = ?, title = 'B2' WHERE id = ?"),
                           {QStringLiteral("2099-01-01T00:00:00.000Z"), b});
        // Both rows are acknowledged with revision 7. A still has the text that was read and
        // becomes clean; B now has another one, so its mark matches no row.
        for (const DirtyNode &row : dirty)
            await(store.repo->markSynced(*row.node->syncId, 7, row.storedUpdatedAt));
        QCOMPARE(store.column(a, "sync_dirty").toLongLong(), 0LL);
        QCOMPARE(store.column(a, "sync_revision").toLongLong(), 7LL);
        // Clearing the flag here would lose the edit made during the push, because B2 would never
        // be sent.
        QCOMPARE(store.column(b, "sync_dirty").toLongLong(), 1LL);
        QVERIFY(store.column(b, "sync_revision").isNull());

        // The batch form does the same in one go and counts the rows it cleaned.
        const QList<DirtyNode> again = await(store.repo->getDirtyNodes());
        QCOMPARE(again.size(), 1);
        // The first mark carries B's present text and matches. The second has an instant that A
        // never had, so A keeps revision 7 and the batch counts 1 of 2.
        QList<NodeRepository::SyncMark> marks{{*again[0].node->syncId, 8, again[0].storedUpdatedAt},
                                              {syncIdOf(store, a), 9, QStringLiteral("1999-01-01T00:00:00.000Z")}};
        QCOMPARE(await(store.repo->markSyncedBatch(marks)), 1LL);
        QCOMPARE(store.column(b, "sync_revision").toLongLong(), 8LL);
        QCOMPARE(store.column(a, "sync_revision").toLongLong(), 7LL);
        QCOMPARE(settleAndCount(localChanges), 0);
    }

    void getDirtyNodesListsTombstonesWithTheirParent()
    {
        TempStore store;
        QVERIFY(await(store.repo->getDirtyNodes()).isEmpty());
        const qint64 parent = store.add(QStringLiteral("Parent"));
        const qint64 child = store.add(QStringLiteral("Child"), parent);
        await(store.repo->deleteNode(child));
        // With the parent clean, only the child is listed. Its parent's sync id must still be
        // found, although the parent is not part of the result.
        await(store.repo->markSynced(syncIdOf(store, parent), 1,
                                     store.column(parent, "updated_at").toString()));
        const QList<DirtyNode> dirty = await(store.repo->getDirtyNodes());
        QCOMPARE(dirty.size(), 1);
        QCOMPARE(dirty[0].node->id.value_or(-1), child);
        QVERIFY(dirty[0].node->syncDeleted);
        QCOMPARE(dirty[0].parentSyncId.value_or(QString()), syncIdOf(store, parent));
        // The text is passed on exactly as stored, because markSynced compares it with the column
        // again.
        QCOMPARE(dirty[0].storedUpdatedAt, store.column(child, "updated_at").toString());

        // A payload built for pushing carries the tombstone and never a revision.
        store.db().execute(QStringLiteral("UPDATE nodes SET sync_revision = 44 WHERE id = ?"), {child});
        const SyncNodePayload p = SyncManager::toPayload(await(store.repo->getDirtyNodes()).first());
        QVERIFY(p.deleted);
        QVERIFY(!p.revision);
        QCOMPARE(p.updatedAt.toUtcIso(), store.column(child, "updated_at").toString());
        QCOMPARE(p.title, QStringLiteral("Child"));
        QCOMPARE(p.parentSyncId.value_or(QString()), syncIdOf(store, parent));
    }

    void markAllDirtyCountsOnlyCleanRowsTombstonesIncluded()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("A"));
        const qint64 b = store.add(QStringLiteral("B"));
        store.add(QStringLiteral("C"));
        await(store.repo->deleteNode(b));
        // A and the tombstone B become clean while C keeps the flag from being added. So
        // markAllDirty flags 2 rows, a second call finds none, and all 3 are dirty in the end.
        store.db().execute(QStringLiteral("UPDATE nodes SET sync_dirty = 0 WHERE id IN (?, ?)"), {a, b});
        QCOMPARE(await(store.repo->markAllDirty()), 2LL);
        QCOMPARE(await(store.repo->markAllDirty()), 0LL);
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_dirty = 1")).toLongLong(), 3LL);
    }

    // A key that was never written gives an empty result, not an empty string. Writing a key again
    // replaces its value, so one row remains.
    void settingsRows()
    {
        TempStore store;
        QVERIFY(!await(store.repo->getSetting(QStringLiteral("sync_last_revision"))));
        await(store.repo->setSetting(QStringLiteral("sync_last_revision"), QStringLiteral("12")));
        await(store.repo->setSetting(QStringLiteral("sync_last_revision"), QStringLiteral("15")));
        QCOMPARE(await(store.repo->getSetting(QStringLiteral("sync_last_revision"))).value_or(QString()), QStringLiteral("15"));
        QCOMPARE(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = 'sync_last_revision'")).toLongLong(),
                 1LL);
    }

    // The first batch succeeds and leaves a known state; the second fails at its last row and must
    // leave exactly that state behind.
    void batchIsAppliedWholeWithItsWatermark()
    {
        TempStore store;
        QSignalSpy localChanges(store.repo.get(), &NodeRepository::localChange);
        NodeRepository::RemoteBatchOptions options;
        // Settings in the options are written together with the rows, so the watermark cannot get
        // ahead of the data it stands for.
        options.settings.append(std::make_pair(QStringLiteral("sync_last_revision"), QStringLiteral("3")));
        const QList<SyncNodePayload> batch{
            remote(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("p"), 1),
            remote(QStringLiteral("p"), QStringLiteral("P"), std::nullopt, 2),
            remote(QStringLiteral("gone"), QStringLiteral("Gone"), std::nullopt, 3),
        };
        QList<SyncNodePayload> withTombstone = batch;
        withTombstone[2].deleted = true;
        const auto result = await(store.repo->applyRemoteBatch(withTombstone, options));
        // Three payloads, but the tombstone belongs to a row this store never had, so nothing is
        // created for it and 2 are counted.
        QCOMPARE(result.applied, 2LL);
        // The child comes before its parent in the list, so its link can be set only once the
        // parent is there.
        QCOMPARE(result.relinked, 1LL);
        QCOMPARE(rowCount(store), 2LL);
        QCOMPARE(store.column(*idOfSyncId(store, "c"), "parent_id").toLongLong(), *idOfSyncId(store, "p"));
        // The watermark reaches 3 even though the row with revision 3 left nothing behind; its
        // deletion has been dealt with.
        QCOMPARE(await(store.repo->getSetting(QStringLiteral("sync_last_revision"))).value_or(QString()), QStringLiteral("3"));

        // A failure inside the batch leaves neither part of it nor the watermark.
        store.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON nodes WHEN NEW.title = 'Boom' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END"));
        QList<SyncNodePayload> failing{remote(QStringLiteral("x"), QStringLiteral("X"), std::nullopt, 4),
                                       remote(QStringLiteral("boom"), QStringLiteral("Boom"), std::nullopt, 5)};
        // The order is now C, X, Boom. An update and an insert come before the row that the
        // trigger refuses, so a batch that was kept in part would show in the checks below.
        failing.prepend(batch[0]);
        failing[0].title = QStringLiteral("C changed");
        // Makes the changed C a newer version as well, so its old title afterwards is owed to the
        // rollback and not to a rejected payload.
        failing[0].updatedAt = DateTime::nowUtc();
        options.settings.append(std::make_pair(QStringLiteral("sync_last_revision"), QStringLiteral("5")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(store.repo->applyRemoteBatch(failing, options)));
        // Still the two rows of the first batch: X was inserted before the failure and is gone
        // again.
        QCOMPARE(rowCount(store), 2LL);
        QCOMPARE(store.column(*idOfSyncId(store, "c"), "title").toString(), QStringLiteral("C"));
        QCOMPARE(await(store.repo->getSetting(QStringLiteral("sync_last_revision"))).value_or(QString()), QStringLiteral("3"));
        QCOMPARE(settleAndCount(localChanges), 0);
    }

    void batchCanReplaceTheWholeTable()
    {
        TempStore store;
        store.add(QStringLiteral("Local only"));
        NodeRepository::RemoteBatchOptions options;
        // Everything local is given up, even a row that was never pushed. Since rowCount includes
        // tombstones, the count of 1 shows that the old row was removed and not just marked.
        options.replaceAll = true;
        const auto result = await(store.repo->applyRemoteBatch({remote(QStringLiteral("s"), QStringLiteral("S"), {}, 1)}, options));
        QCOMPARE(result.applied, 1LL);
        QCOMPARE(rowCount(store), 1LL);
        QVERIFY(idOfSyncId(store, QStringLiteral("s")));
    }

    // Live events can arrive late or out of order. With skipStale a payload is judged by its
    // revision, against the row when there is one and otherwise against the watermark seenUpTo.
    void staleLiveEventsAreLeftAlone()
    {
        TempStore store;
        // The store already holds revision 10 of "a" (from a pull).
        SyncNodePayload current = remote(QStringLiteral("a"), QStringLiteral("Current"), std::nullopt, 10);
        current.updatedAt = *DateTime::parse(QStringLiteral("2026-05-01T00:00:00.000Z"));
        QVERIFY(await(store.repo->applyRemote(current)));

        NodeRepository::RemoteBatchOptions live;
        live.skipStale = true;
        live.seenUpTo = 10;
        // A late event with the older revision 8 of the same row.
        SyncNodePayload older = remote(QStringLiteral("a"), QStringLiteral("Older"), std::nullopt, 8);
        // Revision 8 is below the 10 already stored for this row, so the event is dropped.
        QCOMPARE(await(store.repo->applyRemoteBatch({older}, live)).applied, 0LL);
        QCOMPARE(store.column(*idOfSyncId(store, "a"), "title").toString(), QStringLiteral("Current"));
        // Without the guard (a pull) the same payload is applied as the conflict rule says.
        QCOMPARE(await(store.repo->applyRemoteBatch({older}, {})).applied, 1LL);

        // A late creation event of a row whose deletion the last pull already saw: not brought back.
        QCOMPARE(await(store.repo->applyRemoteBatch({remote(QStringLiteral("b"), QStringLiteral("B"), {}, 7)}, live)).applied, 0LL);
        QVERIFY(!idOfSyncId(store, QStringLiteral("b")));
        // A row above the watermark is new and is applied.
        QCOMPARE(await(store.repo->applyRemoteBatch({remote(QStringLiteral("c"), QStringLiteral("C"), {}, 11)}, live)).applied, 1LL);
        // Events without a revision are not judged stale.
        QCOMPARE(await(store.repo->applyRemoteBatch({remote(QStringLiteral("d"), QStringLiteral("D"))}, live)).applied, 1LL);
    }
};

QTEST_GUILESS_MAIN(TestSyncBookkeeping)
#include "test_sync_bookkeeping.moc"
