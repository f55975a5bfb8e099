/*
 * Leads the user through exporting or importing a tree and turns the dialogs' loosely typed
 * answers into paths, actions and messages. Both runExportFlowTo overloads wrap their data in an
 * ExportWriter and hand it to exportFlow, which asks for action and format, then either passes
 * bytes to a share sheet or asks for a path and writes the file there. A dismissed dialog ends a
 * flow quietly with an empty or not-done result, while real failures are thrown as Error. Import
 * is made of separate steps for the caller to chain: pick a file, read its bytes, and later word
 * the result.
 */
#include "export_flow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "model/errors.h"

namespace twiglore {

namespace {

// The params maps are built outside the coroutines (GCC 12 rule, CONTRIBUTING.md).

/// Where the file dialogs open, as a URL.
QString startFolder()
{
    return QUrl::fromLocalFile(exportStartFolder()).toString();
}

QVariantMap saveDialogParams(const QString &title, const QString &fileName, TransferFormat format)
{
    // The folder goes in twice: as a URL for a file dialog and as a native path for display or
    // typing.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("folder"), startFolder()},
            {QStringLiteral("folderPath"), QDir::toNativeSeparators(exportStartFolder())},
            {QStringLiteral("nameFilters"), QStringList{formatNameFilter(format)}},
            {QStringLiteral("defaultSuffix"), formatExtension(format)}};
}

QVariantMap sharedFileParams(const QString &path)
{
    const QFileInfo info(path);
    return {{QStringLiteral("path"), QDir::toNativeSeparators(path)},
            {QStringLiteral("folder"), QDir::toNativeSeparators(info.absolutePath())},
            {QStringLiteral("fileName"), info.fileName()}};
}

// Leaves offerFailure empty. exportFlow fills it in later if offering the saved file on fails.
ExportOutcome exportOutcome(bool done, const QString &sharedPath = QString())
{
    ExportOutcome outcome;
    outcome.done = done;
    outcome.sharedPath = sharedPath;
    return outcome;
}

ConfirmRequest replaceQuestion(const QString &path)
{
    const QFileInfo info(path);
    ConfirmRequest question;
    question.title = QCoreApplication::translate("ExportFlow", "Replace \"%1\"?").arg(info.fileName());
    question.text = QCoreApplication::translate("ExportFlow", "A file with this name is already in %1. Replacing it overwrites what it holds.")
                        .arg(QDir::toNativeSeparators(info.absolutePath()));
    question.confirmLabel = QCoreApplication::translate("ExportFlow", "Replace");
    question.destructive = true;
    return question;
}

/// Asks where to save (and, for a file that is there, whether to replace it). The path, or
/// nothing when the user backed out.
QCoro::Task<std::optional<QString>> askSavePath(DialogHost *host, QString subject, QString fileName, TransferFormat format)
{
    // The texts are taken by value, so the coroutine keeps its own copies while the dialog is
    // open. The host is a bare pointer and has to outlive the wait.
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::SaveExportDialog),
                                               saveDialogParams(subject, fileName, format));
    if (!answer)
        co_return std::nullopt;
    const QString path = exportPathOf(*answer, format);
    // An answer that names no file is an error the user gets to see, unlike a dismissed dialog,
    // which returns nothing.
    if (path.isEmpty())
        throw Error(QCoreApplication::translate("ExportFlow", "Cannot save to %1.").arg(answer->toString()));
    if (QFileInfo(path).isDir())
        throw Error(QCoreApplication::translate("ExportFlow", "Cannot save to %1: it is a folder.").arg(QDir::toNativeSeparators(path)));
    // Checked here on the final path, because exportPathOf may have added an extension after the
    // dialog closed: "notes" typed there can turn out to be an existing "notes.tree". Declining
    // ends the flow as a cancel does, and the save dialog is not shown again.
    if (QFileInfo::exists(path)) {
        const bool replace = co_await host->confirm(replaceQuestion(path));
        if (!replace)
            co_return std::nullopt;
    }
    co_return path;
}

