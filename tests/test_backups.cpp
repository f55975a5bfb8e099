// Daily backups with SQLite's online backup, the checks before a restore, the restore itself (from
// the store, the CLI and the settings screen), and the copies made before a whole tree is replaced.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "app/single_instance.h"
#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "screens/settings_screen.h"
#include "screens/snackbar_messenger.h"
#include "settings/settings_provider.h"
#include "scripted_dialog_host.h"
#include "store/backups.h"
#include "store/settings_repository.h"
#include "sync/sync_manager.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

const QString kSheet = QString::fromLatin1(dialogkind::RestoreBackupSheet);
const QString kConfirm = QString::fromLatin1(dialogkind::Confirm);

/// The newest copy in the backups folder.
QString newestCopy(const Backups &backups)
{
    // Relies on list() putting the newest copy first. Without any copy the result is an empty
    // string, which no caller can mistake for a file.
    const QList<BackupInfo> copies = backups.list();
    return copies.isEmpty() ? QString() : copies.first().path;
}

/// The live titles of a database file, sorted, read through a connection of its own.
QStringList titlesIn(const QString &file)
{
    // Read-only, so that looking into a copy cannot change the file whose contents a later step
    // compares again.
    SqliteConnection db(file, SqliteConnection::OpenMode::ReadOnly);
    QStringList titles;
    for (const Row &row : db.query(u"SELECT title FROM nodes WHERE sync_deleted = 0 ORDER BY title"_s))
        titles << row.value(u"title"_s).toString();
    return titles;
}

// The same query as titlesIn, but over the store's own connection. After a restore it therefore
// also shows that the app's side sees the new contents, and after helper->close() it makes the
// helper open the file anew.
QStringList liveTitles(TempStore &store)
{
    QStringList titles;
    for (const Row &row : store.db().query(u"SELECT title FROM nodes WHERE sync_deleted = 0 ORDER BY title"_s))
        titles << row.value(u"title"_s).toString();
    return titles;
}

/// The settings screen over a loaded tree of `store`, with scripted dialogs and a messenger.
struct RestoreScreen
{
    explicit RestoreScreen(TempStore &store) : tree(store.repo.get())
    {
        // The tree has to be loaded before the screen gets it. A failure while loading is rethrown
        // by await and ends the test here.
        await(tree.initialize());
        screen.setTree(&tree);
        screen.setDialogHost(&host);
        screen.setMessenger(&messenger);
    }

    // The order matters twice: the screen comes last, so it is destroyed first, while the tree,
    // host and messenger it points to still exist; and the tests unpack the struct by position as
    // [tree, host, messenger, screen].
    TreeProvider tree;
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    SettingsScreen screen;
};

// Replaces what the file held, since WriteOnly truncates, and an empty `bytes` leaves a file of
// zero length. The bytes are on disk on return because the QFile closes as it goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// `code` is the program's exit code when it ended by itself, -2 when it crashed, and stays -1 when
// it did not start or did not finish in time.
struct CliResult
{
    int code = -1;
    QString out;
    QString err;
};

CliResult runCli(const QString &dataDirectory, QStringList args)
{
    QProcess process;
    // The data folder goes in front of the command, so {"backup"} becomes {"--data-dir", folder,
    // "backup"} and the program works on the test's own store.
    args = QStringList{u"--data-dir"_s, dataDirectory} + args;
    process.start(QStringLiteral(TWIGLORE_CLI_PATH), args);
    CliResult result;
    // Gives up after a minute. The QProcess destructor then kills a program that is still running,
    // so a hang costs one test and not the whole run.
    if (!process.waitForFinished(60000))
        return result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

/// Adds `count` nodes with page texts, enough for a copy to take a while to write.
void fillStore(TempStore &store, int count)
{
    // One statement fills the store, with no call of add() per node. The recursive part counts i
    // from 1 to `count`, which becomes both the title's number and the sort order; each row gets
    // its own random sync_id of 32 hex digits. The first row does not depend on `count`, so
    // `count` should be at least 1.
    store.db().exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO nodes (title, content_text, sort_order, sync_id) "
                    "SELECT 'Node ' || i, printf('%%.300c', 'x'), i, lower(hex(randomblob(16))) FROM n"_s.arg(count));
}

/// Live nodes of the store at `path`, opened as the app opens it (a kill's log rolled back).
qint64 storeNodes(const QString &path)
{
    // The helper lives for this call only, so the store is not held open by the test when the next
    // CLI run starts.
    DatabaseHelper helper(path);
    return helper.connection().scalar(u"SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0"_s).toLongLong();
}

/// Runs the CLI and kills it `afterMs` after its start (when it is still running by then).
void runCliKilled(const QStringList &args, int afterMs)
{
    QProcess process;
    process.start(QStringLiteral(TWIGLORE_CLI_PATH), args);
    // Waiting for the start first makes `afterMs` count from a running program, and makes a false
    // result below mean "still running" and not "never started".
    QVERIFY(process.waitForStarted());
    if (!process.waitForFinished(afterMs)) {
        // kill() leaves the program no chance to clean up, which is the point. The wait after it
        // makes sure the process is gone before the caller opens the files it had in use.
        process.kill();
        QVERIFY(process.waitForFinished());
    }
}

} // namespace

// Each test builds its own temporary folder, so none depends on another or on their order. A slot
// ending in _data supplies the rows for the slot of the same name. The two things shared by the
// whole process, the umask and the damage listener, are put back by scope guards in the tests that
// set them.
class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dailyCopyIsMadeOncePerDay();
    void copyIsConsistentAndSelfContained();
    void pruningKeepsRecentDaysAndOnePerWeek_data();
    void pruningKeepsRecentDaysAndOnePerWeek();
    void checkRefusesWhatIsNotASoundStore_data();
    void checkRefusesWhatIsNotASoundStore();
    void restoreReplacesTheStoreAndKeepsTheCurrentOne();
    void restoreOfTodaysOwnCopy();
    void restoreOfAnOlderVersionIsMigrated();
    void refusedRestoreChangesNothing();
    void restoreRefreshesSettingsAndSyncState();
    void replacingImportKeepsACopyFirst();
    void cliBackupAndRestore();
    void newFilesArePrivateExistingOnesKeepTheirs();
    void damagedStoreIsSaidAndRestoredFromTheNewestGoodCopy();
    void backUpNowFromTheScreen();
    void killedBackupKeepsTheOldCopyOrTheNew();
    void killedRestoreKeepsTheOldStoreOrTheChosen();
    void screenRestoresTheChosenCopy();
    void screenRestoreCancelledOrClosed_data();
    void screenRestoreCancelledOrClosed();
    void screenRestoreFailureIsReported();
    void screenRestoreWaitsForAnImportOnItsWorker();
};

