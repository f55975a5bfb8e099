#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include "store/sync_records.h"

namespace twiglore {

/// A live listener on a backend's change events. Cancelling it (or destroying it, or destroying
/// the context object it was made for) stops the callbacks; the backend's channel stays open.
class SyncSubscription
{
public:
    SyncSubscription() = default;
    SyncSubscription(QMetaObject::Connection onChange, QMetaObject::Connection onError)
        : m_change(std::move(onChange)), m_error(std::move(onError)) {}
    SyncSubscription(SyncSubscription &&other) noexcept { *this = std::move(other); }
    SyncSubscription &operator=(SyncSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_change = std::exchange(other.m_change, {});
            m_error = std::exchange(other.m_error, {});
        }
        return *this;
    }
    SyncSubscription(const SyncSubscription &) = delete;
    SyncSubscription &operator=(const SyncSubscription &) = delete;
    ~SyncSubscription() { cancel(); }

    bool isActive() const { return bool(m_change); }
    void cancel()
    {
        QObject::disconnect(m_change);
        QObject::disconnect(m_error);
        m_change = {};
        m_error = {};
    }

private:
    QMetaObject::Connection m_change;
    QMetaObject::Connection m_error;
};

/// The remote side of cloud sync. The engine is written only against this contract:
///
/// - every stored row version gets a server revision greater than any revision given before that
///   is visible to the same user, so a pull from a watermark returns every row changed after the
///   pull that produced it;
/// - `push` answers, for each stored row, the revision of the version just stored;
/// - tombstones stay on the server as rows with `deleted` true; sync never removes rows;
/// - `pull` and the change events carry only the signed-in user's rows.
class SyncBackend : public QObject
{
    Q_OBJECT

public:
    using ChangeHandler = std::function<void(const SyncNodePayload &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    explicit SyncBackend(QObject *parent = nullptr) : QObject(parent) {}
    ~SyncBackend() override = default;

    /// A user is signed in: the backend holds a current login session. Read at the moment of the
    /// call; the engine asks before every operation.
    virtual bool isAuthenticated() const = 0;
    /// The signed-in user's id, or nothing when signed out.
    virtual std::optional<QString> currentUserId() const = 0;
    /// A sign-in survives a restart of the program (false: no keychain keeps it).
    virtual bool keepsSessionAcrossRuns() const { return true; }
    /// Which server this is (the project's address), so that a device can tell whose rows it holds.
    virtual QString projectUrl() const { return QString(); }

    /// Stores each payload under its sync id (replacing every field of an existing row) and answers
    /// the revision stored for each acknowledged row. Payloads come parents first. An empty list
    /// answers an empty map without contacting the server. Throws when nobody is signed in or the
    /// server refuses.
    virtual QCoro::Task<SyncAcks> push(QList<SyncNodePayload> payloads) = 0;
    /// Every row of the signed-in user with a revision greater than `sinceRevision`, in ascending
    /// revision order. Throws on any transport, server or parse failure.
    virtual QCoro::Task<SyncPullResult> pull(qint64 sinceRevision) = 0;
    /// Ends every push and pull under way at once: each throws `StoppedError` to its caller, which
    /// gets none of its answer. Pushes and pulls also end so when the signed-in account signs out
    /// or changes, and when the backend goes away. Later calls work as usual.
    virtual void stopTransfers() {}

    /// Starts delivering change events (one per row inserted or updated on the server by any
    /// device, this one included) to `onChange`, and failures of the live stream to `onError`,
    /// until the returned subscription is cancelled or `context` is destroyed. The first call opens
    /// the live channel; later calls listen to the same one. Handlers run from the event loop,
    /// never inside a backend call.
    SyncSubscription subscribe(QObject *context, ChangeHandler onChange, ErrorHandler onError)
    {
        if (!m_channelOpen) {
            m_channelOpen = true;
            openChannel();
        }
        auto change = connect(
            this, &SyncBackend::changeReceived, context,
            [handler = std::move(onChange)](const SyncNodePayload &p) { handler(p); },
            Qt::QueuedConnection);
        auto error = connect(
            this, &SyncBackend::streamFailed, context,
            [handler = std::move(onError)](const QString &text) { if (handler) handler(text); },
            Qt::QueuedConnection);
        return SyncSubscription(std::move(change), std::move(error));
    }

    /// The live channel was opened by a first `subscribe`.
    bool isChannelOpen() const { return m_channelOpen; }

Q_SIGNALS:
    /// One row stored on the server by any device. Listeners normally use `subscribe`.
    void changeReceived(const twiglore::SyncNodePayload &payload);
    /// The live stream reported a failure; it keeps running.
    void streamFailed(const QString &error);
    /// Sign-in, sign-out or a session change: `isAuthenticated` and `currentUserId` may differ now.
    void authStateChanged();
    /// A live event announced a change that it could not carry (too large for the channel, or
    /// incomplete): what changed must be pulled.
    void pullWanted();

protected:
    /// Opens the live channel once, on the first `subscribe`; it stays open for the rest of the run.
    /// A backend then announces each change with `changeReceived` and each stream failure with
    /// `streamFailed`.
    virtual void openChannel() = 0;

private:
    bool m_channelOpen = false;
};

} // namespace twiglore
