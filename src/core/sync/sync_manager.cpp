#include "sync_manager.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include "model/async.h"
#include "model/errors.h"
#include "store/backups.h"
#include "store/node_repository.h"
#include "store/worker_store.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define TWIGLORE_HAVE_BACKTRACE 1
#endif

namespace twiglore {

namespace {

// The call stack where the failure was caught, for the debug line. C++ exceptions carry no
// trace of their own, so this is the best the debug console can get without a debugger.
QString stackTrace()
{
#ifdef TWIGLORE_HAVE_BACKTRACE
    void *frames[32];
    const int count = backtrace(frames, 32);
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return QStringLiteral("(no stack trace)");
    QStringList lines;
    for (int i = 1; i < count; ++i)
        lines.append(QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i])));
    free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return QStringLiteral("(no stack trace)");
#endif
}

/// Waits in line behind the sync run under way (SyncManager::endRun resumes it).
struct TurnAwaiter
{
    std::vector<std::coroutine_handle<>> *line;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { line->push_back(waiting); }
    void await_resume() const noexcept {}
};

QString watermarkKey()
{
    return QString::fromLatin1(SyncManager::kWatermarkKey);
}

} // namespace

SyncManager::SyncManager(SyncBackend *backend, NodeRepository *repository, QObject *parent)
    : QObject(parent), m_backend(backend), m_repository(repository)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    // The run's result is dropped; its failure is already in `lastError` and the debug output, and
    // a failed run is tried again later (runAndRetry).
    connect(&m_debounce, &QTimer::timeout, this, &SyncManager::startSyncNow);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SyncManager::startSyncNow);
    // A live event too large to carry its row: fetch the row the ordinary way.
    if (backend) {
        connect(backend, &SyncBackend::pullWanted, this, [this] {
            if (m_subscription.isActive())
                startPull();
        });
    }
    // After a restore the watermark and the account are the restored file's: pulling on from the
    // replaced content's watermark would skip the server rows in between for good.
    if (repository) {
        Backups::onRestored(&repository->helper(), this, [this] {
            detachTask(loadWatermark(), lcSync, "SyncManager: reading the restored watermark failed:");
        });
    }
}

SyncManager::~SyncManager()
{
    // Runs under way end here (their requests stopped), each at its next step: none stays
    // suspended on an answer for good, and none resumes into a manager that is gone.
    *m_alive = false;
    m_debounce.stop();
    m_retry.stop();
    if (m_backend)
        m_backend->stopTransfers();
    // Runs waiting their turn go on, find the manager gone and end.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waitingRuns, {});
    for (const std::coroutine_handle<> &run : waiting)
        run.resume();
}

void SyncManager::noteStopped(const char *what)
{
    qCDebug(lcSync) << what << "stopped before its answer";
    setStatus(SyncStatus::Idle);
}

bool SyncManager::isAuthenticated() const
{
    return m_backend && m_backend->isAuthenticated();
}

std::optional<SyncManager::Account> SyncManager::currentAccount() const
{
    if (!isAuthenticated())
        return std::nullopt;
    const std::optional<QString> user = m_backend->currentUserId();
    if (!user)
        return std::nullopt;
    return Account{user->toLower(), m_backend->projectUrl()};
}

QList<std::pair<QString, QString>> SyncManager::accountSettings(const Account &account) const
{
    return {std::make_pair(QString::fromLatin1(kAccountUserKey), account.userId),
            std::make_pair(QString::fromLatin1(kAccountProjectKey), account.projectUrl)};
}

bool SyncManager::accountChoicePending() const
{
    return m_pendingFor && m_pendingFor == currentAccount();
}

void SyncManager::setPendingFor(std::optional<Account> account)
{
    if (account == m_pendingFor)
        return;
    m_pendingFor = std::move(account);
    Q_EMIT changed();
}

