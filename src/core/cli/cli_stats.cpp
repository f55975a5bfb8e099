/*
 * Prints the schema version and three row counts as `name: value` lines. The database is opened
 * first, which creates or migrates it where needed, so even this report can write to the data
 * folder.
 */
#include "cli.h"

#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::cli {

Command statsCommand()
{
    return {QStringLiteral("stats"), QStringLiteral("Show the schema version and row counts"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] stats\n\n"
                           "Opens the database (creating or migrating it) and prints:\n"
                           "  schema: <version>\n  live: <rows not deleted>\n  deleted: <deleted rows>\n"
                           "  dirty: <rows waiting to be pushed>\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                if (!ctx.args.isEmpty()) {
                    ctx.err << "stats takes no arguments" << Qt::endl;
                    co_return 2;
                }
                // Must be awaited before the version is read, so that the number shown is the one
                // after a migration.
                SqliteConnection *db = co_await DatabaseHelper::instance().database();
                // user_version is an integer that SQLite keeps in the database file for the
                // application's use; here it serves as the schema version.
                const int schema = db->scalar(QStringLiteral("PRAGMA user_version")).toInt();
                NodeRepository repository(&DatabaseHelper::instance());
                // The repository goes through the same helper, so the counts come from the
                // database opened above.
                const NodeRepository::RowCounts counts = co_await repository.countRows();
                ctx.out << "schema: " << schema << '\n'
                        << "live: " << counts.live << '\n'
                        << "deleted: " << counts.deleted << '\n'
                        << "dirty: " << counts.dirty << '\n';
                co_return 0;
            }};
}

} // namespace twiglore::cli
