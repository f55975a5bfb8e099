/*
 * Builds file names and dialog texts for tree exports, writes the finished JSON to disk, and hands
 * the written file to the desktop. In the share path, shareExportDocument checks the name, writes
 * the document into the sharer's temporary folder, and only then awaits shareFile on the path.
 * Failures travel as exceptions, which the coroutines deliver to whoever awaits them. No state is
 * kept between calls.
 */
#include "export_share.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include "model/errors.h"

namespace twiglore {

namespace {
constexpr qsizetype kMaxFilenameLength = 80;
} // namespace

QString safeFilename(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([<>:"/\\|?*\x00-\x1F]+)"));
    QString result = QString(name).replace(forbidden, QStringLiteral("_")).trimmed();
    if (result.isEmpty())
        return QStringLiteral("Untitled");
    // The size counts UTF-16 units, not bytes. The extension is added later, so a subtree export's
    // name can reach 80 + 1 + 4 = 85 units.
    if (result.size() > kMaxFilenameLength) {
        qsizetype length = kMaxFilenameLength;
        // Never keep half of a surrogate pair: the name would not encode.
        if (result.at(length - 1).isHighSurrogate())
            --length;
        result.truncate(length);
    }
    return result;
}

QString dateString(QDate date)
{
    // Chained arg() calls are harmless here because each inserted value is a number and cannot
    // introduce a new placeholder.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString dateString()
{
    return dateString(QDate::currentDate());
}

QString wholeTreeExportFileName()
{
    return QStringLiteral("Notebook-") + dateString() + QLatin1Char('.') + QLatin1String(kExportExtension);
}

QString subtreeExportFileName(const QString &title)
{
    return safeFilename(title) + QLatin1Char('.') + QLatin1String(kExportExtension);
}

QString wholeTreeExportSubject()
{
    return QCoreApplication::translate("ExportShare", "Twiglore export");
}

QString subtreeExportSubject(const QString &title)
{
    return QCoreApplication::translate("ExportShare", "Twiglore: %1").arg(title);
}

void writeExportFile(const QString &path, const QByteArray &json)
{
    QSaveFile file(path);
    // The order matters: commit() runs only after a complete write, and it is what replaces the
    // target. If an earlier step fails, the throw destroys the uncommitted QSaveFile, which
    // discards its temporary data.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        throw Error(QCoreApplication::translate("ExportShare", "Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

void writeExportFile(const QString &path, const QString &json)
{
    writeExportFile(path, json.toUtf8());
}

QString DesktopExportSharer::temporaryDirectory() const
{
    return QDir::tempPath();
}

QCoro::Task<> DesktopExportSharer::shareFile(QString path, QString mimeType, QString subject)
{
    Q_UNUSED(mimeType);
    Q_UNUSED(subject);
    bool shown = false;
#ifdef Q_OS_WIN
    // Explorer selects the file itself; the path travels as one quoted argument, never through a shell.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    // Native arguments reach Explorer verbatim, so the quotes are added here: C:/Temp/a.tree
    // becomes /select,"C:\Temp\a.tree".
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(path)));
    // True means only that the process started; Explorer's own result is not awaited.
    shown = explorer.startDetached();
#else
    shown = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
    if (!shown)
        throw Error(QCoreApplication::translate("ExportShare", "Cannot show %1 in the file manager.").arg(QDir::toNativeSeparators(path)));
    // Makes this function a coroutine although it awaits nothing, so the throw above surfaces when
    // the task is awaited.
    co_return;
}

void DesktopExportSharer::copyFile(const QString &path)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw Error(QCoreApplication::translate("ExportShare", "There is no clipboard to copy %1 to.").arg(QDir::toNativeSeparators(path)));
    // File managers paste a file from its URL; GNOME's and KDE's also look at their own type.
    auto *data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(path);
    data->setUrls({url});
    // The first line names the operation, so pasting copies the file rather than moving it; the
    // encoded URL follows.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArray("copy\n") + url.toEncoded());
    data->setText(QDir::toNativeSeparators(path));
    // The clipboard takes ownership of data, so it must not be deleted here.
    clipboard->setMimeData(data);
}

DesktopExportSharer &DesktopExportSharer::instance()
{
    static DesktopExportSharer sharer;
    return sharer;
}

// Text parameters are taken by value so they live in the coroutine frame across the suspension;
// sharer is a plain pointer and must outlive the task.
QCoro::Task<QString> shareExportDocument(ExportSharer *sharer, QString fileName, QByteArray json, QString subject,
                                         QString mimeType)
{
    // The name is built from a node title; it must not lead out of the temporary folder.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        throw ArgumentError(QCoreApplication::translate("ExportShare", "Not a file name: %1").arg(fileName));
    const QString path = sharer->temporaryDirectory() + QLatin1Char('/') + fileName;
    writeExportFile(path, json);
    co_await sharer->shareFile(path, mimeType, subject);
    co_return path;
}

QCoro::Task<QString> shareExportDocument(ExportSharer *sharer, QString fileName, QString json, QString subject)
{
    // Converting to QByteArray selects the other overload, which also supplies the default MIME
    // type.
    co_return co_await shareExportDocument(sharer, std::move(fileName), json.toUtf8(), std::move(subject));
}

} // namespace twiglore
