/*
 * Runs the settings page's export, import, backup and restore as coroutines on one `DataIO`, which
 * exists only once `setTree` was given a tree with a repository. The plain methods at the end
 * start these flows and do nothing while the busy flag is set. A flow copies what it needs into
 * locals before it first waits, and checks `alive` before it touches the screen again. Work on the
 * store and the reload of the tree after it go on even if the screen closes; what is dropped then
 * is mostly the message.
 */
#include "settings_screen.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

#include "export_flow.h"
#include "screen_flows.h"
#include "model/async.h"
#include "model/errors.h"
#include "store/backups.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "transfer/transfer_format.h"
#include "tree/tree_history.h"
#include "model/logging.h"

namespace twiglore {

namespace {

// Waits for nothing, but is a coroutine because `loadVersion` awaits whatever source
// `m_versionSource` holds.
QCoro::Task<SettingsScreen::AppVersion> buildVersion()
{
    co_return SettingsScreen::AppVersion{QStringLiteral(TWIGLORE_VERSION), QStringLiteral(TWIGLORE_BUILD_NUMBER)};
}

/// The whole tree as a ".tree" file, saved or shared.
QCoro::Task<ExportOutcome> exportWholeTree(DialogHost *host, ExportSharer *sharer, std::shared_ptr<DataIO> io,
                                           ScreenState::Liveness alive)
{
    // The rows are read before anything is asked; the file is written in the format chosen.
    PreparedExport prepared = co_await io->prepareExport();
    // Reading the rows can take a while: a screen closed meanwhile must not bring up an export
    // dialog.
    if (!alive)
        co_return ExportOutcome();
    co_return co_await runExportFlowTo(host, sharer, wholeTreeExportFileName(), std::move(prepared), wholeTreeExportSubject(),
                                       alive);
}

MovePickerRequest insertUnderRequest()
{
    MovePickerRequest request;
    request.title = QCoreApplication::translate("SettingsScreen", "Insert under");
    request.topLevelLabel = QCoreApplication::translate("SettingsScreen", "Top level");
    request.topLevelSubtitle = QCoreApplication::translate("SettingsScreen", "Add as new root nodes");
    return request;
}

QString backupDate(QDate date)
{
    // Day and month names in the program's language (see progressText).
    const QLocale locale(QCoreApplication::translate("Locale", "en_US"));
    //: A backup's day in QLocale's date format ("Monday, March 2, 2026").
    return locale.toString(date, QCoreApplication::translate("SettingsScreen", "dddd, MMMM d, yyyy"));
}

/// A message without an action.
SnackMessage plainSnack(QString text)
{
    SnackMessage message;
    message.text = std::move(text);
    return message;
}

/// A copy's day and, when its name has it, the time it was made ("Monday, March 2, 2026, 2:15:03 PM").
QString backupWhen(const BackupInfo &copy)
{
    // Without a valid time only the day is shown, as in "Monday, March 2, 2026".
    if (!copy.time.isValid())
        return backupDate(copy.date);
    const QLocale locale(QCoreApplication::translate("Locale", "en_US"));
    // To the second: copies made a few moments apart (a backup, then a restore) tell apart.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // "h:mm AP" becomes "h:mm:ss AP". A format that has seconds already is left alone, or they
    // would appear twice.
    if (!format.contains(QLatin1Char('s')))
        format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return backupDate(copy.date) + QStringLiteral(", ") + locale.toString(copy.time.time(), format);
}

QString backupSubtitle(const BackupInfo &copy)
{
    // A negative count marks a copy that could not be read. Zero is a real count: an empty tree
    // that can be restored.
    if (copy.nodeCount < 0)
        return QCoreApplication::translate("SettingsScreen", "Cannot be read");
    return QCoreApplication::translate("SettingsScreen", "%n node(s)", nullptr, int(copy.nodeCount));
}

} // namespace

SettingsScreen::SettingsScreen(QObject *parent)
    : ScreenState(parent), m_sharer(&DesktopExportSharer::instance()), m_versionSource(&buildVersion)
{
}

SettingsScreen::~SettingsScreen() = default;

// A tree without a repository counts as no tree here: `m_dataIO` is dropped, and the flows then
// return before doing anything.
void SettingsScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    // The screen's own DataIO works on the same connection as the tree, through its own repository.
    if (tree && tree->repository()) {
        // A flow under way holds its own `shared_ptr` to the earlier object, so replacing it here
        // does not pull it away from a running import or export.
        m_dataIO = std::make_shared<DataIO>(&tree->repository()->helper());
        // The new object knows no listener or cancel token yet, even if the long-work status was
        // set long ago.
        connectLongWork();
    } else
        m_dataIO.reset();
    Q_EMIT treeChanged();
}

