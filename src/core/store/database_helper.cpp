#include "database_helper.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <QCoroTimer>
#include <QTimer>

#include "model/async.h"
#include "model/errors.h"
#include "model/uuid.h"
#include "model/logging.h"
#include "search_tokenizer.h"

namespace twiglore {

namespace {

// Taken out of the helper's list first: a waiter may wait again (into the new list) or end the helper.
void resumeAll(const std::vector<std::coroutine_handle<>> &waiting)
{
    for (const std::coroutine_handle<> waiter : waiting)
        waiter.resume();
}

QString &configuredDirectory()
{
    static QString directory;
    return directory;
}

const QString kCreateNodes = QStringLiteral(
    "CREATE TABLE nodes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "parent_id INTEGER, "
    "title TEXT NOT NULL DEFAULT 'New Page', "
    "content TEXT, "
    "content_text TEXT NOT NULL DEFAULT '', "
    "sort_order INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "is_expanded INTEGER NOT NULL DEFAULT 0, "
    "is_code INTEGER NOT NULL DEFAULT 0, "
    "is_task INTEGER NOT NULL DEFAULT 0, "
    "completed INTEGER NOT NULL DEFAULT 0, "
    "due_date TEXT, "
    "sync_id TEXT, "
    "sync_revision INTEGER, "
    "sync_deleted INTEGER NOT NULL DEFAULT 0, "
    "sync_dirty INTEGER NOT NULL DEFAULT 1, "
    "repeat_rule TEXT, "
    "FOREIGN KEY (parent_id) REFERENCES nodes(id) ON DELETE CASCADE)");
// Version 7: a repeating task's schedule, an RFC 5545 recurrence rule ("FREQ=WEEKLY;BYDAY=MO"),
// or null (new files have it in the table above).
const QString kAddRepeatRule = QStringLiteral("ALTER TABLE nodes ADD COLUMN repeat_rule TEXT");
const QString kCreateParentIndex = QStringLiteral("CREATE INDEX idx_nodes_parent_id ON nodes(parent_id)");
const QString kCreateParentSortIndex = QStringLiteral("CREATE INDEX idx_nodes_parent_sort ON nodes(parent_id, sort_order)");
// Sync looks rows up by their sync id for every row it pulls or acknowledges; without this index
// each lookup scans the table. Made on every open so files from any version get it.
// Sync's note of server parents that have not arrived here yet (see node_repository_sync.cpp).
// Bookkeeping beside the rows, so it is made on open like the indexes, not by a schema step.
const QString kCreateWaitingParents = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS sync_waiting_parents (sync_id TEXT PRIMARY KEY, parent_sync_id TEXT NOT NULL, "
    "updated_at TEXT NOT NULL)");
const QString kCreateSyncIdIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idx_nodes_sync_id ON nodes(sync_id)");
// Search narrows its candidates through a trigram index over titles and page texts. It holds no
// copy of the text and only says which rows may hold a query's letters (no positions, no
// columns): that is all search needs, since the same LIKE conditions as without it decide, and it
// makes the index about three times cheaper to build. Nothing that reads `nodes` (export, sync)
// sees any difference.
//
// The index holds exactly the rows with an id up to `indexed_upto` of nodes_search_state; the
// triggers keep those current. Bulk writers lower the mark to the largest id before they insert
// and take the insert trigger away for the length of their transaction (a statement that may
// write to the index costs time on every row and every savepoint, even when its trigger does
// nothing), so their new rows cost nothing while they are written; a worker indexes them at the
// end of its transaction (`indexDeferredRows`), else `catchUpSearchIndex` does afterwards in
// batches. The update and delete triggers stay: a bulk writer may change or remove rows the index
// already holds (a large pull does), and their entries must follow. Search uses the index only
// while the mark is at kIndexComplete.
const QString kSearchIndexSql = QStringLiteral(
    "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'nodes_search'");
const QString kSearchStateExists = QStringLiteral(
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'nodes_search_state'");
const QString kDropSearchInsertTrigger = QStringLiteral("DROP TRIGGER IF EXISTS nodes_search_insert");
const QString kDropSearchIndex = QStringLiteral(
    "DROP TRIGGER IF EXISTS nodes_search_insert; DROP TRIGGER IF EXISTS nodes_search_update; "
    "DROP TRIGGER IF EXISTS nodes_search_delete; DROP TABLE IF EXISTS nodes_search; "
    "DROP TABLE IF EXISTS nodes_search_state; DROP INDEX IF EXISTS idx_nodes_title_nocase");
// "trigram" on our connections hands each trigram of a row over once (search_tokenizer.h), which
// is right only because this index keeps no positions.
const QString kCreateSearchIndex = QStringLiteral(
    "CREATE VIRTUAL TABLE nodes_search USING fts5("
    "body, content='', tokenize='trigram', detail=none, columnsize=0)");
const QString kCreateSearchState = QStringLiteral(
    "CREATE TABLE nodes_search_state (indexed_upto INTEGER NOT NULL); "
    "INSERT INTO nodes_search_state (indexed_upto) VALUES (0)");
// What one row puts into the index: its title and page text as one body.
#define TWIGLORE_SEARCH_BODY(row) "COALESCE(" row ".title, '') || char(10) || COALESCE(" row ".content_text, '')"
const QString kCreateSearchTriggers = QStringLiteral(
    "CREATE TRIGGER IF NOT EXISTS nodes_search_insert AFTER INSERT ON nodes "
    "WHEN new.id <= (SELECT indexed_upto FROM nodes_search_state) BEGIN "
    "INSERT INTO nodes_search (rowid, body) VALUES (new.id, " TWIGLORE_SEARCH_BODY("new") "); "
                                                                                          "END; "
                                                                                          "CREATE TRIGGER IF NOT EXISTS nodes_search_delete AFTER DELETE ON nodes "
                                                                                          "WHEN old.id <= (SELECT indexed_upto FROM nodes_search_state) BEGIN "
                                                                                          "INSERT INTO nodes_search (nodes_search, rowid, body) VALUES ('delete', old.id, " TWIGLORE_SEARCH_BODY("old") "); "
                                                                                                                                                                                                        "END; "
                                                                                                                                                                                                        "CREATE TRIGGER IF NOT EXISTS nodes_search_update AFTER UPDATE OF title, content_text ON nodes "
                                                                                                                                                                                                        "WHEN (old.title IS NOT new.title OR old.content_text IS NOT new.content_text) "
                                                                                                                                                                                                        "AND old.id <= (SELECT indexed_upto FROM nodes_search_state) BEGIN "
                                                                                                                                                                                                        "INSERT INTO nodes_search (nodes_search, rowid, body) VALUES ('delete', old.id, " TWIGLORE_SEARCH_BODY("old") "); "
                                                                                                                                                                                                                                                                                                                      "INSERT INTO nodes_search (rowid, body) VALUES (new.id, " TWIGLORE_SEARCH_BODY("new") "); "
                                                                                                                                                                                                                                                                                                                                                                                                            "END;");
const QString kIndexedUpTo = QStringLiteral("SELECT indexed_upto FROM nodes_search_state");
const QString kSetIndexedUpTo = QStringLiteral("UPDATE nodes_search_state SET indexed_upto = ?");
// Rows written from here on are left to the catch-up. AUTOINCREMENT gives every new row an id
// above any id used so far, so no row already indexed changes sides.
const QString kDeferSearchIndex = QStringLiteral(
    "UPDATE nodes_search_state SET indexed_upto = MIN(indexed_upto, (SELECT COALESCE(MAX(id), 0) FROM nodes))");
const QString kEmptySearchIndex = QStringLiteral(
    "INSERT INTO nodes_search (nodes_search) VALUES ('delete-all'); UPDATE nodes_search_state SET indexed_upto = 0");
const QString kCountFrom = QStringLiteral("SELECT COUNT(*) FROM nodes WHERE id > ?");
const QString kMaxNodeId = QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM nodes");
const QString kIndexRange = QStringLiteral(
    "INSERT INTO nodes_search (rowid, body) SELECT id, " TWIGLORE_SEARCH_BODY("nodes") " FROM nodes "
                                                                                       "WHERE id > ? AND id <= ?");
// Every row above the mark, for a worker's bulk transaction (see `indexDeferredRows`).
const QString kIndexFrom = QStringLiteral(
    "INSERT INTO nodes_search (rowid, body) SELECT id, " TWIGLORE_SEARCH_BODY("nodes") " FROM nodes WHERE id > ?");
const QString kCountFromMark = QStringLiteral(
    "SELECT COUNT(*) FROM nodes WHERE id > (SELECT indexed_upto FROM nodes_search_state)");
#undef TWIGLORE_SEARCH_BODY
// How many bytes of new index entries FTS5 gathers in memory before it writes them out as a
// segment (its default is 1 MB). Larger segments mean less merging while a large import is
// indexed in one go. Kept in the index's own settings; small edits never come near it.
const QString kSetIndexHashSize = QStringLiteral(
    "INSERT INTO nodes_search (nodes_search, rank) VALUES ('hashsize', 16777216)");
// Each step of the catch-up runs on the window's thread; it is sized from the last one to take
// about kIndexStepTime, so the window keeps drawing between steps on slow disks and busy machines.
constexpr qint64 kFirstIndexBatch = 1'000;
constexpr qint64 kSmallestIndexBatch = 100;
constexpr qint64 kLargestIndexBatch = 20'000;
constexpr qint64 kIndexStepTime = 30; // milliseconds
// Search walks titles in their shown order when a word is too common to collect its candidates.
const QString kCreateTitleIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_nodes_title_nocase ON nodes(title COLLATE NOCASE)");

const QString kCreateSettings = QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");

// TRUNCATE: the log is emptied as well, so a copy of the database file alone is complete.
const QString kCheckpoint = QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)");

const QString kSelectAllIds = QStringLiteral("SELECT id FROM nodes");
const QString kBackfillSyncId = QStringLiteral("UPDATE nodes SET sync_id = ? WHERE id = ?");

} // namespace

DatabaseHelper::DatabaseHelper(QString filePath) : m_path(std::move(filePath)) {}

DatabaseHelper::DatabaseHelper(WorkerSetup setup)
    : m_path(setup.path), m_searchIndex(setup.searchIndex), m_worker(std::move(setup))
{
}

DatabaseHelper::WorkerSetup DatabaseHelper::workerSetup()
{
    SqliteConnection &db = connection();
    return WorkerSetup{m_path, m_searchIndex, db.scalar(QStringLiteral("PRAGMA query_only")).toLongLong(),
                       db.scalar(QStringLiteral("PRAGMA max_page_count")).toLongLong()};
}

DatabaseHelper::~DatabaseHelper()
{
    // Whoever still waits for the workers learns that the helper is gone (the program is ending).
    m_alive.reset();
    resumeAll(std::exchange(m_waiters, {}));
    close();
}

QString DatabaseHelper::dataDirectory()
{
    if (!configuredDirectory().isEmpty())
        return configuredDirectory();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void DatabaseHelper::setDataDirectory(const QString &directory)
{
    configuredDirectory() = directory;
}

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper(QDir(dataDirectory()).filePath(QString::fromLatin1(kFileName)));
    static const bool closesOnQuit = [] {
        // The app and the CLI both end through their event loop; closing there (rather than in
        // the static destructor, after Qt has gone) makes sure the log is folded in.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { helper.close(); });
        return true;
    }();
    Q_UNUSED(closesOnQuit);
    return helper;
}

QCoro::Task<SqliteConnection *> DatabaseHelper::database()
{
    // A worker holds the write lock for its whole transaction (an import may take many seconds):
    // an edit made meanwhile would stop this thread on the busy timeout and could then fail with
    // "database is locked". It waits here instead, without stopping the event loop, and lands once
    // the worker has committed.
    co_await workersDone();
    co_return &connection();
}

QCoro::Task<SqliteConnection *> DatabaseHelper::readDatabase()
{
    co_return &connection();
}

QCoro::Task<> DatabaseHelper::workersDone()
{
    // Again after every wake-up: an earlier waiter may have started new work.
    while (m_workers > 0) {
        // Named: GCC 12 frees a temporary awaitable's coroutine before it is resumed.
        WorkersEnded ended(this);
        const bool stillHere = co_await ended;
        if (!stillHere)
            throw CancelledError(); // the helper went away (the program is ending)
    }
}

void DatabaseHelper::workerEnded()
{
    if (--m_workers > 0)
        return;
    // Each waiter runs up to its next wait before the next one resumes. One that starts new work
    // sends those after it back into the (new) list; one that ends the helper has the rest told so.
    resumeAll(std::exchange(m_waiters, {}));
}

SqliteConnection &DatabaseHelper::connection()
{
    if (!m_db) {
        if (m_worker)
            openWorker();
        else
            open();
    }
    return *m_db;
}

void DatabaseHelper::close()
{
    if (!m_db)
        return;
    // A worker's connection leaves the log to the primary, which folds it in when it closes.
    if (m_worker) {
        m_db.reset();
        return;
    }
    try {
        // Another connection reading at this moment may keep part of the log; that is harmless,
        // the log is only not emptied this time.
        m_db->query(kCheckpoint);
    } catch (const std::exception &e) {
        qCWarning(lcStore) << "cannot fold the write-ahead log into the database:" << e.what();
    }
    m_db.reset();
}

void DatabaseHelper::open()
{
    const QString directory = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(directory))
        throw DatabaseError(QCoreApplication::translate("Database", "Cannot create the folder %1").arg(directory));

