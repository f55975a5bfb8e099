// DatabaseHelper: creating the schema, migrating files written by older versions, leaving newer
// and current files alone, and leaving a file as it was when opening or migrating fails.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <set>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;

namespace {

/// Waits for the store as a write does, then notes `name` in `order` ("<name> cancelled" when
/// the helper went away) and runs `then`.
QCoro::Task<> noteWhenFree(DatabaseHelper *helper, QStringList *order, QString name, std::function<void()> then = {})
{
    try {
        co_await helper->database();
    } catch (const CancelledError &) {
        order->append(name + QStringLiteral(" cancelled"));
        co_return;
    }
    order->append(name);
    if (then)
        then();
}

void start(QCoro::Task<> task)
{
    detachTask(std::move(task), lcStore, "test waiter:");
}

// Column definitions of `nodes` as the program writes them, in table order.
const QStringList kNodeColumns = {
    "id INTEGER PRIMARY KEY AUTOINCREMENT",
    "parent_id INTEGER",
    "title TEXT NOT NULL DEFAULT 'New Page'",
    "content TEXT",
    "content_text TEXT NOT NULL DEFAULT ''",
    "sort_order INTEGER NOT NULL DEFAULT 0",
    "created_at TEXT NOT NULL DEFAULT (datetime('now'))",
    "updated_at TEXT NOT NULL DEFAULT (datetime('now'))",
    "is_expanded INTEGER NOT NULL DEFAULT 0",
    "is_code INTEGER NOT NULL DEFAULT 0",
    "is_task INTEGER NOT NULL DEFAULT 0",
    "completed INTEGER NOT NULL DEFAULT 0",
    "due_date TEXT",
    "sync_id TEXT",
    "sync_revision INTEGER",
    "sync_deleted INTEGER NOT NULL DEFAULT 0",
    "sync_dirty INTEGER NOT NULL DEFAULT 1",
    "repeat_rule TEXT",
};
const QString kForeignKey = QStringLiteral("FOREIGN KEY (parent_id) REFERENCES nodes(id) ON DELETE CASCADE");
const QString kParentIndex = QStringLiteral("CREATE INDEX idx_nodes_parent_id ON nodes(parent_id)");
const QString kParentSortIndex = QStringLiteral("CREATE INDEX idx_nodes_parent_sort ON nodes(parent_id, sort_order)");
const QString kSettingsTable = QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");

// Number of `nodes` columns a file of each old version has (version 1: id to is_expanded).
int columnCountOfVersion(int version)
{
    switch (version) {
    case 1: return 9;
    case 2: return 10;
    case 3: return 13;
    case 4: return 17;
    default: return 18;
    }
}

QString createNodesOfVersion(int version, const QStringList &extraColumns = {})
{
    QStringList definitions = kNodeColumns.mid(0, columnCountOfVersion(version));
    definitions += extraColumns;
    definitions.append(kForeignKey);
    return QStringLiteral("CREATE TABLE nodes (%1)").arg(definitions.join(QStringLiteral(", ")));
}

QString columnName(const QString &definition)
{
    return definition.section(QLatin1Char(' '), 0, 0);
}

// Writes a file the way an older program version left it: the given statements, then user_version.
void makeFile(const QString &path, const QStringList &statements, int userVersion)
{
    SqliteConnection db(path);
    for (const QString &sql : statements)
        db.exec(sql);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
}

int userVersion(const QString &path)
{
    SqliteConnection db(path);
    return db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

QString rowText(const Row &row)
{
    QStringList parts;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        parts.append(it.key() + QLatin1Char('=')
                     + (it.value().isValid() ? QString::fromLatin1(it.value().typeName()) + QLatin1Char(':')
                                + it.value().toString()
                                             : QStringLiteral("NULL")));
    return parts.join(QLatin1Char('|'));
}

// Everything a user could lose: the version, the schema objects and every row of every table.
QStringList snapshot(const QString &path, const QStringList &onlyObjects = {})
{
    SqliteConnection db(path);
    QStringList lines;
    lines.append(QStringLiteral("user_version=") + db.scalar(QStringLiteral("PRAGMA user_version")).toString());
    QStringList tables;
    for (const Row &row : db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"))) {
        const QString name = row.value(QStringLiteral("name")).toString();
        if (!onlyObjects.isEmpty() && !onlyObjects.contains(name))
            continue;
        lines.append(rowText(row));
        // A virtual table's rows live in its own shadow tables, which are read like any other.
        if (row.value(QStringLiteral("type")).toString() == QLatin1String("table")
            && !row.value(QStringLiteral("sql")).toString().startsWith(QLatin1String("CREATE VIRTUAL TABLE")))
            tables.append(name);
    }
    for (const QString &table : tables) {
        // Table names come from sqlite_master of a file this test wrote itself. Some tables (the
        // search index's own) have no rowid, so the rows are put in order here.
        QStringList rows;
        for (const Row &row : db.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
            rows.append(table + QLatin1Char(':') + rowText(row));
        rows.sort();
        lines += rows;
    }
    return lines;
}

QStringList columnsOf(SqliteConnection &db, const QString &table)
{
    QStringList names;
    for (const Row &row : db.query(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

QString objectSql(SqliteConnection &db, const QString &name)
{
    return db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString();
}

const QRegularExpression kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// The objects of our own schema (other objects a later version may add are not compared).
const QStringList kSchemaObjects = {"nodes", "settings", "idx_nodes_parent_id", "idx_nodes_parent_sort",
                                    "sqlite_sequence"};

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFileGetsTheWholeSchema()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        DatabaseHelper helper(path);
        SqliteConnection *db = await(helper.database());
        QVERIFY(db);
        QVERIFY(QFile::exists(path));

        QCOMPARE(db->scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseHelper::kSchemaVersion);
        QCOMPARE(objectSql(*db, QStringLiteral("nodes")), createNodesOfVersion(DatabaseHelper::kSchemaVersion));
        QCOMPARE(objectSql(*db, QStringLiteral("idx_nodes_parent_id")), kParentIndex);
        QCOMPARE(objectSql(*db, QStringLiteral("idx_nodes_parent_sort")), kParentSortIndex);
        QCOMPARE(objectSql(*db, QStringLiteral("settings")), kSettingsTable);
        QStringList expectedColumns;
        for (const QString &definition : kNodeColumns)
            expectedColumns.append(columnName(definition));
        QCOMPARE(columnsOf(*db, QStringLiteral("nodes")), expectedColumns);

        // Every later call hands out the same connection.
        QCOMPARE(await(helper.database()), db);
        QCOMPARE(&helper.connection(), db);
    }

    void connectionSettings()
    {
        QTemporaryDir dir;
        DatabaseHelper helper(dir.filePath(QStringLiteral("twiglore.db")));
        SqliteConnection &db = helper.connection();
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        // A completed write survives an app crash and a power loss.
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);

        // Foreign keys are enforced: no orphan rows, and a physical delete takes the subtree along.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db.execute(QStringLiteral("INSERT INTO nodes (parent_id, title) VALUES (999, 'x')")));
        db.execute(QStringLiteral("INSERT INTO nodes (id, title) VALUES (1, 'root')"));
        db.execute(QStringLiteral("INSERT INTO nodes (id, parent_id, title) VALUES (2, 1, 'child')"));
        db.execute(QStringLiteral("INSERT INTO nodes (id, parent_id, title) VALUES (3, 2, 'grandchild')"));
        db.execute(QStringLiteral("DELETE FROM nodes WHERE id = 1"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toInt(), 0);
    }

    void reopenCurrentFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        {
            DatabaseHelper helper(path);
            helper.connection().execute(QStringLiteral("INSERT INTO nodes (title, sync_id) VALUES ('kept', 'abc')"));
            helper.close();
            // After close the next use opens the file again.
            QCOMPARE(helper.connection().scalar(QStringLiteral("SELECT title FROM nodes")).toString(),
                     QStringLiteral("kept"));
        }
        DatabaseHelper again(path);
        QCOMPARE(again.connection().scalar(QStringLiteral("SELECT sync_id FROM nodes")).toString(),
                 QStringLiteral("abc"));
        QCOMPARE(again.connection().scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseHelper::kSchemaVersion);
    }

    void closingFoldsTheLogIntoTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        // Another connection keeps the file open (a second window, the command-line tool): the
        // closing one is then not the last, and SQLite alone would leave the log as it is.
        DatabaseHelper other(path);
        QCOMPARE(other.connection().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toInt(), 0);
        {
            DatabaseHelper helper(path);
            for (int i = 0; i < 20; ++i)
                helper.connection().execute(QStringLiteral("INSERT INTO nodes (title) VALUES (?)"), {QStringLiteral("n%1").arg(i)});
            helper.close();
        }
        QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
        // A copy of the database file alone holds every change.
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        QVERIFY(QFile::copy(path, copy));
        SqliteConnection copied(copy);
        QCOMPARE(copied.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toInt(), 20);
    }

    void migrateOldFile_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("withRows");

        QTest::newRow("version 1 with rows") << 1 << true;
        QTest::newRow("version 2 with rows") << 2 << true;
        QTest::newRow("version 3 with rows") << 3 << true;
        QTest::newRow("version 4 with rows") << 4 << true;
        QTest::newRow("version 1 empty") << 1 << false;
        QTest::newRow("version 3 empty") << 3 << false;
    }

    void migrateOldFile()
    {
        QFETCH(int, version);
        QFETCH(bool, withRows);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        QStringList statements{createNodesOfVersion(version), kParentIndex, kParentSortIndex, kSettingsTable,
                               QStringLiteral("INSERT INTO settings (key, value) VALUES ('theme_mode', 'dark')")};
        if (withRows) {
            statements += QStringList{
                "INSERT INTO nodes (id, parent_id, title, content, content_text, sort_order, created_at, updated_at, "
                "is_expanded) VALUES (1, NULL, 'Inbox', NULL, '', 0, '2024-01-02T03:04:05.678Z', "
                "'2024-01-02T03:04:05.678Z', 1)",
                "INSERT INTO nodes (id, parent_id, title, content, content_text, sort_order, created_at, updated_at) "
                "VALUES (2, 1, 'Shopping', '# list', 'list', 0, '2024-01-03T00:00:00.000Z', '2024-01-04T00:00:00.000Z')",
                "INSERT INTO nodes (id, parent_id, title, sort_order) VALUES (3, 2, 'Milk', 0)",
                // Left to the column defaults: SQLite's own datetime('now') form.
                "INSERT INTO nodes (id, title, sort_order) VALUES (5, 'Notes', 1)",
            };
            if (version >= 2)
                statements.append(QStringLiteral("UPDATE nodes SET is_code = 1 WHERE id = 2"));
            if (version >= 3)
                statements.append(QStringLiteral(
                    "UPDATE nodes SET is_task = 1, completed = 1, due_date = '2024-02-01T00:00:00.000Z' WHERE id = 3"));
            if (version >= 4)
                statements.append(QStringLiteral("UPDATE nodes SET sync_id = 'sync-' || id"));
        }
        makeFile(path, statements, version);
        const QStringList oldColumns = [&] {
            QStringList names;
            for (const QString &definition : kNodeColumns.mid(0, columnCountOfVersion(version)))
                names.append(columnName(definition));
            return names;
        }();
        const QList<Row> before = SqliteConnection(path).query(QStringLiteral("SELECT * FROM nodes ORDER BY id"));

        DatabaseHelper helper(path);
        SqliteConnection &db = *await(helper.database());

        QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseHelper::kSchemaVersion);
        QStringList allColumns;
        for (const QString &definition : kNodeColumns)
            allColumns.append(columnName(definition));
        QCOMPARE(columnsOf(db, QStringLiteral("nodes")), allColumns);
        // The added columns carry the definitions (and so the defaults) of a new file.
        const QString tableSql = objectSql(db, QStringLiteral("nodes"));
        for (const QString &definition : kNodeColumns.mid(columnCountOfVersion(version)))
            QVERIFY2(tableSql.contains(definition), qPrintable(definition));
        QCOMPARE(objectSql(db, QStringLiteral("idx_nodes_parent_sort")), kParentSortIndex);
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'theme_mode'")).toString(),
                 QStringLiteral("dark"));

