#pragma once

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <QCoroTask>
#include <QString>

#include "model/progress.h"
#include "sqlite.h"
#include "worker_gate.h"

namespace twiglore {

/// Owns the one open connection to the database file: finds the file, opens it, creates the schema
/// on first use and migrates files written by older versions. The app uses the process-wide
/// `instance()`; tests and tools may create helpers of their own over other files.
class DatabaseHelper
{
public:
    static constexpr int kSchemaVersion = 8;
    static constexpr auto kFileName = "twiglore.db";

    /// A helper over the file at `filePath`; nothing is opened until `database()` is first called.
    explicit DatabaseHelper(QString filePath);
    /// What a helper on another thread needs to know of this one's open file: read here, on
    /// this helper's thread (`workerSetup`), and handed over.
    struct WorkerSetup
    {
        QString path;
        bool searchIndex = false;
        /// Limits set on this connection that hold for the work it hands over too: a file the
        /// program must not write (query_only), a size it must not pass (max_page_count).
        qint64 queryOnly = 0;
        qint64 maxPageCount = 0;
    };
    /// Opens this helper's connection if needed and describes it for a worker helper.
    WorkerSetup workerSetup();
    /// A helper for another thread over a file this process has already opened, created and
    /// migrated: a connection of its own, set up as the primary's, that touches no schema. Its bulk
    /// writers restore the search index's triggers but leave the catch-up to the primary
    /// (`catchUpWanted`), whose thread runs it. Made and used on the worker thread only.
    explicit DatabaseHelper(WorkerSetup setup);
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
    /// connection and propagates; the next call tries again. While work runs on a worker helper
    /// (`workerStarted`) it first waits, without blocking, until that work has ended
    /// (`workersDone`), so that a write made meanwhile lands after it.
    QCoro::Task<SqliteConnection *> database();
    /// The same for reads that only show what is stored (search, the tasks list, children loaded
    /// as rows are expanded): it does not wait for worker helpers, whose uncommitted work it does
    /// not see (the write-ahead log lets this connection read while another one writes). Not for
    /// reads whose results decide a write: those take `database()`.
    QCoro::Task<SqliteConnection *> readDatabase();
    /// Resumes as soon as no work runs on worker helpers (at once when none does). Throws
    /// `CancelledError` when the helper goes away first.
    QCoro::Task<> workersDone();
    /// The same, for code that is already running inside a store operation.
    SqliteConnection &connection();

    QString filePath() const { return m_path; }

    /// Why the store cannot be written, or empty when it can: the data folder or the file is
    /// read-only ("The data folder is read-only: …"), or the file is from a newer version of the
    /// program, which is then left at its version and only read. Opens the store.
    QString writeRefusal();
    /// True when the open file has its trigram search index; false before the first open, when
    /// SQLite cannot build it, or when it is not wanted (see `searchIndexWanted`).
    bool hasSearchIndex() const { return m_searchIndex; }
    /// True when the index holds every row, so search may narrow its candidates through it.
    /// After bulk work, until `catchUpSearchIndex` has run, search reads every row instead.
    bool searchIndexCurrent();
    /// Whether files are opened with the search index: unless TWIGLORE_SEARCH_INDEX=0.
    static bool searchIndexWanted();

    /// For bulk writers, inside their transaction and before they insert: rows inserted from
    /// now on are left out of the index (no per-row cost) until `catchUpSearchIndex` adds them.
    /// The index's insert trigger is gone until `resumeSearchIndex` (or a rollback) brings it
    /// back; changes to rows already indexed are still indexed as they are made.
    void deferSearchIndex();
    /// For a bulk writer on a worker helper, inside its transaction after its inserts: indexes
    /// every row the index lacks, in that transaction, and brings the triggers back, so the index
    /// is complete when the transaction commits and no catch-up is needed (should it fail, the
    /// rows are left to the catch-up). Does nothing on the window's thread, whose rows the
    /// catch-up indexes in steps. Tells `listener` how far it has come (`LongWork::SearchIndex`).
    void indexDeferredRows(const ProgressListener &listener = {});
    /// After the bulk writer's transaction has committed: edits are indexed again as they are
    /// made, and the catch-up is started (`scheduleSearchIndexCatchUp`) when rows are left over.
    void resumeSearchIndex();
    /// Empties the index and leaves every row to the catch-up; for removing every row at once
    /// (whose per-row index upkeep would cost as much as indexing them). Inside the caller's
    /// transaction.
    void emptySearchIndex();
    /// Folds the rows that the index's triggers noted as changed (by this program or any other
    /// that wrote the file) into the index, in a transaction of its own; does nothing while work
    /// runs on worker helpers, inside a transaction, or when the file cannot be written now (the
    /// noted rows wait, and search reads them as they are). Yields how many rows it took.
    qint64 indexPendingRows();
    /// Indexes the rows that bulk work left out (or that an older file never had), in steps that
    /// return to the event loop in between, telling `listener` (else the helper's listener) how
    /// far it has come (`LongWork::SearchIndex`). Yields false when there was nothing to do, or
    /// when a catch-up is already running (which then takes these rows too).
    QCoro::Task<bool> catchUpSearchIndex(ProgressListener listener = {});
    /// Starts `catchUpSearchIndex` after `delay` without waiting for it (a failure is logged).
    void scheduleSearchIndexCatchUp(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    /// Told how far long work of the helper has come: `catchUpSearchIndex` without a listener
    /// of its own.
    void setProgressListener(ProgressListener listener);

    /// A worker helper's bulk work left rows for the primary's search index catch-up.
    bool catchUpWanted() const { return m_catchUpWanted; }
    /// Counts the work running on worker helpers over this one's file (`onWorkerStore`). The
    /// catch-up and `database()` wait while there is any, rather than block this thread on their
    /// transaction; the end of the last one resumes them, in the order they came.
    void workerStarted() { m_workers.started(); }
    void workerEnded() { m_workers.ended(); }

    /// Moves everything from the write-ahead log into the file and empties the log, then closes
    /// the connection; the next use opens it again. The process-wide helper does this when the
    /// application quits, so the database file alone holds every change.
    void close();

private:
    void open();
    void openWorker();
    static void onConfigure(SqliteConnection &db, bool writable = true);
    std::unique_ptr<SqliteConnection> openReadOnly() const;
    static void onCreate(SqliteConnection &db);
    static void onUpgrade(SqliteConnection &db, int oldVersion, int newVersion);
    /// The trash and page history tables (this device's own, never synced or exported).
    static void createDeviceTables(SqliteConnection &db);
    void prepareSearchIndex(SqliteConnection &db);

    /// `indexed_upto` of an index that holds every row, whatever ids come later.
    static constexpr qint64 kIndexComplete = std::numeric_limits<qint64>::max();

    QString m_path;
    std::unique_ptr<SqliteConnection> m_db;
    bool m_searchIndex = false;
    bool m_catchingUp = false;
    /// Expires with the helper: work that waits for the event loop checks it when it resumes.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
    ProgressListener m_progress;
    /// Set for a worker helper: how its primary's connection is set up.
    std::optional<WorkerSetup> m_worker;
    bool m_catchUpWanted = false;
    /// The work running on worker helpers, and who waits for it to end.
    WorkerGate m_workers;
};

} // namespace twiglore