    auto db = std::make_unique<SqliteConnection>(m_path);
    // Any failure below destroys `db`, which closes the connection; the next call starts over.
    onConfigure(*db);
    const int version = db->scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version != kSchemaVersion) {
        Transaction tx(*db, Transaction::Mode::Exclusive);
        if (version == 0)
            onCreate(*db);
        else if (version < kSchemaVersion)
            onUpgrade(*db, version, kSchemaVersion);
        db->exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        tx.commit();
        qCInfo(lcStore) << "database at" << m_path << "moved from version" << version << "to" << kSchemaVersion;
    }
    try {
        db->exec(kCreateWaitingParents);
        db->exec(kCreateSyncIdIndex);
    } catch (const DatabaseError &e) {
        // A read-only file: reading works, and sync reports its failure to write when it tries.
        qCWarning(lcStore) << "cannot add sync bookkeeping:" << e.what();
    }
    m_searchIndex = false;
    try {
        if (searchIndexWanted()) {
            prepareSearchIndex(*db);
            m_searchIndex = true;
        } else {
            // An index that its triggers no longer keep current would hide hits the day it is
            // turned on again, so a file opened without it loses it.
            db->exec(kDropSearchIndex);
        }
    } catch (const DatabaseError &e) {
        // Search falls back to reading every row; nothing else depends on the index.
        qCWarning(lcStore) << "cannot create the search index:" << e.what();
    }
    m_db = std::move(db);
}