QCoro::Task<bool> SyncManager::checkAccount(bool adoptUnrecorded)
{
    const std::optional<Account> current = currentAccount();
    if (!current)
        co_return false;
    if (m_owner == current) {
        setPendingFor(std::nullopt);
        co_return true;
    }
    const Alive alive = this->alive();
    const qint64 synced = co_await m_repository->countSyncedRows();
    if (!*alive)
        co_return false;
    if (currentAccount() != current)
        co_return false; // signed out or in as somebody else meanwhile
    if (m_owner == current) {
        setPendingFor(std::nullopt); // claimed by an overlapping check
        co_return true;
    }
    // Another account's rows (or rows of an unknown account) are never mixed into this one.
    if (synced > 0 && (m_owner || !adoptUnrecorded)) {
        setPendingFor(current);
        co_return false;
    }
    QList<std::pair<QString, QString>> settings = accountSettings(*current);
    // The watermark counted another account's revisions (or nobody knows whose): start from 0.
    const bool resetWatermark = synced == 0;
    if (resetWatermark)
        settings.prepend(std::make_pair(watermarkKey(), QStringLiteral("0")));
    co_await m_repository->setSettings(settings);
    if (!*alive)
        co_return false;
    if (resetWatermark)
        m_lastRevision = 0;
    m_owner = current;
    setPendingFor(std::nullopt);
    co_return true;
}

QCoro::Task<bool> SyncManager::mayRun()
{
    const Alive alive = this->alive();
    try {
        auto check = checkAccount();
        co_return co_await std::move(check);
    } catch (const std::exception &e) {
        if (*alive)
            recordFailure("SyncManager.checkAccount error: ", e);
    }
    co_return false;
}

QCoro::Task<SyncResult> SyncManager::mergeLocalIntoAccount()
{
    const std::optional<Account> current = currentAccount();
    if (!current)
        co_return SyncResult{};
    m_lastError.reset();
    const Alive alive = this->alive();
    try {
        QList<std::pair<QString, QString>> settings = accountSettings(*current);
        settings.prepend(std::make_pair(watermarkKey(), QStringLiteral("0")));
        co_await m_repository->restageAll(settings);
    } catch (const std::exception &e) {
        if (!*alive)
            co_return SyncResult{};
        recordFailure("SyncManager.mergeLocalIntoAccount error: ", e);
        co_return SyncResult{0, 0, m_lastError};
    }
    if (!*alive)
        co_return SyncResult{};
    m_lastRevision = 0;
    m_owner = current;
    setPendingFor(std::nullopt);
    auto run = syncNow();
    co_return co_await std::move(run);
}

void SyncManager::setStatus(SyncStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT changed();
    updateAttention();
}

QString SyncManager::attention() const
{
    if (!isAuthenticated()) {
        // Only a device that synced before misses it.
        if (!m_owner)
            return QString();
        if (m_backend && !m_backend->keepsSessionAcrossRuns())
            return QCoreApplication::translate("SyncManager", "Signed out: no keychain keeps the sign-in");
        return QCoreApplication::translate("SyncManager", "Signed out of cloud sync");
    }
    if (m_status == SyncStatus::Error)
        return QCoreApplication::translate("SyncManager", "Sync is failing: %1").arg(m_lastError.value_or(QString()));
    if (m_status == SyncStatus::Idle && m_lastError)
        return QCoreApplication::translate("SyncManager", "Offline: %1").arg(*m_lastError);
    return QString();
}

void SyncManager::updateAttention()
{
    const QString now = attention();
    if (now == m_attention)
        return;
    m_attention = now;
    Q_EMIT attentionChanged();
}

void SyncManager::fireRemoteApplied()
{
    // Queued, like the store's local-change event: a listener never runs inside a sync step.
    QMetaObject::invokeMethod(this, &SyncManager::remoteApplied, Qt::QueuedConnection);
}