void SettingsScreen::setLongWork(LongWorkStatus *longWork)
{
    if (m_longWork == longWork)
        return;
    m_longWork = longWork;
    connectLongWork();
    Q_EMIT longWorkChanged();
}

// Called from both setters, since the tree and the long-work status can be set in either order; it
// takes effect once both are there.
void SettingsScreen::connectLongWork()
{
    // Imports and exports show how far they have come where the app shows long work.
    if (m_dataIO && m_longWork) {
        m_dataIO->setProgressListener(m_longWork->listener());
        m_dataIO->setCancelToken(m_longWork->cancelToken());
    }
}

QString SettingsScreen::versionSubtitle() const
{
    // Empty until `loadVersion` has its answer, so that "Version" never stands there without a
    // number.
    return m_versionText.isEmpty() ? QString() : QCoreApplication::translate("SettingsScreen", "Version %1").arg(m_versionText);
}

// These names are what the import sheet answers with. Renaming one here without the sheet makes
// `importModeFrom` find nothing, and the import ends as if the user had backed out.
QString SettingsScreen::importModeName(ImportMode mode)
{
    switch (mode) {
    case ImportMode::merge:
        return QStringLiteral("merge");
    case ImportMode::insertUnder:
        return QStringLiteral("insertUnder");
    case ImportMode::replace:
        return QStringLiteral("replace");
    }
    return {};
}

// Compares with `importModeName` instead of keeping a second table, so the two directions cannot
// drift apart. A mode added to the enum must also join this list. Unknown text and an empty answer
// both give `nullopt`.
std::optional<SettingsScreen::ImportMode> SettingsScreen::importModeFrom(const QVariant &value)
{
    const QString name = value.toString();
    for (ImportMode mode : {ImportMode::merge, ImportMode::insertUnder, ImportMode::replace}) {
        if (importModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

// This flag keeps the flows from overlapping. Each flow sets it before its first wait, and a task
// runs at once up to that point, so a second press right after the first already finds it set.
void SettingsScreen::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<> SettingsScreen::loadVersion()
{
    const auto alive = liveness();
    const AppVersion version = co_await m_versionSource();
    // After a wait the screen may be gone; members may be used only past this check.
    if (!alive)
        co_return;
    // Version "1.4.0" and build number "12" give "1.4.0+12".
    m_versionText = version.version + QLatin1Char('+') + version.buildNumber;
    Q_EMIT versionTextChanged();
}

QCoro::Task<> SettingsScreen::exportFlow()
{
    const auto alive = liveness();
    DialogHost *host = this->host();
    // The copy keeps the object alive through all the waits below, even if `setTree` replaces the
    // member.
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!host || !io)
        co_return;
    ExportSharer *sharer = m_sharer;
    // The window's messenger outlives this screen: the outcome of a file already chosen is told
    // even when the screen has closed meanwhile.
    const QPointer<SnackbarMessenger> messenger = this->messenger();
    setBusy(true);
    auto pendingExport = attemptOrSnack(this, exportWholeTree(host, sharer, io, alive),
                                        failedWith(QCoreApplication::translate("SettingsScreen", "Export failed: ")),
                                        TellFailure::EvenAfterClose);
    const Attempt<ExportOutcome> exported = co_await std::move(pendingExport);
    // There is no value after a failure, which `attemptOrSnack` has told already, and an export
    // that was not done passes without a word.
    if (exported.value && exported.value->done) {
        QString text = QCoreApplication::translate("SettingsScreen", "Export complete.");
        text += sharedFileMessage(*exported.value);
        SnackbarUtils::showSnackOnce(messenger, {.text = text});
    }
    if (!alive)
        co_return;
    setBusy(false);
}

QCoro::Task<std::optional<SettingsScreen::ImportMode>> SettingsScreen::askImportMode()
{
    DialogHost *host = this->host();
    if (!host)
        co_return std::nullopt;
    co_return co_await confirmImportMode(host);
}

// Needs only the dialog host, so it can be asked without a settings screen. A dismissed sheet and
// an unknown answer look the same to the caller.
QCoro::Task<std::optional<SettingsScreen::ImportMode>> confirmImportMode(DialogHost *host)
{
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::ImportModeSheet), QVariantMap());
    if (!answer)
        co_return std::nullopt;
    co_return SettingsScreen::importModeFrom(*answer);
}