void DatabaseHelper::openWorker()
{
    auto db = std::make_unique<SqliteConnection>(m_path);
    onConfigure(*db);
    const auto takeOver = [&db](const QString &pragma, qint64 value) {
        const QString read = QStringLiteral("PRAGMA ") + pragma;
        if (db->scalar(read).toLongLong() != value)
            db->exec(QStringLiteral("PRAGMA %1 = %2").arg(pragma).arg(value));
    };
    takeOver(QStringLiteral("max_page_count"), m_worker->maxPageCount);
    takeOver(QStringLiteral("query_only"), m_worker->queryOnly);
    m_db = std::move(db);
}

bool DatabaseHelper::searchIndexWanted()
{
    // TWIGLORE_SEARCH_INDEX=0 leaves it out (to measure what it costs, or should it ever misbehave).
    return qEnvironmentVariable("TWIGLORE_SEARCH_INDEX") != QLatin1String("0");
}

void DatabaseHelper::setProgressListener(ProgressListener listener)
{
    m_progress = std::move(listener);
}

void DatabaseHelper::prepareSearchIndex(SqliteConnection &db)
{
    const bool current = db.scalar(kSearchIndexSql).toString() == kCreateSearchIndex
        && db.scalar(kSearchStateExists).toInt() > 0;
    Transaction tx(db, Transaction::Mode::Exclusive);
    if (!current) {
        // A file from before the index, or with an index of another shape: an empty index whose
        // mark says that every row is still to be indexed. `catchUpSearchIndex` fills it.
        db.exec(kDropSearchIndex);
        db.exec(kCreateSearchIndex);
        db.exec(kCreateSearchState);
        if (db.scalar(kMaxNodeId).toLongLong() == 0)
            db.execute(kSetIndexedUpTo, {kIndexComplete}); // nothing to index yet
    }
    db.exec(kCreateSearchTriggers);
    db.exec(kCreateTitleIndex);
    tx.commit();
}

