#include "sync_soak.h"

#include <memory>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "cloud_device.h"
#include "cloud_standin.h"
#include "newest_versions.h"
#include "sync/supabase/supabase_client.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_bootstrap.h"
#include "sync/sync_manager.h"
#include "tcp_proxy.h"
#include "test_support.h"

namespace twiglore::test {

namespace {

const QString kPassword = QStringLiteral("soak session password");

// What must be equal on every device at the end: the live tree, parents as sync ids.
const QString kLiveTree = QStringLiteral(
    "SELECT n.sync_id, p.sync_id AS parent, n.title, n.content, n.sort_order, n.is_code, n.is_task, n.completed, "
    "n.due_date, n.updated_at FROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id WHERE n.sync_deleted = 0 "
    "ORDER BY n.sync_id");
// Every row with its state, to explain a difference.
const QString kEveryRow = QStringLiteral(
    "SELECT n.sync_id, p.sync_id AS parent, n.title, n.sort_order, n.updated_at, n.sync_deleted, n.sync_dirty, "
    "n.sync_revision FROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id");
// Several passes, because a handler run in one pass can post events that the next one has to
// deliver.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Member order matters: destruction runs upwards, so `owner` and the sync objects under it go
// while the relay and the store they use still exist.
struct SoakDevice
{
    TempStore store;
    TcpProxy proxy;
    std::unique_ptr<QObject> owner;
    SyncBootstrap sync;

    explicit SoakDevice(quint16 serverPort) : proxy(serverPort) {}
    SyncManager *manager() const { return sync.manager; }
    NodeRepository &repo() { return *store.repo; }
};

// Holds one session's state and is meant for a single run(), since the counters and devices are
// not reset.
class Session
{
public:
    Session(const CloudStandIn &server, const SoakOptions &options)
        : m_server(server), m_options(options), m_rng(options.seed)
    {
    }

