/*
 * Reads an outline from a file or standard input and adds its nodes to the tree, or replaces the
 * tree with them. All arguments are checked first, so a usage mistake ends with 2 before the data
 * folder is claimed or any input is read. The raw bytes then go through one DataIO object, which
 * also knows afterwards how many control characters were removed. The search index is caught up
 * before the result is printed.
 */
#include "cli.h"

#include <QFile>

#include "cli_options.h"
#include "model/errors.h"
#include "store/database_helper.h"
#include "transfer/data_io.h"
#include "transfer/transfer_format.h"

namespace twiglore::cli {

namespace {

// Returns the input as undecoded bytes, from standard input when the target is "-". It throws when
// the input cannot be opened or a read fails, so the caller does not import the first part of a
// broken read.
QByteArray readInput(const QString &target)
{
    QFile file;
    bool opened;
    if (target == QLatin1String("-")) {
        // QFile works on the existing stdin handle and leaves it open when it is destroyed.
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(target);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        throw Error(QStringLiteral("Cannot read %1: %2").arg(target, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll has no failure result of its own and returns what it got so far, so only the error
    // state tells a broken read from a short or empty file.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read %1: %2").arg(target, file.errorString()));
    return bytes;
}

} // namespace

Command importCommand()
{
    return {QStringLiteral("import"), QStringLiteral("Add the nodes of a .tree document, an OPML or a Markdown file to the tree"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] import [--format tree|opml|md] [--under ID | --replace] FILE\n\n"
                           "Reads a .tree (or .json) export document, an OPML outline or a Markdown outline\n"
                           "from FILE ('-' for standard input) and adds its nodes after the existing top-level\n"
                           "nodes, or after the children of node ID with --under. With --replace every node is\n"
                           "removed first (nothing is sent to the sync server about the removal). Prints how\n"
                           "many nodes were imported, and how many values could not be read and were left\n"
                           "out. A file that cannot be read in its format changes nothing.\n\n"
                           "Options:\n"
                           "  --format F   read FILE as F: tree, opml or md (default: by the extension of\n"
                           "               FILE, .opml for OPML, .md/.markdown/.txt for Markdown, anything\n"
                           "               else as a .tree document)\n"
                           "  --under ID   import below node ID\n"
                           "  --replace    replace the whole tree with the file's nodes\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                std::optional<qint64> under;
                bool replace = false;
                std::optional<QString> source;
                std::optional<TransferFormat> format;
                OptionReader options;
                // As each --format overwrites the one before, the last one counts.
                options.value(QStringLiteral("--format"), QStringLiteral("--format needs tree, opml or md"), [&format](const QString &text) -> std::optional<QString> {
                    format = formatFromName(text);
                    if (!format)
                        return QStringLiteral("Cannot import the format: %1 (tree, opml or md)").arg(text);
                    return std::nullopt;
                });
                options.nodeId(QStringLiteral("--under"), &under);
                options.flag(QStringLiteral("--replace"), &replace);
                options.plain([&source](const QString &text) -> std::optional<QString> {
                    if (source)
                        return QStringLiteral("import takes one FILE");
                    source = text;
                    return std::nullopt;
                });
                if (!options.read(ctx.args, ctx.err))
                    co_return 2;
                // A reader sees one argument at a time, so conflicts between options can only be
                // found once all have been read. This way their order does not matter either.
                if (under && replace) {
                    ctx.err << "--under and --replace cannot be combined" << Qt::endl;
                    co_return 2;
                }
                if (!source) {
                    ctx.err << "import needs a FILE (see 'twiglore-cli import --help')" << Qt::endl;
                    co_return 2;
                }

                // Claimed before the input is read, so a refusal does not come after standard
                // input has already been used up.
                claimDataFolder();
                // Not const, so that the bytes can be moved into the import instead of a second
                // reference to a large file staying here.
                QByteArray bytes = readInput(*source);
                DataIO io(&DatabaseHelper::instance());
                io.setProgressListener(terminalProgress());
                // Looked up before the import starts, so an unknown id ends with an error while
                // the tree is still unchanged.
                if (under && !(co_await io.repository().getNode(*under)))
                    throw ArgumentError(QStringLiteral("No node with id %1.").arg(*under));
                // The name decides only when --format is missing. Standard input is called "-" and
                // has no extension, so by the rule in the usage text it is read as a .tree
                // document; Markdown from a pipe needs --format md.
                const TransferFormat chosen = format.value_or(formatForPath(*source));
                // An empty under together with replace false means adding after the existing
                // top-level nodes.
                const ImportReport report = co_await importInFormatReported(io, std::move(bytes), chosen, under, replace);
                const int count = report.nodes;
                // The new rows are made findable before the command ends (a window does it in
                // the background instead).
                co_await DatabaseHelper::instance().catchUpSearchIndex(terminalProgress());
                // What had to be left out follows on the same line ("1 due date could not be read ...").
                ctx.out << "Imported " << count << (count == 1 ? " node." : " nodes.") << report.lossText();
                // Asked after the import, because the characters are removed while it runs, and
                // left out when there were none. One node with two such characters and no loss
                // gives "Imported 1 node. Control characters removed: 2."
                if (const qint64 removed = io.removedControlCharacters(); removed > 0)
                    ctx.out << " Control characters removed: " << removed << '.';
                ctx.out << '\n';
                co_return 0;
            }};
}

} // namespace twiglore::cli
