/*
 * Lists the kept versions of one node, or prints the page of one of them. Both forms load the same
 * list of revisions first, and a version number is simply a position in it counted from 1. Numbers
 * therefore shift when a newer version is kept between two runs.
 */
#include "cli.h"

#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::cli {

Command historyCommand()
{
    return {QStringLiteral("history"), QStringLiteral("List a node's earlier versions, or print one"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] history ID\n"
                           "       twiglore-cli [--data-dir DIR] history ID --show N\n\n"
                           "Prints the kept versions of the title and page of node ID, newest first, one\n"
                           "line each: its number (1 = newest), a tab, when it was kept (UTC), a tab, why\n"
                           "(edit, while typing, another device, merge, Replace all, import, restore), a\n"
                           "tab and the first line of its page.\n"
                           "--show N prints the page of version N as it was.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                bool ok = false;
                // Without an argument ok stays false, so a missing, non-numeric or overflowing id
                // ends in the usage message just as 0 or a negative one does.
                const qint64 id = ctx.args.isEmpty() ? 0 : ctx.args.first().toLongLong(&ok);
                int show = 0;
                bool usage = !ok || id <= 0;
                // The order is fixed and ok is used again for N: "5 --show 2" sets show to 2,
                // while "5 --show 0" and "--show 2 5" are refused.
                if (!usage && ctx.args.size() == 3 && ctx.args.at(1) == QLatin1String("--show")) {
                    show = ctx.args.at(2).toInt(&ok);
                    usage = !ok || show < 1;
                } else if (ctx.args.size() != 1) {
                    usage = true;
                }
                if (usage) {
                    ctx.err << "Usage: history ID [--show N]" << Qt::endl;
                    co_return 2;
                }
                NodeRepository repository(&DatabaseHelper::instance());
                const QList<PageRevision> revisions = co_await repository.getRevisions(id, NodeRepository::Read::Now);
                // A given N is at least 1, so 0 can only mean that --show was absent.
                if (show == 0) {
                    // With no kept versions this prints nothing and still ends with 0. A version
                    // without a page leaves its last column empty.
                    for (int i = 0; i < revisions.size(); ++i)
                        ctx.out << (i + 1) << '\t' << revisions[i].savedAt << '\t' << revisionReasonText(revisions[i].reason)
                                << '\t' << oneLine(revisions[i].content.value_or(QString())) << '\n';
                    co_return 0;
                }
                // Keeps the index below in range: with three versions, 3 reads index 2 and 4 ends
                // here with 1.
                if (show > revisions.size()) {
                    ctx.err << "No version " << show << " of node " << id << Qt::endl;
                    co_return 1;
                }
                // Fetched by the revision's own id, since the position is only a number for the
                // user.
                const auto revision = co_await repository.getRevision(revisions[show - 1].id, NodeRepository::Read::Now);
                ctx.out << (revision ? revision->content.value_or(QString()) : QString()) << '\n';
                co_return 0;
            }};
}

} // namespace twiglore::cli
