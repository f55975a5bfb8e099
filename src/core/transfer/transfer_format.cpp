/*
 * Ties the transfer formats to their names, extensions, MIME types and dialog filters, and sends
 * whole trees to the writer or reader of the chosen format. An export goes out through an
 * ExportWalk: the ByteSink overload of writeInFormat picks the writer, the QByteArray overload
 * collects its output, and convertExport first parses a finished ".tree" document so that it can
 * be walked the same way. An import goes to DataIO with the reader that readerFor picks.
 */
#include "transfer_format.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "data_io.h"
#include "export_share.h"
#include "exported_tree.h"
#include "markdown_writer.h"
#include "model/errors.h"
#include "opml_writer.h"

namespace twiglore {

QString formatName(TransferFormat format)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a format is added; a value outside the enum gets an empty string.
    switch (format) {
    case TransferFormat::Tree:
        return QStringLiteral("tree");
    case TransferFormat::Opml:
        return QStringLiteral("opml");
    case TransferFormat::Markdown:
        return QStringLiteral("md");
    }
    return {};
}

std::optional<TransferFormat> formatFromName(const QString &name)
{
    // Outer spaces and case do not matter: " JSON " becomes "json" and gives Tree.
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("tree") || lower == QLatin1String("json"))
        return TransferFormat::Tree;
    if (lower == QLatin1String("opml"))
        return TransferFormat::Opml;
    if (lower == QLatin1String("md") || lower == QLatin1String("markdown"))
        return TransferFormat::Markdown;
    return std::nullopt;
}

TransferFormat formatForPath(const QString &path)
{
    // suffix() is what follows the last dot, so "plan.tree.MD" counts as Markdown, while "plan"
    // has an empty suffix and falls through to Tree.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("opml"))
        return TransferFormat::Opml;
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown") || suffix == QLatin1String("txt"))
        return TransferFormat::Markdown;
    return TransferFormat::Tree;
}

QString formatExtension(TransferFormat format)
{
    return format == TransferFormat::Tree ? QString::fromLatin1(kExportExtension) : formatName(format);
}

QString formatMimeType(TransferFormat format)
{
    switch (format) {
    case TransferFormat::Tree:
        return QString::fromLatin1(kExportMimeType);
    case TransferFormat::Opml:
        return QStringLiteral("text/x-opml");
    case TransferFormat::Markdown:
        return QStringLiteral("text/markdown");
    }
    return {};
}

QString formatNameFilter(TransferFormat format)
{
    switch (format) {
    case TransferFormat::Tree:
        return QCoreApplication::translate("TransferFormat", "Twiglore export (*.tree)");
    case TransferFormat::Opml:
        return QCoreApplication::translate("TransferFormat", "OPML outline (*.opml)");
    case TransferFormat::Markdown:
        return QCoreApplication::translate("TransferFormat", "Markdown (*.md)");
    }
    return {};
}

QString withFormatExtension(const QString &fileName, TransferFormat format)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // The extra 1 takes off the dot: "plan.opml" has 9 characters and a suffix of 4, so left(4)
    // keeps "plan". Just the last suffix goes: "a.tar.gz" becomes "a.tar.md" for Markdown.
    const QString stem = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return stem + QLatin1Char('.') + formatExtension(format);
}

bool isImportablePath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Narrower than formatForPath, which takes an unknown extension, or none, for Tree; here such
    // a path is refused.
    static const QStringList importable{QStringLiteral("tree"), QStringLiteral("json"), QStringLiteral("opml"),
                                        QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")};
    return importable.contains(suffix);
}

QByteArray convertExport(const QByteArray &json, TransferFormat format)
{
    if (format == TransferFormat::Tree)
        return json;
    nlohmann::ordered_json document;
    try {
        // Parsing is finished before a writer starts, so malformed JSON throws without any output
        // having been made.
        document = nlohmann::ordered_json::parse(json.constBegin(), json.constEnd());
    } catch (const nlohmann::ordered_json::parse_error &e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
    return writeInFormat(DocumentWalk(document), format);
}

QByteArray writeInFormat(const ExportWalk &walk, TransferFormat format)
{
    ByteSink out(qint64(0));
    writeInFormat(walk, format, out);
    return out.take();
}

void writeInFormat(const ExportWalk &walk, TransferFormat format, ByteSink &out)
{
    switch (format) {
    case TransferFormat::Tree:
        writeTreeDocument(walk, out);
        return;
    case TransferFormat::Opml:
        writeOpml(walk, out);
        return;
    case TransferFormat::Markdown:
        writeMarkdown(walk, out);
        return;
    }
}

namespace {

// Tree leaves the switch for the shared return below, which also serves a value outside the enum.
DataIO::Reader readerFor(TransferFormat format)
{
    switch (format) {
    case TransferFormat::Opml:
        return DataIO::Reader::Opml;
    case TransferFormat::Markdown:
        return DataIO::Reader::Markdown;
    case TransferFormat::Tree:
        break;
    }
    return DataIO::Reader::TreeDocument;
}

} // namespace

QCoro::Task<int> importInFormat(DataIO &io, QByteArray bytes, TransferFormat format, std::optional<qint64> parentId,
                                bool replace)
{
    // Goes through the reporting variant, so both imports take the same path; the rest of the
    // report is dropped here.
    const ImportReport report = co_await importInFormatReported(io, std::move(bytes), format, parentId, replace);
    co_return report.nodes;
}

QCoro::Task<ImportReport> importInFormatReported(DataIO &io, QByteArray bytes, TransferFormat format,
                                                 std::optional<qint64> parentId, bool replace)
{
    // Not a coroutine itself: the readers run on the import's worker, so a large file does not
    // stop the window while it is parsed.
    return io.importReported(std::move(bytes), readerFor(format), parentId, replace);
}

} // namespace twiglore