QVariantMap openDialogParams()
{
    return {{QStringLiteral("title"), QCoreApplication::translate("ExportFlow", "Import a tree")},
            {QStringLiteral("folder"), startFolder()},
            {QStringLiteral("nameFilters"),
             QStringList{QCoreApplication::translate("ExportFlow", "Outlines (*.tree *.json *.opml *.md *.markdown *.txt)"),
                         QCoreApplication::translate("ExportFlow", "Twiglore export (*.tree *.json)"),
                         QCoreApplication::translate("ExportFlow", "OPML outline (*.opml)"),
                         QCoreApplication::translate("ExportFlow", "Markdown or text (*.md *.markdown *.txt)")}}};
}

} // namespace

QString exportStartFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation can name a folder that does not exist, or return nothing at all.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString exportPathOf(const QVariant &answer, TransferFormat format)
{
    QString path;
    // A map comes from a dialog with a typed name and a folder. Other answers are read as a file
    // URL or an absolute path.
    if (answer.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = answer.toMap();
        QString name = map.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            return {};
        // mid(1) drops just the tilde and keeps the slash: with the home folder /home/sam,
        // "~/a.opml" becomes "/home/sam/a.opml". A form like "~other/a.opml" is not expanded and
        // stays an ordinary name.
        if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
            name = QDir::homePath() + name.mid(1);
        name = QDir::fromNativeSeparators(name);
        if (QDir::isAbsolutePath(name)) {
            path = name;
        } else {
            // The folder may be a URL or a plain path. If it is missing or not local, the dialogs'
            // start folder takes its place.
            QString folder = localPathOf(map.value(QStringLiteral("folder")));
            if (folder.isEmpty())
                folder = exportStartFolder();
            path = QDir(folder).filePath(name);
        }
        // Resolves dots in typed names, so "../a.opml" in /home/sam/Documents becomes
        // /home/sam/a.opml before the folder and overwrite checks see it.
        path = QDir::cleanPath(path);
    } else {
        path = localPathOf(answer);
    }
    // Must come before the extension is added, or an empty answer would turn into a file called
    // just ".tree" or the like.
    if (path.isEmpty())
        return {};
    // A name typed without extension gets the format's (not every dialog adds it).
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + formatExtension(format);
    return path;
}

QString sharedFileMessage(const ExportOutcome &outcome)
{
    // Only a desktop share sets sharedPath, so a plain save or a share sheet adds nothing to the
    // message. The text below starts with a space because it follows another sentence.
    if (outcome.sharedPath.isEmpty())
        return {};
    QString text = QCoreApplication::translate("ExportFlow", " The file is at %1.").arg(QDir::toNativeSeparators(outcome.sharedPath));
    if (!outcome.offerFailure.isEmpty())
        text += QLatin1Char(' ') + outcome.offerFailure;
    return text;
}

QString exportActionName(ExportAction action)
{
    return action == ExportAction::Save ? QStringLiteral("save") : QStringLiteral("share");
}

// The inverse of exportActionName. The match is exact, and any other word gives nothing instead of
// a default action.
std::optional<ExportAction> exportActionFrom(const QVariant &value)
{
    const QString name = value.toString();
    if (name == QLatin1String("save"))
        return ExportAction::Save;
    if (name == QLatin1String("share"))
        return ExportAction::Share;
    return std::nullopt;
}

std::optional<ExportChoice> exportChoiceFrom(const QVariant &value)
{
    // An answer that is not a map can only name the action, so the format is Tree.
    if (value.typeId() != QMetaType::QVariantMap) {
        const std::optional<ExportAction> action = exportActionFrom(value);
        if (!action)
            return std::nullopt;
        return ExportChoice{*action, TransferFormat::Tree};
    }
    const QVariantMap map = value.toMap();
    const std::optional<ExportAction> action = exportActionFrom(map.value(QStringLiteral("action")));
    // A map without a format means Tree, but a format that is given and not recognised makes the
    // whole answer invalid. That way the user does not silently get a file in another format than
    // the one picked.
    const QVariant formatValue = map.value(QStringLiteral("format"));
    const std::optional<TransferFormat> format =
        formatValue.isValid() ? formatFromName(formatValue.toString()) : std::optional(TransferFormat::Tree);
    if (!action || !format)
        return std::nullopt;
    return ExportChoice{*action, *format};
}

QCoro::Task<std::optional<ExportChoice>> chooseExport(DialogHost *host)
{
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::ExportActionSheet), QVariantMap());
    if (!answer)
        co_return std::nullopt;
    // An answer that cannot be understood comes back empty, so callers treat it like a dismissed
    // sheet.
    co_return exportChoiceFrom(*answer);
}

