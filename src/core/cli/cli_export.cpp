#include "cli.h"

#include <QFile>

#include "cli_options.h"
#include "model/errors.h"
#include "store/database_helper.h"
#include "transfer/data_io.h"
#include "transfer/export_share.h"

namespace twiglore::cli {

Command exportCommand()
{
    return {QStringLiteral("export"), QStringLiteral("Write the tree or one subtree as a .tree document"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] export [--subtree ID] [FILE|-]\n\n"
                           "Writes the whole tree (or, with --subtree, the node ID and everything below it)\n"
                           "in the .tree export format to FILE, replacing it, or to standard output when\n"
                           "FILE is missing or '-'. Deleted nodes are not exported.\n\n"
                           "Options:\n"
                           "  --subtree ID  export only the subtree whose root is node ID\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                std::optional<qint64> subtree;
                std::optional<QString> target;
                for (qsizetype i = 0; i < ctx.args.size();) {
                    bool missing = false;
                    if (const auto value = takeOptionValue(ctx.args, &i, QStringLiteral("--subtree"), &missing)) {
                        subtree = parseNodeId(*value);
                        if (!subtree) {
                            ctx.err << "Not a node id: " << *value << Qt::endl;
                            co_return 2;
                        }
                        continue;
                    }
                    if (missing) {
                        ctx.err << "--subtree needs a node id" << Qt::endl;
                        co_return 2;
                    }
                    const QString arg = ctx.args.at(i++);
                    if (arg.startsWith(QLatin1String("--"))) {
                        ctx.err << "Unknown option: " << arg << Qt::endl;
                        co_return 2;
                    }
                    if (target) {
                        ctx.err << "export takes at most one FILE" << Qt::endl;
                        co_return 2;
                    }
                    target = arg;
                }

                DataIO io(&DatabaseHelper::instance());
                io.setProgressListener(terminalProgress());
                // Not a conditional expression around co_await: GCC 12 frees its result too early.
                QByteArray json;
                if (subtree)
                    json = co_await io.exportSubtreeJsonUtf8(*subtree);
                else
                    json = co_await io.exportJsonUtf8();
                if (!target || *target == QLatin1String("-")) {
                    // The bytes as they are: the document is UTF-8 whatever the terminal's locale.
                    ctx.out.flush();
                    QFile out;
                    if (!out.open(stdout, QIODevice::WriteOnly) || out.write(json) != json.size() || !out.flush())
                        throw Error(QStringLiteral("Cannot write to standard output: %1").arg(out.errorString()));
                } else {
                    writeExportFile(*target, json);
                }
                co_return 0;
            }};
}

} // namespace twiglore::cli