QString SyncManager::redactSecrets(QString text)
{
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]{4,}\\.[A-Za-z0-9_-]+\\.?[A-Za-z0-9_-]*"));
    static const QRegularExpression bearer(QStringLiteral("(Bearer)\\s+[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression named(
        QStringLiteral("((?:access_token|refresh_token|apikey|api_key|password|token)[\"']?\\s*[:=]\\s*[\"']?)"
                       "[^\\s\"'&,;}]+"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(jwt, QStringLiteral("[redacted]"));
    text.replace(bearer, QStringLiteral("\\1 [redacted]"));
    text.replace(named, QStringLiteral("\\1[redacted]"));
    return text;
}

void SyncManager::writeDebugLine(const char *prefix, const QString &error)
{
    qCDebug(lcSync).noquote() << QString::fromLatin1(prefix) + redactSecrets(error) + QLatin1Char('\n') + stackTrace();
}

void SyncManager::recordFailure(const char *prefix, const std::exception &e)
{
    m_lastError = redactSecrets(errorText(e));
    writeDebugLine(prefix, errorText(e));
    setStatus(SyncStatus::Error);
}

QCoro::Task<> SyncManager::loadWatermark()
{
    const Alive alive = this->alive();
    const std::optional<QString> user = co_await m_repository->getSetting(QString::fromLatin1(kAccountUserKey));
    const std::optional<QString> project = co_await m_repository->getSetting(QString::fromLatin1(kAccountProjectKey));
    if (!*alive)
        co_return;
    m_owner.reset();
    if (user && !user->isEmpty())
        m_owner = Account{*user, project.value_or(QString())};
    const std::optional<QString> synced = co_await m_repository->getSetting(QString::fromLatin1(kLastSyncedKey));
    if (!*alive)
        co_return;
    m_lastSyncedAt = synced ? DateTime::parse(*synced) : std::nullopt;
    const std::optional<QString> stored = co_await m_repository->getSetting(watermarkKey());
    if (!*alive)
        co_return;
    bool ok = false;
    const qint64 value = stored ? stored->toLongLong(&ok) : 0;
    m_lastRevision = ok ? value : 0;
}

QCoro::Task<> SyncManager::storeWatermark(qint64 revision)
{
    m_lastRevision = revision;
    co_await m_repository->setSetting(watermarkKey(), QString::number(revision));
}

void SyncManager::syncDebounced()
{
    m_debounce.start();
}

QCoro::Task<SyncResult> SyncManager::syncNow()
{
    if (!isAuthenticated())
        co_return SyncResult{};
    const Alive alive = this->alive();
    while (m_running) {
        TurnAwaiter turn{&m_waitingRuns};
        co_await turn;
        if (!*alive)
            co_return SyncResult{};
    }
    m_running = true;
    SyncResult result;
    try {
        auto run = runOnce();
        result = co_await std::move(run);
    } catch (...) {
        if (*alive)
            endRun();
        throw;
    }
    if (*alive)
        endRun();
    co_return result;
}

void SyncManager::endRun()
{
    m_running = false;
    // The first to go on starts its run; the others wait again behind it.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waitingRuns, {});
    for (const std::coroutine_handle<> &run : waiting)
        run.resume();
}

QCoro::Task<SyncResult> SyncManager::runOnce()
{
    if (!isAuthenticated())
        co_return SyncResult{};
    const Alive alive = this->alive();
    auto check = mayRun();
    const bool mine = co_await std::move(check);
    if (!*alive)
        co_return SyncResult{};
    if (!mine) {
        if (accountChoicePending())
            co_return SyncResult{0, 0, QString::fromLatin1(kAccountChoiceError)};
        if (m_status == SyncStatus::Error)
            co_return SyncResult{0, 0, m_lastError};
        co_return SyncResult{}; // signed out meanwhile
    }
    auto pulling = pull();
    const qint64 pulled = co_await std::move(pulling);
    if (!*alive)
        co_return SyncResult{};
    if (m_status == SyncStatus::Error)
        co_return SyncResult{0, pulled, m_lastError};
    auto pushing = push();
    const qint64 pushed = co_await std::move(pushing);
    if (!*alive)
        co_return SyncResult{};
    if (m_status == SyncStatus::Error)
        co_return SyncResult{pushed, pulled, m_lastError};
    co_return SyncResult{pushed, pulled, std::nullopt};
}

namespace {
// Rows from which a first pull is worth a thread of its own.
constexpr qsizetype kLargeBatch = 1000;
} // namespace

QCoro::Task<qint64> SyncManager::pull()
{
    if (!isAuthenticated())
        co_return 0;
    const Alive alive = this->alive();
    auto check = mayRun();
    const bool mine = co_await std::move(check);
    if (!*alive || !mine)
        co_return 0;
    // The rows are this account's: should the device become another's meanwhile, they are dropped.
    const std::optional<Account> account = m_owner;
    m_lastError.reset();
    setStatus(SyncStatus::Pulling);
    try {
        auto fetch = m_backend->pull(m_lastRevision);
        const SyncPullResult result = co_await std::move(fetch);
        if (!*alive)
            co_return 0;
        if (m_owner != account)
            throw StoppedError(QStringLiteral("The device's account changed during the pull."));
        // The whole batch, its relink and the new watermark go in together: a failure leaves
        // neither half a batch nor a watermark ahead of the rows.
        NodeRepository::RemoteBatchOptions options;
        options.settings.append(std::make_pair(watermarkKey(), QString::number(result.maxRevision)));
        // The first pull of a device brings the whole tree; a large one is applied off the window's
        // thread. Small batches take less than a frame where they are.
        const bool first = m_lastRevision == 0;
        NodeRepository::RemoteBatchResult applied;
        if (first && result.nodes.size() >= kLargeBatch) {
            auto apply = applyLargeBatch(result.nodes, options, LongWork::FirstPull);
            applied = co_await std::move(apply);
        } else {
            auto apply = m_repository->applyRemoteBatch(result.nodes, options);
            applied = co_await std::move(apply);
        }
        if (!*alive)
            co_return 0;
        m_lastRevision = result.maxRevision;
        afterApply(applied, true);
        co_await noteSynced(true);
        if (!*alive)
            co_return 0;
        setStatus(SyncStatus::Idle);
        co_return applied.applied;
    } catch (const StoppedError &) {
        if (*alive)
            noteStopped("pull");
    } catch (const std::exception &e) {
        if (*alive)
            recordFailure("SyncManager.pull error: ", e);
    }
    co_return 0;
}

QCoro::Task<qint64> SyncManager::push()
{
    if (!isAuthenticated())
        co_return 0;
    const Alive alive = this->alive();
    auto check = mayRun();
    const bool mine = co_await std::move(check);
    if (!*alive || !mine)
        co_return 0;
    // Acknowledgements are this account's revisions: should the device become another's
    // meanwhile, they are not recorded (the rows stay dirty).
    const std::optional<Account> account = m_owner;
    m_lastError.reset();
    setStatus(SyncStatus::Pushing);
    try {
        qint64 pushed = 0;
        // A push the server refuses (it holds a version this device has not seen) brings that
        // version back; it is merged here and the merge goes out at once. Each round needs another
        // device to have pushed in between, so a few rounds settle it; what is left waits for the
        // next run.
        for (int round = 0; round < kPushRounds; ++round) {
            // Signed out between rounds: the rest waits for the next sign-in.
            if (round > 0 && currentAccount() != account)
                break;
            auto reading = m_repository->getDirtyNodes();
            const QList<DirtyNode> dirty = co_await std::move(reading);
            if (!*alive)
                co_return 0;
            if (dirty.isEmpty())
                break;
            const QList<DirtyNode> ordered = topoSort(dirty);
            QList<SyncNodePayload> payloads;
            payloads.reserve(ordered.size());
            for (const DirtyNode &row : ordered)
                payloads.append(toPayload(row));

            auto sending = m_backend->push(payloads);
            const SyncAcks acks = co_await std::move(sending);
            if (!*alive)
                co_return 0;
            if (m_owner != account)
                throw StoppedError(QStringLiteral("The device's account changed during the push."));

            // A row is clean again only with the `updated_at` it had when it was read, so an edit
            // made while the push was on its way keeps the row dirty for the next run; either way
            // what was sent becomes the row's base.
            QList<NodeRepository::SyncMark> marks;
            marks.reserve(acks.size());
            for (qsizetype i = 0; i < ordered.size(); ++i) {
                const DirtyNode &row = ordered.at(i);
                const auto ack = acks.constFind(*row.node->syncId);
                if (ack == acks.constEnd())
                    continue;
                const QString updatedAt =
                    row.storedUpdatedAt.isEmpty() ? row.node->updatedAt.toUtcIso() : row.storedUpdatedAt;
                marks.append({*row.node->syncId, *ack, updatedAt, payloads.at(i)});
            }
            co_await m_repository->markSyncedBatch(marks);
            if (!*alive)
                co_return 0;
            pushed += acks.size();
            if (acks.superseded.isEmpty())
                break;
            // Rows the server kept in place of the sent ones: merged here like pulled rows (also
            // when the watermark is past them).
            auto merging = m_repository->applyRemoteBatch(acks.superseded, NodeRepository::RemoteBatchOptions());
            const auto applied = co_await std::move(merging);
            if (!*alive)
                co_return 0;
            afterApply(applied, false);
            if (applied.mergedDirty == 0)
                break;
        }
        if (pushed > 0) {
            co_await noteSynced(true);
            if (!*alive)
                co_return 0;
        }
        setStatus(SyncStatus::Idle);
        co_return pushed;
    } catch (const StoppedError &) {
        if (*alive)
            noteStopped("push");
    } catch (const std::exception &e) {
        if (*alive)
            recordFailure("SyncManager.push error: ", e);
    }
    co_return 0;
}

QCoro::Task<> SyncManager::noteSynced(bool store)
{
    m_lastSyncedAt = DateTime::nowUtc();
    if (store)
        co_await m_repository->setSetting(QString::fromLatin1(kLastSyncedKey), m_lastSyncedAt->toUtcIso());
}

void SyncManager::afterApply(const NodeRepository::RemoteBatchResult &result, bool scheduleMergedPush)
{
    if (result.applied > 0 || result.relinked > 0)
        fireRemoteApplied();
    for (const QString &title : result.keptBoth)
        Q_EMIT notice(QCoreApplication::translate("SyncManager", "Both versions of a passage in \"%1\" were kept.")
                          .arg(title));
    if (scheduleMergedPush && result.mergedDirty > 0)
        Q_EMIT mergedRowsWaiting();
}

QList<DirtyNode> SyncManager::topoSort(const QList<DirtyNode> &dirty)
{
    QSet<QString> dirtyIds;
    for (const DirtyNode &row : dirty) {
        if (row.node->syncId)
            dirtyIds.insert(*row.node->syncId);
    }
    QSet<QString> emitted;
    std::vector<bool> done(dirty.size(), false);
    QList<DirtyNode> out;
    out.reserve(dirty.size());

    bool progressed = true;
    while (out.size() < dirty.size() && progressed) {
        progressed = false;
        for (qsizetype i = 0; i < dirty.size(); ++i) {
            if (done[i])
                continue;
            const DirtyNode &row = dirty[i];
            if (row.parentSyncId && dirtyIds.contains(*row.parentSyncId) && !emitted.contains(*row.parentSyncId))
                continue;
            out.append(row);
            done[i] = true;
            if (row.node->syncId)
                emitted.insert(*row.node->syncId);
            progressed = true;
        }
    }
    // Parent links among dirty rows that form a cycle: send them anyway, in input order.
    for (qsizetype i = 0; i < dirty.size(); ++i) {
        if (!done[i])
            out.append(dirty[i]);
    }
    return out;
}

SyncNodePayload SyncManager::toPayload(const DirtyNode &dirty)
{
    const TreeNode &node = *dirty.node;
    SyncNodePayload payload;
    payload.syncId = node.syncId.value_or(QString());
    payload.parentSyncId = dirty.parentSyncId;
    payload.title = node.title;
    payload.content = node.content;
    payload.sortOrder = node.sortOrder;
    payload.isExpanded = node.isExpanded;
    payload.isCode = node.isCode;
    payload.isTask = node.isTask;
    payload.completed = node.completed;
    payload.dueDate = node.dueDate;
    payload.repeatRule = node.repeatRule;
    payload.createdAt = node.createdAt;
    payload.updatedAt = node.updatedAt;
    payload.deleted = node.syncDeleted;
    payload.revision = std::nullopt;
    payload.baseRevision = dirty.baseRevision;
    return payload;
}

void SyncManager::startRealtime()
{
    if (!isAuthenticated() || m_subscription.isActive())
        return;
    m_subscription = m_backend->subscribe(
        this, [this](const SyncNodePayload &payload) { handleRealtime(payload); },
        [this](const QString &error) { onStreamError(error); });
}

void SyncManager::stopRealtime()
{
    m_subscription.cancel();
}

QCoro::Task<> SyncManager::handleRealtime(SyncNodePayload payload)
{
    const Alive alive = this->alive();
    try {
        // Another account's rows are here: nothing is applied until the user has chosen.
        auto check = checkAccount();
        const bool mine = co_await std::move(check);
        if (!*alive || !mine)
            co_return;
        // Applied like a one-row pull, except that the watermark stays: only pulls move it, so
        // rows this device missed while the channel was quiet still arrive with the next pull.
        // A late event older than what this device already holds is left alone.
        NodeRepository::RemoteBatchOptions options;
        options.skipStale = true;
        options.seenUpTo = m_lastRevision;
        // No braced list here (GCC 12 rule, CONTRIBUTING.md).
        QList<SyncNodePayload> batch;
        batch.append(payload);
        auto apply = m_repository->applyRemoteBatch(batch, options);
        const auto result = co_await std::move(apply);
        if (!*alive)
            co_return;
        afterApply(result, true);
        co_await noteSynced(false);
    } catch (const std::exception &e) {
        // Realtime never changes the status or the last error; the subscription goes on.
        writeDebugLine("SyncManager realtime apply error: ", errorText(e));
    }
}

void SyncManager::onStreamError(const QString &error)
{
    // Recorded for the panel, but without a notification: the status does not change.
    m_lastError = redactSecrets(error);
    writeDebugLine("SyncManager realtime stream error: ", error);
    updateAttention();
}

QCoro::Task<> SyncManager::replaceLocalFromServer()
{
    if (!isAuthenticated())
        co_return;
    m_lastError.reset();
    setStatus(SyncStatus::Pulling);
    const Alive alive = this->alive();
    try {
        // Everything is fetched before anything local goes: a failed request leaves the table,
        // the tree on screen and the watermark as they were. The rebuild itself is one transaction.
        const std::optional<Account> account = currentAccount();
        auto fetch = m_backend->pull(0);
        const SyncPullResult result = co_await std::move(fetch);
        if (!*alive)
            co_return;
        if (!account || currentAccount() != account)
            throw StateError(QCoreApplication::translate("SyncManager", "The account changed while its notes were being fetched."));
        NodeRepository::RemoteBatchOptions options;
        options.replaceAll = true;
        options.settings.append(std::make_pair(watermarkKey(), QString::number(result.maxRevision)));
        // Afterwards every row on this device is the signed-in account's.
        options.settings.append(accountSettings(*account));
        if (m_cancel)
            m_cancel->store(false);
        options.cancel = m_cancel;
        auto apply = applyLargeBatch(result.nodes, options, LongWork::ReplaceFromServer);
        co_await std::move(apply);
        if (!*alive)
            co_return;
        m_lastRevision = result.maxRevision;
        m_owner = account;
        setPendingFor(std::nullopt);
        fireRemoteApplied();
        setStatus(SyncStatus::Idle);
    } catch (const CancelledError &) {
        // Stopped before the rebuild committed: the store, the tree and the watermark are as
        // they were, and nothing failed.
        if (*alive)
            setStatus(SyncStatus::Idle);
    } catch (const StoppedError &) {
        // Signed out (or closing) before the server's rows came: nothing local changed.
        if (*alive)
            noteStopped("replacing local from the server");
    } catch (const std::exception &e) {
        if (*alive)
            recordFailure("SyncManager.replaceLocalFromServer error: ", e);
    }
}

QCoro::Task<NodeRepository::RemoteBatchResult> SyncManager::applyLargeBatch(QList<SyncNodePayload> payloads,
                                                                            NodeRepository::RemoteBatchOptions options,
                                                                            LongWork work)
{
    const QPointer<SyncManager> self(this);
    const Alive alive = this->alive();
    options.progress = queuedListener([self](LongWork reported, qint64 done, qint64 total) {
        if (self)
            Q_EMIT self->progress(reported, done, total);
    });
    options.progressWork = work;
    const bool backupFirst = options.replaceAll;
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<NodeRepository::RemoteBatchResult>(NodeRepository &)> apply =
        [payloads = std::move(payloads), options, backupFirst](NodeRepository &repo) {
            // The local tree about to be replaced is kept as today's backup first.
            if (backupFirst)
                Backups(&repo.helper()).makeDaily(true);
            return repo.applyRemoteBatch(payloads, options);
        };
    std::optional<NodeRepository::RemoteBatchResult> result;
    std::exception_ptr failure;
    try {
        result = co_await onWorkerStore(&m_repository->helper(), std::move(apply));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Ends the progress shown, which no last report will.
        if (*alive)
            Q_EMIT progress(work, 0, 0);
        std::rethrow_exception(failure);
    }
    co_return *result;
}

QCoro::Task<qint64> SyncManager::pushAllFromScratch()
{
    if (!isAuthenticated())
        co_return 0;
    {
        const Alive alive = this->alive();
        auto check = mayRun();
        const bool mine = co_await std::move(check);
        if (!*alive || !mine)
            co_return 0;
    }
    m_lastError.reset();
    setStatus(SyncStatus::Pushing);
    qint64 flagged = 0;
    const Alive alive = this->alive();
    try {
        flagged = co_await m_repository->markAllDirty();
    } catch (const std::exception &e) {
        if (*alive)
            recordFailure("SyncManager.pushAllFromScratch error: ", e);
        co_return 0;
    }
    if (!*alive)
        co_return flagged;
    auto pushing = push();
    co_await std::move(pushing);
    co_return flagged;
}

QCoro::Task<> SyncManager::resyncFromScratch()
{
    // Another account's watermark stays as it is until the user has chosen.
    const Alive alive = this->alive();
    if (isAuthenticated()) {
        auto check = mayRun();
        const bool mine = co_await std::move(check);
        if (!*alive || !mine)
            co_return;
    }
    // A failure to store the reset watermark reaches the caller.
    co_await storeWatermark(0);
    if (!*alive)
        co_return;
    auto run = syncNow();
    co_await std::move(run);
}

void SyncManager::startPull()
{
    [](SyncManager *self) -> QCoro::Task<> { co_await self->pull(); }(this);
}

void SyncManager::startSyncNow()
{
    [](SyncManager *self) -> QCoro::Task<> { co_await self->runAndRetry(); }(this);
}

QCoro::Task<> SyncManager::runAndRetry()
{
    const Alive alive = this->alive();
    auto run = syncNow();
    const SyncResult result = co_await std::move(run);
    if (!*alive)
        co_return;
    // Signed out or waiting for the account choice: nothing to retry until that changes.
    if (result.error && isAuthenticated() && !accountChoicePending()) {
        m_retry.start(m_retryDelayMs);
        m_retryDelayMs = std::min(m_retryDelayMs * 2, kRetryLongestMs);
    } else if (!result.error) {
        m_retry.stop();
        m_retryDelayMs = kRetryFirstMs;
    }
}

} // namespace twiglore
