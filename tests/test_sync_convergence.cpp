// Several devices, each with its own database file, repository and sync engine, share one fake
// server. With fixed seeds they make random creates, edits, moves and deletes, start sync runs at
// random moments that overlap and answer in random order, and hear live events that are dropped,
// held back and delivered out of order. After everyone has synced and resynced from scratch, every
// device must hold the same live rows (titles, contents, flags, due dates, parent links and order)
// and every line any device added to a page must still be there.

#include <random>

#include <QLoggingCategory>
#include <QTest>

#include "fake_sync_backend.h"
#include "newest_versions.h"
#include "store/sqlite.h"
#include "sync/sync_manager.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::describeRow;
using twiglore::test::FakeDevice;
using twiglore::test::FakeSyncServer;
using twiglore::test::WrittenLines;

namespace {

// Every device signs in as this one user, so they all read and write the same set of rows on the
// server.
const QString kUser = QStringLiteral("user-1");

// Parents are compared by sync id because the numeric ids belong to each database file and differ
// between devices. The LEFT JOIN keeps top-level rows, with a null parent. The join does not
// filter on the parent's own sync_deleted, so a live row under a deleted parent still shows that
// link. Ordering by sync_id lets two devices' lists be compared index by index, and updated_at
// makes timestamps part of the match.
const QString kLiveRows = QStringLiteral(
    "SELECT n.sync_id, p.sync_id AS parent_sync_id, n.title, n.content, n.sort_order, n.is_expanded, n.is_code, "
    "n.is_task, n.completed, n.due_date, n.updated_at FROM nodes n LEFT JOIN nodes p ON n.parent_id = p.id "
    "WHERE n.sync_deleted = 0 ORDER BY n.sync_id");

// Several passes, because handling one event can post another. The fixed count keeps the wait
// bounded even if events keep coming.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Counters for the closing report only; no check depends on them.
struct Stats
{
    int creates = 0, edits = 0, moves = 0, deletes = 0, syncs = 0, resumed = 0;
    int eventsReleased = 0, eventsDropped = 0;
    int maxInFlight = 0;
    // Counts local changes, not steps: sync starts and idle steps are left out, so 300 steps give
    // roughly 240.
    int total() const { return creates + edits + moves + deletes; }
};

// Holds the server, the devices and the one random generator that drives them. Callers use run(),
// then finish(), then read the members directly for the checks. Every random choice draws from the
// same generator, so adding, removing or reordering a single draw changes everything that follows
// for a given seed. The standard fixes the output of mt19937 but not of the distributions, so a
// seed may play out differently under another standard library.
class World
{
public:
    World(int devices, quint32 seed) : m_rng(seed)
    {
        // Set before any device exists, so even the first calls made by startRealtime() come under
        // manual control.
        m_server.setManualNetwork(true);
        for (int i = 0; i < devices; ++i) {
            m_devices.push_back(std::make_unique<FakeDevice>(&m_server, kUser));
            m_devices.back()->manager.startRealtime();
            m_devices.back()->backend.setHoldEvents(true);
        }
    }

    // Returns 0 to n - 1. n must be at least 1, as an empty range is undefined for the
    // distribution; callers rule out empty lists first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    QList<qint64> liveIds(FakeDevice &d)
    {
        // Sorted by id so that the same draw picks the same row on every replay.
        QList<qint64> ids;
        for (const Row &row : d.store.db().query(QStringLiteral("SELECT id FROM nodes WHERE sync_deleted = 0 ORDER BY id")))
            ids.append(row.value(QStringLiteral("id")).toLongLong());
        return ids;
    }

    std::optional<qint64> randomLive(FakeDevice &d)
    {
        const QList<qint64> ids = liveIds(d);
        if (ids.isEmpty())
            return std::nullopt;
        return ids[pick(int(ids.size()))];
    }

    void create(FakeDevice &d)
    {
        // The counter is shared by all devices, so no two creates use the same title or body text.
        auto node = TreeNode::create(QStringLiteral("n%1").arg(++m_counter));
        // About 30% of rows start at the top level, as does any row created while the device has
        // no live rows, since randomLive() is then empty.
        if (chance(0.7))
            node->parentId = randomLive(d);
        if (chance(0.5))
            node->content = QStringLiteral("<p>body %1</p>").arg(m_counter);
        node->isTask = chance(0.3);
        if (node->isTask && chance(0.5))
            node->dueDate = DateTime::localMidnight(QDate(2026, 1, 1).addDays(pick(60))).toUtc();
        await(d.repo().insertNode(node, node->content.value_or(QString())));
        ++m_stats.creates;
    }

