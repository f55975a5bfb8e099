/*
 * Turns the program's arguments into an AppCommandLine without printing or exiting, so the caller
 * decides what to do with help, version or an error. The data folder is taken out of the list
 * first, and QCommandLineParser reads what is left. The same option descriptions serve both
 * parsing and the help text, which keeps the two in step.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace twiglore {

namespace {

const QString kDataDirOption = QStringLiteral("data-dir");
const QString kQuickCaptureOption = QStringLiteral("quick-capture");

// `--data-dir` is taken out before the parser runs (it shares its rules with the CLI); it is
// listed here so that `--help` shows it.
void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Twiglore, an outliner for notes and tasks."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        kDataDirOption,
        QStringLiteral("Keep the database \"twiglore.db\" in DIR instead of the documents folder "
                       "(also taken from TWIGLORE_DATA_DIR)."),
        QStringLiteral("DIR")));
    parser.addOption(QCommandLineOption(
        kQuickCaptureOption,
        QStringLiteral("Open the quick capture dialog, in the window already running if there is one "
                       "(for a desktop shortcut; the tray icon's menu offers the same).")));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("A tree file (.tree or .json) to import; you choose how before anything changes."),
        QStringLiteral("[FILE]"));
}

} // namespace

QString takeDataDirectory(QStringList &arguments, QString *error)
{
    QString directory;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("--data-dir")) {
            // The folder must be the next, non-empty argument; whatever stands there is taken,
            // even if it looks like an option.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                if (error)
                    *error = QStringLiteral("--data-dir needs a folder");
                return {};
            }
            directory = arguments.at(i + 1);
            // Option and value go together, or the folder would be left behind as a positional
            // FILE.
            arguments.remove(i, 2);
            break;
        }
        if (arg.startsWith(QLatin1String("--data-dir="))) {
            // The prefix "--data-dir=" is 11 characters long, so "--data-dir=/tmp/x" gives
            // "/tmp/x".
            directory = arg.mid(11);
            arguments.remove(i);
            break;
        }
    }
    if (directory.isEmpty())
        directory = qEnvironmentVariable("TWIGLORE_DATA_DIR");
    // A relative folder is resolved against the current directory; empty stays empty, since QDir
    // would turn it into the current directory.
    return directory.isEmpty() ? QString() : QDir(directory).absolutePath();
}

QString quickCaptureArgument()
{
    // Built from the option's own name, so what is forwarded is also what the parser accepts.
    return QStringLiteral("--") + kQuickCaptureOption;
}

QString versionLine()
{
    return QStringLiteral("Twiglore " TWIGLORE_VERSION);
}

AppCommandLine parseAppCommandLine(QStringList arguments)
{
    AppCommandLine result;
    result.dataDirectory = takeDataDirectory(arguments, &result.error);
    if (!result.error.isEmpty())
        return result;

    QCommandLineParser parser;
    describe(parser);
    // parse() only reports failure, where process() would print and end the program.
    const bool parsed = parser.parse(arguments);
    // Help and version are looked at before the parse result, so they still answer when another
    // option is unknown, such as one of Qt's own that has not been removed yet.
    result.showHelp = parser.isSet(QStringLiteral("help"));
    result.showVersion = parser.isSet(QStringLiteral("version"));
    if (result.showHelp || result.showVersion)
        return result;
    if (!parsed) {
        result.error = parser.errorText();
        return result;
    }
    result.quickCapture = parser.isSet(kQuickCaptureOption);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.error = QStringLiteral("Only one file can be opened at a time.");
        return result;
    }
    if (!files.isEmpty()) {
        // A file manager may hand over a file:// URL instead of a path.
        const QString &given = files.first();
        const QString path = given.startsWith(QLatin1String("file:")) ? QUrl(given).toLocalFile() : given;
        result.file = QFileInfo(path).absoluteFilePath();
    }
    return result;
}

QString appHelpText()
{
    QCommandLineParser parser;
    describe(parser);
    // helpText() names the running program; the app is always started as "twiglore".
    QString text = parser.helpText();
    // Only the first line, the usage line, is replaced; mid(end) keeps its line break and
    // everything after it.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: twiglore [options] [FILE]") + text.mid(end);
}

} // namespace twiglore
