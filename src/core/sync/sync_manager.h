#pragma once

#include <exception>
#include <coroutine>
#include <memory>
#include <vector>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "model/progress.h"
#include "store/node_repository.h"
#include "sync_backend.h"
#include "store/sync_records.h"
#include "model/logging.h"

namespace twiglore {

class NodeRepository;

/// The sync engine: pushes the local rows that changed, pulls the server rows above its watermark,
/// applies live change events, and offers the recovery actions of the cloud sync panel. Written
/// only against `SyncBackend` and the sync bookkeeping of `NodeRepository`.
///
/// No operation throws to its caller (except `resyncFromScratch` when the reset watermark cannot
/// be stored): outcomes are read from the result, `status` and `lastError`. Listeners are notified
/// (`changed`) only when `status` changes, or when asked with `notifyListeners` (after sign-in and
/// sign-out, so the panel re-reads `isAuthenticated`).
///
/// The watermark moves only with pulls and the recovery actions. A live event never raises it:
/// rows with lower revisions may not have reached this device yet (a dropped connection, a late
/// delivery), and the next pull must still fetch them.
class SyncManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

    /// idle, pushing, pulling or error.
    Q_PROPERTY(twiglore::SyncStatusType::SyncStatus status READ status NOTIFY changed)
    /// The status as a word: "idle", "pushing", "pulling", "error".
    Q_PROPERTY(QString statusName READ statusName NOTIFY changed)
    /// A run is in progress (pushing or pulling).
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    /// Text of the last failure; empty when there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    /// There is a last failure.
    Q_PROPERTY(bool hasLastError READ hasLastError NOTIFY changed)
    /// The highest server revision pulled (the watermark); 0 before the first pull.
    Q_PROPERTY(qint64 lastRevision READ lastRevision NOTIFY changed)
    /// A user is signed in at the backend.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    /// The signed-in account is not the one this device's synced notes belong to: nothing syncs
    /// until the user replaces them with this account's notes or adds them to this account.
    Q_PROPERTY(bool accountChoicePending READ accountChoicePending NOTIFY changed)
    /// What the outline's indicator says: sync is failing, offline, or signed out on a device
    /// that synced before; empty while all is well (or sync was never used here).
    Q_PROPERTY(QString attention READ attention NOTIFY attentionChanged)

public:
    /// Settings key of the watermark.
    static constexpr auto kWatermarkKey = "sync_last_revision";
    /// Settings keys of the account the watermark and the synced rows belong to.
    static constexpr auto kAccountUserKey = "sync_account_user";
    static constexpr auto kAccountProjectKey = "sync_account_project";
    /// What a run answers while the device holds another account's notes.
    static constexpr auto kAccountChoiceError =
        "This device holds notes synced with another account. Replace them with this account's notes, "
        "or add them to this account.";
    /// Quiet time after the last local change before a debounced run starts.
    static constexpr int kDebounceMs = 2000;
    /// Waits before a failed automatic run is tried again: the first, doubling up to the longest.
    static constexpr int kRetryFirstMs = 1000;
    static constexpr int kRetryLongestMs = 5 * 60 * 1000;
    /// Pushes one run makes at most while the server keeps answering with versions to merge.
    static constexpr int kPushRounds = 3;

    SyncManager(SyncBackend *backend, NodeRepository *repository, QObject *parent = nullptr);
    ~SyncManager() override;

    SyncBackend *backend() const { return m_backend; }
    NodeRepository *repository() const { return m_repository; }