bool DatabaseHelper::searchIndexCurrent()
{
    SqliteConnection &db = connection();
    return m_searchIndex && db.scalar(kIndexedUpTo).toLongLong() == kIndexComplete;
}

void DatabaseHelper::deferSearchIndex()
{
    if (!m_searchIndex)
        return;
    SqliteConnection &db = connection();
    db.execute(kDeferSearchIndex);
    db.exec(kDropSearchInsertTrigger);
}

void DatabaseHelper::indexDeferredRows(const ProgressListener &listener)
{
    if (!m_searchIndex || !m_worker)
        return;
    SqliteConnection &db = connection();
    const qint64 from = db.scalar(kIndexedUpTo).toLongLong();
    if (from == kIndexComplete)
        return;
    // One statement: FTS5 keeps the new entries in memory until the statement ends (or the hash
    // below fills), so the index gets a few large segments instead of one per step, with less
    // merging and no commit per step; it costs less than the catch-up's steps, off the window's
    // thread.
    ProgressCounter progress(listener, LongWork::SearchIndex, db.scalar(kCountFromMark).toLongLong());
    try {
        // A savepoint: should the index fail, the bulk work still commits, and leaves its rows
        // to the catch-up as before.
        Transaction step(db);
        db.exec(kSetIndexHashSize);
        progress.advance(db.execute(kIndexFrom, {from}));
        db.execute(kSetIndexedUpTo, {kIndexComplete});
        db.exec(kCreateSearchTriggers);
        step.commit();
    } catch (const DatabaseError &e) {
        qCWarning(lcStore) << "cannot index the new rows for search now, leaving them to the catch-up:" << e.what();
    }
    progress.finish();
}