    void edit(FakeDevice &d)
    {
        // With nothing live to edit, the step becomes a create and is counted as one. move() and
        // remove() do the same.
        const auto id = randomLive(d);
        if (!id)
            return create(d);
        NodePtr node = await(d.repo().getNode(*id));
        switch (pick(5)) {
        case 0: node->title = QStringLiteral("e%1").arg(++m_counter); break;
        case 1: {
            // A line added somewhere in the page; devices often write into the same few pages.
            if (chance(0.5)) {
                // Picks among the four lowest local ids, to make devices collide on the same
                // pages. The list cannot be empty here because randomLive() has just found a row.
                const QList<qint64> ids = liveIds(d);
                node = await(d.repo().getNode(ids[pick(int(std::min<qsizetype>(ids.size(), 4)))]));
            }
            QStringList lines = node->content ? node->content->split(u'\n') : QStringList();
            const QString line = QStringLiteral("line %1").arg(++m_counter);
            // The + 1 allows appending and keeps pick() valid for a page without content. Two
            // lines give positions 0, 1 or 2, where 2 appends; no lines give only 0.
            lines.insert(pick(int(lines.size()) + 1), line);
            node->content = lines.join(u'\n');
            // The counter makes each line's text unique, so a line found missing at the end points
            // to exactly one edit.
            m_lines.written(*node->syncId, line);
            break;
        }
        case 2:
            node->isTask = !node->isTask;
            // Turning a row back into a non-task also clears completed, so this edit never leaves
            // a completed non-task.
            node->completed = node->isTask && chance(0.5);
            break;
        case 3:
            node->dueDate = chance(0.3) ? std::nullopt
                                        : std::optional<DateTime>(DateTime::localMidnight(QDate(2026, 2, 1).addDays(pick(90))).toUtc());
            break;
        default:
            node->isCode = !node->isCode;
            node->isExpanded = chance(0.5);
            break;
        }
        await(d.repo().updateNode(node, node->content.value_or(QString())));
        ++m_stats.edits;
    }

    void move(FakeDevice &d)
    {
        const auto id = randomLive(d);
        if (!id)
            return create(d);
        std::optional<qint64> target;
        if (chance(0.8)) {
            // The other 20% of moves, and those whose target is refused below, go to the top
            // level.
            target = randomLive(d);
            // Never into its own subtree on this device (other devices may still cross it).
            if (target && await(d.repo().isInSubtree(*id, *target)))
                target.reset();
        }
        // Drawn without looking at how many siblings there are, so a position from 0 to 3 can lie
        // past the end of a short list.
        const std::optional<qint64> position = chance(0.5) ? std::optional<qint64>(pick(4)) : std::nullopt;
        await(d.repo().moveNode(*id, target, position));
        ++m_stats.moves;
    }

    void remove(FakeDevice &d)
    {
        const auto id = randomLive(d);
        if (!id)
            return create(d);
        await(d.repo().deleteNode(*id));
        // Done straight after the delete, so the line tracker reads a database that already shows
        // its effect.
        m_lines.recordDeletions(d.store.db());
        ++m_stats.deletes;
    }

    void liveEvents(FakeDevice &d)
    {
        const int held = d.backend.heldCount();
        if (held == 0)
            return;
        // Handles at most one held event per call. Taking a random index rather than the oldest is
        // what puts deliveries out of order.
        const int index = pick(held);
        if (chance(0.15)) {
            // The device never hears of this change live, so it has to learn of it through a later
            // sync.
            d.backend.dropHeld(index);
            ++m_stats.eventsDropped;
        } else {
            d.backend.releaseHeld(index);
            ++m_stats.eventsReleased;
        }
    }