    SyncStatus status() const { return m_status; }
    QString statusName() const { return syncStatusName(m_status); }
    bool busy() const { return m_status == SyncStatus::Pushing || m_status == SyncStatus::Pulling; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    bool hasLastError() const { return m_lastError.has_value(); }
    qint64 lastRevision() const { return m_lastRevision; }
    bool isAuthenticated() const;
    bool accountChoicePending() const;
    QString attention() const;
    /// When this device last heard from the server successfully (a pull, an acknowledged push or
    /// an applied live event); none before the first. Kept across restarts.
    std::optional<DateTime> lastSyncedAt() const { return m_lastSyncedAt; }
    /// Settings key of `lastSyncedAt`.
    static constexpr auto kLastSyncedKey = "sync_last_synced";

    /// Reads the watermark, and the account it belongs to, from the store (0 when absent or not a
    /// number).
    QCoro::Task<> loadWatermark();

    /// Whether the signed-in account may sync this device's rows. A device that holds no synced
    /// rows (or whose rows are this account's) goes on; it is claimed for the account, with the
    /// watermark reset when it was another's. A device holding another account's synced rows waits
    /// for the user's choice (`accountChoicePending`). Rows synced before accounts were recorded
    /// are taken as the signed-in account's only with `adoptUnrecorded` (a session restored at
    /// start-up: the account that synced them); otherwise they too wait for the choice.
    QCoro::Task<bool> checkAccount(bool adoptUnrecorded = false);
    /// The second choice for a device holding another account's notes: every row goes to this
    /// account (all dirty, no server revision, watermark 0), then a full pull and a push.
    QCoro::Task<SyncResult> mergeLocalIntoAccount();

    /// Schedules one `syncNow` two seconds after the last call; each call restarts the wait.
    Q_INVOKABLE void syncDebounced();
    /// A debounced run is waiting.
    bool hasPendingRun() const { return m_debounce.isActive(); }
    /// Pull, then push. Signed out: a no-op result that touches nothing. One run at a time: a run
    /// asked for while another is under way starts when that one has ended (two at once would
    /// send the same dirty rows twice).
    QCoro::Task<SyncResult> syncNow();
    /// A `syncNow` run is under way.
    bool isRunning() const { return m_running; }
    /// Applies the server rows above the watermark; yields the rows that changed the store.
    QCoro::Task<qint64> pull();
    /// Sends the dirty rows parents first; yields the rows the server acknowledged.
    QCoro::Task<qint64> push();

    /// Listens to the backend's live change events (signed in, and not listening yet).
    Q_INVOKABLE void startRealtime();
    /// Stops listening; the backend's channel itself stays open.
    Q_INVOKABLE void stopRealtime();
    bool isRealtimeActive() const { return m_subscription.isActive(); }

    /// Recovery: rebuilds the local table from the server. Unpushed local edits are lost. Also the
    /// first choice for a device holding another account's notes: afterwards the device is this
    /// account's.
    QCoro::Task<> replaceLocalFromServer();
    /// Recovery: flags every row for pushing and pushes; yields the rows newly flagged (also when
    /// the push failed).
    QCoro::Task<qint64> pushAllFromScratch();
    /// Recovery: resets the watermark and runs `syncNow`, so every server row is pulled and relinked.
    QCoro::Task<> resyncFromScratch();

    /// Set while "Replace local from server" applies the server's rows: it stops before it
    /// commits, and the local store stays as it was. Cleared when the next rebuild starts.
    void setCancelToken(CancelToken token) { m_cancel = std::move(token); }

    /// Fire-and-forget forms for QML and screens; a failure is already recorded in `lastError`.
    /// A failed `startSyncNow` run (also a debounced one) is tried again after a wait that starts
    /// at 1 s and doubles up to 5 minutes; a run that succeeds resets the wait. Every run pushes
    /// every dirty row, so edits made offline go out as soon as a retry gets through.
    Q_INVOKABLE void startPull();
    Q_INVOKABLE void startSyncNow();
    /// A retry of a failed run is waiting, and how long the next failure would wait.
    bool hasPendingRetry() const { return m_retry.isActive(); }
    int nextRetryDelayMs() const { return m_retryDelayMs; }

    /// Tells listeners to re-read everything (after sign-in and sign-out).
    Q_INVOKABLE void notifyListeners()
    {
        Q_EMIT changed();
        updateAttention();
    }

    /// The dirty rows with every row after its parent whenever that parent is dirty too, otherwise
    /// in input order; rows whose parent links form a cycle come last, in input order.
    static QList<DirtyNode> topoSort(const QList<DirtyNode> &dirty);
    /// The payload pushed for a dirty row (never carries a revision).
    static SyncNodePayload toPayload(const DirtyNode &dirty);
    /// `text` with anything that looks like an access token, API key or password blanked out.
    static QString redactSecrets(QString text);

Q_SIGNALS:
    /// `status` changed, or a listener was asked to re-read (`notifyListeners`).
    void changed();
    /// Remote rows changed the local store (after a pull, a live event or a rebuild). Queued.
    void remoteApplied();
    /// Remote rows were merged with local changes outside a full run (a pull, a live event): the
    /// merged rows wait to be pushed, like local edits (start-up's wiring treats it as one).
    void mergedRowsWaiting();
    void attentionChanged();
    /// A message for the user about what sync did (a merge that kept both versions of a passage).
    void notice(const QString &text);
    /// How far "Replace local from server" or a first pull has come applying the server's rows.
    void progress(twiglore::LongWork work, qint64 done, qint64 total);

private:
    /// Who a device's synced rows belong to: a user of one server.
    struct Account
    {
        QString userId;
        QString projectUrl;
        bool operator==(const Account &) const = default;
    };
    std::optional<Account> currentAccount() const;
    QList<std::pair<QString, QString>> accountSettings(const Account &account) const;
    void setPendingFor(std::optional<Account> account);
    /// `checkAccount` for the operations, which never throw: a store failure is recorded.
    QCoro::Task<bool> mayRun();

    void setStatus(SyncStatus status);
    /// Announces `attention` when its text differs from the last one announced.
    void updateAttention();
    void fireRemoteApplied();
    /// What follows applying remote rows: the tree reloads, the user hears of passages kept twice,
    /// and (`scheduleMergedPush`) merged rows are announced as waiting to be pushed.
    void afterApply(const NodeRepository::RemoteBatchResult &result, bool scheduleMergedPush);
    void recordFailure(const char *prefix, const std::exception &e);
    static void writeDebugLine(const char *prefix, const QString &error);
    QCoro::Task<> handleRealtime(SyncNodePayload payload);
    QCoro::Task<> runAndRetry();
    void onStreamError(const QString &error);
    QCoro::Task<> storeWatermark(qint64 revision);
    /// Applies a large batch on a worker thread with a connection of its own, so the window keeps
    /// drawing; `replaceAll` first keeps today's backup. Reports as `work`.
    QCoro::Task<NodeRepository::RemoteBatchResult> applyLargeBatch(QList<SyncNodePayload> payloads,
                                                                   NodeRepository::RemoteBatchOptions options,
                                                                   LongWork work);

    /// False once the manager is being destroyed: every run that resumes afterwards stops at its
    /// next step without touching it (CONTRIBUTING.md, liveness). A QPointer would not do: it
    /// still holds the manager while its destructor ends the runs under way.
    using Alive = std::shared_ptr<const bool>;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_running = false;
    /// Runs waiting for the one under way to end; resumed when it does (or the manager goes).
    std::vector<std::coroutine_handle<>> m_waitingRuns;
    /// Ends the run under way and lets the runs waiting for it go on.
    void endRun();
    QCoro::Task<SyncResult> runOnce();
    Alive alive() const { return m_alive; }
    /// A push or pull ended with `StoppedError` (signed out, or the backend closing): nothing
    /// of it was applied, and nothing failed.
    void noteStopped(const char *what);

    QPointer<SyncBackend> m_backend;
    NodeRepository *m_repository;
    CancelToken m_cancel;
    qint64 m_lastRevision = 0;
    SyncStatus m_status = SyncStatus::Idle;
    std::optional<QString> m_lastError;
    SyncSubscription m_subscription;
    QTimer m_debounce;
    QTimer m_retry;
    std::optional<DateTime> m_lastSyncedAt;
    QString m_attention;
    /// Notes a success now; `store`: also in the settings (a live event only notes it).
    QCoro::Task<> noteSynced(bool store);
    int m_retryDelayMs = kRetryFirstMs;
    /// The account the watermark and the synced rows belong to; none before the first claim.
    std::optional<Account> m_owner;
    /// The account that found this device holding another account's rows.
    std::optional<Account> m_pendingFor;
};

} // namespace twiglore