// makeDaily(false) returns the day's copy when there is one and makes it otherwise;
// makeDaily(true) makes a new one regardless. The titles inside each copy, not just the paths,
// show that an existing copy was not written again.
void TestBackups::dailyCopyIsMadeOncePerDay()
{
    TempStore store;
    store.add(u"First"_s);
    Backups backups(store.helper.get());
    const QString path = backups.makeDaily(false);
    // Both sides go through QFileInfo so that the paths are compared in the same absolute form.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(store.dir.filePath(u"backups"_s)).absoluteFilePath());
    QCOMPARE(titlesIn(path), QStringList{u"First"_s});

    // A later start the same day keeps the morning's copy; a replace makes a copy of its own and
    // leaves the morning's as it was.
    store.add(u"Second"_s);
    QCOMPARE(backups.makeDaily(false), path);
    QCOMPARE(titlesIn(path), QStringList{u"First"_s});
    const QString second = backups.makeDaily(true);
    QVERIFY(second != path);
    QCOMPARE(titlesIn(second), (QStringList{u"First"_s, u"Second"_s}));
    QCOMPARE(titlesIn(path), QStringList{u"First"_s});
    const QList<BackupInfo> copies = backups.list();
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies.first().path, second);
    QCOMPARE(copies.first().nodeCount, 2);
    QVERIFY(copies.first().time.isValid());
    // Two minutes of slack either way cover a slow machine while still catching a time read in the
    // wrong zone.
    QVERIFY(qAbs(copies.first().time.secsTo(QDateTime::currentDateTime())) < 120);
    // With two copies from today the later one is returned, not the first.
    QCOMPARE(backups.makeDaily(false), second);
}

void TestBackups::copyIsConsistentAndSelfContained()
{
    TempStore store;
    const qint64 a = store.add(u"A"_s);
    store.add(u"B"_s, a);
    // An open transaction of the app's connection is not part of the copy.
    const QString target = store.dir.filePath(u"elsewhere/copy.db"_s);
    // The folder "elsewhere" does not exist yet, so copyTo has to make it.
    Backups(store.helper.get()).copyTo(target);
    QVERIFY(!QFile::exists(target + u"-wal"_s));
    QVERIFY(!QFile::exists(target + u".part"_s));
    // check() returns the number of nodes it found, here A and its child B.
    QCOMPARE(Backups::check(target), 2);
    SqliteConnection copy(target, SqliteConnection::OpenMode::ReadOnly);
    // The store itself runs in WAL mode. The copy must not, or it would need a log file next to it
    // and could not be moved around as a single file.
    QCOMPARE(copy.scalar(u"PRAGMA journal_mode"_s).toString(), u"delete"_s);
    QCOMPARE(copy.scalar(u"PRAGMA user_version"_s).toInt(), DatabaseHelper::kSchemaVersion);
}

// The names are the part between "twiglore-" and ".db". The rows are independent of the day the
// test runs on, because the test passes this "now" to prune().
void TestBackups::pruningKeepsRecentDaysAndOnePerWeek_data()
{
    // Copies made before "now" (Wednesday 2026-03-18, 12:00), and which of them remain, newest first.
    QTest::addColumn<QStringList>("copies");
    // Also fixes the order in which list() returns what is left, so a row can fail on the order
    // alone.
    QTest::addColumn<QStringList>("kept");
    // The seven days include today, so they reach back to March 12, and a copy one second into
    // that day stays. The suffix -2 marks a second copy made in the same second; it counts as the
    // newer one and is listed first, although the input has it second.
    QTest::newRow("every copy of the last seven days")
        << QStringList{u"2026-03-18-110000"_s, u"2026-03-18-090000"_s, u"2026-03-18-090000-2"_s, u"2026-03-15-230000"_s,
                       u"2026-03-12-000001"_s}
        << QStringList{u"2026-03-18-110000"_s, u"2026-03-18-090000-2"_s, u"2026-03-18-090000"_s, u"2026-03-15-230000"_s,
                       u"2026-03-12-000001"_s};
    // Week 10 is March 2 to 8; week 9 February 23 to March 1.
    QTest::newRow("the newest of each older week")
        << QStringList{u"2026-03-11-100000"_s, u"2026-03-08-200000"_s, u"2026-03-08-100000"_s, u"2026-03-02-080000"_s,
                       u"2026-03-01-120000"_s, u"2026-02-23-120000"_s}
        << QStringList{u"2026-03-11-100000"_s, u"2026-03-08-200000"_s, u"2026-03-01-120000"_s};
    // Two months before March 18 is January 18: the copy of January 19 stays and that of January
    // 17 goes, although each is the newest of its week.
    QTest::newRow("nothing beyond two months")
        << QStringList{u"2026-01-19-120000"_s, u"2026-01-17-120000"_s, u"2025-12-01-120000"_s}
        << QStringList{u"2026-01-19-120000"_s};
    // Names without a time follow the same rules. March 17 is within the seven days; March 10 and
    // 9 share week 11 (March 9 to 15), so only the 10th stays; November 30 is more than two months
    // back.
    QTest::newRow("day-named copies of earlier versions")
        << QStringList{u"2026-03-17"_s, u"2026-03-10"_s, u"2026-03-09"_s, u"2025-11-30"_s}
        << QStringList{u"2026-03-17"_s, u"2026-03-10"_s};
}

