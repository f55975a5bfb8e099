/*
 * Plays the hosted server and the devices' connections to it in memory, so sync tests need no
 * network. A push runs each row through `upsert`; an accepted row gets the next revision in
 * `store`, which tells the signed-in backends of that user before the push has answered. Each
 * backend then drops, holds or delivers the event. Pushes and pulls do their work on the server's
 * rows first and wait at the gate afterwards, so a delayed answer describes the moment of the
 * call. The server must outlive its backends, which detach themselves on destruction.
 */
#include "fake_sync_backend.h"

#include <algorithm>

#include "model/errors.h"
#include "store/sync_merge.h"

namespace twiglore::test {

FakeSyncServer::~FakeSyncServer()
{
    // Calls still waiting are abandoned with the server; their coroutines are never resumed.
    m_pending.clear();
}

std::optional<SyncNodePayload> FakeSyncServer::row(const QString &userId, const QString &syncId) const
{
    const auto user = m_rows.constFind(userId);
    if (user == m_rows.constEnd())
        return std::nullopt;
    const auto found = user->constFind(syncId);
    if (found == user->constEnd())
        return std::nullopt;
    return *found;
}

SyncNodePayload FakeSyncServer::store(const QString &userId, SyncNodePayload payload)
{
    // One counter serves all users, so the revisions of a single user may have gaps.
    payload.revision = ++m_revision;
    m_rows[userId].insert(payload.syncId, payload);
    // Copy the list: a receiver may detach itself while being told.
    const QList<QPointer<FakeSyncBackend>> backends = m_backends;
    for (const QPointer<FakeSyncBackend> &backend : backends) {
        // The QPointer turns null if a receiver destroys a backend during this loop.
        if (backend && backend->currentUserId() == userId)
            backend->receive(payload);
    }
    return payload;
}

std::pair<SyncNodePayload, bool> FakeSyncServer::upsert(const QString &userId, SyncNodePayload payload)
{
    // The rule the real server's trigger follows (sync_merge.h): a push based on the stored revision, a
    // new row, or (without a base) a version not older than the stored one is stored.
    const std::optional<SyncNodePayload> existing = row(userId, payload.syncId);
    // A refusal implies a stored row, which is why `existing` can be dereferenced. Nothing is
    // stored, no revision is used up and no event goes out.
    if (!merge::serverAccepts(existing, payload))
        return {*existing, false};
    // The base only matters for the decision above, so it is not kept with the stored row.
    payload.baseRevision.reset();
    return {store(userId, std::move(payload)), true};
}

QList<SyncNodePayload> FakeSyncServer::since(const QString &userId, qint64 sinceRevision) const
{
    QList<SyncNodePayload> out;
    for (const SyncNodePayload &p : m_rows.value(userId)) {
        // The bound is exclusive: asking since 5 gives 6 and up. Rows without a revision are left
        // out, so the sort below can dereference it.
        if (p.revision && *p.revision > sinceRevision)
            out.append(p);
    }
    // The rows come out of a hash, which has no useful order.
    std::sort(out.begin(), out.end(),
              [](const SyncNodePayload &a, const SyncNodePayload &b) { return *a.revision < *b.revision; });
    return out;
}

void FakeSyncServer::resumeCall(int index)
{
    if (index < 0 || index >= m_pending.size())
        return;
    // Taken off the list before it resumes, because the call may reach the gate again or start
    // others that append to the list.
    const std::coroutine_handle<> handle = m_pending.takeAt(index);
    handle.resume();
}

void FakeSyncServer::resumeAll()
{
    while (!m_pending.isEmpty())
        resumeCall(0);
}

FakeSyncBackend::FakeSyncBackend(FakeSyncServer *server, QObject *parent) : SyncBackend(parent), m_server(server)
{
    m_server->attach(this);
}

FakeSyncBackend::~FakeSyncBackend()
{
    m_server->detach(this);
}

void FakeSyncBackend::signIn(const QString &userId)
{
    // Set before the signal, so that slots asking for the current user see the new one.
    m_userId = userId;
    Q_EMIT authStateChanged();
}

void FakeSyncBackend::signOut()
{
    m_userId.reset();
    Q_EMIT authStateChanged();
}

void FakeSyncBackend::failNextPush(const QString &message, int times)
{
    // Messages queue up over several calls, and each push that carries rows uses up one.
    for (int i = 0; i < times; ++i)
        m_pushFailures.append(message);
}

void FakeSyncBackend::failNextPushAfterStore(const QString &message)
{
    m_pushFailureAfterStore = message;
}

void FakeSyncBackend::failNextPull(const QString &message, int times)
{
    for (int i = 0; i < times; ++i)
        m_pullFailures.append(message);
}

QCoro::Task<SyncAcks> FakeSyncBackend::push(QList<SyncNodePayload> payloads)
{
    if (!m_userId)
        throw StateError(QStringLiteral("FakeSyncBackend.push requires authentication"));
    // An empty push returns before it is counted and leaves any planned failure for the next one.
    if (payloads.isEmpty())
        co_return SyncAcks{};
    ++m_pushCalls;
    // Recorded ahead of the planned failure, so the batches include refused pushes.
    m_pushedBatches.append(payloads);
    if (!m_pushFailures.isEmpty())
        throw Error(m_pushFailures.takeFirst());

    // A copy, since `upsert` emits change events at once and a receiver could sign out during the
    // loop.
    const QString user = *m_userId;
    SyncAcks acks;
    for (const SyncNodePayload &payload : payloads) {
        const auto [stored, taken] = m_server->upsert(user, payload);
        if (!taken) {
            acks.superseded.append(stored);
            continue;
        }
        // A row the filter rejects is stored yet appears neither among the acknowledged nor the
        // superseded rows.
        if (!m_ackFilter || m_ackFilter(stored))
            acks.insert(stored.syncId, *stored.revision);
    }
    // The exchange clears the message, so one push fails this way. It skips the hook and the gate
    // below.
    if (m_pushFailureAfterStore)
        throw Error(*std::exchange(m_pushFailureAfterStore, std::nullopt));
    if (m_duringPush)
        co_await m_duringPush();
    co_await m_server->answerGate();
    co_return acks;
}

QCoro::Task<SyncPullResult> FakeSyncBackend::pull(qint64 sinceRevision)
{
    if (!m_userId)
        throw StateError(QStringLiteral("FakeSyncBackend.pull requires authentication"));
    ++m_pullCalls;
    m_pullWatermarks.append(sinceRevision);
    if (!m_pullFailures.isEmpty())
        throw Error(m_pullFailures.takeFirst());
    // Read before the gate: rows stored while the answer waits are missing from this result and
    // must come with a later pull.
    SyncPullResult result = SyncPullResult::fromNodes(m_server->since(*m_userId, sinceRevision), sinceRevision);
    co_await m_server->answerGate();
    co_return result;
}

void FakeSyncBackend::receive(const SyncNodePayload &stored)
{
    // Only a device whose live channel is open hears of changes.
    if (!isChannelOpen())
        return;
    if (m_dropAll || m_dropNext > 0) {
        // Also counts down while all events are being dropped, so the two settings overlap instead
        // of adding up.
        if (m_dropNext > 0)
            --m_dropNext;
        ++m_eventsDropped;
        return;
    }
    if (m_hold) {
        m_held.append(stored);
        return;
    }
    deliver(stored);
}

void FakeSyncBackend::deliver(const SyncNodePayload &payload)
{
    ++m_eventsDelivered;
    Q_EMIT changeReceived(payload);
}

void FakeSyncBackend::releaseHeld(int index)
{
    if (index < 0 || index >= m_held.size())
        return;
    // Removal shifts the later events down by one: after releasing 0, the former 1 is the new 0.
    // Drop settings are not consulted again.
    deliver(m_held.takeAt(index));
}

void FakeSyncBackend::releaseAllHeld()
{
    while (!m_held.isEmpty())
        releaseHeld(0);
}

} // namespace twiglore::test
