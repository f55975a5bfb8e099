#include "database_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include "model/errors.h"
#include "model/uuid.h"
#include "model/logging.h"

namespace twiglore {

namespace {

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
    "FOREIGN KEY (parent_id) REFERENCES nodes(id) ON DELETE CASCADE)");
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
// copy of the text (it reads `nodes`), and triggers keep it current for every writer, so nothing
// that reads `nodes` (export, sync) sees any difference.
const QString kSearchIndexExists = QStringLiteral(
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'nodes_search'");
const QString kDropSearchIndex = QStringLiteral(
    "DROP TRIGGER IF EXISTS nodes_search_insert; DROP TRIGGER IF EXISTS nodes_search_update; "
    "DROP TRIGGER IF EXISTS nodes_search_delete; DROP TABLE IF EXISTS nodes_search; "
    "DROP INDEX IF EXISTS idx_nodes_title_nocase");
const QString kCreateSearchIndex = QStringLiteral(
    "CREATE VIRTUAL TABLE nodes_search USING fts5("
    "title, content_text, content='nodes', content_rowid='id', tokenize='trigram')");
const QString kCreateSearchTriggers = QStringLiteral(
    "CREATE TRIGGER IF NOT EXISTS nodes_search_insert AFTER INSERT ON nodes BEGIN "
    "INSERT INTO nodes_search (rowid, title, content_text) VALUES (new.id, new.title, new.content_text); "
    "END; "
    "CREATE TRIGGER IF NOT EXISTS nodes_search_delete AFTER DELETE ON nodes BEGIN "
    "INSERT INTO nodes_search (nodes_search, rowid, title, content_text) "
    "VALUES ('delete', old.id, old.title, old.content_text); "
    "END; "
    "CREATE TRIGGER IF NOT EXISTS nodes_search_update AFTER UPDATE OF title, content_text ON nodes "
    "WHEN old.title IS NOT new.title OR old.content_text IS NOT new.content_text BEGIN "
    "INSERT INTO nodes_search (nodes_search, rowid, title, content_text) "
    "VALUES ('delete', old.id, old.title, old.content_text); "
    "INSERT INTO nodes_search (rowid, title, content_text) VALUES (new.id, new.title, new.content_text); "
    "END;");
const QString kCountNodes = QStringLiteral("SELECT COUNT(*) FROM nodes");
const QString kMaxNodeId = QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM nodes");
const QString kIndexRange = QStringLiteral(
    "INSERT INTO nodes_search (rowid, title, content_text) "
    "SELECT id, title, content_text FROM nodes WHERE id > ? AND id <= ?");
constexpr qint64 kIndexBatch = 20'000;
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

DatabaseHelper::~DatabaseHelper()
{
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
    co_return &connection();
}

SqliteConnection &DatabaseHelper::connection()
{
    if (!m_db)
        open();
    return *m_db;
}

void DatabaseHelper::close()
{
    if (!m_db)
        return;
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
        throw DatabaseError(QStringLiteral("Cannot create the folder %1").arg(directory));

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
            createSearchIndex(*db);
            m_searchIndex = true;
        } else {
            // An index that its triggers no longer keep current would hide hits the day it is
            // turned on again, so a file opened without it loses it.
            db->exec(kDropSearchIndex);
        }
    } catch (const DatabaseError &e) {
        // Search falls back to reading every row; nothing else depends on the index.
        qCWarning(lcStore) << "cannot build the search index:" << e.what();
    }
    m_db = std::move(db);
}

bool DatabaseHelper::searchIndexWanted()
{
    // Off unless asked for: FTS5 cuts every page into trigrams as it is written, which makes a
    // large import about ten times slower. Until rows are indexed after the fact instead of inside
    // each insert, the plain scan stays the default.
    return qEnvironmentVariable("TWIGLORE_SEARCH_INDEX") == QLatin1String("1");
}

void DatabaseHelper::setProgressListener(ProgressListener listener)
{
    m_progress = std::move(listener);
}

void DatabaseHelper::createSearchIndex(SqliteConnection &db)
{
    if (db.scalar(kSearchIndexExists).toInt() > 0) {
        db.exec(kCreateSearchTriggers);
        db.exec(kCreateTitleIndex);
        return;
    }
    // A file from before the index: fill it once, in one transaction so that a failure leaves the
    // file as it was, in steps so that the user sees how far it has come.
    Transaction tx(db, Transaction::Mode::Exclusive);
    db.exec(kCreateSearchIndex);
    db.exec(kCreateSearchTriggers);
    db.exec(kCreateTitleIndex);
    const qint64 total = db.scalar(kCountNodes).toLongLong();
    const qint64 maxId = db.scalar(kMaxNodeId).toLongLong();
    if (total > 0) {
        ProgressCounter progress(m_progress, LongWork::SearchIndex, total);
        for (qint64 from = 0; from < maxId; from += kIndexBatch)
            progress.advance(db.execute(kIndexRange, {from, from + kIndexBatch}));
        progress.finish();
    }
    tx.commit();
    if (total > 0)
        qCInfo(lcStore) << "search index built over" << total << "nodes";
}

void DatabaseHelper::onConfigure(SqliteConnection &db)
{
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // WAL with synchronous=FULL: a write that has returned survives both a crash of the app and a
    // power loss, and readers never block the writer.
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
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
}

} // namespace twiglore
