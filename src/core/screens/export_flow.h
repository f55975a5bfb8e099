#pragma once

// Saving or sharing an export document, and picking a file to import, as the screens ask for it.
//
// The asks go through the window's DialogHost like every other dialog; the QML side shows a
// bottom sheet for the choice and the toolkit's file dialogs (QtQuick.Dialogs FileDialog) for the
// paths. Writing and reading the files happens here, so tests only script the answers.

#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QVariant>

#include "dialog_host.h"
#include "screen_state.h"
#include "transfer/data_io.h"
#include "transfer/export_share.h"
#include "transfer/transfer_format.h"

namespace twiglore {

namespace dialogkind {
/// "Save to device" / "Share"; answers "save" or "share".
inline constexpr auto ExportActionSheet = "transfer/ExportActionSheet";
/// The save-file dialog; params { title, fileName, folder, nameFilters, defaultSuffix }; answers the chosen file URL.
inline constexpr auto SaveExportDialog = "transfer/SaveExportDialog";
/// The open-file dialog for imports; params { title, folder, nameFilters }; answers the chosen file URL.
inline constexpr auto OpenExportDialog = "transfer/OpenExportDialog";
/// After a desktop "Share" saved the file: params { path, folder, fileName } (native paths);
/// answers "show" (in the file manager) or "copy" (to the clipboard), or nothing.
inline constexpr auto SharedFileSheet = "transfer/SharedFileSheet";
} // namespace dialogkind

/// What the choice sheet answers: the action and the format the file is written in.
struct ExportChoice
{
    ExportAction action = ExportAction::Save;
    TransferFormat format = TransferFormat::Tree;
};

/// What became of an export flow.
struct ExportOutcome
{
    /// The file was saved or shared.
    bool done = false;
    /// Where a desktop "Share" saved the file (empty otherwise): the message names it.
    QString sharedPath;
    /// Why the file, saved all the same, could not be offered on (shown in the file manager or
    /// copied); empty when it was, or when nothing was asked.
    QString offerFailure;
};

/// The choice sheet; nothing when it was dismissed.
QCoro::Task<std::optional<ExportAction>> chooseExportAction(DialogHost *host);
/// The choice sheet with its format row; nothing when it was dismissed.
QCoro::Task<std::optional<ExportChoice>> chooseExport(DialogHost *host);

/// Lets the user choose between saving `json` (the UTF-8 document) to a file of their choice and
/// sharing it, and does it. `fileName` is the suggested name (with its extension), `subject` the save dialog's title
/// and the share subject. When the user picks another format on the sheet, the document is
/// written in that format and the name takes its extension. True when the file was saved or
/// shared; false when the user backed out or the screen went away before a file was chosen. A file
/// chosen in the save dialog is written even if the screen went away meanwhile. Failures (writing,
/// the desktop refusing the file) are
/// thrown to the caller.
QCoro::Task<bool> runExportFlow(DialogHost *host, ExportSharer *sharer, QString fileName, QByteArray json,
                                QString subject, ScreenState::Liveness alive);
/// The same flow, telling also where a desktop "Share" put the file.
///
/// The save dialog opens in a folder that exists (`exportStartFolder`). Its answer is a file URL
/// or path, or { folder, name }: a name that is a full path (or starts with "~/") is taken as it
/// is, any other is a name in the folder. A file that is there already is replaced only when the
/// user confirms it. Without a share sheet (the desktop), "Share" saves through the same dialog,
/// then offers to show the file in the file manager or to copy it to the clipboard.
QCoro::Task<ExportOutcome> runExportFlowTo(DialogHost *host, ExportSharer *sharer, QString fileName, QByteArray json,
                                           QString subject, ScreenState::Liveness alive);
/// The same flow for an export read already (`DataIO::prepareExport`): the file is written from its
/// rows in the format chosen, without a ".tree" document in between.
QCoro::Task<ExportOutcome> runExportFlowTo(DialogHost *host, ExportSharer *sharer, QString fileName,
                                           PreparedExport prepared, QString subject, ScreenState::Liveness alive);

/// Where the file dialogs open: the documents folder when it exists, else the home folder.
QString exportStartFolder();
/// The path a save dialog's answer stands for (see `runExportFlowTo`), the format's extension
/// added to a name without one; empty for an answer that names no file.
QString exportPathOf(const QVariant &answer, TransferFormat format);
/// " The file is at /home/sam/Documents/Notebook-2027-01-03.tree." after a desktop share, and
/// why it could not be offered on, when it could not.
QString sharedFileMessage(const ExportOutcome &outcome);

/// The open-file dialog for a ".tree", ".json", ".opml", ".md", ".markdown" or ".txt" file. The path picked, or nothing when the
/// user cancelled. Throws `FormatError` "Could not read selected file path." when the dialog
/// answered with something that is not a local file.
QCoro::Task<std::optional<QString>> pickImportFile(DialogHost *host);

/// The whole file as bytes; throws `Error` naming the file when it cannot be read.
QByteArray readImportFile(const QString &path);

/// The local path in a file dialog's answer (a file URL, or an absolute path), or empty.
QString localPathOf(const QVariant &answer);

/// "Imported 1 node." / "Imported 3 nodes."
QString importedMessage(int count);
/// "Imported 1 node under "Inbox"." / "Imported 3 nodes under "Inbox"."
QString importedUnderMessage(int count, const QString &parentTitle);
/// The same messages for an import's report, followed by what it had to leave out
/// ("Imported 12 nodes. 1 due date could not be read and was left empty.").
QString importedMessage(const ImportReport &report);
QString importedUnderMessage(const ImportReport &report, const QString &parentTitle);
/// Added to an import's message when the import cleared the undo history: an import cannot be
/// undone, and the steps before it no longer describe the tree.
/// Follows the import message when the file's titles or pages held control characters (NUL and
/// the other C0 controls but tab and newline), which the import leaves out; %1 is how many.
inline constexpr auto kImportRemovedControls = QT_TRANSLATE_NOOP("ExportFlow", " Control characters removed: %1.");
inline constexpr auto kImportClearedHistory = QT_TRANSLATE_NOOP("ExportFlow", " It can't be undone: the undo history was cleared.");

/// Values of the choice sheet's answer.
QString exportActionName(ExportAction action);
std::optional<ExportAction> exportActionFrom(const QVariant &value);
/// The sheet's answer: an action name (the ".tree" format), or a map { action, format }.
std::optional<ExportChoice> exportChoiceFrom(const QVariant &value);

} // namespace twiglore
