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

// The params maps are built outside the coroutines (brace lists inside coroutine bodies trip GCC 12).

/// Where the file dialogs open: the documents folder, as a URL.
QString startFolder()
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toString();
}

QVariantMap saveDialogParams(const QString &title, const QString &fileName, TransferFormat format)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("folder"), startFolder()},
            {QStringLiteral("nameFilters"), QStringList{formatNameFilter(format)}},
            {QStringLiteral("defaultSuffix"), formatExtension(format)}};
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

/// Where to write a save-dialog answer. A name typed without extension gets the format's (the
/// toolkit's own dialog adds it too, but not every native one does).
QString savePathOf(const QVariant &answer, TransferFormat format)
{
    QString path = localPathOf(answer);
    if (path.isEmpty())
        throw Error(QCoreApplication::translate("ExportFlow", "Cannot save to %1.").arg(answer.toString()));
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + formatExtension(format);
    return path;
}

} // namespace

QString exportActionName(ExportAction action)
{
    return action == ExportAction::Save ? QStringLiteral("save") : QStringLiteral("share");
}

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
    if (value.typeId() != QMetaType::QVariantMap) {
        const std::optional<ExportAction> action = exportActionFrom(value);
        if (!action)
            return std::nullopt;
        return ExportChoice{*action, TransferFormat::Tree};
    }
    const QVariantMap map = value.toMap();
    const std::optional<ExportAction> action = exportActionFrom(map.value(QStringLiteral("action")));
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
    const std::optional<ExportChoice> choice = co_await chooseExport(host);
    if (!choice || !alive)
        co_return false;
    const TransferFormat format = choice->format;
    if (format != TransferFormat::Tree) {
        json = convertExport(json, format);
        fileName = withFormatExtension(fileName, format);
    }
    if (choice->action == ExportAction::Save) {
        const auto answer = co_await host->request(QString::fromLatin1(dialogkind::SaveExportDialog),
                                                   saveDialogParams(subject, fileName, format));
        if (!answer)
            co_return false;
        // The user has chosen the file: it is written even when the screen went away meanwhile.
        writeExportFile(savePathOf(*answer, format), json);
        co_return true;
    }
    co_await shareExportDocument(sharer, fileName, json, subject, formatMimeType(format));
    co_return true;
}

QCoro::Task<std::optional<QString>> pickImportFile(DialogHost *host)
{
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::OpenExportDialog), openDialogParams());
    if (!answer)
        co_return std::nullopt;
    const QString path = localPathOf(*answer);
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
    if (file.error() != QFileDevice::NoError)
        throw Error(QCoreApplication::translate("ExportFlow", "Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return bytes;
}

QString localPathOf(const QVariant &answer)
{
    if (answer.typeId() == QMetaType::QUrl)
        return answer.toUrl().toLocalFile();
    const QString text = answer.toString();
    if (text.isEmpty())
        return {};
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
    return QCoreApplication::translate("ExportFlow", "Imported %n node(s).", nullptr, count);
}

QString importedUnderMessage(int count, const QString &parentTitle)
{
    return QCoreApplication::translate("ExportFlow", "Imported %n node(s) under \"%1\".", nullptr, count).arg(parentTitle);
}

} // namespace twiglore

namespace twiglore {

QString importedMessage(const ImportReport &report)
{
    return importedMessage(report.nodes) + report.lossText();
}

QString importedUnderMessage(const ImportReport &report, const QString &parentTitle)
{
    return importedUnderMessage(report.nodes, parentTitle) + report.lossText();
}

} // namespace twiglore