void TestBackups::pruningKeepsRecentDaysAndOnePerWeek()
{
    QFETCH(QStringList, copies);
    QFETCH(QStringList, kept);
    TempStore store;
    store.add(u"A"_s);
    Backups backups(store.helper.get());
    // Called for the backups folder it creates. The copy itself is removed below, as its name
    // carries the real date and would show up among the expected ones.
    const QString source = backups.makeNow();
    QDir folder(backups.folder());
    QVERIFY(QFile::remove(source));
    // All these files are written now, so their file times say nothing: the dates prune() and
    // list() go by can only come from the names.
    for (const QString &copy : copies)
        QVERIFY(QFile::copy(store.helper->filePath(), folder.filePath(u"twiglore-%1.db"_s.arg(copy))));
    // A name outside the "twiglore-<date>.db" pattern belongs to the user: it must survive pruning
    // and must not appear in list().
    writeBytes(folder.filePath(u"my-own-copy.db"_s), "kept");

    backups.prune(QDateTime(QDate(2026, 3, 18), QTime(12, 0)));
    QStringList remaining;
    // completeBaseName() drops ".db" and mid(9) drops "twiglore-", so "twiglore-2026-03-17.db"
    // becomes "2026-03-17".
    for (const BackupInfo &copy : backups.list())
        remaining << QFileInfo(copy.path).completeBaseName().mid(9);
    QCOMPARE(remaining, kept);
    QVERIFY(QFile::exists(folder.filePath(u"my-own-copy.db"_s)));
}

void TestBackups::checkRefusesWhatIsNotASoundStore_data()
{
    QTest::addColumn<QString>("kind");
    // A fragment the error must contain, not the whole text, since the messages also name the
    // file.
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << u"missing"_s << u"No such file: "_s;
    QTest::newRow("text file") << u"text"_s << u"is not a Twiglore database."_s;
    QTest::newRow("empty file") << u"empty"_s << u"is not a Twiglore database."_s;
    QTest::newRow("other database") << u"other"_s << u"is not a Twiglore database."_s;
    // A store from a later schema is refused with the same words as a foreign file, because this
    // program cannot know how to read it.
    QTest::newRow("newer version") << u"newer"_s << u"is not a Twiglore database."_s;
    // Damage can be noticed at different points of the check with different wording, so this row
    // asks for little more than a FormatError.
    QTest::newRow("damaged pages") << u"damaged"_s << u"is "_s;
}

