/*
 * Runs the command-line tool: it settles the data folder, finds the command by name and awaits its
 * coroutine for the exit code. Exit code 2 stands for bad usage and 1 for an exception thrown by a
 * command. Commands that write call the folder claim themselves, once their arguments have passed,
 * while the helpers here serve their output and progress display.
 */
#include "cli.h"

#include <cstdio>
#include <memory>

#include <QDir>
#include <QElapsedTimer>

#ifdef Q_OS_WIN
#include <io.h>
#define twiglore_isatty _isatty
#define twiglore_fileno _fileno
#else
#include <unistd.h>
#define twiglore_isatty isatty
#define twiglore_fileno fileno
#endif

#include "app/command_line.h"
#include "app/single_instance.h"
#include "model/errors.h"
#include "store/database_helper.h"

namespace twiglore::cli {

namespace {

QString usage()
{
    QString text = QStringLiteral(
        "Usage: twiglore-cli [--data-dir DIR] COMMAND [ARGS...]\n"
        "       twiglore-cli --version\n\n"
        "Works on the Twiglore database \"twiglore.db\" in the documents folder, or in DIR\n"
        "(also taken from TWIGLORE_DATA_DIR).\n\nCommands:\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(8), command.summary);
    text += QStringLiteral("\nRun 'twiglore-cli COMMAND --help' for a command's options.\n");
    return text;
}

} // namespace

QString oneLine(QString text)
{
    // Characters are replaced one for one, so the length stays the same and "\r\n" turns into two
    // blanks.
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

void claimDataFolder()
{
    // Held until the process exits, so the app cannot start on the folder halfway through.
    static DataFolderLock lock(DatabaseHelper::dataDirectory());
    // The static lock is built on the first call with the folder in force then, so the data
    // directory must be set before. A later call finds it locked and goes straight to the refusal
    // check.
    if (!lock.isLocked()) {
        switch (lock.lock()) {
        case DataFolderLock::Result::Locked: break;
        case DataFolderLock::Result::Held: throw StateError(QString::fromLatin1(kAlreadyRunningMessage));
        case DataFolderLock::Result::ReadOnly:
            throw StateError(QCoreApplication::translate("Database", kReadOnlyFolderMessage).arg(QDir::toNativeSeparators(DatabaseHelper::dataDirectory())));
        }
    }
    // A file from a newer version, or one that cannot be written: said before any work starts.
    if (const QString refusal = DatabaseHelper::instance().writeRefusal(); !refusal.isEmpty())
        throw StateError(refusal);
}

const QList<Command> &commands()
{
    static const QList<Command> all{addCommand(), backupCommand(), doneCommand(), exportCommand(), historyCommand(),
                                    importCommand(), listCommand(), restoreCommand(), searchCommand(), signupCommand(),
                                    statsCommand(), syncCommand(), tasksCommand(), trashCommand()};
    return all;
}

ProgressListener terminalProgress()
{
    if (!twiglore_isatty(twiglore_fileno(stderr)))
        return {};
    // Shared, so that copies of the listener keep one common timer.
    auto shown = std::make_shared<QElapsedTimer>();
    return [shown](LongWork work, qint64 done, qint64 total) {
        // The final report skips the time limit, or the line could stop short of the end without
        // its line break. With reports at 0, 40 and 120 ms, the first is shown because the timer
        // has not started, the second is dropped and the third is shown.
        const bool last = done >= total;
        // A few updates a second are enough to read and cost nothing.
        if (!last && shown->isValid() && shown->elapsed() < 100)
            return;
        shown->start();
        // "\r" back to the start of the line, "\033[K" clears what a longer line left behind.
        std::fprintf(stderr, "\r%s\033[K%s", progressText(work, done, total).toLocal8Bit().constData(), last ? "\n" : "");
        std::fflush(stderr);
    };
}

QCoro::Task<int> run(QStringList arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    arguments.removeFirst();

    QString error;
    const QString dataDirectory = takeDataDirectory(arguments, &error);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        co_return 2;
    }
    // Must come before the first use of the database helper below, which would otherwise work with
    // the default folder.
    if (!dataDirectory.isEmpty())
        DatabaseHelper::setDataDirectory(dataDirectory);
    // Opening a file written before the search index existed builds it, which takes a while.
    DatabaseHelper::instance().setProgressListener(terminalProgress());

    if (!arguments.isEmpty() && arguments.first() == QLatin1String("--version")) {
        out << versionLine() << Qt::endl;
        co_return 0;
    }
    // Calling the tool with nothing is a usage error, so the text goes to standard error with code
    // 2; asked-for help goes to standard output with 0.
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h")) {
        (arguments.isEmpty() ? err : out) << usage();
        co_return arguments.isEmpty() ? 2 : 0;
    }

    const QString name = arguments.takeFirst();
    for (const Command &command : commands()) {
        if (command.name != name)
            continue;
        // Looked for anywhere among the arguments, so "add Milk --help" prints the help and adds
        // nothing.
        if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
            out << command.help;
            co_return 0;
        }
        Context context{arguments, out, err};
        try {
            const int code = co_await command.run(context);
            out.flush();
            co_return code;
        } catch (const std::exception &e) {
            // Flushed first, so that what the command printed before failing comes out ahead of
            // the error message.
            out.flush();
            err << errorText(e) << Qt::endl;
            co_return 1;
        }
    }
    err << "Unknown command: " << name << "\n\n"
        << usage();
    co_return 2;
}

} // namespace twiglore::cli