// Asks everything first and touches the store last, so backing out of either dialog changes
// nothing. An empty result means that there is nothing to tell. The arguments come by value
// because the coroutine's frame must own them while it waits.
QCoro::Task<std::optional<QString>> importWithChosenMode(DialogHost *host, std::shared_ptr<DataIO> io,
                                                         QPointer<TreeProvider> tree, QByteArray bytes,
                                                         TransferFormat format, ScreenState::Liveness alive)
{
    using ImportMode = SettingsScreen::ImportMode;
    const std::optional<ImportMode> mode = co_await confirmImportMode(host);
    if (!mode || !alive)
        co_return std::nullopt;
    // Stays empty for merge and replace; only "Insert under" fills it.
    std::optional<qint64> parentId;
    if (*mode == ImportMode::insertUnder) {
        const std::optional<MoveResult> picked = co_await host->pickParent(insertUnderRequest());
        if (!picked || !alive)
            co_return std::nullopt;
        parentId = picked->parentId;
    }

    ImportReport report;
    // Only a cancel is caught here. Other errors pass on to the caller; on this screen
    // `importFrom` shows them in a dialog.
    try {
        report = co_await importInFormatReported(*io, std::move(bytes), format, parentId, *mode == ImportMode::replace);
    } catch (const CancelledError &) {
        // Stopped before it committed: the store is as it was, as when the user backs out.
        co_return std::nullopt;
    }
    // The tree is reloaded even when the screen closed meanwhile: after "Replace all" the tree
    // state would otherwise keep nodes whose rows are gone, and edits to them would be lost. An
    // import cannot be undone, so the undo history goes with it.
    bool historyCleared = false;
    if (tree) {
        co_await tree->reload();
        historyCleared = tree->history()->clear();
    }
    // The report always comes first. The note on control characters follows only for a count above
    // 0, the one on the undo history only when `clear` returned true.
    const qint64 removed = io->removedControlCharacters();
    co_return importedMessage(report) + (removed > 0 ? QCoreApplication::translate("ExportFlow", kImportRemovedControls).arg(removed) : QString())
        + (historyCleared ? QCoreApplication::translate("ExportFlow", kImportClearedHistory) : QString());
}

// Not a coroutine itself: it hands on the task of `importFrom`, where `nullopt` means that the
// user still has to pick a file.
QCoro::Task<> SettingsScreen::importFlow()
{
    return importFrom(std::nullopt);
}

QCoro::Task<> SettingsScreen::importFileFlow(QString path)
{
    return importFrom(std::move(path));
}

QCoro::Task<std::optional<QString>> importFileWithChosenMode(DialogHost *host, std::shared_ptr<DataIO> io,
                                                             QPointer<TreeProvider> tree, QString path,
                                                             ScreenState::Liveness alive)
{
    // Handed over, not copied: the import frees the file's bytes once they are parsed.
    QByteArray bytes = readImportFile(path);
    // The file has been read before the mode is asked, so what gets imported is its content at
    // this moment, even if it changes on disk while the sheet is open.
    const TransferFormat format = formatForPath(path);
    auto pendingImport = importWithChosenMode(host, std::move(io), std::move(tree), std::move(bytes), format, alive);
    co_return co_await std::move(pendingImport);
}

QCoro::Task<> SettingsScreen::importFrom(std::optional<QString> givenPath)
{
    const auto alive = liveness();
    DialogHost *host = this->host();
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!host || !io)
        co_return;
    setBusy(true);
    // `importErrorDetails` turns the exception into the text that the error dialog shows below.
    auto pendingImport = attempt(importSteps(host, io, m_tree, std::move(givenPath)), importErrorDetails);
    const Attempt<void> imported = co_await std::move(pendingImport);
    if (!alive)
        co_return;
    // The flag stays set while the dialog is open, so no other flow starts behind it.
    if (imported.failed())
        co_await host->showImportErrorDialog(*imported.failure);
    // Asked again, since the screen may have closed while the error dialog was up.
    if (alive)
        setBusy(false);
}

QCoro::Task<> SettingsScreen::importSteps(DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree,
                                          std::optional<QString> path)
{
    const auto alive = liveness();
    if (!path) {
        path = co_await pickImportFile(host);
        if (!alive || !path)
            co_return;
    }
    auto pendingImport = importFileWithChosenMode(host, std::move(io), std::move(tree), *path, alive);
    const std::optional<QString> message = co_await std::move(pendingImport);
    // No message means that the user backed out or cancelled. If the screen has closed, the import
    // itself still stands and only its report is dropped.
    if (alive && message)
        showSnack({.text = *message});
}