void TestBackups::checkRefusesWhatIsNotASoundStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"candidate.db"_s);
    // The kind "missing" has no branch: the file is simply never created.
    if (kind == u"text") {
        writeBytes(file, "{\"version\": 1, \"tree\": []}");
    } else if (kind == u"empty") {
        writeBytes(file, "");
    } else if (kind == u"other") {
        SqliteConnection db(file);
        // A perfectly sound SQLite file, so an integrity check alone would let it pass; what is
        // wrong is that it has none of the store's tables.
        db.exec(u"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"_s);
    } else if (kind == u"newer" || kind == u"damaged") {
        TempStore store;
        // Enough rows to make the copy longer than five pages of 4096 bytes, which the damage
        // below needs in order to land inside the file.
        for (int i = 0; i < 300; ++i)
            store.add(u"Node with a longer title to fill pages %1"_s.arg(i));
        Backups(store.helper.get()).copyTo(file);
        if (kind == u"newer") {
            SqliteConnection db(file);
            db.exec(u"PRAGMA user_version = %1"_s.arg(DatabaseHelper::kSchemaVersion + 1));
        } else {
            // Scribble over a page in the middle of the table.
            QFile f(file);
            // ReadWrite keeps the contents, where WriteOnly would truncate the file and turn this
            // case into the empty one.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > qint64(5) * 4096);
            // Offset 16392 is eight bytes into the fifth page. The 2000 bytes written end at 2008
            // within that page, so the start of its header and all other pages stay as they were,
            // and the file still opens as a database.
            f.seek(4 * 4096 + 8);
            f.write(QByteArray(2000, '\x5a'));
        }
    }
    try {
        // Only FormatError is caught, so a refusal that surfaces as another exception fails the
        // test too.
        Backups::check(file);
        QFAIL("the check passed");
    } catch (const FormatError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

// The store is changed in both directions after the copy, with C added and A deleted, so the
// restore has to remove a node as well as bring one back. A merge of the two would not pass.
void TestBackups::restoreReplacesTheStoreAndKeepsTheCurrentOne()
{
    TempStore store;
    const qint64 a = store.add(u"A"_s);
    store.add(u"B"_s);
    const QString saved = store.dir.filePath(u"saved.db"_s);
    Backups backups(store.helper.get());
    backups.copyTo(saved);

    store.add(u"C"_s);
    await(store.repo->deleteNode(a));
    // Returns the path of the copy it made of the store just before replacing it, hence B and C
    // below.
    const QString previous = backups.restoreFrom(saved);

    QCOMPARE(liveTitles(store), (QStringList{u"A"_s, u"B"_s}));
    QCOMPARE(titlesIn(previous), (QStringList{u"B"_s, u"C"_s}));
    // The restored file came in with the journal mode "delete", so WAL has to be switched on again
    // after the swap.
    QCOMPARE(store.db().scalar(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
    QCOMPARE(store.db().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    // The store keeps working on the same connection, and from a fresh one.
    store.add(u"D"_s);
    // Drops the connection, so that the titles below are read from the file and not from anything
    // the old connection still had in memory.
    store.helper->close();
    QCOMPARE(liveTitles(store), (QStringList{u"A"_s, u"B"_s, u"D"_s}));
}

void TestBackups::restoreOfTodaysOwnCopy()
{
    // The copy made before the restore never takes the name of the file being restored: the
    // chosen copy stays as it was and listed, and so does the store it replaced.
    TempStore store;
    store.add(u"Morning"_s);
    Backups backups(store.helper.get());
    // No copy exists yet today, so this makes one, holding "Morning" alone.
    const QString morning = backups.makeDaily(false);
    store.add(u"Afternoon"_s);
    const QString previous = backups.restoreFrom(morning);
    QVERIFY(previous != morning);
    QCOMPARE(liveTitles(store), QStringList{u"Morning"_s});
    QCOMPARE(titlesIn(morning), QStringList{u"Morning"_s});
    QCOMPARE(titlesIn(previous), (QStringList{u"Afternoon"_s, u"Morning"_s}));
    // Restoring it again is the same restore, not one of the copy just made.
    store.add(u"Evening"_s);
    // Makes one more copy of the current store on the way. If that took over the morning's name,
    // this would bring back "Evening" instead.
    backups.restoreFrom(morning);
    QCOMPARE(liveTitles(store), QStringList{u"Morning"_s});
    QStringList listed;
    for (const BackupInfo &copy : backups.list())
        listed << copy.path;
    QVERIFY(listed.contains(morning));
    QVERIFY(listed.contains(previous));
}

void TestBackups::restoreOfAnOlderVersionIsMigrated()
{
    QTemporaryDir dir;
    const QString old = dir.filePath(u"version1.db"_s);
    {
        // The first schema written out by hand, without the sync columns. The inner scope closes
        // this connection before the file is checked and restored.
        SqliteConnection db(old);
        db.exec(u"CREATE TABLE nodes (id INTEGER PRIMARY KEY AUTOINCREMENT, parent_id INTEGER, "
                "title TEXT NOT NULL DEFAULT 'New Page', content TEXT, content_text TEXT NOT NULL DEFAULT '', "
                "sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now')), "
                "updated_at TEXT NOT NULL DEFAULT (datetime('now')), is_expanded INTEGER NOT NULL DEFAULT 0, "
                "FOREIGN KEY (parent_id) REFERENCES nodes(id) ON DELETE CASCADE);"
                "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                "INSERT INTO nodes (title) VALUES ('Old one');"
                "PRAGMA user_version = 1;"_s);
    }
    // An older schema passes the check, unlike a newer one, because the restore can migrate it.
    QCOMPARE(Backups::check(old), 1);
    TempStore store;
    store.add(u"New"_s);
    Backups(store.helper.get()).restoreFrom(old);
    QCOMPARE(store.db().scalar(u"PRAGMA user_version"_s).toInt(), DatabaseHelper::kSchemaVersion);
    QCOMPARE(liveTitles(store), QStringList{u"Old one"_s});
    // The column did not exist in the old file, so a value here shows that the migration also
    // filled the rows it found and did not just add the column.
    QVERIFY(!store.db().scalar(u"SELECT sync_id FROM nodes"_s).toString().isEmpty());
}

void TestBackups::refusedRestoreChangesNothing()
{
    TempStore store;
    store.add(u"Kept"_s);
    const QString bad = store.dir.filePath(u"bad.db"_s);
    writeBytes(bad, "not a database at all, just text that is long enough to be read as a header");
    Backups backups(store.helper.get());
    QVERIFY_THROWS_EXCEPTION(FormatError, backups.restoreFrom(bad));
    QCOMPARE(liveTitles(store), QStringList{u"Kept"_s});
    // No copy of the current store was left either: the chosen file is checked before anything is
    // written.
    QVERIFY(backups.list().isEmpty());
}

void TestBackups::restoreRefreshesSettingsAndSyncState()
{
    // Values read from the store and kept in memory are the restored file's afterwards: the
    // preferences shown, and the sync watermark and account the next pull starts from.
    TempStore store;
    SettingsRepository settingsRepository(store.helper.get());
    SettingsProvider settings(&settingsRepository);
    await(settings.load());
    SyncManager manager(nullptr, store.repo.get());
    const QString watermark = QString::fromLatin1(SyncManager::kWatermarkKey);
    const QString accountUser = QString::fromLatin1(SyncManager::kAccountUserKey);
    // The state that goes into the copy: dark theme, watermark 5, and no row at all for the
    // compact rows or the account.
    await(settings.setThemeMode(SettingsProvider::ThemeMode::Dark));
    await(store.repo->setSetting(watermark, u"5"_s));
    await(manager.loadWatermark());
    const QString saved = store.dir.filePath(u"saved.db"_s);
    Backups backups(store.helper.get());
    backups.copyTo(saved);

    // Now everything differs from the copy, both in the store and in memory, so no expected value
    // below can be a leftover.
    await(settings.setThemeMode(SettingsProvider::ThemeMode::Light));
    await(settings.setCompactRows(true));
    await(store.repo->setSetting(watermark, u"9"_s));
    await(store.repo->setSetting(accountUser, u"someone"_s));
    await(manager.loadWatermark());
    // Shows that the manager holds 9 in memory; the 5 expected after the restore can then only
    // come from reading the store again.
    QCOMPARE(manager.lastRevision(), 9LL);

    // Created after the changes above, so it counts only what the restore sets off.
    QSignalSpy changed(&settings, &SettingsProvider::changed);
    backups.restoreFrom(saved);
    // The reload reaches the provider through the event loop, hence the wait. One signal stands
    // for the whole reload, not one for each setting.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(settings.themeMode(), SettingsProvider::ThemeMode::Dark);
    // A key the restored file has no row for is back at its default.
    QCOMPARE(settings.compactRows(), false);
    QTRY_COMPARE(manager.lastRevision(), 5LL);
    // A preference changed afterwards is written over the restored file's, not the old one's.
    await(settings.setThemeMode(SettingsProvider::ThemeMode::Light));
    QCOMPARE(await(settingsRepository.get(u"theme_mode"_s)), std::optional<QString>(u"light"_s));
    // Saving one preference writes that key alone. If the provider wrote back all it had in
    // memory, the compact_rows value from before the restore could return here.
    QCOMPARE(await(settingsRepository.get(u"compact_rows"_s)), std::optional<QString>());
}

// The two imports differ in the last argument: true replaces the whole tree. The one copy expected
// holds "Before" and "Merged", so it was made right before the replace and not at the earlier
// merge.
void TestBackups::replacingImportKeepsACopyFirst()
{
    TempStore store;
    store.add(u"Before"_s);
    DataIO io(store.helper.get());
    // A merge leaves no copy behind; a replace does, with the tree it replaced.
    await(io.importJson(uR"({"version": 1, "tree": [{"title": "Merged"}]})"_s));
    QVERIFY(Backups(store.helper.get()).list().isEmpty());
    await(io.importJson(uR"({"version": 1, "tree": [{"title": "After"}]})"_s, std::nullopt, true));
    QCOMPARE(liveTitles(store), QStringList{u"After"_s});
    const QList<BackupInfo> copies = Backups(store.helper.get()).list();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(titlesIn(copies.first().path), (QStringList{u"Before"_s, u"Merged"_s}));
}

void TestBackups::cliBackupAndRestore()
{
    TempStore store;
    store.add(u"Original"_s);
    // Closed before each CLI run that follows a change, so the program finds the store as it would
    // with the app not running. The next use of `store` opens it again.
    store.helper->close();
    const QString dir = store.dir.path();

    const CliResult daily = runCli(dir, {u"backup"_s});
    QCOMPARE(daily.code, 0);
    // Without a file name the command makes the daily copy and prints its path as its only output.
    const QString dailyPath = daily.out.trimmed();
    QCOMPARE(QFileInfo(dailyPath).absolutePath(), QFileInfo(QDir(dir).filePath(u"backups"_s)).absoluteFilePath());
    QCOMPARE(titlesIn(dailyPath), QStringList{u"Original"_s});
    const QString named = QDir(dir).filePath(u"named.db"_s);
    const CliResult toFile = runCli(dir, {u"backup"_s, named});
    QCOMPARE(toFile.code, 0);
    QCOMPARE(titlesIn(named), QStringList{u"Original"_s});

    // Makes the store differ from both copies, so the restore has something to undo and its own
    // copy can be told from the other two.
    store.add(u"Later"_s);
    store.helper->close();
    const CliResult restored = runCli(dir, {u"restore"_s, named});
    QCOMPARE(restored.code, 0);
    QVERIFY2(restored.out.startsWith(u"Restored 1 node from "_s), qPrintable(restored.out));
    QCOMPARE(liveTitles(store), QStringList{u"Original"_s});
    store.helper->close();
    // Takes the path out of the sentence: section() gives what follows "saved as ", trimmed()
    // drops the line end and chopped(1) the full stop, so "… saved as /tmp/x.db." yields
    // "/tmp/x.db".
    const QString savedAs = restored.out.section(u"The previous database was saved as "_s, 1).trimmed().chopped(1);
    QCOMPARE(titlesIn(savedAs), (QStringList{u"Later"_s, u"Original"_s}));
    // The copy made by the restore got a name of its own and left the daily one from minutes ago
    // alone.
    QCOMPARE(titlesIn(dailyPath), QStringList{u"Original"_s});

    // Refused while the app has the folder, or for a file that is no store; nothing changes.
    const QString text = QDir(dir).filePath(u"notes.txt"_s);
    writeBytes(text, "hello");
    const CliResult bad = runCli(dir, {u"restore"_s, text});
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains(u"is not a Twiglore database."_s), qPrintable(bad.err));
    // Holds the folder as a running app does. It lives to the end of the test, so the last backup
    // runs under the lock as well.
    DataFolderLock app(dir);
    QVERIFY(app.tryLock());
    const CliResult locked = runCli(dir, {u"restore"_s, named});
    QCOMPARE(locked.code, 1);
    QCOMPARE(locked.err.trimmed(), QString::fromLatin1(kAlreadyRunningMessage));
    // A backup is a read and works beside the app.
    QCOMPARE(runCli(dir, {u"backup"_s}).code, 0);
    QCOMPARE(liveTitles(store), QStringList{u"Original"_s});
}

void TestBackups::newFilesArePrivateExistingOnesKeepTheirs()
{
#ifdef Q_OS_UNIX
    // Under this umask new folders would come out as 0755 and files as 0644, so the private modes
    // below cannot be owed to the environment of whoever runs the test.
    const mode_t before = ::umask(022);
    const auto restoreUmask = qScopeGuard([before] { ::umask(before); });
    const auto mode = [](const QString &path) {
        struct stat info
        {};
        // Only the permission bits are compared. A path that cannot be read gives -1, which equals
        // no mode, so a missing file fails the comparison.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    QTemporaryDir root;
    // Neither "new" nor "data" exists, so the lock has to create both levels.
    const QString folder = root.filePath(u"new/data"_s);
    const QString path = QDir(folder).filePath(u"twiglore.db"_s);
    {
        // In the order of a start: the lock first (which makes the folder), then the store.
        DataFolderLock lock(folder);
        QVERIFY(lock.tryLock());
        DatabaseHelper helper(path);
        // A write is needed for the -wal file to exist while its mode is looked at; the connection
        // stays open, as SQLite removes both side files when the last one closes.
        helper.connection().exec(u"INSERT INTO settings (key, value) VALUES ('a', 'b')"_s);
        Backups backups(&helper);
        const QString copy = backups.makeNow();
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(path + u"-wal"_s), 0600);
        QCOMPARE(mode(path + u"-shm"_s), 0600);
        QCOMPARE(mode(DataFolderLock::lockFilePath(folder)), 0600);
        QCOMPARE(mode(backups.folder()), 0700);
        QCOMPARE(mode(copy), 0600);
    }

    // A folder and a database the user made are left as they are.
    const QString shared = root.filePath(u"shared"_s);
    QVERIFY(QDir().mkpath(shared));
    // These flags add up to 0750, wider than the 0700 of a folder the program makes itself, so any
    // tightening would show.
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    const QString sharedDb = QDir(shared).filePath(u"twiglore.db"_s);
    // SQLite takes a file of zero length for a new, empty database, so the helper can build its
    // schema in a file that already has its mode.
    writeBytes(sharedDb, "");
    QVERIFY(QFile::setPermissions(sharedDb, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        DatabaseHelper helper(sharedDb);
        helper.connection();
        QCOMPARE(mode(shared), 0750);
        QCOMPARE(mode(sharedDb), 0640);
    }
#else
    QSKIP("file modes are a Unix matter");
#endif
}

void TestBackups::damagedStoreIsSaidAndRestoredFromTheNewestGoodCopy()
{
    constexpr int kNodes = 3000;
    TempStore store;
    fillStore(store, kNodes);
    Backups backups(store.helper.get());
    // Two sound copies are made while the store is still whole: this one in the backups folder, to
    // be found by the restore, and one outside it, as the target of a copy that must be refused.
    const QString good = backups.makeNow();
    const QString goodFile = store.dir.filePath(u"good.db"_s);
    backups.copyTo(goodFile);
    // Where the rows lie in the middle of the file (its other objects may come before them).
    const QList<Row> rowPages = store.db().query(u"SELECT pageno FROM dbstat WHERE name = 'nodes' AND pagetype = 'leaf' ORDER BY pageno"_s);
    QVERIFY(rowPages.size() > 20);
    // SQLite numbers pages from 1 while file offsets start at 0: page 50 begins at 49 * 4096.
    // Taking the middle leaf page keeps the damage in rows, away from the schema at the start, so
    // the store can still be opened.
    const qint64 firstDamaged = rowPages.at(rowPages.size() / 2).value(u"pageno"_s).toLongLong() - 1;
    // With the connection open, pages it has cached could hide the damage, and its log could write
    // over it.
    store.helper->close();
    // Garbage in the middle of the store, as a disk or a stray write leaves it.
    {
        QFile f(store.path());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > qint64(40) * 4096);
        f.seek(firstDamaged * 4096 + 8);
        // Starting eight bytes into a page, these 12288 bytes cover the rest of it, the two pages
        // after it and the first eight bytes of a fourth.
        f.write(QByteArray(qsizetype(3) * 4096, '\x5a'));
    }
    // A newer copy that cannot be read is passed over.
    const QString unreadable = QDir(backups.folder()).filePath(Backups::fileNameAt(QDateTime::currentDateTime().addSecs(60)));
    // Named a minute ahead of now, so it sorts before the good copy and is the first one the
    // restore tries.
    writeBytes(unreadable, "not a database");

    QStringList damaged;
    // The listener is set for the whole process and captures a local list, so the guard has to
    // remove it before that list goes out of scope.
    SqliteConnection::setDamageListener([&damaged](const QString &path) { damaged << path; });
    const auto noListener = qScopeGuard([] { SqliteConnection::setDamageListener({}); });
    try {
        // Needs the text of every row, so the scan cannot pass by the damaged pages.
        store.db().scalar(u"SELECT SUM(LENGTH(content_text)) FROM nodes"_s);
        QFAIL("the damaged store read without complaint");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().startsWith(u"The database file is damaged."_s), qPrintable(e.message()));
    }
    QVERIFY(damaged.contains(store.path()));

    // Never copied over a good backup; the check that refuses the copy reports the damage too.
    damaged.clear();
    QVERIFY_THROWS_EXCEPTION(FormatError, backups.copyTo(goodFile));
    QVERIFY(damaged.contains(store.path()));
    // The full count shows that the earlier file is still in place: the new copy is checked before
    // it takes the target's name.
    QCOMPARE(Backups::check(goodFile), kNodes);

    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    screen.offerRestoreOfDamagedStore();
    QCOMPARE(messenger.text(), u"The database file is damaged."_s);
    QCOMPARE(messenger.actionLabel(), u"Restore from backup…"_s);
    // Scripted before the action is triggered, because the answer has to be there when the dialog
    // asks.
    host.answerConfirm(true);
    messenger.triggerAction();
    // triggerAction() only starts the restore, so its message is waited for.
    QTRY_VERIFY(messenger.text().startsWith(u"Restored the backup of "_s));
    // The sheet was not shown: for a damaged store the newest copy that passes the check is picked
    // without asking which, and the user just confirms.
    QCOMPARE(host.askedKinds(), QStringList{kConfirm});
    QCOMPARE(store.db().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    QCOMPARE(store.db().scalar(u"SELECT COUNT(*) FROM nodes"_s).toLongLong(), kNodes);
    QCOMPARE(tree.roots().size(), size_t(kNodes));
    QCOMPARE(Backups::check(good), kNodes);
    // The damaged store is kept aside, never offered as a copy to restore.
    QVERIFY(!QDir(backups.folder()).entryList({u"damaged-*.db"_s}).isEmpty());
    // A file named "damaged-…" in the same folder stays out of the list, or a later restore could
    // offer the broken store as if it were a backup.
    for (const BackupInfo &copy : backups.list())
        QVERIFY(!QFileInfo(copy.path).fileName().startsWith(u"damaged"_s));
}

void TestBackups::backUpNowFromTheScreen()
{
    TempStore store;
    store.add(u"A"_s);
    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    Backups backups(store.helper.get());
    // Unlike the daily copy this one is made on every request: the second call further down adds a
    // copy on the same day.
    await(screen.backUpNowFlow());
    const QList<BackupInfo> copies = backups.list();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(titlesIn(copies.first().path), QStringList{u"A"_s});
    QVERIFY2(messenger.text().startsWith(u"Backed up: "_s), qPrintable(messenger.text()));
    // The time it names is the copy's.
    QVERIFY2(messenger.text().contains(copies.first().time.toString(u"h:mm:ss AP"_s)), qPrintable(messenger.text()));
    store.add(u"B"_s);
    await(screen.backUpNowFlow());
    QCOMPARE(backups.list().size(), 2);
    QCOMPARE(titlesIn(backups.list().first().path), (QStringList{u"A"_s, u"B"_s}));
}

void TestBackups::killedBackupKeepsTheOldCopyOrTheNew()
{
    // "backup FILE" over a good copy, killed at moments spread over its run: FILE is always a sound
    // copy, the old one or the new one.
    constexpr int kNodes = 8000;
    constexpr int kKills = 20;
    TempStore store;
    fillStore(store, kNodes);
    const QString dir = store.dir.path();
    const QString target = store.dir.filePath(u"kept/copy.db"_s);
    const QString old = store.dir.filePath(u"old.db"_s);
    Backups(store.helper.get()).copyTo(old);
    // One node more tells the two outcomes apart by count alone: 8000 is the old copy, 8001 the
    // new one, and anything else is a broken mix.
    store.add(u"One more"_s);
    store.helper->close();
    const QStringList args{u"--data-dir"_s, dir, u"backup"_s, target};

    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runCli(dir, {u"backup"_s, target}).code, 0);
    // The length of one undisturbed run on this machine, from which the kill times are drawn.
    const int runMs = int(clock.elapsed());
    QCOMPARE(Backups::check(target), kNodes + 1);

    // A fixed seed gives the same sequence of draws each time; only their scale follows the
    // measured run.
    QRandomGenerator random(29);
    int keptOld = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Each round starts from the old copy again. The target is removed first because
        // QFile::copy does not overwrite an existing file.
        QFile::remove(target);
        QVERIFY(QFile::copy(old, target));
        // Between 0 and twice the measured time: for a run of 200 ms, 0 to 400. Some kills thus
        // come late or find the program finished, which allows for runs slower than the first.
        runCliKilled(args, int(random.bounded(runMs * 2 + 1)));
        const QString where = u"after kill %1"_s.arg(kill);
        qint64 nodes = -1;
        try {
            // Throws for a file that is missing or not sound, so a target caught half written ends
            // the test with the number of the kill.
            nodes = Backups::check(target);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(where + u": "_s + QString::fromUtf8(e.what())));
        }
        QVERIFY2(nodes == kNodes || nodes == kNodes + 1, qPrintable(where));
        keptOld += nodes == kNodes ? 1 : 0;
    }
    // The split is printed and not checked, as it depends on the speed of the machine. It tells a
    // reader whether the kills really fell on both sides of the swap.
    qInfo().noquote() << u"%1 kills over a run of %2 ms: %3 left the old copy, %4 the new one"_s.arg(kKills).arg(runMs).arg(keptOld).arg(kKills - keptOld);
    // The next backup clears what a kill left beside the target.
    QCOMPARE(runCli(dir, {u"backup"_s, target}).code, 0);
    QVERIFY(!QFile::exists(target + u".part"_s));
}