QCoro::Task<std::optional<ExportAction>> chooseExportAction(DialogHost *host)
{
    const std::optional<ExportChoice> choice = co_await chooseExport(host);
    if (!choice)
        co_return std::nullopt;
    co_return choice->action;
}

QCoro::Task<bool> runExportFlow(DialogHost *host, ExportSharer *sharer, QString fileName, QByteArray json,
                                QString subject, ScreenState::Liveness alive)
{
    // Callers of this variant learn neither the shared path nor an offer failure, as only the done
    // flag is passed on.
    const ExportOutcome outcome =
        co_await runExportFlowTo(host, sharer, std::move(fileName), std::move(json), std::move(subject), alive);
    co_return outcome.done;
}

namespace {

/// `convertExport` as a task; its arguments are held by the task itself.
QCoro::Task<QByteArray> convertedExport(QByteArray json, TransferFormat format)
{
    // The conversion runs inside the coroutine, so an exception from it surfaces where the task is
    // awaited.
    co_return convertExport(json, format);
}

/// How the flow gets the file in the chosen format: its bytes (for a share sheet), or written to
/// the path the user chose.
struct ExportWriter
{
    // Used only when the platform has a share sheet. The other routes go through toFile.
    std::function<QCoro::Task<QByteArray>(TransferFormat)> bytes;
    std::function<QCoro::Task<>(QString path, TransferFormat)> toFile;
};

/// `writeExportFile` of `convertExport` as a task; its arguments are held by the task itself.
QCoro::Task<> convertedExportFile(QByteArray json, QString path, TransferFormat format)
{
    // The conversion finishes before writeExportFile is called, so one that throws leaves the
    // target file untouched.
    writeExportFile(path, convertExport(json, format));
    // The only coroutine keyword in this body. Without it this would be an ordinary function that
    // returns no task.
    co_return;
}

/// The flow itself.
QCoro::Task<ExportOutcome> exportFlow(DialogHost *host, ExportSharer *sharer, QString fileName, ExportWriter writer,
                                      QString subject, ScreenState::Liveness alive)
{
    const std::optional<ExportChoice> choice = co_await chooseExport(host);
    // The screen may have closed while the sheet was open. Nothing has been written yet, so the
    // flow can simply stop.
    if (!choice || !alive)
        co_return exportOutcome(false);
    const TransferFormat format = choice->format;
    // For Tree the caller's suggested name is kept as it is. For other formats its extension is
    // swapped, for example "Notebook.tree" to "Notebook.opml".
    if (format != TransferFormat::Tree)
        fileName = withFormatExtension(fileName, format);
    const bool share = choice->action == ExportAction::Share;
    // A plain save never touches the sharer. A share needs a valid one, both here and for the
    // offer at the end.
    if (share && sharer->hasShareSheet()) {
        const QByteArray json = co_await writer.bytes(format);
        // Checked again because the screen can go away while the bytes are being made, and a share
        // sheet should not open for a closed screen.
        if (!alive)
            co_return exportOutcome(false);
        co_await shareExportDocument(sharer, fileName, json, subject, formatMimeType(format));
        co_return exportOutcome(true);
    }
    const std::optional<QString> path = co_await askSavePath(host, subject, fileName, format);
    // Empty both when the save dialog was dismissed and when the user declined to replace an
    // existing file.
    if (!path)
        co_return exportOutcome(false);
    // The user has chosen the file: it is written even when the screen went away meanwhile, as
    // it is made (a file there is replaced only once all of it is written).
    co_await writer.toFile(*path, format);
    if (!share)
        co_return exportOutcome(true);
    // The desktop's share: the file is where the user put it; offer it on from there.
    const auto offer = co_await host->request(QString::fromLatin1(dialogkind::SharedFileSheet), sharedFileParams(*path));
    // A dismissed sheet gives an empty action, which matches neither branch, and the export still
    // counts as done.
    const QString action = offer ? offer->toString() : QString();
    // Built before the try block so that a failed offer can only add its reason and cannot undo
    // the success.
    ExportOutcome outcome = exportOutcome(true, *path);
    // The file is saved whatever happens now: a file manager that cannot be opened is told, not
    // reported as a failed export.
    try {
        if (action == QLatin1String("show"))
            co_await sharer->shareFile(*path, formatMimeType(format), subject);
        else if (action == QLatin1String("copy"))
            sharer->copyFile(*path);
    } catch (const Error &e) {
        // Only Error is turned into text for the message. Other exception types still reach the
        // caller.
        outcome.offerFailure = e.message();
    }
    co_return outcome;
}

} // namespace

