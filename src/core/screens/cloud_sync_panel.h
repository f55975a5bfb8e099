#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "screen_state.h"
#include "settings/settings_provider.h"
#include "sync/sync_records.h"

namespace twiglore {

class SettingsProvider;
class SupabaseSyncBackend;
class SyncManager;

/// The snack-bar text for the outcome of one sync run: "Sync failed: …", "Nothing to sync." or
/// "Sync complete — pushed 3, pulled 2.".
QString syncResultMessage(const SyncResult &result);

/// The "Sync" section of the settings screen: the sign-in form while nobody is signed in, the
/// account panel with "Sync now", automatic sync and the recovery actions while somebody is.
/// QML (settings/CloudSyncPanel.qml) draws it and forwards input; the flows live here.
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

    /// What the form's main button does.
    Q_PROPERTY(AuthMode mode READ mode WRITE setMode NOTIFY formChanged)
    /// The e-mail field's text.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    /// The password field's text (the new password while recovering).
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    /// The recovery code field's text.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY formChanged)
    /// A form request is running.
    Q_PROPERTY(bool formBusy READ formBusy NOTIFY formChanged)
    /// Shown in the error colour; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY formChanged)
    /// Shown in the primary colour; empty for none.
    Q_PROPERTY(QString infoText READ infoText NOTIFY formChanged)
    /// "Sign in", "Create account", "Send recovery code" or "Set new password".
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY formChanged)

public:
    /// `Recover`: the code from the recovery mail and a new password are asked for.
    enum class AuthMode { SignIn, SignUp, Forgot, Recover };
    Q_ENUM(AuthMode)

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

    AuthMode mode() const { return m_mode; }
    void setMode(AuthMode mode);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool formBusy() const { return m_formBusy; }
    QString errorText() const { return m_error; }
    QString infoText() const { return m_info; }
    QString submitLabel() const;

    // For QML: start the flows without waiting.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void resyncFromScratch();
    Q_INVOKABLE void pushAllFromScratch();
    Q_INVOKABLE void replaceLocalFromServer();
    Q_INVOKABLE void mergeLocalIntoAccount();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void changeAutoSync(bool enabled);

    // The flows, awaitable for tests.
    QCoro::Task<> submitFlow();
    QCoro::Task<> initialSync();
    QCoro::Task<> syncNowFlow();
    QCoro::Task<> resyncFromScratchFlow();
    QCoro::Task<> pushAllFromScratchFlow();
    QCoro::Task<> replaceLocalFromServerFlow();
    /// "Add this device's notes to this account": every row goes to the signed-in account.
    QCoro::Task<> mergeLocalIntoAccountFlow();
    QCoro::Task<> signOutFlow();

    /// The dialog kind of the recovery confirmations (src/qml/settings/SyncConfirmDialog.qml).
    static constexpr auto kConfirmDialog = "settings/SyncConfirmDialog";

Q_SIGNALS:
    void stateChanged();
    void formChanged();

private:
    struct Recovery
    {
        QString title;
        QString text;
        QString confirmLabel;
        bool destructive = false;
    };
    static Recovery resyncRecovery();
    static Recovery pushAllRecovery();
    static Recovery replaceRecovery();
    static QVariantMap confirmParams(const Recovery &recovery);
    QCoro::Task<bool> confirmRecovery(Recovery recovery);
    static QCoro::Task<> runInitialSync(QPointer<SyncManager> manager);
    void showMessage(const QString &text);
    /// The engine's failure text, or "unknown".
    QString lastErrorOrUnknown() const;
    void setFormBusy(bool busy);

    QPointer<SyncManager> m_manager;
    QPointer<SupabaseSyncBackend> m_backend;
    QPointer<SettingsProvider> m_settings;
    QList<QMetaObject::Connection> m_connections;

    AuthMode m_mode = AuthMode::SignIn;
    QString m_email;
    QString m_password;
    QString m_code;
    bool m_formBusy = false;
    QString m_error;
    QString m_info;
};

} // namespace twiglore