void TestBackups::killedRestoreKeepsTheOldStoreOrTheChosen()
{
    // "restore" killed at moments spread over its run: the store is the old one or the chosen
    // copy, and the chosen copy is still there, sound and listed.
    constexpr int kNodes = 8000;
    constexpr int kKills = 20;
    TempStore store;
    fillStore(store, kNodes);
    const QString dir = store.dir.path();
    Backups backups(store.helper.get());
    QVERIFY(QDir().mkpath(backups.folder()));
    const QDateTime now = QDateTime::currentDateTime();
    // Dated on the two days before, so neither name can meet those of the copies each restore
    // makes today, and both are recent enough to be kept when old copies are pruned.
    const QString copyA = QDir(backups.folder()).filePath(Backups::fileNameAt(now.addDays(-2)));
    const QString copyB = QDir(backups.folder()).filePath(Backups::fileNameAt(now.addDays(-1)));
    backups.copyTo(copyA);
    store.add(u"One more"_s);
    backups.copyTo(copyB);
    store.helper->close();
    // Copy A was made before "One more" was added and copy B after it, so the count tells which of
    // the two the store holds.
    const auto countOf = [&](const QString &copy) { return copy == copyA ? kNodes : kNodes + 1; };

    // The store holds B: restoring A is the first run, timed.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runCli(dir, {u"restore"_s, copyA}).code, 0);
    const int runMs = int(clock.elapsed());
    QCOMPARE(storeNodes(store.path()), kNodes);

    QRandomGenerator random(29);
    int keptOld = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const qint64 before = storeNodes(store.path());
        // Always the copy the store does not hold, so that "unchanged" and "restored" differ in
        // count. A restore that gets through flips the store, and the next round goes the other
        // way.
        const QString chosen = before == kNodes ? copyB : copyA;
        runCliKilled({u"--data-dir"_s, dir, u"restore"_s, chosen}, int(random.bounded(runMs * 2 + 1)));
        const QString where = u"after kill %1"_s.arg(kill);
        const qint64 after = storeNodes(store.path());
        // The count is read through a helper that opens the store as the app does, so whatever the
        // kill left unfinished has been dealt with first.
        QVERIFY2(after == before || after == countOf(chosen), qPrintable(where));
        keptOld += after == before ? 1 : 0;
        QStringList listed;
        for (const BackupInfo &copy : backups.list())
            listed << copy.path;
        QVERIFY2(listed.contains(chosen), qPrintable(where));
        // The chosen copy is only a source: even a kill in the middle of the restore must leave it
        // whole.
        QCOMPARE(Backups::check(chosen), countOf(chosen));
    }
    qInfo().noquote() << u"%1 kills over a run of %2 ms: %3 left the old store, %4 the chosen copy"_s.arg(kKills).arg(runMs).arg(keptOld).arg(kKills - keptOld);
    // The chosen copy restores in full once the restore is let finish.
    const QString last = storeNodes(store.path()) == kNodes ? copyB : copyA;
    QCOMPARE(runCli(dir, {u"restore"_s, last}).code, 0);
    QCOMPARE(storeNodes(store.path()), countOf(last));
}