        const QList<Row> after = db.query(QStringLiteral("SELECT * FROM nodes ORDER BY id"));
        QCOMPARE(after.size(), before.size());
        std::set<QString> syncIds;
        for (int i = 0; i < after.size(); ++i) {
            const Row &row = after[i];
            // What the old file held is untouched.
            for (const QString &column : oldColumns)
                QCOMPARE(row.value(column), before[i].value(column));
            // Each row gets its own sync identity and is waiting to be pushed (rows of files that
            // had sync keep theirs, checked above).
            const QString syncId = row.value(QStringLiteral("sync_id")).toString();
            if (version < 4)
                QVERIFY2(kUuidV4.match(syncId).hasMatch(), qPrintable(syncId));
            syncIds.insert(syncId);
            QCOMPARE(row.value(QStringLiteral("sync_dirty")).toLongLong(), qint64(1));
            // No row repeats until the user says so.
            QVERIFY(!row.value(QStringLiteral("repeat_rule")).isValid());
            QCOMPARE(row.value(QStringLiteral("sync_deleted")).toLongLong(), qint64(0));
            QVERIFY(!row.value(QStringLiteral("sync_revision")).isValid());
            if (version < 2)
                QCOMPARE(row.value(QStringLiteral("is_code")).toLongLong(), qint64(0));
            if (version < 3) {
                QCOMPARE(row.value(QStringLiteral("is_task")).toLongLong(), qint64(0));
                QCOMPARE(row.value(QStringLiteral("completed")).toLongLong(), qint64(0));
                QVERIFY(!row.value(QStringLiteral("due_date")).isValid());
            }
        }
        if (version < 4)
            QCOMPARE(int(syncIds.size()), after.size());

