/*
 * Writes the whole tree or one subtree to a file or to standard output. The option readers fill
 * three optionals, and an empty one means that the argument was not given. DataIO then either
 * writes straight into the named file or returns the document as bytes, which go to standard
 * output unchanged. Progress is reported through the listener set before the export starts.
 */
#include "cli.h"

#include <QFile>

#include "cli_options.h"
#include "model/errors.h"
#include "store/database_helper.h"
#include "transfer/data_io.h"
#include "transfer/export_share.h"
#include "transfer/transfer_format.h"

namespace twiglore::cli {

Command exportCommand()
{
    return {QStringLiteral("export"), QStringLiteral("Write the tree or one subtree as a .tree document, OPML or Markdown"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] export [--format tree|opml|md] [--subtree ID] [FILE|-]\n\n"
                           "Writes the whole tree (or, with --subtree, the node ID and everything below it)\n"
                           "in the .tree export format, as OPML or as Markdown to FILE, replacing it, or to\n"
                           "standard output when FILE is missing or '-'. Deleted nodes are not exported.\n\n"
                           "Options:\n"
                           "  --format F    write F: tree, opml or md (default: by the extension of FILE,\n"
                           "                .opml or .md, anything else as a .tree document)\n"
                           "  --subtree ID  export only the subtree whose root is node ID\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                std::optional<qint64> subtree;
                std::optional<QString> target;
                std::optional<TransferFormat> format;
                OptionReader options;
                // Each --format overwrites the one before it, so the last one given wins; an
                // unknown name ends the reading at once.
                options.value(QStringLiteral("--format"), QStringLiteral("--format needs tree, opml or md"), [&format](const QString &text) -> std::optional<QString> {
                    format = formatFromName(text);
                    if (!format)
                        return QStringLiteral("Unknown format: %1 (tree, opml or md)").arg(text);
                    return std::nullopt;
                });
                // Only the form of the number is checked here. Whether such a node exists is not
                // looked up before the export.
                options.nodeId(QStringLiteral("--subtree"), &subtree);
                options.plain([&target](const QString &text) -> std::optional<QString> {
                    if (target)
                        return QStringLiteral("export takes at most one FILE");
                    target = text;
                    return std::nullopt;
                });
                if (!options.read(ctx.args, ctx.err))
                    co_return 2;

                DataIO io(&DatabaseHelper::instance());
                io.setProgressListener(terminalProgress());
                // A given --format wins over the file name, and standard output, having no name to
                // go by, falls back to Tree. So "export notes.md" writes Markdown, while "export
                // --format opml notes.md" writes OPML into notes.md.
                if (!format)
                    format = target && *target != QLatin1String("-") ? formatForPath(*target) : TransferFormat::Tree;
                if (target && *target != QLatin1String("-")) {
                    // Written straight from the rows in that format, into the file as it is made.
                    co_await io.exportToFile(*target, *format, subtree);
                    co_return 0;
                }
                // The document is complete in memory before its first byte goes out, so an export
                // that throws leaves no partial document on standard output.
                const QByteArray json = co_await io.exportUtf8(*format, subtree);
                // The bytes as they are: the document is UTF-8 whatever the terminal's locale.
                ctx.out.flush();
                // This writes past the buffer of ctx.out, hence the flush before it: text still
                // held there could otherwise land after the document. QFile does not close a
                // handle it was given, so stdout stays open afterwards. A short write or a failed
                // flush is an error, so a full disk behind a redirect does not end with 0.
                QFile out;
                if (!out.open(stdout, QIODevice::WriteOnly) || out.write(json) != json.size() || !out.flush())
                    throw Error(QStringLiteral("Cannot write to standard output: %1").arg(out.errorString()));
                co_return 0;
            }};
}

} // namespace twiglore::cli