void DatabaseHelper::resumeSearchIndex()
{
    if (!m_searchIndex)
        return;
    SqliteConnection &db = connection();
    db.exec(kCreateSearchTriggers);
    // Nothing left over when the bulk writer indexed its rows itself (`indexDeferredRows`).
    if (db.scalar(kIndexedUpTo).toLongLong() == kIndexComplete)
        return;
    if (m_worker)
        m_catchUpWanted = true;
    else
        scheduleSearchIndexCatchUp();
}

void DatabaseHelper::emptySearchIndex()
{
    if (m_searchIndex)
        connection().exec(kEmptySearchIndex);
}

void DatabaseHelper::scheduleSearchIndexCatchUp(std::chrono::milliseconds delay)
{
    std::weak_ptr<void> alive = m_alive;
    QTimer::singleShot(delay, [this, alive] {
        if (alive.expired())
            return;
        detachTask([](DatabaseHelper *helper) -> QCoro::Task<> { co_await helper->catchUpSearchIndex(); }(this),
                   lcStore, "cannot bring the search index up to date:");
    });
}

QCoro::Task<bool> DatabaseHelper::catchUpSearchIndex(ProgressListener listener)
{
    // A helper that goes away while a step waits for the event loop ends the catch-up there.
    const std::weak_ptr<void> alive = m_alive;
    co_await database();
    if (!m_searchIndex || m_catchingUp)
        co_return false;
    const ProgressListener &told = listener ? listener : m_progress;
    m_catchingUp = true;
    bool worked = false;
    try {
        SqliteConnection *const opened = m_db.get();
        SqliteConnection &db = *opened;
        qint64 from = db.scalar(kIndexedUpTo).toLongLong();
        if (from != kIndexComplete) {
            worked = true;
            ProgressCounter progress(told, LongWork::SearchIndex, db.scalar(kCountFrom, {from}).toLongLong());
            qint64 batch = kFirstIndexBatch;
            QElapsedTimer step;
            while (true) {
                // A worker holds the store for its whole transaction; waiting for it here would
                // stop this thread (the window's) for as long.
                try {
                    co_await workersDone();
                } catch (const CancelledError &) {
                    co_return false; // the helper went away: nothing of it may be touched
                }
                if (m_db.get() != opened)
                    break;
                // Each step is a transaction of its own that reads the mark afresh: edits and
                // bulk writes made between steps are taken as they come.
                step.start();
                Transaction tx(db);
                // Bulk work that ended without `resumeSearchIndex` must not leave edits unindexed.
                db.exec(kCreateSearchTriggers);
                from = db.scalar(kIndexedUpTo).toLongLong();
                if (from == kIndexComplete)
                    break;
                const qint64 maxId = db.scalar(kMaxNodeId).toLongLong();
                const qint64 to = std::min(from + batch, std::max(from, maxId));
                progress.advance(db.execute(kIndexRange, {from, to}));
                const bool done = to >= maxId;
                db.execute(kSetIndexedUpTo, {done ? kIndexComplete : to});
                tx.commit();
                if (done)
                    break;
                const qint64 took = std::max<qint64>(step.elapsed(), 1);
                // At most doubled: one quick step (a cached page, a short row) says little.
                batch = std::clamp(std::min(batch * 2, batch * kIndexStepTime / took), kSmallestIndexBatch,
                                   kLargestIndexBatch);
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (alive.expired())
                    co_return false;
                if (m_db.get() != opened)
                    break; // closed meanwhile; the next open goes on from the mark
            }
            progress.finish();
            qCInfo(lcStore) << "search index caught up over" << progress.done() << "nodes";
        }
    } catch (...) {
        m_catchingUp = false;
        throw;
    }
    m_catchingUp = false;
    co_return worked;
}

