#pragma once

#include <QString>
#include <QStringList>

namespace twiglore {

/// Finds the data folder for this run: `--data-dir DIR` or `--data-dir=DIR` among `arguments`
/// (which loses those entries), else `TWIGLORE_DATA_DIR`, else empty (the documents folder).
/// A `--data-dir` without a folder sets `*error`.
QString takeDataDirectory(QStringList &arguments, QString *error);

/// "--quick-capture", as a later start hands it to the running window.
QString quickCaptureArgument();

/// What `--version` prints for the app and the command-line tool: "Twiglore 0.2.0".
QString versionLine();

/// The app's command line: `twiglore [--data-dir DIR] [--quick-capture] [FILE]`.
struct AppCommandLine
{
    /// Absolute folder of the database, or empty for the documents folder.
    QString dataDirectory;
    /// Absolute path of a tree file to import (the user chooses how first), or empty.
    QString file;
    /// `--quick-capture`: the window opens with the quick capture dialog (a running window is
    /// handed the request instead).
    bool quickCapture = false;
    bool showHelp = false;
    bool showVersion = false;
    /// Set when the arguments cannot be used; the app prints it and stops.
    QString error;
};

/// Reads the app's arguments (the program name first, as QCoreApplication::arguments gives them).
AppCommandLine parseAppCommandLine(QStringList arguments);

/// The app's `--help` text.
QString appHelpText();

} // namespace twiglore
