#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "screen_state.h"
#include "sign_in_form.h"
#include "settings/settings_provider.h"
#include "store/sync_records.h"

namespace twiglore {

class SettingsProvider;
class SupabaseSyncBackend;
class SyncManager;

/// The snack-bar text for the outcome of one sync run: "Sync failed: …", "Nothing to sync." or
/// "Sync complete — pushed 3, pulled 2.".
QString syncResultMessage(const SyncResult &result);

/// The "Sync" section of the settings screen: the sign-in form while nobody is signed in, the
/// account panel with "Sync now", automatic sync and the recovery actions while somebody is.
/// QML (settings/CloudSyncSection.qml) draws it and forwards input; the flows live here.
///
/// Without a sync set (no backend configured) `configured` is false and the section says so.
class CloudSyncPanel : public twiglore::ScreenState
{
    Q_OBJECT
    QML_ELEMENT

    /// The sync engine (TwigloreApp.sync), or null.
    Q_PROPERTY(twiglore::SyncManager *sync READ manager WRITE setManager NOTIFY stateChanged)
    /// The backend the engine drives (TwigloreApp.backend), or null.
    Q_PROPERTY(twiglore::SupabaseSyncBackend *backend READ backend WRITE setBackend NOTIFY stateChanged)
    /// The user settings (automatic sync).
    Q_PROPERTY(twiglore::SettingsProvider *settings READ settings WRITE setSettings NOTIFY stateChanged)

    /// A backend is configured: the section shows the form or the panel.
    Q_PROPERTY(bool configured READ configured NOTIFY stateChanged)
    /// Somebody is signed in: the panel shows instead of the form.
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY stateChanged)

    /// Account row: the address, or "Signed in".
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY stateChanged)
    /// Account row: "Twiglore Cloud", or with "email not yet confirmed".
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY stateChanged)
    /// The one-line sync state under "Sync now".
    Q_PROPERTY(QString description READ describe NOTIFY stateChanged)
    /// The engine is pushing or pulling: run buttons are disabled and the progress bar shows.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    /// The automatic-sync setting.
    Q_PROPERTY(bool autoSync READ autoSync NOTIFY stateChanged)
    /// The device holds notes synced with another account: the panel asks what to do with them
    /// (replace them, add them to this account, or cancel by signing out) before anything syncs.
    Q_PROPERTY(bool accountChoicePending READ accountChoicePending NOTIFY stateChanged)

    /// The sign-in form shown while nobody is signed in.
    Q_PROPERTY(twiglore::SignInForm *form READ form CONSTANT)

public:
    explicit CloudSyncPanel(QObject *parent = nullptr);
    ~CloudSyncPanel() override;

    void setManager(SyncManager *manager);
    void setBackend(SupabaseSyncBackend *backend);
    SettingsProvider *settings() const { return m_settings; }
    void setSettings(SettingsProvider *settings);
    SyncManager *manager() const { return m_manager; }
    SupabaseSyncBackend *backend() const { return m_backend; }

    bool configured() const { return m_manager && m_backend; }
    bool signedIn() const;
    QString accountTitle() const;
    QString accountSubtitle() const;
    QString describe() const;
    bool busy() const;
    bool autoSync() const;
    bool accountChoicePending() const;

    SignInForm *form() const { return m_form; }

    // For QML: start the flows without waiting.
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void resyncFromScratch();
    Q_INVOKABLE void pushAllFromScratch();
    Q_INVOKABLE void replaceLocalFromServer();
    Q_INVOKABLE void mergeLocalIntoAccount();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void changeAutoSync(bool enabled);

    // The flows, awaitable for tests.
    /// The first sync after signing in, then live updates.
    QCoro::Task<> initialSync();
    QCoro::Task<> syncNowFlow();
    QCoro::Task<> resyncFromScratchFlow();
    QCoro::Task<> pushAllFromScratchFlow();
    QCoro::Task<> replaceLocalFromServerFlow();
    /// "Add this device's notes to this account": every row goes to the signed-in account.
    QCoro::Task<> mergeLocalIntoAccountFlow();
    QCoro::Task<> signOutFlow();

Q_SIGNALS:
    void stateChanged();

private:
    static ConfirmRequest resyncRecovery();
    static ConfirmRequest pushAllRecovery();
    static ConfirmRequest replaceRecovery();
    QCoro::Task<bool> confirmRecovery(ConfirmRequest recovery);
    void showMessage(const QString &text);
    /// The engine's failure text, or "unknown".
    QString lastErrorOrUnknown() const;

    QPointer<SyncManager> m_manager;
    QPointer<SupabaseSyncBackend> m_backend;
    QPointer<SettingsProvider> m_settings;
    SignInForm *m_form;
};

} // namespace twiglore