void DatabaseHelper::onConfigure(SqliteConnection &db)
{
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // WAL with synchronous=FULL: a write that has returned survives both a crash of the app and a
    // power loss, and readers never block the writer.
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // The search index's entries are built faster on this connection (same entries; see there).
    if (!installSearchTokenizer(db.handle()))
        qCWarning(lcStore) << "the faster search tokenizer is not available; using SQLite's own";
}

void DatabaseHelper::onCreate(SqliteConnection &db)
{
    db.exec(kCreateNodes);
    db.exec(kCreateParentIndex);
    db.exec(kCreateParentSortIndex);
    db.exec(kCreateSettings);
}

void DatabaseHelper::onUpgrade(SqliteConnection &db, int oldVersion, int newVersion)
{
    Q_UNUSED(newVersion);
    if (oldVersion < 2)
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN is_code INTEGER NOT NULL DEFAULT 0"));
    if (oldVersion < 3) {
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN is_task INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN completed INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN due_date TEXT"));
    }
    if (oldVersion < 4) {
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_id TEXT"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_revision INTEGER"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_deleted INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_dirty INTEGER NOT NULL DEFAULT 1"));
        // Every existing row gets its own identity for sync.
        const QList<Row> rows = db.query(kSelectAllIds);
        for (const Row &row : rows)
            db.execute(kBackfillSyncId, {newUuidV4(), row.value(QStringLiteral("id"))});
    }
    if (oldVersion < 7)
        db.exec(kAddRepeatRule);
}

} // namespace twiglore
