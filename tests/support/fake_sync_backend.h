#pragma once

#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include "sync/sync_backend.h"
#include "sync/sync_manager.h"
#include "test_support.h"

namespace twiglore::test {

class FakeSyncBackend;

/// An in-process stand-in for the hosted server, shared by every fake device of a test: rows per
/// user keyed by sync id, one revision counter that grows with every stored row version, tombstones
/// kept as rows, and change events for every subscribed device of the same user (the pushing one
/// included).
///
/// With a manual network, every push and pull waits before its answer until the test resumes it
/// (`resumeCall`), so tests choose how runs of several devices interleave.
class FakeSyncServer
{
public:
    FakeSyncServer() = default;
    FakeSyncServer(const FakeSyncServer &) = delete;
    FakeSyncServer &operator=(const FakeSyncServer &) = delete;
    ~FakeSyncServer();

    /// The highest revision given so far (0 before the first store).
    qint64 currentRevision() const { return m_revision; }
    /// Every row of `userId`, tombstones included, by sync id, each with its stored revision.
    QHash<QString, SyncNodePayload> rows(const QString &userId) const { return m_rows.value(userId); }
    std::optional<SyncNodePayload> row(const QString &userId, const QString &syncId) const;

    /// Stores one version of a row for `userId` (replacing every field) under a new revision and
    /// announces it to the subscribed devices of that user. Tests also use it to play another device.
    SyncNodePayload store(const QString &userId, SyncNodePayload payload);
    /// What a device's push does with one row: stores it like `store`, unless the server holds a
    /// newer edit of it (a later `updatedAt`), which then stays as it is. Answers the stored row
    /// and whether it is the one sent.
    std::pair<SyncNodePayload, bool> upsert(const QString &userId, SyncNodePayload payload);
    /// Rows of `userId` above `sinceRevision`, in ascending revision.
    QList<SyncNodePayload> since(const QString &userId, qint64 sinceRevision) const;

    // Network timing
    void setManualNetwork(bool manual) { m_manual = manual; }
    bool manualNetwork() const { return m_manual; }
    /// Calls waiting for their answer.
    int pendingCalls() const { return int(m_pending.size()); }
    /// Lets the waiting call at `index` answer (it runs until its next wait or its end).
    void resumeCall(int index);
    /// Lets every waiting call answer, including calls started meanwhile.
    void resumeAll();

    // Used by FakeSyncBackend
    void attach(FakeSyncBackend *backend) { m_backends.append(backend); }
    void detach(FakeSyncBackend *backend) { m_backends.removeAll(backend); }
#ifndef Q_MOC_RUN
    struct Gate
    {
        FakeSyncServer *server;
        bool await_ready() const noexcept { return !server->m_manual; }
        void await_suspend(std::coroutine_handle<> handle) { server->m_pending.append(handle); }
        void await_resume() const noexcept {}
    };
    /// Awaited by a call before it answers; passes at once unless the network is manual.
    Gate answerGate() { return Gate{this}; }
#endif

private:
    QHash<QString, QHash<QString, SyncNodePayload>> m_rows;
    qint64 m_revision = 0;
    QList<QPointer<FakeSyncBackend>> m_backends;
    bool m_manual = false;
#ifndef Q_MOC_RUN
    QList<std::coroutine_handle<>> m_pending;
#endif
};

/// One device's view of the fake server: a `SyncBackend` with a signed-in user that can be told to
/// fail calls, to acknowledge only some rows, and to drop, hold back or reorder live events.
class FakeSyncBackend : public SyncBackend
{
    Q_OBJECT

public:
    explicit FakeSyncBackend(FakeSyncServer *server, QObject *parent = nullptr);
    ~FakeSyncBackend() override;

    void signIn(const QString &userId);
    void signOut();

    bool isAuthenticated() const override { return m_userId.has_value(); }
    std::optional<QString> currentUserId() const override { return m_userId; }
    bool keepsSessionAcrossRuns() const override { return m_keepsSessions; }
    /// Pretends the machine has no keychain: a sign-in lasts for this run only.
    void setKeepsSessions(bool keeps) { m_keepsSessions = keeps; }
    QCoro::Task<SyncAcks> push(QList<SyncNodePayload> payloads) override;
    QCoro::Task<SyncPullResult> pull(qint64 sinceRevision) override;

