/*
 * Builds the backup and restore commands, each a Command made of a name, a summary, a usage text
 * and a coroutine whose result is the exit code. Both wait for the database to be open before a
 * Backups object on the shared DatabaseHelper does the work. Restore claims the data folder first,
 * while backup does not and so can run beside the app. Wrong arguments end with 2 before the
 * database is opened, and exceptions thrown later are not caught here.
 */
#include "cli.h"

#include <QDir>
#include <QFileInfo>

#include "store/backups.h"
#include "store/database_helper.h"

namespace twiglore::cli {

Command backupCommand()
{
    return {QStringLiteral("backup"), QStringLiteral("Write a consistent copy of the database"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] backup [FILE]\n\n"
                           "Writes a consistent copy of the database to FILE, or as a new copy named by the\n"
                           "date and time into the backups folder beside the database when FILE is missing,\n"
                           "and prints its path. An existing FILE is replaced only once the new copy is\n"
                           "complete and checked. Works while the app is running.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                // An argument starting with two dashes is taken for a mistyped option, so a file
                // really named --x has to be given as ./--x.
                if (ctx.args.size() > 1 || (!ctx.args.isEmpty() && ctx.args.first().startsWith(QLatin1String("--")))) {
                    ctx.err << "backup takes at most one FILE" << Qt::endl;
                    co_return 2;
                }
                co_await DatabaseHelper::instance().database();
                Backups backups(&DatabaseHelper::instance());
                QString path;
                if (ctx.args.isEmpty()) {
                    path = backups.makeNow();
                } else {
                    // Made absolute so that the printed path holds in whatever folder it is read:
                    // "backup a.db" run in /tmp prints /tmp/a.db.
                    path = QFileInfo(ctx.args.first()).absoluteFilePath();
                    backups.copyTo(path);
                }
                ctx.out << QDir::toNativeSeparators(path) << '\n';
                co_return 0;
            }};
}

Command restoreCommand()
{
    return {QStringLiteral("restore"), QStringLiteral("Replace the database with a backup copy"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] restore FILE\n\n"
                           "Checks FILE (it must open, pass SQLite's integrity check and hold a Twiglore\n"
                           "tree), saves the current database as a new copy in the backups folder, then\n"
                           "replaces the database's content with FILE's, which is only read and kept.\n"
                           "Refused while the app is running.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                if (ctx.args.size() != 1 || ctx.args.first().startsWith(QLatin1String("--"))) {
                    ctx.err << "restore needs one FILE (see 'twiglore-cli restore --help')" << Qt::endl;
                    co_return 2;
                }
                // Comes before the check and the opening of the database, so a refused claim ends
                // the command with nothing read or changed.
                claimDataFolder();
                const QString file = QFileInfo(ctx.args.first()).absoluteFilePath();
                // Runs before the restore, so an exception for an unfit file leaves the current
                // database as it was. The count is kept for the closing message.
                const qint64 nodes = Backups::check(file);
                co_await DatabaseHelper::instance().database();
                // Returns where the replaced database was saved; printing that path tells the user
                // which file to restore to go back.
                const QString previous = Backups(&DatabaseHelper::instance()).restoreFrom(file);
                ctx.out << "Restored " << nodes << (nodes == 1 ? " node" : " nodes") << " from "
                        << QDir::toNativeSeparators(file) << ".\nThe previous database was saved as "
                        << QDir::toNativeSeparators(previous) << ".\n";
                co_return 0;
            }};
}

} // namespace twiglore::cli