void TestBackups::screenRestoresTheChosenCopy()
{
    TempStore store;
    store.add(u"Monday"_s);
    Backups backups(store.helper.get());
    // Yesterday's name keeps this copy apart from the one the restore makes today, which then
    // sorts first and is what newestCopy() returns at the end.
    const QString monday = store.dir.filePath(u"backups/"_s + Backups::dailyFileName(QDate::currentDate().addDays(-1)));
    backups.copyTo(monday);
    store.add(u"Tuesday"_s);
    store.add(u"Tuesday too"_s);

    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    // Both answers are queued before the flow starts, since await() returns only once the whole
    // flow is through.
    host.answer(kSheet, monday);
    host.answerConfirm(true);
    await(screen.restoreFlow());

    QCOMPARE(host.askedKinds(), (QStringList{kSheet, kConfirm}));
    const QVariantList listed = host.asks().first().params.value(u"backups"_s).toList();
    // The sheet lists one copy only: the current store is copied after the user has confirmed, not
    // when the sheet opens.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().toMap().value(u"subtitle"_s).toString(), u"1 node"_s);
    // The title shown in the sheet must come back in the question and in the final message, so the
    // user reads the same name for the copy throughout.
    const QString day = listed.first().toMap().value(u"title"_s).toString();
    QVERIFY2(host.asks().at(1).params.value(u"text"_s).toString().contains(day), qPrintable(day));
    QCOMPARE(liveTitles(store), QStringList{u"Monday"_s});
    // The tree was loaded with three nodes before the flow, so a single root shows that it was
    // read again after the restore.
    QCOMPARE(tree.roots().size(), size_t(1));
    QCOMPARE(tree.roots().front()->title, u"Monday"_s);
    QCOMPARE(messenger.text(), u"Restored the backup of %1."_s.arg(day));
    QVERIFY(!screen.busy());
    // The tree it replaced is today's copy now.
    QCOMPARE(titlesIn(newestCopy(backups)), (QStringList{u"Monday"_s, u"Tuesday"_s, u"Tuesday too"_s}));
}