    // Failures
    /// The next `times` pushes fail with `message` before the server stores anything.
    void failNextPush(const QString &message = QStringLiteral("push refused by the test server"), int times = 1);
    /// The next push stores its rows and then fails, as when the answer is lost on the way back.
    void failNextPushAfterStore(const QString &message = QStringLiteral("connection lost after upload"));
    /// The next `times` pulls fail with `message`.
    void failNextPull(const QString &message = QStringLiteral("pull refused by the test server"), int times = 1);
    /// Rows stored by a push are acknowledged only when `filter` says so (all when empty).
    void setAckFilter(std::function<bool(const SyncNodePayload &)> filter) { m_ackFilter = std::move(filter); }
    /// Runs after a push stored its rows and before it answers (for edits "during" a push).
    void setDuringPush(std::function<QCoro::Task<>()> hook) { m_duringPush = std::move(hook); }

    // Live events
    /// Every event from now on is lost.
    void setDropEvents(bool drop) { m_dropAll = drop; }
    /// The next `count` events are lost.
    void dropNextEvents(int count) { m_dropNext += count; }
    /// Events are kept back until `releaseHeld` (in any order the test chooses).
    void setHoldEvents(bool hold) { m_hold = hold; }
    int heldCount() const { return int(m_held.size()); }
    QList<SyncNodePayload> held() const { return m_held; }
    /// Delivers the held event at `index`.
    void releaseHeld(int index);
    /// Delivers every held event in the order they arrived.
    void releaseAllHeld();
    /// Throws the held event at `index` away.
    void dropHeld(int index)
    {
        if (index >= 0 && index < m_held.size()) {
            m_held.removeAt(index);
            ++m_eventsDropped;
        }
    }
    /// Throws every held event away.
    void discardHeld()
    {
        m_eventsDropped += m_held.size();
        m_held.clear();
    }
    /// The live stream reports a failure (it keeps running).
    void failStream(const QString &error) { Q_EMIT streamFailed(error); }

    // What happened
    int pushCalls() const { return m_pushCalls; }
    int pullCalls() const { return m_pullCalls; }
    int channelOpens() const { return m_channelOpens; }
    QList<QList<SyncNodePayload>> pushedBatches() const { return m_pushedBatches; }
    QList<qint64> pullWatermarks() const { return m_pullWatermarks; }
    int eventsDelivered() const { return m_eventsDelivered; }
    int eventsDropped() const { return m_eventsDropped; }

    /// Called by the server for each row stored for this device's user.
    void receive(const SyncNodePayload &stored);

protected:
    void openChannel() override { ++m_channelOpens; }

private:
    void deliver(const SyncNodePayload &payload);

    FakeSyncServer *m_server;
    std::optional<QString> m_userId;
    QList<QString> m_pushFailures;
    std::optional<QString> m_pushFailureAfterStore;
    QList<QString> m_pullFailures;
    std::function<bool(const SyncNodePayload &)> m_ackFilter;
    std::function<QCoro::Task<>()> m_duringPush;
    bool m_dropAll = false;
    int m_dropNext = 0;
    bool m_hold = false;
    QList<SyncNodePayload> m_held;
    int m_pushCalls = 0;
    bool m_keepsSessions = true;
    int m_pullCalls = 0;
    int m_channelOpens = 0;
    int m_eventsDelivered = 0;
    int m_eventsDropped = 0;
    QList<QList<SyncNodePayload>> m_pushedBatches;
    QList<qint64> m_pullWatermarks;
};

/// One device of a sync test: its own database file and repository, a fake backend on the shared
/// server signed in as `userId`, and a sync engine over both.
struct FakeDevice
{
    TempStore store;
    FakeSyncBackend backend;
    SyncManager manager;

    FakeDevice(FakeSyncServer *server, const QString &userId = QStringLiteral("user-1"))
        : backend(server), manager(&backend, store.repo.get())
    {
        backend.signIn(userId);
    }
    NodeRepository &repo() { return *store.repo; }
};

} // namespace twiglore::test