QCoro::Task<> SettingsScreen::restoreFlow()
{
    const auto alive = liveness();
    DialogHost *host = this->host();
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!host || !io)
        co_return;
    setBusy(true);
    auto pendingRestore = attemptOrSnack(this, restoreSteps(host, io, m_tree),
                                         failedWith(QCoreApplication::translate("SettingsScreen", "Restore failed: ")));
    // The result is not looked at: `attemptOrSnack` deals with a failure, and the flag is cleared
    // either way.
    co_await std::move(pendingRestore);
    if (!alive)
        co_return;
    setBusy(false);
}

QCoro::Task<> SettingsScreen::restoreSteps(DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree)
{
    const auto alive = liveness();
    DatabaseHelper *helper = &io->repository().helper();
    co_await helper->readDatabase();
    const QList<BackupInfo> copies = Backups(helper).list();
    if (copies.isEmpty()) {
        showSnack({.text = QCoreApplication::translate("SettingsScreen", "No backups yet.")});
        co_return;
    }
    QVariantList entries;
    for (const BackupInfo &copy : copies) {
        // The path serves as the entry's key: the sheet answers with it, and it is looked up again
        // below.
        entries << QVariantMap{{QStringLiteral("path"), copy.path},
                               {QStringLiteral("title"), backupWhen(copy)},
                               {QStringLiteral("subtitle"), backupSubtitle(copy)}};
    }
    const QVariantMap params{{QStringLiteral("backups"), entries}};
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::RestoreBackupSheet), params);
    if (!alive)
        co_return;
    // Only a path from the list just offered is accepted. A dismissed sheet has no answer, so it
    // matches no copy and the flow ends quietly.
    const auto chosen = std::find_if(copies.cbegin(), copies.cend(), [&answer](const BackupInfo &copy) {
        return answer && copy.path == answer->toString();
    });
    if (chosen == copies.cend())
        co_return;
    co_await confirmAndRestore(host, io, tree, *chosen);
}

// The common end of both restore flows: one lets the user choose the copy, the other finds it.
// Errors are left to the `attemptOrSnack` around the caller. `copy` comes by value because it is
// used again after several waits.
QCoro::Task<> SettingsScreen::confirmAndRestore(DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree,
                                                BackupInfo copy)
{
    const auto alive = liveness();
    DatabaseHelper *helper = &io->repository().helper();
    // Built outside the co_await (GCC 12 rule, CONTRIBUTING.md).
    ConfirmRequest question;
    question.title = QCoreApplication::translate("SettingsScreen", "Restore this backup?");
    question.text = QCoreApplication::translate("SettingsScreen", "Your whole tree will be replaced by the copy of %1 (%2). The tree you have now "
                                                                  "is kept as a backup of its own.")
                        .arg(backupWhen(copy), backupSubtitle(copy));
    question.confirmLabel = QCoreApplication::translate("SettingsScreen", "Restore");
    const bool confirmed = co_await host->confirm(question);
    if (!alive)
        co_return;
    if (!confirmed)
        co_return;
    // Work started while the user chose (an import, a first pull) holds the store on its worker;
    // the restore writes to it, so it waits for that work to commit instead of for the lock. (Only
    // for the workers: a store too damaged to open is what a restore is for.)
    co_await helper->workersDone();
    // Nothing is awaited between the wait above and this call, so no other coroutine on this
    // thread can start work on the store in between. `alive` is not checked here: once confirmed,
    // the restore is carried out even if the screen closes during that wait.
    Backups(helper).restoreFrom(copy.path);
    // Reloaded even when the screen closed meanwhile: the tree state must not keep nodes whose
    // rows are gone.
    if (tree)
        co_await tree->reload();
    // Only the message needs the screen; the restore and the reload are done by now.
    if (!alive)
        co_return;
    showSnack(plainSnack(QCoreApplication::translate("SettingsScreen", "Restored the backup of %1.").arg(backupWhen(copy))));
}