void TestBackups::screenRestoreCancelledOrClosed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("sheet dismissed") << u"dismiss"_s;
    QTest::newRow("confirm declined") << u"decline"_s;
    QTest::newRow("closed while the sheet is open") << u"closeAtSheet"_s;
    QTest::newRow("closed while asking") << u"closeAtConfirm"_s;
}

void TestBackups::screenRestoreCancelledOrClosed()
{
    QFETCH(QString, how);
    TempStore store;
    store.add(u"Old"_s);
    Backups backups(store.helper.get());
    // Holds "Old" alone, so a restore that went ahead in spite of the cancel would show as the
    // loss of "New".
    const QString copy = backups.makeDaily(false);
    store.add(u"New"_s);
    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    if (how == u"dismiss") {
        host.cancelNext(kSheet);
    } else if (how == u"decline") {
        host.answer(kSheet, copy);
        host.answerConfirm(false);
    } else if (how == u"closeAtSheet") {
        // The callback closes the screen while the sheet is being answered, and the answer still
        // arrives. The flow has to notice that its screen is closed and drop a valid choice.
        host.answer(kSheet, copy, [&ui] { ui.screen.close(); });
    } else {
        host.answer(kSheet, copy);
        host.answer(kConfirm, true, [&ui] { ui.screen.close(); });
    }
    await(screen.restoreFlow());
    QCOMPARE(liveTitles(store), (QStringList{u"New"_s, u"Old"_s}));
    QCOMPARE(titlesIn(copy), QStringList{u"Old"_s});
    // Still at its starting value: no message was shown, neither of success nor of failure.
    QCOMPARE(messenger.serial(), 0);
    // Asked only where the screen stays open; for a closed one nothing is expected of busy().
    if (how == u"dismiss" || how == u"decline")
        QVERIFY(!screen.busy());
}

