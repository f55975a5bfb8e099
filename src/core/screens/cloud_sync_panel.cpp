/*
 * Backs the sync section of the settings screen: it turns the state of the sync engine, backend
 * and settings into texts and flags, and runs the user's sync actions. The getters keep no copies;
 * they read the three objects afresh, and one shared `stateChanged` signal tells QML to do so.
 * Each action slot starts a coroutine and returns at once. Most flows take a liveness token before
 * they first suspend and check it before touching the panel again, since the screen can close
 * while they wait. The recovery flows also ask for confirmation first, and outcomes are shown
 * through `showMessage`.
 */
#include "cloud_sync_panel.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>

#include "model/async.h"
#include "model/errors.h"
#include "screen_flows.h"
#include "settings/settings_provider.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_manager.h"
#include "model/logging.h"

namespace twiglore {

namespace {

QString cancelLabel()
{
    return QCoreApplication::translate("CloudSyncPanel", "Cancel");
}

} // namespace

QString syncResultMessage(const SyncResult &result)
{
    // An error wins over the counts: a run that pushed 3 rows and then failed reports only the
    // failure.
    if (result.error)
        return QCoreApplication::translate("CloudSyncPanel", "Sync failed: ") + *result.error;
    if (result.isNoOp())
        return QCoreApplication::translate("CloudSyncPanel", "Nothing to sync.");
    // A zero count is left out, so pushed 0 and pulled 2 gives "Sync complete — pulled 2."
    QStringList parts;
    if (result.pushed > 0)
        parts << QCoreApplication::translate("CloudSyncPanel", "pushed %1").arg(result.pushed);
    if (result.pulled > 0)
        parts << QCoreApplication::translate("CloudSyncPanel", "pulled %1").arg(result.pulled);
    return QCoreApplication::translate("CloudSyncPanel", "Sync complete — ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

// The form is a QObject child of the panel, so it is deleted with it and the raw `m_form` pointer
// stays valid for the panel's whole life.
CloudSyncPanel::CloudSyncPanel(QObject *parent) : ScreenState(parent), m_form(new SignInForm(this))
{
    connect(m_form, &SignInForm::message, this, &CloudSyncPanel::showMessage);
}

CloudSyncPanel::~CloudSyncPanel() = default;

void CloudSyncPanel::setManager(SyncManager *manager)
{
    // Setting the same engine again must not reach the `connect` below, which would add a second
    // connection and emit `stateChanged` twice per change.
    if (manager == m_manager)
        return;
    // Drops the connections from the old engine to this panel only; other listeners of that engine
    // keep theirs.
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    // The form needs both objects, so each setter passes the current pair. Engine and backend can
    // therefore be set in either order, with the other still null at first.
    m_form->setSync(m_manager, m_backend);
    if (m_manager)
        connect(m_manager, &SyncManager::changed, this, &CloudSyncPanel::stateChanged);
    Q_EMIT stateChanged();
}

void CloudSyncPanel::setBackend(SupabaseSyncBackend *backend)
{
    if (backend == m_backend)
        return;
    if (m_backend)
        disconnect(m_backend, nullptr, this, nullptr);
    m_backend = backend;
    m_form->setSync(m_manager, m_backend);
    // The account row reads the address and its confirmation from the backend, so a change of
    // sign-in state has to refresh the panel even if the engine reports nothing.
    if (m_backend)
        connect(m_backend, &SyncBackend::authStateChanged, this, &CloudSyncPanel::stateChanged);
    Q_EMIT stateChanged();
}

void CloudSyncPanel::setSettings(SettingsProvider *settings)
{
    if (settings == m_settings)
        return;
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &SettingsProvider::changed, this, &CloudSyncPanel::stateChanged);
    Q_EMIT stateChanged();
}

bool CloudSyncPanel::signedIn() const
{
    return m_manager && m_manager->isAuthenticated();
}

QString CloudSyncPanel::accountTitle() const
{
    const std::optional<QString> email = m_backend ? m_backend->currentUserEmail() : std::nullopt;
    return email.value_or(QCoreApplication::translate("CloudSyncPanel", "Signed in"));
}

QString CloudSyncPanel::accountSubtitle() const
{
    if (m_backend && m_backend->isEmailConfirmed())
        return QStringLiteral("Twiglore Cloud");
    return QCoreApplication::translate("CloudSyncPanel", "Twiglore Cloud — email not yet confirmed");
}

QString CloudSyncPanel::lastErrorOrUnknown() const
{
    const std::optional<QString> error = m_manager ? m_manager->lastError() : std::nullopt;
    return error.value_or(QStringLiteral("unknown"));
}

// Picks the first line that applies: a running push or pull, the error status, an error kept from
// earlier, the last sync time, the last revision, then "never". Without an engine the text is
// empty.
QString CloudSyncPanel::describe() const
{
    if (!m_manager)
        return {};
    switch (m_manager->status()) {
    case SyncStatus::Pushing:
        return QCoreApplication::translate("CloudSyncPanel", "Pushing…");
    case SyncStatus::Pulling:
        return QCoreApplication::translate("CloudSyncPanel", "Pulling…");
    case SyncStatus::Error:
        return QCoreApplication::translate("CloudSyncPanel", "Error: ") + lastErrorOrUnknown();
    case SyncStatus::Idle:
        break;
    }
    // Checked before the sync time, so an idle engine that has both a last error and an earlier
    // successful sync shows the error.
    if (const std::optional<QString> error = m_manager->lastError())
        return QCoreApplication::translate("CloudSyncPanel", "Last error: ") + *error;
    // The stamp is converted to local time and written in the short format of the default locale.
    if (const std::optional<DateTime> synced = m_manager->lastSyncedAt())
        return QCoreApplication::translate("CloudSyncPanel", "Last synced %1")
            .arg(QLocale().toString(synced->toQDateTime().toLocalTime(), QLocale::ShortFormat));
    // Reached when no sync time is known; a revision other than 0 still shows that this device has
    // synced, so "Never synced" would be wrong.
    if (m_manager->lastRevision() != 0)
        return QCoreApplication::translate("CloudSyncPanel", "Last revision: %1").arg(m_manager->lastRevision());
    return QCoreApplication::translate("CloudSyncPanel", "Never synced on this device");
}

bool CloudSyncPanel::busy() const
{
    return m_manager && m_manager->busy();
}

bool CloudSyncPanel::autoSync() const
{
    return m_settings && m_settings->autoSync();
}

bool CloudSyncPanel::accountChoicePending() const
{
    return m_manager && m_manager->accountChoicePending();
}

// Without a messenger the text is dropped silently.
void CloudSyncPanel::showMessage(const QString &text)
{
    // Straight to the window's messenger for the standard 4 seconds.
    if (SnackbarMessenger *target = messenger())
        target->show(SnackMessage{text, {}, {}, SnackbarUtils::kDefaultDuration});
}

// Returns before the sync has finished; the outcome arrives later as the flow's own message. The
// other action slots work the same way.
void CloudSyncPanel::syncNow()
{
    detachTask(syncNowFlow(), lcSyncPanel, "CloudSyncPanel sync error:");
}

void CloudSyncPanel::resyncFromScratch()
{
    detachTask(resyncFromScratchFlow(), lcSyncPanel, "CloudSyncPanel resync error:");
}

void CloudSyncPanel::pushAllFromScratch()
{
    detachTask(pushAllFromScratchFlow(), lcSyncPanel, "CloudSyncPanel push-all error:");
}

void CloudSyncPanel::replaceLocalFromServer()
{
    detachTask(replaceLocalFromServerFlow(), lcSyncPanel, "CloudSyncPanel replace error:");
}

void CloudSyncPanel::mergeLocalIntoAccount()
{
    detachTask(mergeLocalIntoAccountFlow(), lcSyncPanel, "CloudSyncPanel merge error:");
}

void CloudSyncPanel::signOut()
{
    detachTask(signOutFlow(), lcSyncPanel, "CloudSyncPanel sign-out error:");
}

// Emits nothing itself: the `autoSync` property is read again when the settings object signals
// `changed`. Without settings the call does nothing.
void CloudSyncPanel::changeAutoSync(bool enabled)
{
    if (m_settings)
        detachTask(m_settings->setAutoSync(enabled), lcSyncPanel, "CloudSyncPanel auto sync error:");
}

// Not a coroutine itself: it reads `m_manager` once and hands on the task of `runInitialSync`, so
// no coroutine frame here refers to the panel.
QCoro::Task<> CloudSyncPanel::initialSync()
{
    // Needs nothing of the panel: it runs to the end even when the settings screen closes, so
    // live updates start either way.
    return runInitialSync(m_manager);
}

QCoro::Task<> CloudSyncPanel::syncNowFlow()
{
    if (!m_manager)
        co_return;
    // Must be taken before the `co_await`, while `this` is certainly valid. Afterwards only locals
    // such as `alive` and `result` may be used until the check has passed.
    const auto alive = liveness();
    const SyncResult result = co_await m_manager->syncNow();
    if (!alive)
        co_return;
    showMessage(syncResultMessage(result));
}

ConfirmRequest CloudSyncPanel::resyncRecovery()
{
    return {QCoreApplication::translate("CloudSyncPanel", "Resync from scratch?"),
            QCoreApplication::translate("CloudSyncPanel", "This re-pulls every record from the server and re-links parent-child relationships "
                                                          "locally. Your local edits that haven't been pushed yet are preserved. Server contents "
                                                          "are NOT touched."),
            QCoreApplication::translate("CloudSyncPanel", "Resync"), cancelLabel()};
}

ConfirmRequest CloudSyncPanel::pushAllRecovery()
{
    return {QCoreApplication::translate("CloudSyncPanel", "Push everything from scratch?"),
            QCoreApplication::translate("CloudSyncPanel", "Marks every local row as needing-to-push and sends them all to the current sync backend. "
                                                          "Use this after switching backends — your local rows think they've already synced to the "
                                                          "previous server, so the new one never receives them.\n\n"
                                                          "Local content is not modified. Server rows will be upserted by sync_id; any matching rows "
                                                          "on the server get replaced with your local copy."),
            QCoreApplication::translate("CloudSyncPanel", "Push everything"), cancelLabel()};
}

// The one recovery whose text warns that unpushed edits are lost, and the only request of the
// three that sets the fifth field.
ConfirmRequest CloudSyncPanel::replaceRecovery()
{
    return {QCoreApplication::translate("CloudSyncPanel", "Replace local from server?"),
            QCoreApplication::translate("CloudSyncPanel", "This deletes EVERY local row and rebuilds the tree from the server. Any local edits that "
                                                          "haven't been pushed yet will be permanently lost."),
            QCoreApplication::translate("CloudSyncPanel", "Replace"), cancelLabel(), true};
}

// Takes the request by value so that the coroutine frame owns it across the wait.
QCoro::Task<bool> CloudSyncPanel::confirmRecovery(ConfirmRequest recovery)
{
    DialogHost *dialogs = host();
    // With nobody to ask, the answer is no, so a recovery action does not run unconfirmed.
    if (!dialogs) {
        qCWarning(lcSyncPanel) << "no dialog host: recovery action not confirmed";
        co_return false;
    }
    co_return co_await dialogs->confirm(std::move(recovery));
}

QCoro::Task<> CloudSyncPanel::resyncFromScratchFlow()
{
    if (!m_manager)
        co_return;
    const auto alive = liveness();
    const bool yes = co_await confirmRecovery(resyncRecovery());
    // The dialog may stay open for long, so both panel and engine are checked again. The order
    // matters: `m_manager` is a member and may be read only once `alive` holds.
    if (!yes || !alive || !m_manager)
        co_return;
    // Only storing the reset watermark can fail this way; a failed sync shows in the status.
    auto pendingResync = attempt(m_manager->resyncFromScratch());
    const Attempt<void> resynced = co_await std::move(pendingResync);
    if (!alive)
        co_return;
    // Two kinds of failure are told apart: one thrown by the call, which carries its own text, and
    // one the engine recorded in its status, whose text comes from `lastError`.
    if (resynced.failed())
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Resync failed: ") + *resynced.failure);
    else if (m_manager->status() == SyncStatus::Error)
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Resync failed: ") + lastErrorOrUnknown());
    else
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Resync complete."));
}

QCoro::Task<> CloudSyncPanel::pushAllFromScratchFlow()
{
    if (!m_manager)
        co_return;
    const auto alive = liveness();
    const bool yes = co_await confirmRecovery(pushAllRecovery());
    if (!yes || !alive || !m_manager)
        co_return;
    // Unlike the resync flow this does not wrap the call in `attempt`, so an exception leaves the
    // flow and goes to whoever awaits it.
    const qint64 staged = co_await m_manager->pushAllFromScratch();
    if (!alive)
        co_return;
    // The row count alone does not mean success: rows can be staged and the push still fail, so
    // the status decides which message is shown.
    if (m_manager->status() == SyncStatus::Error)
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Push failed: ") + lastErrorOrUnknown());
    else
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Re-staged %n row(s) for push.", nullptr, int(staged)));
}

QCoro::Task<> CloudSyncPanel::replaceLocalFromServerFlow()
{
    if (!m_manager)
        co_return;
    const auto alive = liveness();
    const bool yes = co_await confirmRecovery(replaceRecovery());
    if (!yes || !alive || !m_manager)
        co_return;
    co_await m_manager->replaceLocalFromServer();
    if (!alive)
        co_return;
    // The call's own result is not used here; whether the rebuild worked is read from the engine's
    // status.
    if (m_manager->status() == SyncStatus::Error)
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Replace failed: ") + lastErrorOrUnknown());
    else
        showMessage(QCoreApplication::translate("CloudSyncPanel", "Local rebuilt from server."));
}

// Asks for no confirmation, unlike the recovery flows, and reports its counts in the same words as
// "Sync now".
QCoro::Task<> CloudSyncPanel::mergeLocalIntoAccountFlow()
{
    if (!m_manager)
        co_return;
    const auto alive = liveness();
    const SyncResult result = co_await m_manager->mergeLocalIntoAccount();
    if (!alive)
        co_return;
    showMessage(syncResultMessage(result));
}

QCoro::Task<> CloudSyncPanel::signOutFlow()
{
    // Local guarded pointers replace the liveness token: nothing after the `co_await` touches the
    // panel, so signing out finishes even when the screen closes meanwhile.
    QPointer<SyncManager> manager = m_manager;
    QPointer<SupabaseSyncBackend> backend = m_backend;
    if (!manager || !backend)
        co_return;
    // Live updates are stopped first, so they are not left running while the session they belong
    // to is being ended.
    manager->stopRealtime();
    co_await backend->logout();
    // The engine may have been destroyed during the logout, in which case the pointer is null.
    // Listeners are told only now, so that they read the state after the logout and not before it.
    if (manager)
        manager->notifyListeners();
}

} // namespace twiglore
