#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "long_work_status.h"
#include "screen_state.h"
#include "store/backups.h"
#include "transfer/data_io.h"
#include "transfer/export_share.h"
#include "transfer/transfer_format.h"
#include "tree/tree_provider.h"

namespace twiglore {

namespace dialogkind {
/// "How should this tree be imported?"; answers "merge", "insertUnder" or "replace".
inline constexpr auto ImportModeSheet = "settings/ImportModeSheet";
/// "Restore from backup"; params { backups: [{ path, title, subtitle }] }, answers the chosen path.
inline constexpr auto RestoreBackupSheet = "settings/RestoreBackupSheet";
} // namespace dialogkind

/// The settings screen's state and its data flows: export of the whole tree (save or share),
/// import with its three modes, the busy flag while either runs, and the version line of the
/// about area. qml/settings/SettingsScreen.qml draws it; the appearance and editor controls talk
/// to SettingsProvider directly.
///
/// The screen reads and writes through a DataIO of its own, over a repository of its own on the
/// tree's database connection: an import's change events reach no sync listener (the imported
/// rows are dirty and go out with the next sync run), and the tree state is reloaded afterwards.
class SettingsScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsScreenState)

    /// The tree state, reloaded after an import; its database is the one exported and imported.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// Where imports and exports show how far they have come, and how they are cancelled (the
    /// app's long-work status; none: they run without telling).
    Q_PROPERTY(twiglore::LongWorkStatus *longWork READ longWork WRITE setLongWork NOTIFY longWorkChanged)
    /// An export or import is running: both data rows are disabled and the progress bar shows.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// "1.2.0+34" once read; empty before.
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    /// The about row's subtitle: "Version " and the version text, or empty while it is unknown.
    Q_PROPERTY(QString versionSubtitle READ versionSubtitle NOTIFY versionTextChanged)

public:
    /// How the file's roots are added.
    enum class ImportMode {
        merge,
        insertUnder,
        replace
    };
    Q_ENUM(ImportMode)

    /// The application's version and build number as the platform reports them.
    struct AppVersion
    {
        QString version;
        QString buildNumber;
    };
    using VersionSource = std::function<QCoro::Task<AppVersion>()>;

    explicit SettingsScreen(QObject *parent = nullptr);
    ~SettingsScreen() override;

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    LongWorkStatus *longWork() const { return m_longWork; }
    void setLongWork(LongWorkStatus *longWork);
    bool busy() const { return m_busy; }
    QString versionText() const { return m_versionText; }
    QString versionSubtitle() const;

    /// Where "Share" puts the file (the desktop's file manager unless a test sets another).
    void setSharer(ExportSharer *sharer) { m_sharer = sharer; }
    /// Where the version comes from (the build's own numbers unless a test sets another).
    void setVersionSource(VersionSource source) { m_versionSource = std::move(source); }

    static QString importModeName(ImportMode mode);
    static std::optional<ImportMode> importModeFrom(const QVariant &value);

    // --- Flows (awaited by tests; QML starts them through the invokables below) ----------------
    /// Reads the version and, if the screen is still open, sets the version text.
    QCoro::Task<> loadVersion();
    /// Whole-tree export, then save or share; "Export complete." or "Export failed: …".
    QCoro::Task<> exportFlow();
    /// Pick a file, choose the mode (and the parent for "Insert under…"), import, reload the tree.
    QCoro::Task<> importFlow();
    /// Pick one of the daily backups, confirm, replace the store with it and reload the tree.
    QCoro::Task<> restoreFlow();
    /// Writes a new copy into the backups folder now; "Backed up: …" or "Backup failed: …".
    QCoro::Task<> backUpNowFlow();
    /// After SQLite found the store damaged: the newest copy that passes the check, confirmed and
    /// restored; "No sound backup to restore." when there is none.
    QCoro::Task<> restoreNewestGoodFlow();
    /// The same import for a file the user already chose (opened with the app): no file
    /// picker, straight to the mode sheet, so nothing changes without the user's answer.
    QCoro::Task<> importFileFlow(QString path);
    /// The import-mode sheet; nothing when dismissed.
    QCoro::Task<std::optional<ImportMode>> askImportMode();

    // --- For QML --------------------------------------------------------------------------------
    /// The screen was opened: read the version.
    Q_INVOKABLE void start();
    /// "Export all data"; ignored while busy.
    Q_INVOKABLE void exportAll();
    /// "Import data"; ignored while busy.
    Q_INVOKABLE void importData();
    /// "Restore from backup…"; ignored while busy.
    Q_INVOKABLE void restoreBackup();
    /// "Back up now"; ignored while busy.
    Q_INVOKABLE void backUpNow();
    /// Says "The database file is damaged." with the action "Restore from backup…", which
    /// restores the newest sound copy (after asking).
    Q_INVOKABLE void offerRestoreOfDamagedStore();
    /// Imports the file at `path` (the mode sheet first); ignored while busy.
    Q_INVOKABLE void importFile(const QString &path);

Q_SIGNALS:
    void treeChanged();
    void longWorkChanged();
    void busyChanged();
    void versionTextChanged();

private:
    void setBusy(bool busy);
    void connectLongWork();
    /// The import from the picked file, or from `givenPath` without asking for a file.
    QCoro::Task<> importFrom(std::optional<QString> givenPath);
    /// The steps of an import whose failure `importFrom` reports: the file (asked for when no
    /// `path` is given), the mode sheet, the import and its message.
    QCoro::Task<> importSteps(DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree,
                              std::optional<QString> path);
    /// The steps of a restore whose failure `restoreFlow` reports: the backup sheet, the
    /// confirmation, the restore and its message.
    QCoro::Task<> restoreSteps(DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree);
    /// The confirmation and the restore of `copy`, then the tree reloaded and the message.
    QCoro::Task<> confirmAndRestore(DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree, BackupInfo copy);
    void run(QCoro::Task<> task, const char *what);

    QPointer<TreeProvider> m_tree;
    QPointer<LongWorkStatus> m_longWork;
    /// Shared with running flows, so a flow that outlives the screen still has it.
    std::shared_ptr<DataIO> m_dataIO;
    ExportSharer *m_sharer;
    VersionSource m_versionSource;
    bool m_busy = false;
    QString m_versionText;
};

/// The import-mode sheet on `host`; nothing when dismissed.
QCoro::Task<std::optional<SettingsScreen::ImportMode>> confirmImportMode(DialogHost *host);

/// The import of a file already read, from the mode sheet on: asks the mode (and the parent for
/// "Insert under…"), imports `bytes` read as `format` through `io` in one transaction, and reloads
/// `tree` (whose undo history is cleared: an import cannot be undone). The message to show
/// ("Imported N nodes.", and a word on the cleared history), or nothing when the user backed out
/// or the screen of `alive` went away while asking. Failures are thrown.
QCoro::Task<std::optional<QString>> importWithChosenMode(DialogHost *host, std::shared_ptr<DataIO> io,
                                                         QPointer<TreeProvider> tree, QByteArray bytes,
                                                         TransferFormat format, ScreenState::Liveness alive);

/// `importWithChosenMode` of the file at `path` (read first; a file that cannot be read throws).
QCoro::Task<std::optional<QString>> importFileWithChosenMode(DialogHost *host, std::shared_ptr<DataIO> io,
                                                             QPointer<TreeProvider> tree, QString path,
                                                             ScreenState::Liveness alive);

} // namespace twiglore