    SoakReport run()
    {
        QElapsedTimer clock;
        clock.start();
        m_report.devices = m_options.devices;
        m_email = uniqueEmail(QStringLiteral("soak"));
        for (int i = 0; i < m_options.devices; ++i) {
            m_devices.push_back(std::make_unique<SoakDevice>(m_server.port()));
            // The relay must listen before bringUp, which builds the device's configuration from
            // the relay's port. A failure here ends the session before any operation, with
            // `seconds` left at 0.
            if (!m_devices.back()->proxy.listen())
                return fail(QStringLiteral("a relay could not listen"));
            // The first device creates the account and the later ones log in to it, so device 0
            // has to come up first.
            bringUp(*m_devices.back(), i == 0);
        }

        const qint64 limitMs = qint64(m_options.timeLimitSeconds) * 1000;
        // The time limit is checked between steps: a step under way runs to its end, and finish()
        // comes on top of the limit.
        while (m_report.operations < m_options.operations && clock.elapsed() < limitMs) {
            const size_t index = size_t(pick(int(m_devices.size())));
            SoakDevice &d = *m_devices[index];
            // The entry is an operation count, not a time. The size check comes first because the
            // vector stays empty until the first offline stretch.
            const bool offline = m_offlineUntil.size() > index && m_offlineUntil[index] > m_report.operations;
            const int roll = pick(1000);
            // Out of 1000 rolls, 800 are local changes, 100 sync runs, 5 offline stretches, 25
            // cuts during a push, 30 during a pull, 25 cuts at any moment and 15 restarts. While a
            // device is offline, the rolls from 800 to 984 become local changes too, which leaves
            // the restart as its one other action.
            if (roll < 800 || (offline && roll < 985)) {
                localOperation(d);
            } else if (roll < 900) {
                // Not awaited, so the run overlaps the steps that follow, on this device and on
                // the others.
                d.manager()->startSyncNow();
                ++m_report.syncRuns;
            } else if (roll < 905) {
                // An offline stretch: this device edits without syncing for a while.
                m_offlineUntil.resize(m_devices.size(), 0);
                // Lasts 20 to 79 operations, counted over all devices. At operation 100 with a
                // pick of 30 the entry is 150, so the device is offline up to a count of 149.
                m_offlineUntil[index] = m_report.operations + 20 + pick(60);
                d.proxy.cutAll();
                ++m_report.offlineStretches;
            } else if (roll < 930) {
                cutDuringRequest(d, "POST /rest/v1/nodes", m_report.cutsMidPush);
            } else if (roll < 960) {
                cutDuringRequest(d, "GET /rest/v1/nodes", m_report.cutsMidPull);
            } else if (roll < 985) {
                d.proxy.cutAll();
                ++m_report.cutsLive;
            } else {
                restart(d);
            }
            settle();
            if (roll % 10 == 0)
                QTest::qWait(2); // lets answers and live events in flight arrive
        }
        finish();
        m_report.seconds = double(clock.elapsed()) / 1000.0;
        return m_report;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1; callers check for empty lists or add one first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    // Returns the report so that run() can leave with it; finish() ignores the return value and
    // relies on the stored fields.
    SoakReport fail(const QString &problem)
    {
        m_report.converged = false;
        m_report.problem = problem;
        return m_report;
    }

    // The engine and backend of a device as start-up makes them, signed in.
    void bringUp(SoakDevice &d, bool signUp)
    {
        // The new owner is the parent handed to the sync set-up, so replacing it is what separates
        // one life of the program from the next.
        d.owner = std::make_unique<QObject>();
        d.sync = await(SyncBootstrap::initSupabase(d.store.repo.get(), m_server.configViaPort(d.proxy.port()),
                                                   d.owner.get()));
        supabase::RealtimeClient::Timing fast;
        fast.reconnectDelaysMs = {100, 300};
        // Set before startRealtime, so the live channel reconnects after fractions of a second and
        // recovers within a session full of cuts.
        d.sync.backend->client()->realtime()->setTiming(fast);
        for (int attempt = 0; attempt < 5; ++attempt) {
            try {
                if (signUp)
                    await(d.sync.backend->signUpWithPassword(m_email, kPassword));
                else
                    await(d.sync.backend->loginWithPassword(m_email, kPassword));
                break;
            } catch (const std::exception &) {
                QTest::qWait(200); // the relay was cut under the request: try again
                // The server may have created the account before the answer was lost, so a second
                // sign-up could be turned down; the retries log in instead.
                signUp = false;
            }
        }
        d.manager()->startRealtime();
    }

    // The program ends mid-work and starts again over the same data folder: what was on its way
    // is cut off, the old objects sign out (so they stay quiet) and a new set comes up.
    void restart(SoakDevice &d)
    {
        d.manager()->stopRealtime();
        d.proxy.cutAll();
        SupabaseSyncBackend *old = d.sync.backend;
        // The connections were just cut, so signing out may throw; the restart goes on regardless,
        // as it would after a crash.
        try {
            await(old->logout());
        } catch (const std::exception &) {
        }
        // Kept alive rather than deleted, since work started earlier may still resume on these
        // objects. The store and the relay carry over, so unpushed rows survive the restart.
        m_retired.push_back(std::move(d.owner));
        bringUp(d, false);
        ++m_report.restarts;
    }

    // A request of this kind never reaches the server: the relay goes away as it passes.
    void cutDuringRequest(SoakDevice &d, const QByteArray &marker, int &counter)
    {
        if (marker.startsWith("POST"))
            localOperation(d); // something to push
        // The spy has to exist before the relay is armed, or the signal could be missed.
        QSignalSpy tripped(&d.proxy, &TcpProxy::tripped);
        d.proxy.stopOnRequestContaining(marker);
        // Awaited, unlike the plain sync runs, so the relay stays armed for the whole run. The run
        // may end without sending a matching request; then nothing is counted and the relay is
        // just disarmed.
        await(d.manager()->syncNow());
        d.proxy.stopOnRequestContaining(QByteArray());
        if (tripped.count() > 0) {
            ++counter;
            d.proxy.resume();
        }
    }

    // Reads the store directly and gives nothing when no live row is left, which callers take as a
    // cue to create a node or to use the top level.
    std::optional<qint64> randomLive(SoakDevice &d)
    {
        const QList<Row> rows = d.store.db().query(QStringLiteral("SELECT id FROM nodes WHERE sync_deleted = 0"));
        if (rows.isEmpty())
            return std::nullopt;
        return rows[pick(int(rows.size()))].value(QStringLiteral("id")).toLongLong();
    }

    void localOperation(SoakDevice &d)
    {
        const int roll = pick(100);
        const std::optional<qint64> id = randomLive(d);
        // Creates take 35 of 100 rolls, edits 30, moves 20 and deletes 15. Without a live node
        // each roll becomes a create.
        if (roll < 35 || !id) {
            auto node = TreeNode::create(QStringLiteral("n%1").arg(++m_counter));
            // The other creates, and those in an empty store, land at the top level.
            if (chance(0.7))
                node->parentId = randomLive(d);
            if (chance(0.5))
                node->content = QStringLiteral("<p>body %1</p>").arg(m_counter);
            node->isTask = chance(0.3);
            await(d.repo().insertNode(node, node->content.value_or(QString())));
        } else if (roll < 65) {
            NodePtr node = await(d.repo().getNode(*id));
            if (!node)
                return;
            // Half the edits add a line to a page; the rest change a field.
            const int kind = pick(6);
            // Kinds 0 to 2 map to case 1, a new line; 3 maps to case 0, the title; 4 to case 2,
            // the task flags; 5 to the default, the code flag.
            switch (kind < 3 ? 1 : kind == 3 ? 0
                                             : kind - 2) {
            case 0: node->title = QStringLiteral("e%1").arg(++m_counter); break;
            case 1: {
                // A line added somewhere in a page; half the time into one of a few pages every
                // device writes into, so the same passages collide.
                if (chance(0.5)) {
                    // Ordered by sync id, which is shared between devices, unlike the local id;
                    // devices with the same live rows therefore get the same four pages.
                    const QList<Row> first = d.store.db().query(
                        QStringLiteral("SELECT id FROM nodes WHERE sync_deleted = 0 ORDER BY sync_id LIMIT 4"));
                    if (!first.isEmpty())
                        node = await(d.repo().getNode(first[pick(int(first.size()))].value(QStringLiteral("id")).toLongLong()));
                }
                QStringList lines = node->content ? node->content->split(u'\n') : QStringList();
                const QString line = QStringLiteral("line %1").arg(++m_counter);
                // The index may equal the size, which appends: with 3 lines the pick is 0 to 3. An
                // empty page takes index 0.
                lines.insert(pick(int(lines.size()) + 1), line);
                node->content = lines.join(u'\n');
                // The counter makes each line unique in the session, so finish() can look for this
                // exact text under the page's sync id.
                m_lines.written(*node->syncId, line);
                break;
            }
            case 2:
                node->isTask = !node->isTask;
                // A node that stops being a task also loses its completed mark.
                node->completed = node->isTask && chance(0.5);
                break;
            default: node->isCode = !node->isCode; break;
            }
            await(d.repo().updateNode(node, node->content.value_or(QString())));
        } else if (roll < 85) {
            std::optional<qint64> target = chance(0.8) ? randomLive(d) : std::nullopt;
            // A target inside the moved branch would make a loop of parents, so the node goes to
            // the top level instead.
            if (target && await(d.repo().isInSubtree(*id, *target)))
                target.reset();
            await(d.repo().moveNode(*id, target, chance(0.5) ? std::optional<qint64>(pick(4)) : std::nullopt));
        } else {
            await(d.repo().deleteNode(*id));
            m_lines.recordDeletions(d.store.db());
        }
        ++m_report.operations;
        skewClock(d);
    }

    // Device 1's clock runs a year ahead, device 2's a year behind: what they write now carries
    // that instant. Clocks must decide nothing.
    void skewClock(SoakDevice &d)
    {
        const size_t index = deviceIndex(d);
        if (index != 1 && index != 2)
            return;
        // Touches unpushed rows stamped within a minute of now. A row already shifted lies a year
        // outside that window, so a later call does not shift it again. The bounds compare as
        // text, which works because the format runs from year down to milliseconds.
        d.store.db().execute(
            QStringLiteral("UPDATE nodes SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', updated_at, ?) "
                           "WHERE sync_dirty = 1 AND updated_at > strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 minute') "
                           "AND updated_at < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '+1 minute')"),
            {index == 1 ? QStringLiteral("+1 year") : QStringLiteral("-1 year")});
    }

    size_t deviceIndex(const SoakDevice &d) const
    {
        for (size_t i = 0; i < m_devices.size(); ++i) {
            if (m_devices[i].get() == &d)
                return i;
        }
        return 0;
    }

    // Opens the relays, drains the sync runs, then checks in turn for unpushed rows, equal trees
    // and lost lines. The first check that fails sets the problem and ends the method, so
    // `converged` becomes true only after all of them pass.
    void finish()
    {
        for (auto &d : m_devices) {
            d->proxy.stopOnRequestContaining(QByteArray());
            d->proxy.resume();
        }
        // Runs still in flight end; then everyone syncs until nothing is left, twice round so the
        // last pushes reach everyone.
        QElapsedTimer wait;
        wait.start();
        auto busy = [this] {
            return std::any_of(m_devices.begin(), m_devices.end(), [](const auto &d) { return d->manager()->busy(); });
        };
        // Bounded at a minute, so a run that does not end cannot hang the session.
        while (busy() && wait.elapsed() < 60000)
            QTest::qWait(50);
        // Devices sync one after another, so in the first round device 0 cannot see what device 2
        // pushes after it; the next round brings that over. A run that reports an error is tried
        // up to five times, with a pause for the connection to come back.
        for (int round = 0; round < 3; ++round) {
            for (auto &d : m_devices) {
                for (int attempt = 0; attempt < 5; ++attempt) {
                    if (!await(d->manager()->syncNow()).error)
                        break;
                    QTest::qWait(300);
                }
            }
        }
        QTest::qWait(500);

        const QList<Row> reference = m_devices[0]->store.db().query(kLiveTree);
        m_report.liveRows = reference.size();
        for (size_t i = 0; i < m_devices.size(); ++i) {
            SoakDevice &d = *m_devices[i];
            const qint64 dirty = d.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_dirty = 1")).toLongLong();
            // Checked before the trees, because a row that was not pushed would otherwise show up
            // as a plain difference between devices.
            if (dirty != 0) {
                fail(QStringLiteral("device %1 still has %2 unpushed rows").arg(i).arg(dirty));
                return;
            }
            const QList<Row> tree = d.store.db().query(kLiveTree);
            if (tree != reference) {
                fail(QStringLiteral("device %1's tree differs from device 0's: %2")
                         .arg(i)
                         .arg(differences(m_devices[0]->store.db(), d.store.db())));
                return;
            }
        }
        // Reached once the trees match, so looking in device 0's store answers for all devices.
        // After an earlier failure both line counts stay 0.
        m_report.linesWritten = m_lines.count();
        const QStringList lost = m_lines.lost(m_devices[0]->store.db());
        m_report.linesLost = lost.size();
        if (!lost.isEmpty()) {
            fail(QStringLiteral("lines lost: %1").arg(lost.mid(0, 5).join(QStringLiteral(", "))));
            return;
        }
        m_report.converged = true;
    }

    // The rows (live or not) that set two stores apart, from both sides, so a failure says what
    // went wrong.
    static QString differences(SqliteConnection &reference, SqliteConnection &other)
    {
        // Keyed by sync id, because local ids differ between stores for the same node. A key
        // missing on one side yields an empty row below.
        QMap<QString, Row> left;
        QMap<QString, Row> right;
        for (const Row &row : reference.query(kEveryRow))
            left.insert(row.value(QStringLiteral("sync_id")).toString(), row);
        for (const Row &row : other.query(kEveryRow))
            right.insert(row.value(QStringLiteral("sync_id")).toString(), row);
        QStringList out;
        QStringList keys = left.keys() + right.keys();
        keys.removeDuplicates();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : keys) {
            // Compares state columns such as the revision as well, so rows can be listed here that
            // look equal in the live tree.
            if (left.value(key) == right.value(key))
                continue;
            // A tombstone of a row the other device never had is no difference.
            const Row &only = left.contains(key) ? left.value(key) : right.value(key);
            if (left.contains(key) != right.contains(key) && only.value(QStringLiteral("sync_deleted")).toInt() == 1)
                continue;
            out << QStringLiteral("\n  device 0 [%1]\n  this one [%2]").arg(describeRow(left.value(key)), describeRow(right.value(key)));
            // The parents are described too, since a node may differ because its parent is missing
            // or deleted on one side.
            for (const Row &row : {left.value(key), right.value(key)}) {
                const QString parent = row.value(QStringLiteral("parent")).toString();
                if (!parent.isEmpty())
                    out << QStringLiteral("\n  parent on device 0 [%1]\n  parent on this one [%2]")
                               .arg(describeRow(left.value(parent)), describeRow(right.value(parent)));
            }
            if (out.size() == 6)
                break;
        }
        return out.join(QString());
    }