    void run(int operations)
    {
        for (int step = 0; step < operations; ++step) {
            FakeDevice &d = *m_devices[pick(int(m_devices.size()))];
            // Out of 100: 30 create, 25 edit, 15 move, 10 delete, 10 start a sync, and the last 10
            // change nothing locally, leaving only network activity.
            const int roll = pick(100);
            if (roll < 30)
                create(d);
            else if (roll < 55)
                edit(d);
            else if (roll < 70)
                move(d);
            else if (roll < 80)
                remove(d);
            if (roll >= 80 && roll < 90) {
                // Not awaited: the answers wait on the server until a later step resumes them,
                // which is how runs on several devices come to overlap.
                d.manager.startSyncNow();
                ++m_stats.syncs;
            }
            // Between steps: some network answers come back, some live events arrive.
            while (m_server.pendingCalls() > 0 && chance(0.4)) {
                // Measured before resuming, since that takes a call off the queue.
                m_stats.maxInFlight = std::max(m_stats.maxInFlight, m_server.pendingCalls());
                m_server.resumeCall(pick(m_server.pendingCalls()));
                ++m_stats.resumed;
            }
            // Events can reach any device at each step, not just the one that acted.
            for (auto &device : m_devices) {
                if (chance(0.5))
                    liveEvents(*device);
            }
            settle();
        }
    }

    // Lets every run finish and every held event arrive.
    void drain()
    {
        // Repeats because a resumed answer or released event can lead to new calls. The cap of 100
        // rounds keeps a run that never goes quiet from hanging the test.
        for (int round = 0; round < 100; ++round) {
            m_server.resumeAll();
            for (auto &device : m_devices)
                device->backend.releaseAllHeld();
            settle();
            if (m_server.pendingCalls() == 0)
                break;
        }
    }

    void finish()
    {
        drain();
        // Must come before the awaited syncs below: under manual control nobody would resume their
        // calls and await() could not finish.
        m_server.setManualNetwork(false);
        for (auto &device : m_devices)
            device->backend.setHoldEvents(false);
        // Everyone pushes what is left, twice round so the last pushes reach everyone...
        for (int round = 0; round < 2; ++round) {
            // One round is not enough: device 0 syncs first and cannot yet see what device 2
            // pushes after it. QVERIFY returns only from finish(), so the caller has to check for
            // failure itself.
            for (auto &device : m_devices)
                QVERIFY(!await(device->manager.syncNow()).error);
        }
        // ...then the final resync from scratch.
        for (auto &device : m_devices)
            await(device->manager.resyncFromScratch());
        settle();
    }

    QList<Row> liveRows(FakeDevice &d) { return d.store.db().query(kLiveRows); }

    WrittenLines m_lines;
    // Declared before m_devices so that it is destroyed after them; each device holds a pointer to
    // it.
    FakeSyncServer m_server;
    std::vector<std::unique_ptr<FakeDevice>> m_devices;
    std::mt19937 m_rng;
    Stats m_stats;
    int m_counter = 0;
};

// Where the reference row's parent stands on the server, on device 0 and on `d`.
QString parentNote(World &world, const Row &row, FakeDevice &d)
{
    const QString parent = row.value(QStringLiteral("parent_sync_id")).toString();
    if (parent.isEmpty())
        return QStringLiteral("(device 0 has it at the top level)");
    // An invalid result means the device has no row with that sync id at all, as opposed to one
    // marked deleted.
    auto state = [&](FakeDevice &device) {
        const QVariant deleted = device.store.db().scalar(
            QStringLiteral("SELECT sync_deleted FROM nodes WHERE sync_id = ?"), {parent});
        return !deleted.isValid() ? QStringLiteral("missing") : deleted.toLongLong() ? QStringLiteral("deleted")
                                                                                     : QStringLiteral("live");
    };
    const auto onServer = world.m_server.row(kUser, parent);
    return QStringLiteral("parent on server: %1; on device 0: %2; on this device: %3")
        .arg(!onServer ? QStringLiteral("missing") : onServer->deleted ? QStringLiteral("deleted")
                                                                       : QStringLiteral("live"),
             state(*world.m_devices[0]), state(d));
}

} // namespace

