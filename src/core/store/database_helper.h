#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>
#include <QString>

#include "model/progress.h"
#include "sqlite.h"

namespace twiglore {

/// Owns the one open connection to the database file: finds the file, opens it, creates the schema
/// on first use and migrates files written by older versions. The app uses the process-wide
/// `instance()`; tests and tools may create helpers of their own over other files.
class DatabaseHelper
{
public:
    static constexpr int kSchemaVersion = 4;
    static constexpr auto kFileName = "twiglore.db";

    /// A helper over the file at `filePath`; nothing is opened until `database()` is first called.
    explicit DatabaseHelper(QString filePath);
    /// Closes the connection as `close()` does.
    ~DatabaseHelper();

    /// The helper of the running program, over "twiglore.db" in `dataDirectory()`.
    static DatabaseHelper &instance();
    /// Folder that holds the database: the one set by `setDataDirectory`, else the documents folder.
    static QString dataDirectory();
    /// Points the process-wide helper at another folder (`--data-dir`, `TWIGLORE_DATA_DIR`).
    /// Only has an effect before `instance()` is first used.
    static void setDataDirectory(const QString &directory);

    /// The open connection; opened, created or migrated on first use. A failure closes the
    /// connection and propagates; the next call tries again.
    QCoro::Task<SqliteConnection *> database();
    /// The same, for code that is already running inside a store operation.
    SqliteConnection &connection();

    QString filePath() const { return m_path; }
    /// True when the open file has its trigram search index (search then narrows its candidates
    /// through it); false before the first open, when SQLite cannot build it, or when it is not
    /// wanted (it is built only with TWIGLORE_SEARCH_INDEX=1, see `searchIndexWanted`).
    bool hasSearchIndex() const { return m_searchIndex; }
    /// Whether files are opened with the search index: TWIGLORE_SEARCH_INDEX=1.
    static bool searchIndexWanted();

    /// Told how far long work done while opening has come: building the search index of a file
    /// that has none (`LongWork::SearchIndex`). Nothing is reported for an up-to-date file.
    void setProgressListener(ProgressListener listener);

    /// Moves everything from the write-ahead log into the file and empties the log, then closes
    /// the connection; the next use opens it again. The process-wide helper does this when the
    /// application quits, so the database file alone holds every change.
    void close();

private:
    void open();
    static void onConfigure(SqliteConnection &db);
    static void onCreate(SqliteConnection &db);
    static void onUpgrade(SqliteConnection &db, int oldVersion, int newVersion);
    void createSearchIndex(SqliteConnection &db);

    QString m_path;
    std::unique_ptr<SqliteConnection> m_db;
    bool m_searchIndex = false;
    ProgressListener m_progress;
};

} // namespace twiglore
