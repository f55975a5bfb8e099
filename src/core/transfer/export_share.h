#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>

namespace twiglore {

/// What the user does with a finished export document: save it where they choose, or hand it on.
enum class ExportAction {
    Save,
    Share
};

/// Extension of export files, without the dot (imports also accept "json").
inline constexpr auto kExportExtension = "tree";
/// MIME type handed on with a shared export file.
inline constexpr auto kExportMimeType = "application/json";

/// `name` made usable as a file name: every run of the characters Windows forbids in file names
/// (< > : " / \ | ? * and the controls U+0000 to U+001F) becomes one "_", blanks are trimmed
/// from both ends, an empty result is "Untitled", and at most 80 characters are kept.
QString safeFilename(const QString &name);

/// `date` as "YYYY-MM-DD" (the year without leading zeros).
QString dateString(QDate date);
/// Today's local date as "YYYY-MM-DD".
QString dateString();

/// Suggested name of a whole-tree export made today: "Notebook-2026-03-07.tree".
QString wholeTreeExportFileName();
/// Suggested name of a subtree export: the safe form of the root's title plus ".tree".
QString subtreeExportFileName(const QString &title);
/// Dialog title and share subject of a whole-tree export.
QString wholeTreeExportSubject();
/// Dialog title and share subject of a subtree export.
QString subtreeExportSubject(const QString &title);

/// Writes the document `json` (UTF-8) to `path`, replacing a file that is there. The bytes go to
/// a temporary file first, so a failed write leaves an existing file untouched. Throws `Error`
/// on failure.
void writeExportFile(const QString &path, const QByteArray &json);
/// The same for document text (written as UTF-8).
void writeExportFile(const QString &path, const QString &json);

/// Where the desktop stands in for a phone's share sheet.
class ExportSharer
{
public:
    virtual ~ExportSharer() = default;
    /// A folder the application may write to.
    virtual QString temporaryDirectory() const = 0;
    /// Hands one written file on; completes once it has been handed over. Throws when nothing
    /// on the desktop could take it.
    virtual QCoro::Task<> shareFile(QString path, QString mimeType, QString subject) = 0;
    /// Whether the platform has a share sheet that takes a file from the temporary folder. The
    /// desktop has none: its "Share" saves the file where the user chooses, then offers to show
    /// it in the file manager (`shareFile`) or to copy it to the clipboard (`copyFile`).
    virtual bool hasShareSheet() const { return false; }
    /// Puts the file on the clipboard as a file, to be pasted into a mail, a chat or a folder.
    virtual void copyFile(const QString &path) = 0;
};

/// The desktop's way of sharing: show the file in the file manager (selected in Explorer on
/// Windows; elsewhere its folder is opened), from where it can be dragged into mail, chat or a
/// cloud folder. Opening the file itself would merely show raw JSON in some editor, or nothing.
class DesktopExportSharer : public ExportSharer
{
public:
    QString temporaryDirectory() const override;
    QCoro::Task<> shareFile(QString path, QString mimeType, QString subject) override;
    void copyFile(const QString &path) override;
    /// The instance screens use unless a test gives them another.
    static DesktopExportSharer &instance();
};

/// The "Share" branch of an export: writes the document `json` (UTF-8) to `fileName` in the
/// sharer's temporary folder (replacing a file of that name; it is not removed afterwards) and
/// hands it on. Yields the path written. `fileName` must be a bare file name.
/// `mimeType` is what the file is handed on as (the ".tree" type unless given).
QCoro::Task<QString> shareExportDocument(ExportSharer *sharer, QString fileName, QByteArray json, QString subject,
                                         QString mimeType = QString::fromLatin1(kExportMimeType));
/// The same for document text (written as UTF-8).
QCoro::Task<QString> shareExportDocument(ExportSharer *sharer, QString fileName, QString json, QString subject);

} // namespace twiglore