        if (!withRows)
            return;
        // The migrated rows read back through the repository.
        NodeRepository repo(&helper);
        const QList<NodePtr> roots = await(repo.getRootNodes());
        QCOMPARE(roots.size(), 2);
        QCOMPARE(roots[0]->title, QStringLiteral("Inbox"));
        QVERIFY(roots[0]->isExpanded);
        QCOMPARE(roots[0]->createdAt.toUtcIso(), QStringLiteral("2024-01-02T03:04:05.678Z"));
        // A default-filled date reads as local time and stays so.
        QVERIFY(!roots[1]->createdAt.isUtc());
        const NodePtr milk = await(repo.getNode(3));
        QVERIFY(milk);
        QCOMPARE(milk->isTask, version >= 3);
        QCOMPARE(milk->completed, version >= 3);
        QCOMPARE(milk->dueDate.has_value(), version >= 3);
        QCOMPARE(await(repo.getNode(2))->isCode, version >= 2);
        QCOMPARE(milk->syncId, std::optional<QString>(after[2].value(QStringLiteral("sync_id")).toString()));

        // Reopening a migrated file changes nothing more.
        const QStringList migrated = snapshot(path);
        helper.close();
        await(helper.database());
        QCOMPARE(snapshot(path), migrated);
    }

    // Rows synced before bases were kept get one: a clean row's base is the row itself, a dirty
    // row's only its revision (what it changed since is not known); a row never synced has none.
    void syncedRowsOfAnOlderFileGetTheirBase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        makeFile(path,
                 {createNodesOfVersion(4), kParentIndex,
                  "INSERT INTO nodes (title, content, sync_id, sync_revision, sync_dirty, updated_at) VALUES "
                  "('clean', 'page', 'u1', 3, 0, 'x'), ('dirty', 'edited', 'u2', 4, 1, 'x'), "
                  "('new', NULL, 'u3', NULL, 1, 'x')"},
                 4);
        DatabaseHelper helper(path);
        SqliteConnection &db = *await(helper.database());
        const QList<Row> bases =
            db.query(QStringLiteral("SELECT sync_id, revision, title, content, known FROM sync_bases ORDER BY sync_id"));
        QCOMPARE(bases.size(), 2);
        QCOMPARE(bases[0].value("sync_id").toString(), QStringLiteral("u1"));
        QCOMPARE(bases[0].value("revision").toLongLong(), 3LL);
        QCOMPARE(bases[0].value("content").toString(), QStringLiteral("page"));
        QCOMPARE(bases[0].value("known").toLongLong(), 1LL);
        QCOMPARE(bases[1].value("sync_id").toString(), QStringLiteral("u2"));
        QCOMPARE(bases[1].value("revision").toLongLong(), 4LL);
        QCOMPARE(bases[1].value("known").toLongLong(), 0LL);
    }

    void currentVersionOpensWithoutSchemaStatements()
    {
        // A file of the current version that lacks parts of the schema: opening must not add them.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        makeFile(path,
                 {createNodesOfVersion(DatabaseHelper::kSchemaVersion), kParentIndex,
                  "INSERT INTO nodes (title, sync_id, sync_dirty, updated_at) VALUES ('clean', 'u1', 0, 'x')"},
                 DatabaseHelper::kSchemaVersion);
        const QStringList before = snapshot(path, kSchemaObjects);

        DatabaseHelper helper(path);
        await(helper.database());
        helper.close();

        QCOMPARE(snapshot(path, kSchemaObjects), before);
        SqliteConnection db(path);
        QVERIFY(objectSql(db, QStringLiteral("settings")).isEmpty());
        QVERIFY(objectSql(db, QStringLiteral("idx_nodes_parent_sort")).isEmpty());
    }

    void newerVersionIsOnlyRead()
    {
        // A version this program does not know yet, whatever its own is.
        const int kNewer = DatabaseHelper::kSchemaVersion + 1;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        makeFile(path,
                 {createNodesOfVersion(DatabaseHelper::kSchemaVersion, {"future_column TEXT"}), kParentIndex,
                  kParentSortIndex, "CREATE TABLE future_table (x)",
                  "INSERT INTO nodes (title, sync_id, sync_dirty, future_column) VALUES ('from later', 'u1', 0, 'f')"},
                 kNewer);
        const QStringList expected = snapshot(path, kSchemaObjects + QStringList{"future_table"});

        // Left at its version and only read: a newer program must not find its migration undone
        // or run it again on a file that already has it.
        DatabaseHelper helper(path);
        SqliteConnection *db = await(helper.database());
        QCOMPARE(helper.writeRefusal(), QString::fromLatin1(kNewerSchemaMessage));
        QCOMPARE(db->scalar(QStringLiteral("SELECT title FROM nodes")).toString(), QStringLiteral("from later"));
        try {
            db->execute(QStringLiteral("UPDATE nodes SET title = 'changed'"));
            QFAIL("a write into a newer file went through");
        } catch (const DatabaseError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString::fromLatin1(kNewerSchemaMessage));
        }
        helper.close();

        QCOMPARE(snapshot(path, kSchemaObjects + QStringList{"future_table"}), expected);
        QCOMPARE(userVersion(path), kNewer);
    }

    void failedMigrationLeavesFileAndRetries_data()
    {
        QTest::addColumn<int>("version");
        // The column the last migration step adds is already there, so that step fails after
        // the earlier steps (for version 1: four ALTERs) have run.
        QTest::newRow("version 3") << 3;
        QTest::newRow("version 1") << 1;
    }

    void failedMigrationLeavesFileAndRetries()
    {
        QFETCH(int, version);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        makeFile(path,
                 {createNodesOfVersion(version, {"sync_id TEXT"}), kParentIndex, kParentSortIndex, kSettingsTable,
                  "INSERT INTO nodes (id, title) VALUES (1, 'one')",
                  "INSERT INTO nodes (id, parent_id, title) VALUES (2, 1, 'two')",
                  "INSERT INTO settings (key, value) VALUES ('font_size', 'large')"},
                 version);
        const QStringList before = snapshot(path);

        DatabaseHelper helper(path);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(helper.database()));
        // Nothing of the attempt is left behind, and the helper let go of the file.
        QCOMPARE(snapshot(path), before);
        QCOMPARE(userVersion(path), version);
        {
            SqliteConnection other(path);
            other.exec(QStringLiteral("BEGIN EXCLUSIVE; COMMIT"));
        }
        // Still broken: the next call tries again and fails again.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, helper.connection());
        QCOMPARE(snapshot(path), before);

        // Repair the file; the next call of the same helper migrates it.
        {
            SqliteConnection repair(path);
            repair.exec(QStringLiteral("ALTER TABLE nodes DROP COLUMN sync_id"));
        }
        SqliteConnection &db = *await(helper.database());
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseHelper::kSchemaVersion);
        QCOMPARE(columnsOf(db, QStringLiteral("nodes")).size(), kNodeColumns.size());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT sync_id) FROM nodes")).toInt(), 2);
        QCOMPARE(db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'font_size'")).toString(),
                 QStringLiteral("large"));
    }

    void unreadableFileIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("twiglore.db"));
        const QByteArray garbage = QByteArray("this is not a database file ").repeated(200);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        DatabaseHelper helper(path);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(helper.database()));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, helper.connection());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), garbage);
        }
        // Once the file is gone the same helper creates a fresh database.
        QVERIFY(QFile::remove(path));
        QCOMPARE(await(helper.database())->scalar(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseHelper::kSchemaVersion);
    }

    void missingFolderIsCreated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/b/twiglore.db"));
        DatabaseHelper helper(path);
        await(helper.database());
        QVERIFY(QFile::exists(path));

        // A folder that cannot exist (a file is in the way) is an error, not a crash.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseHelper blocked(dir.filePath(QStringLiteral("blocker/sub/twiglore.db")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(blocked.database()));
    }

    void waitersResumeWhenTheLastWorkerEnds()
    {
        QTemporaryDir dir;
        DatabaseHelper helper(dir.filePath(QStringLiteral("twiglore.db")));
        await(helper.database());
        helper.workerStarted();
        helper.workerStarted();
        QStringList order;
        start(noteWhenFree(&helper, &order, QStringLiteral("a")));
        start(noteWhenFree(&helper, &order, QStringLiteral("b")));
        // A read that only shows rows goes ahead.
        bool read = false;
        start([](DatabaseHelper *h, bool *done) -> QCoro::Task<> {
            co_await h->readDatabase();
            *done = true;
        }(&helper, &read));
        QVERIFY(read);
        QCOMPARE(order, QStringList());

        helper.workerEnded();
        QCOMPARE(order, QStringList()); // one still runs
        helper.workerEnded();
        // Right then, without a turn of the event loop, in the order they came.
        QCOMPARE(order, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

        // A waiter that starts new work holds back those after it until that has ended too.
        order.clear();
        helper.workerStarted();
        start(noteWhenFree(&helper, &order, QStringLiteral("starts work"), [&helper] { helper.workerStarted(); }));
        start(noteWhenFree(&helper, &order, QStringLiteral("c")));
        start(noteWhenFree(&helper, &order, QStringLiteral("d")));
        helper.workerEnded();
        QCOMPARE(order, QStringList{QStringLiteral("starts work")});
        helper.workerEnded();
        QCOMPARE(order, (QStringList{QStringLiteral("starts work"), QStringLiteral("c"), QStringLiteral("d")}));

        // With no work running nothing waits.
        start(noteWhenFree(&helper, &order, QStringLiteral("e")));
        QCOMPARE(order.last(), QStringLiteral("e"));
    }

    void waitersOfAHelperThatGoesAwayAreCancelled()
    {
        QTemporaryDir dir;
        auto helper = std::make_unique<DatabaseHelper>(dir.filePath(QStringLiteral("twiglore.db")));
        await(helper->database());
        helper->workerStarted();
        QStringList order;
        start(noteWhenFree(helper.get(), &order, QStringLiteral("first")));
        start(noteWhenFree(helper.get(), &order, QStringLiteral("second")));
        helper.reset();
        QCOMPARE(order, (QStringList{QStringLiteral("first cancelled"), QStringLiteral("second cancelled")}));
    }

    void dataDirectory()
    {
        QCOMPARE(DatabaseHelper::dataDirectory(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        DatabaseHelper::setDataDirectory(QStringLiteral("/tmp/somewhere"));
        QCOMPARE(DatabaseHelper::dataDirectory(), QStringLiteral("/tmp/somewhere"));
        DatabaseHelper::setDataDirectory(QString());
        QCOMPARE(QString::fromLatin1(DatabaseHelper::kFileName), QStringLiteral("twiglore.db"));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
