/*
 * Builds the command that lists the trash, restores from it or deletes from it for good. One
 * coroutine picks the action from the first argument and the argument count, then works through a
 * NodeRepository on the shared database. The listing returns before claimDataFolder is reached,
 * while the three actions that change data call it first. The exit code is 0 when done, 1 for an
 * id that is not in the trash and 2 for wrong arguments.
 */
#include "cli.h"

#include "model/errors.h"
#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::cli {

namespace {

// Takes a whole decimal number above zero: "12" gives 12, while "0", "-3", "12x" and an empty text
// give nothing, which the caller answers with the usage line.
std::optional<qint64> idArgument(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

Command trashCommand()
{
    return {QStringLiteral("trash"), QStringLiteral("List the trash, restore from it or empty it"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] trash\n"
                           "       twiglore-cli [--data-dir DIR] trash restore ID\n"
                           "       twiglore-cli [--data-dir DIR] trash delete ID\n"
                           "       twiglore-cli [--data-dir DIR] trash empty\n\n"
                           "Without arguments, prints every deleted subtree, newest first, one line each:\n"
                           "the id of its top node, a tab, the title, a tab, when it was deleted (UTC),\n"
                           "a tab, where (this device, another device, Replace all), a tab and how many\n"
                           "nodes it holds.\n"
                           "restore brings the subtree of ID back in its old place, with the same ids;\n"
                           "delete removes it from this device for good; empty does so for every entry.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                NodeRepository repository(&DatabaseHelper::instance());
                if (ctx.args.isEmpty()) {
                    // Read beside the app: no bookkeeping written (the list hides what it would drop).
                    const QList<TrashEntry> entries = co_await repository.getTrash(NodeRepository::Read::Now);
                    for (const TrashEntry &entry : entries)
                        ctx.out << entry.id << '\t' << oneLine(entry.title) << '\t' << entry.deletedAt << '\t'
                                << trashOriginText(entry.origin) << '\t' << entry.nodeCount << '\n';
                    co_return 0;
                }
                const QString action = ctx.args.first();
                // The size check keeps "empty 5" from emptying the whole trash: it falls through
                // to the usage error, as "empty" is not among the known actions below.
                if (action == QLatin1String("empty") && ctx.args.size() == 1) {
                    claimDataFolder();
                    const qint64 removed = co_await repository.emptyTrash();
                    ctx.out << "Removed " << removed << " nodes." << Qt::endl;
                    co_return 0;
                }
                const bool known = action == QLatin1String("restore") || action == QLatin1String("delete");
                // The size is tested first because at(1) needs a second argument to exist.
                const std::optional<qint64> id = ctx.args.size() == 2 ? idArgument(ctx.args.at(1)) : std::nullopt;
                if (!known || !id) {
                    ctx.err << "Usage: trash [restore ID | delete ID | empty]" << Qt::endl;
                    co_return 2;
                }
                // Claimed only once the arguments are known to be good, so a mistyped command ends
                // without it.
                claimDataFolder();
                // Looked up before acting, so an unknown id ends with code 1 instead of a report
                // of 0 nodes.
                const std::vector<qint64> rows = co_await repository.getTrashRows(*id);
                if (rows.empty()) {
                    ctx.err << "Not in the trash: " << *id << Qt::endl;
                    co_return 1;
                }
                if (action == QLatin1String("restore")) {
                    const auto restored = co_await repository.restoreFromTrash(*id);
                    ctx.out << "Restored " << (restored ? restored->rows.size() : 0) << " nodes." << Qt::endl;
                } else {
                    const qint64 removed = co_await repository.deleteForever(*id);
                    ctx.out << "Removed " << removed << " nodes." << Qt::endl;
                }
                co_return 0;
            }};
}

} // namespace twiglore::cli