class TestSyncConvergence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The engine's debug lines (stack traces of the injected failures) would drown the report.
        QLoggingCategory::setFilterRules(QStringLiteral("twiglore.sync.debug=false\ntwiglore.store.info=false"));
    }

    void devicesConverge_data()
    {
        // Column names and types must match the QFETCH lines in devicesConverge(), and each row
        // must stream its values in this order.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("operations");
        for (quint32 seed : {11u, 23u, 37u, 41u, 59u, 73u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1, 3 devices").arg(seed))) << seed << 3 << 300;
        for (quint32 seed : {5u, 97u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1, 2 devices").arg(seed))) << seed << 2 << 400;
    }

    void devicesConverge()
    {
        QFETCH(quint32, seed);
        QFETCH(int, devices);
        QFETCH(int, operations);

        World world(devices, seed);
        world.run(operations);
        world.finish();
        // A failed QVERIFY inside finish() does not stop this function, so without this check the
        // comparisons would run on unsynced devices.
        if (QTest::currentTestFailed())
            return;

        const QList<Row> reference = world.liveRows(*world.m_devices[0]);
        // Guards against a hollow pass, where empty lists would all agree.
        QVERIFY(!reference.isEmpty());
        for (size_t i = 0; i < world.m_devices.size(); ++i) {
            FakeDevice &d = *world.m_devices[i];
            // No device may still hold a local change waiting to be pushed.
            QCOMPARE(d.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_dirty = 1")).toLongLong(), 0LL);
            QCOMPARE(d.manager.lastRevision(), world.m_server.currentRevision());
            if (i == 0)
                continue;
            const QList<Row> rows = world.liveRows(d);
            // Rows are compared before the sizes so that a failure names the first differing row
            // instead of just two counts. The shorter length keeps both indexes in range.
            for (qsizetype r = 0; r < std::min(rows.size(), reference.size()); ++r) {
                QVERIFY2(rows[r] == reference[r],
                         qPrintable(QStringLiteral("device %1 differs:\n  %2\n  device 0:\n  %3\n  %4")
                                        .arg(i)
                                        .arg(describeRow(rows[r]), describeRow(reference[r]),
                                             parentNote(world, reference[r], d))));
            }
            // Catches extra or missing rows at the end of the list, which the loop above does not
            // reach.
            QCOMPARE(rows.size(), reference.size());
        }

        // Agreement is not enough: no line any device wrote is lost, whatever order the edits
        // reached the server in (a merge keeps both sides' lines).
        QVERIFY(world.m_lines.count() > 0);
        // Checking device 0 is enough, as the others have just been shown to hold the same
        // contents.
        const QStringList lost = world.m_lines.lost(world.m_devices[0]->store.db());
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 lines lost: %3").arg(lost.size()).arg(world.m_lines.count()).arg(lost.mid(0, 5).join(QStringLiteral(", ")))));

        // The server's live rows say the same (parent links as sync ids).
        const QHash<QString, SyncNodePayload> server = world.m_server.rows(kUser);
        for (const Row &row : reference) {
            const SyncNodePayload p = server.value(row.value(QStringLiteral("sync_id")).toString());
            QVERIFY(!p.deleted);
            QCOMPARE(p.title, row.value(QStringLiteral("title")).toString());
            // Compared as text, so the stored column must use exactly the format toUtcIso()
            // produces.
            QCOMPARE(p.updatedAt.toUtcIso(), row.value(QStringLiteral("updated_at")).toString());
        }

        const Stats &s = world.m_stats;
        qInfo().noquote() << QStringLiteral(
                                 "seed %1: %2 devices, %3 operations (%4 creates, %5 edits, %6 moves, %7 deletes), "
                                 "%8 sync runs started, %9 answers resumed out of order (up to %10 in flight), "
                                 "%11 live events delivered late, %12 dropped; %13 live rows, server revision %14")
                                 .arg(seed)
                                 .arg(devices)
                                 .arg(s.total())
                                 .arg(s.creates)
                                 .arg(s.edits)
                                 .arg(s.moves)
                                 .arg(s.deletes)
                                 .arg(s.syncs)
                                 .arg(s.resumed)
                                 .arg(s.maxInFlight)
                                 .arg(s.eventsReleased)
                                 .arg(s.eventsDropped)
                                 .arg(reference.size())
                                 .arg(world.m_server.currentRevision());
    }
};

// Provides a core application without a GUI, which settle() needs to process events. The moc
// include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncConvergence)
#include "test_sync_convergence.moc"
