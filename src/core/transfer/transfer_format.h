#pragma once

#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "import_report.h"

namespace twiglore {

class DataIO;
class ByteSink;
class ExportWalk;

/// The file formats trees go out in and come in from.
enum class TransferFormat {
    Tree,
    Opml,
    Markdown
};

/// "tree", "opml" or "md": the names `--format` takes and flows pass around.
QString formatName(TransferFormat format);
/// The format of a name as `formatName` gives it ("json" and "markdown" are taken too), or nothing.
std::optional<TransferFormat> formatFromName(const QString &name);
/// The format a file's extension stands for: ".opml" and ".md"/".markdown"/".txt" theirs,
/// anything else (".tree", ".json", none) the ".tree" format.
TransferFormat formatForPath(const QString &path);
/// The extension of files of that format, without the dot.
QString formatExtension(TransferFormat format);
/// The MIME type a shared file of that format is handed on with.
QString formatMimeType(TransferFormat format);
/// The file dialogs' filter for that format, such as "OPML outline (*.opml)".
QString formatNameFilter(TransferFormat format);
/// `fileName` with its extension replaced by the one of `format`.
QString withFormatExtension(const QString &fileName, TransferFormat format);
/// Extensions a file picked for import may have.
bool isImportablePath(const QString &path);

/// A ".tree" export document (UTF-8) in `format`; the bytes themselves for the ".tree" format.
/// Throws `FormatError` when `json` is not a document.
QByteArray convertExport(const QByteArray &json, TransferFormat format);
/// The nodes of an export written in `format`, as they are walked.
QByteArray writeInFormat(const ExportWalk &walk, TransferFormat format);
/// The same, appended to `out` (a file being written, say).
void writeInFormat(const ExportWalk &walk, TransferFormat format, ByteSink &out);

/// Imports the file content `bytes`, read in `format`, as `DataIO::importJsonUtf8` does (same
/// checks, same single transaction, same count). A file the reader refuses throws `FormatError`
/// before anything is touched.
QCoro::Task<int> importInFormat(DataIO &io, QByteArray bytes, TransferFormat format,
                                std::optional<qint64> parentId = std::nullopt, bool replace = false);
/// The same, with what the import had to leave out (`DataIO::importReported`).
QCoro::Task<ImportReport> importInFormatReported(DataIO &io, QByteArray bytes, TransferFormat format,
                                                 std::optional<qint64> parentId = std::nullopt, bool replace = false);

} // namespace twiglore