QCoro::Task<ExportOutcome> runExportFlowTo(DialogHost *host, ExportSharer *sharer, QString fileName, QByteArray json,
                                           QString subject, ScreenState::Liveness alive)
{
    ExportWriter writer;
    // The lambdas are not coroutines themselves: they call functions that take their own copies,
    // so a running task does not depend on the captures staying alive. Copying the QByteArray is
    // cheap because its data is shared.
    writer.bytes = [json](TransferFormat format) { return convertedExport(json, format); };
    writer.toFile = [json](QString path, TransferFormat format) { return convertedExportFile(json, std::move(path), format); };
    co_return co_await exportFlow(host, sharer, std::move(fileName), std::move(writer), std::move(subject), alive);
}

QCoro::Task<ExportOutcome> runExportFlowTo(DialogHost *host, ExportSharer *sharer, QString fileName,
                                           PreparedExport prepared, QString subject, ScreenState::Liveness alive)
{
    ExportWriter writer;
    // Here the format is written straight from the prepared rows, so convertExport is not
    // involved.
    writer.bytes = [prepared](TransferFormat format) { return prepared.write(format); };
    writer.toFile = [prepared](QString path, TransferFormat format) { return prepared.writeTo(std::move(path), format); };
    co_return co_await exportFlow(host, sharer, std::move(fileName), std::move(writer), std::move(subject), alive);
}

QCoro::Task<std::optional<QString>> pickImportFile(DialogHost *host)
{
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::OpenExportDialog), openDialogParams());
    if (!answer)
        co_return std::nullopt;
    const QString path = localPathOf(*answer);
    // Something was picked but it is no local file, such as a remote URL. That is reported, while
    // a cancelled dialog returns nothing.
    if (path.isEmpty())
        throw FormatError(QCoreApplication::translate("ExportFlow", "Could not read selected file path."));
    co_return path;
}

QByteArray readImportFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QCoreApplication::translate("ExportFlow", "Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so a read that breaks off halfway would look like
    // a short file. An empty file that reads without error is returned as empty bytes.
    if (file.error() != QFileDevice::NoError)
        throw Error(QCoreApplication::translate("ExportFlow", "Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return bytes;
}

QString localPathOf(const QVariant &answer)
{
    if (answer.typeId() == QMetaType::QUrl)
        return answer.toUrl().toLocalFile();
    QString text = answer.toString();
    if (text.isEmpty())
        return {};
    // A Windows path such as "C:/trees/a.tree" parses as a URL whose scheme is the single letter
    // "c". Schemes of up to one letter are therefore treated as plain paths below, while "https"
    // and other longer ones are refused, as are relative paths.
    const QUrl url(text);
    if (url.isLocalFile())
        return url.toLocalFile();
    // A bare absolute path (a dialog that answers with paths rather than URLs).
    if (url.scheme().size() <= 1 && QDir::isAbsolutePath(text))
        return text;
    return {};
}

QString importedMessage(int count)
{
    // The count goes in as %n so that the translation can choose the right plural form.
    return QCoreApplication::translate("ExportFlow", "Imported %n node(s).", nullptr, count);
}

QString importedUnderMessage(int count, const QString &parentTitle)
{
    // translate fills in the count first and arg adds the title last, so a title that itself
    // contains "%n" or "%1" appears unchanged.
    return QCoreApplication::translate("ExportFlow", "Imported %n node(s) under \"%1\".", nullptr, count).arg(parentTitle);
}

} // namespace twiglore

namespace twiglore {

QString importedMessage(const ImportReport &report)
{
    // Joined without a separator, so the loss text has to bring its own leading space.
    return importedMessage(report.nodes) + report.lossText();
}

QString importedUnderMessage(const ImportReport &report, const QString &parentTitle)
{
    return importedUnderMessage(report.nodes, parentTitle) + report.lossText();
}

} // namespace twiglore
