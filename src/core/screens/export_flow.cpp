#include "export_flow.h"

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

QVariantMap saveDialogParams(const QString &title, const QString &fileName)
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("fileName"), fileName},
            {QStringLiteral("folder"), startFolder()},
            {QStringLiteral("nameFilters"), QStringList{QStringLiteral("Twiglore export (*.tree)")}},
            {QStringLiteral("defaultSuffix"), QString::fromLatin1(kExportExtension)}};
}

QVariantMap openDialogParams()
{
    return {{QStringLiteral("title"), QStringLiteral("Import a tree")},
            {QStringLiteral("folder"), startFolder()},
            {QStringLiteral("nameFilters"), QStringList{QStringLiteral("Twiglore export (*.tree *.json)")}}};
}

/// Where to write a save-dialog answer. A name typed without extension gets ".tree" (the
/// toolkit's own dialog adds it too, but not every native one does).
QString savePathOf(const QVariant &answer)
{
    QString path = localPathOf(answer);
    if (path.isEmpty())
        throw Error(QStringLiteral("Cannot save to %1.").arg(answer.toString()));
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(kExportExtension);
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

QCoro::Task<std::optional<ExportAction>> chooseExportAction(DialogHost *host)
{
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::ExportActionSheet), QVariantMap());
    if (!answer)
        co_return std::nullopt;
    co_return exportActionFrom(*answer);
}

QCoro::Task<bool> runExportFlow(DialogHost *host, ExportSharer *sharer, QString fileName, QByteArray json,
                                QString subject, ScreenState::Liveness alive)
{
    const std::optional<ExportAction> action = co_await chooseExportAction(host);
    if (!action || !alive)
        co_return false;
    if (*action == ExportAction::Save) {
        const auto answer = co_await host->request(QString::fromLatin1(dialogkind::SaveExportDialog),
                                                   saveDialogParams(subject, fileName));
        if (!answer)
            co_return false;
        // The user has chosen the file: it is written even when the screen went away meanwhile.
        writeExportFile(savePathOf(*answer), json);
        co_return true;
    }
    co_await shareExportDocument(sharer, fileName, json, subject);
    co_return true;
}

QCoro::Task<std::optional<QString>> pickImportFile(DialogHost *host)
{
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::OpenExportDialog), openDialogParams());
    if (!answer)
        co_return std::nullopt;
    const QString path = localPathOf(*answer);
    if (path.isEmpty())
        throw FormatError(QStringLiteral("Could not read selected file path."));
    co_return path;
}

QByteArray readImportFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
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
    return QStringLiteral("Imported %1 node%2.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString importedUnderMessage(int count, const QString &parentTitle)
{
    return QStringLiteral("Imported %1 node%2 under \"%3\".")
        .arg(QString::number(count), count == 1 ? QString() : QStringLiteral("s"), parentTitle);
}

} // namespace twiglore
