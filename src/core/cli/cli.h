#pragma once

#include <functional>

#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include "model/progress.h"

namespace twiglore::cli {

/// What a command gets: its own arguments (after the command name) and the two output streams.
struct Context
{
    QStringList args;
    QTextStream &out;
    QTextStream &err;
};

/// One sub-command of `twiglore-cli`: its name, a one-line summary, its full help text and the
/// coroutine that runs it and yields the exit code.
struct Command
{
    QString name;
    QString summary;
    QString help;
    std::function<QCoro::Task<int>(Context &)> run;
};

/// `text` with line breaks and tabs shown as blanks, so that one record stays on one output line.
QString oneLine(QString text);

/// Takes the data folder for a writing command, for the rest of the process; fails with
/// "Twiglore is already running with this data folder." while the app (or another writer) has it.
/// Read commands do not call it: SQLite lets them read beside the app.
void claimDataFolder();

/// A listener that keeps one progress line up to date on standard error while that is a
/// terminal; an empty one (nothing printed) when it is piped or redirected.
ProgressListener terminalProgress();

/// Every command the tool knows, in the order `--help` lists them.
const QList<Command> &commands();

/// Runs the tool with the process arguments (program name first); yields the exit code.
QCoro::Task<int> run(QStringList arguments);

// Each command lives in its own file and is listed in `commands()`.
Command addCommand();
Command backupCommand();
Command doneCommand();
Command restoreCommand();
Command statsCommand();
Command exportCommand();
Command importCommand();
Command listCommand();
Command searchCommand();
Command tasksCommand();
Command signupCommand();
Command syncCommand();
Command trashCommand();
Command historyCommand();

} // namespace twiglore::cli