QCoro::Task<> SettingsScreen::backUpNowFlow()
{
    const auto alive = liveness();
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!io)
        co_return;
    setBusy(true);
    QString message;
    // Errors are caught here and not through `attemptOrSnack`, so success and failure both end as
    // one text, shown by the same lines below.
    try {
        DatabaseHelper *helper = &io->repository().helper();
        co_await helper->database();
        const QString path = Backups(helper).makeNow();
        BackupInfo made;
        // `makeNow` returns only the path; the day and time for the message come from the matching
        // entry of the list.
        for (const BackupInfo &copy : Backups(helper).list()) {
            if (copy.path == path)
                made = copy;
        }
        message = QCoreApplication::translate("SettingsScreen", "Backed up: %1").arg(backupWhen(made));
    } catch (const std::exception &e) {
        message = QCoreApplication::translate("SettingsScreen", "Backup failed: ") + errorText(e);
    }
    // If the screen closed while the database was being opened, the backup has still been made and
    // only its message is lost.
    if (!alive)
        co_return;
    setBusy(false);
    showSnack(plainSnack(message));
}

QCoro::Task<> SettingsScreen::restoreNewestGoodFlow()
{
    const auto alive = liveness();
    DialogHost *host = this->host();
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!host || !io)
        co_return;
    setBusy(true);
    // Everything is passed as a parameter and nothing captured: parameters are copied into the
    // coroutine's frame, whereas captures live only as long as the lambda object.
    auto steps = [](SettingsScreen *screen, DialogHost *host, std::shared_ptr<DataIO> io, QPointer<TreeProvider> tree) -> QCoro::Task<> {
        // The newest copy that passes the full check; a damaged store's own copies do not.
        std::optional<BackupInfo> good;
        // The database is not opened first, as `restoreSteps` does, because this flow is offered
        // for a damaged store. The first copy that passes ends the loop, so the choice relies on
        // `list` giving the newest first. If the first two of three copies fail, two warnings are
        // logged and the third is taken.
        for (const BackupInfo &copy : Backups(&io->repository().helper()).list()) {
            try {
                Backups::check(copy.path);
                good = copy;
                break;
            } catch (const FormatError &e) {
                // Only a `FormatError` moves on to the next copy; another kind of exception ends
                // the search and is told as a failed restore.
                qCWarning(lcSettingsScreen) << "not restoring" << copy.path << e.what();
            }
        }
        if (!good) {
            screen->showSnack(plainSnack(QCoreApplication::translate("SettingsScreen", "No sound backup to restore.")));
            co_return;
        }
        // Nothing has been awaited in the lambda so far, so `screen` is still valid. The copy
        // found is not restored unasked: the user confirms it first.
        co_await screen->confirmAndRestore(host, io, tree, *good);
    };
    auto pending = attemptOrSnack(this, steps(this, host, io, m_tree), failedWith(QCoreApplication::translate("SettingsScreen", "Restore failed: ")));
    co_await std::move(pending);
    if (!alive)
        co_return;
    setBusy(false);
}

void SettingsScreen::backUpNow()
{
    if (m_busy)
        return;
    run(backUpNowFlow(), "Backup failed:");
}

void SettingsScreen::offerRestoreOfDamagedStore()
{
    // The message can outlast the screen, so its action holds a guarded pointer.
    QPointer<SettingsScreen> self(this);
    showSnack({.text = QCoreApplication::translate("Database", kDamagedStoreMessage),
               .actionLabel = QCoreApplication::translate("SettingsScreen", "Restore from backup…"),
               .action =
                   [self] {
                       // Checked when the action is pressed, not when the message appears: up to
                       // 30 seconds may lie between, enough for the screen to go or another flow
                       // to start.
                       if (self && !self->m_busy)
                           self->run(self->restoreNewestGoodFlow(), "Restore failed:");
                   },
               .duration = std::chrono::seconds(30)});
}

// Nobody awaits the flows started here, so they must tell the user their outcome themselves.
void SettingsScreen::run(QCoro::Task<> task, const char *what)
{
    detachTask(std::move(task), lcSettingsScreen, what);
}

void SettingsScreen::start()
{
    // Not held back by the busy flag, as it only reads the version and leaves the store alone.
    run(loadVersion(), "Reading the version failed:");
}

void SettingsScreen::exportAll()
{
    if (m_busy)
        return;
    run(exportFlow(), "Export failed:");
}

void SettingsScreen::importData()
{
    if (m_busy)
        return;
    run(importFlow(), "Import failed:");
}

void SettingsScreen::restoreBackup()
{
    if (m_busy)
        return;
    run(restoreFlow(), "Restore failed:");
}

void SettingsScreen::importFile(const QString &path)
{
    // An empty path must stop here: `importFrom` would take it for a file already chosen and try
    // to read it instead of asking for one.
    if (m_busy || path.isEmpty())
        return;
    run(importFileFlow(path), "Import failed:");
}

} // namespace twiglore