    const CloudStandIn &m_server;
    SoakOptions m_options;
    std::mt19937 m_rng;
    QString m_email;
    std::vector<std::unique_ptr<SoakDevice>> m_devices;
    // Declared after the devices and so destroyed before them: the old sync objects go while the
    // stores they were built on still exist.
    std::vector<std::unique_ptr<QObject>> m_retired;
    WrittenLines m_lines;
    SoakReport m_report;
    std::vector<int> m_offlineUntil;
    int m_counter = 0;
};

} // namespace

QString SoakReport::line() const
{
    // Each arg() fills the lowest number left, so the calls must follow the numbering. The problem
    // text goes in last, so a percent sign in it cannot be taken for a placeholder. The fault
    // total is the sum of the five counts in brackets: 2, 1, 3, 1 and 0 give 7.
    return QStringLiteral("soak: %1 devices, %2 operations, %3 sync runs, %4 faults injected (%5 cuts mid-push, "
                          "%6 mid-pull, %7 under the live channel, %8 restarts, %9 offline stretches), %10 live rows, "
                          "%11 of %12 written lines lost, %13 s: %14")
        .arg(devices)
        .arg(operations)
        .arg(syncRuns)
        .arg(faults())
        .arg(cutsMidPush)
        .arg(cutsMidPull)
        .arg(cutsLive)
        .arg(restarts)
        .arg(offlineStretches)
        .arg(liveRows)
        .arg(linesLost)
        .arg(linesWritten)
        .arg(seconds, 0, 'f', 1)
        .arg(converged ? QStringLiteral("converged") : QStringLiteral("NOT converged (%1)").arg(problem));
}

SoakReport runSyncSoak(const CloudStandIn &server, const SoakOptions &options)
{
    // The session holds a reference to the server, which has to keep running until this returns.
    // The devices and their relays are gone by then.
    return Session(server, options).run();
}

} // namespace twiglore::test