void TestBackups::screenRestoreFailureIsReported()
{
    // A listed copy that turns out not to be a database: the restore is refused, said so, and the
    // screen can be used again.
    TempStore store;
    store.add(u"Kept"_s);
    // The name follows the pattern for daily copies, so only the contents are wrong. The folder
    // has to be made by hand, as no backup has been taken yet.
    const QString bad = QDir(Backups(store.helper.get()).folder()).filePath(Backups::dailyFileName(QDate::currentDate().addDays(-1)));
    QVERIFY(QDir().mkpath(QFileInfo(bad).path()));
    writeBytes(bad, "not a database at all, just text that is long enough to be read as a header");
    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    host.answer(kSheet, bad);
    host.answerConfirm(true);
    await(screen.restoreFlow());
    // Both dialogs came up, so the file is refused only after the user confirmed, and the flow has
    // to report it from there.
    QCOMPARE(host.askedKinds(), (QStringList{kSheet, kConfirm}));
    QCOMPARE(liveTitles(store), QStringList{u"Kept"_s});
    // "Restore failed: " has 16 characters, so a longer text means that a reason follows.
    QVERIFY2(messenger.text().startsWith(u"Restore failed: "_s) && messenger.text().size() > 16, qPrintable(messenger.text()));
    QVERIFY(!screen.busy());
}

void TestBackups::screenRestoreWaitsForAnImportOnItsWorker()
{
    // An import started while the user picks the copy holds the store on its worker. The restore
    // waits for it to commit (rather than stop the window on the lock and fail with "database is
    // locked"), then replaces the store: the copy kept of the replaced tree holds the import.
    TempStore store;
    store.add(u"Monday"_s);
    Backups backups(store.helper.get());
    const QString monday = store.dir.filePath(u"backups/"_s + Backups::dailyFileName(QDate::currentDate().addDays(-1)));
    backups.copyTo(monday);
    store.add(u"Tuesday"_s);
    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    DataIO io(store.helper.get());
    // Filled by the import when it ends. It and `io` are used by a task nobody awaits, so the test
    // must not return before the value is there.
    std::optional<int> imported;
    host.answer(kSheet, monday);
    host.answer(kConfirm, true, [&] {
        // The lambda captures nothing and takes pointers as parameters: a coroutine keeps its
        // parameters in its own frame, while captures would go with the lambda at the end of this
        // statement.
        detachTask([](DataIO *data, std::optional<int> *count) -> QCoro::Task<> {
            *count = co_await data->importJsonUtf8(R"({"version": 1, "tree": [{"title": "Imported"}]})");
        }(&io, &imported),
                   lcStore, "import:");
    });
    await(screen.restoreFlow());
    // The restore finishing does not mean that the import's coroutine has been resumed yet, so its
    // result is waited for separately.
    QTRY_VERIFY(imported);
    QCOMPARE(*imported, 1);
    const QString day = host.asks().first().params.value(u"backups"_s).toList().first().toMap().value(u"title"_s).toString();
    QCOMPARE(messenger.text(), u"Restored the backup of %1."_s.arg(day));
    QCOMPARE(liveTitles(store), QStringList{u"Monday"_s});
    QCOMPARE(tree.roots().size(), size_t(1));
    // "Imported" in the copy of the replaced tree fixes the order: the import was committed first,
    // then the store was copied, then replaced.
    QCOMPARE(titlesIn(newestCopy(backups)), (QStringList{u"Imported"_s, u"Monday"_s, u"Tuesday"_s}));
    QVERIFY(!screen.busy());
}

// Runs with a QCoreApplication and no GUI, which is enough because the screen is driven through
// its flows and scripted dialogs.
QTEST_GUILESS_MAIN(TestBackups)
#include "test_backups.moc"
