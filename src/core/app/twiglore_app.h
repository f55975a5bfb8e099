#pragma once

#include <atomic>

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include "app/theme.h"
#include "screens/long_work_status.h"
#include "screens/snackbar_messenger.h"
#include "settings/settings_provider.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_manager.h"
#include "store/node_repository.h"
#include "tree/tree_provider.h"

namespace twiglore {

/// The root object every screen reaches from QML as `TwigloreApp`: the settings, the tree state,
/// the sync engine (when cloud sync is configured) and the theme. Made once by `main`.
class TwigloreApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The persisted user settings.
    Q_PROPERTY(twiglore::SettingsProvider *settings READ settings CONSTANT)
    /// The one in-memory tree.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree NOTIFY treeChanged)
    /// The store of the tree (for screens that read it on their own, like the move picker).
    Q_PROPERTY(twiglore::NodeRepository *repository READ repository NOTIFY treeChanged)
    /// The sync engine, or null when no backend is configured.
    Q_PROPERTY(twiglore::SyncManager *sync READ sync NOTIFY syncChanged)
    /// The backend the sync engine drives, or null.
    Q_PROPERTY(twiglore::SupabaseSyncBackend *backend READ backend NOTIFY syncChanged)
    /// Colours and text scale.
    Q_PROPERTY(twiglore::Theme *theme READ theme CONSTANT)
    /// The application's version, e.g. "0.2.0".
    Q_PROPERTY(QString version READ version CONSTANT)
    /// The build number shown after the version.
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    /// Folder that holds the database file.
    Q_PROPERTY(QString dataDirectory READ dataDirectory CONSTANT)
    /// How far the long work now running has come (import, export, search index, sync rebuilds).
    Q_PROPERTY(twiglore::LongWorkStatus *longWork READ longWork CONSTANT)
    /// Why the store cannot be written ("The data folder is read-only: …", a newer file), or empty.
    Q_PROPERTY(QString writeRefusal READ writeRefusal CONSTANT)
    /// The window's messenger, which messages of the app itself go through (a reminder where the
    /// desktop shows none). Set by the window.
    Q_PROPERTY(twiglore::SnackbarMessenger *messenger READ messenger WRITE setMessenger NOTIFY messengerChanged)
    /// Whether the app's icon is in the desktop's notification area (false: no tray there).
    Q_PROPERTY(bool trayShown READ trayShown NOTIFY trayShownChanged)

public:
    TwigloreApp(SettingsProvider *settings, Theme *theme, QString dataDirectory, QObject *parent = nullptr);

    /// The instance `main` made; QML's singleton resolves to it.
    static TwigloreApp *instance();
    static TwigloreApp *create(QQmlEngine *, QJSEngine *);

    SettingsProvider *settings() const { return m_settings; }
    TreeProvider *tree() const { return m_tree; }
    NodeRepository *repository() const { return m_tree ? m_tree->repository() : nullptr; }
    SyncManager *sync() const { return m_sync; }
    SupabaseSyncBackend *backend() const { return m_backend; }
    Theme *theme() const { return m_theme; }
    QString version() const;
    QString buildNumber() const;
    QString dataDirectory() const { return m_dataDirectory; }
    LongWorkStatus *longWork() const { return m_longWork; }
    QString writeRefusal() const { return m_writeRefusal; }
    void setWriteRefusal(const QString &reason) { m_writeRefusal = reason; }
    /// SQLite found the store damaged: the window offers to restore a backup. Safe from any thread.
    void reportDamagedStore();
    /// A restore replaced the store: damage found from now on is reported again.
    void clearDamageReport() { m_damageReported = false; }

    SnackbarMessenger *messenger() const { return m_messenger; }
    void setMessenger(SnackbarMessenger *messenger);
    bool trayShown() const { return m_trayShown; }
    void setTrayShown(bool shown);

    void setTree(TreeProvider *tree);
    void setSync(SyncManager *sync, SupabaseSyncBackend *backend);

    /// A tree file the app was asked to open (its command line, or a later start handing its
    /// file over): the outline screen shows the settings screen's import for it, mode sheet
    /// first, so opening a file never changes the tree without asking.
    Q_INVOKABLE void openFileFromCommandLine(const QString &path);
    /// The oldest file waiting to be opened, removed from the queue; empty when none waits.
    Q_INVOKABLE QString takePendingFile();
    /// Quick capture is wanted (the tray's menu, `--quick-capture`): kept until the outline
    /// screen takes it, as the window may not exist yet; `captureRequested` tells one that does.
    void requestCapture();
    /// True once for each request since the last call.
    Q_INVOKABLE bool takeCaptureRequest();

Q_SIGNALS:
    void treeChanged();
    void syncChanged();
    /// A file was queued by openFileFromCommandLine.
    void fileOpenRequested();
    /// The store was found damaged (once until the next restore).
    void storeDamaged();
    /// The tasks page is wanted (a click on the daily reminder, the tray's "Tasks").
    void tasksRequested();
    /// Quick capture was asked for (`requestCapture`): the window comes up with its dialog.
    void captureRequested();
    /// The tray's "Show Twiglore", or a click on its icon.
    void windowRequested();
    /// The tray's "Quit": the window closes as if its close button was pressed.
    void quitRequested();
    /// Something in the window wants the user's eye (a reminder shown only there).
    void attentionWanted();
    void messengerChanged();
    void trayShownChanged();

private:
    SettingsProvider *m_settings;
    Theme *m_theme;
    QString m_dataDirectory;
    TreeProvider *m_tree = nullptr;
    SyncManager *m_sync = nullptr;
    SupabaseSyncBackend *m_backend = nullptr;
    QStringList m_pendingFiles;
    LongWorkStatus *m_longWork;
    QString m_writeRefusal;
    std::atomic<bool> m_damageReported = false;
    QPointer<SnackbarMessenger> m_messenger;
    bool m_trayShown = false;
    bool m_captureWanted = false;
};

} // namespace twiglore
