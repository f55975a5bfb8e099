// Daily backups with SQLite's online backup, the checks before a restore, the restore itself (from
// the store, the CLI and the settings screen), and the copies made before a whole tree is replaced.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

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

QString today()
{
    return Backups::dailyFileName(QDate::currentDate());
}

/// The live titles of a database file, sorted, read through a connection of its own.
QStringList titlesIn(const QString &file)
{
    SqliteConnection db(file, SqliteConnection::OpenMode::ReadOnly);
    QStringList titles;
    for (const Row &row : db.query(u"SELECT title FROM nodes WHERE sync_deleted = 0 ORDER BY title"_s))
        titles << row.value(u"title"_s).toString();
    return titles;
}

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
        await(tree.initialize());
        screen.setTree(&tree);
        screen.setDialogHost(&host);
        screen.setMessenger(&messenger);
    }

    TreeProvider tree;
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    SettingsScreen screen;
};

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct CliResult
{
    int code = -1;
    QString out;
    QString err;
};

CliResult runCli(const QString &dataDirectory, QStringList args)
{
    QProcess process;
    args = QStringList{u"--data-dir"_s, dataDirectory} + args;
    process.start(QStringLiteral(TWIGLORE_CLI_PATH), args);
    CliResult result;
    if (!process.waitForFinished(60000))
        return result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dailyCopyIsMadeOncePerDay();
    void copyIsConsistentAndSelfContained();
    void onlyTheLastSevenDaysAreKept();
    void checkRefusesWhatIsNotASoundStore_data();
    void checkRefusesWhatIsNotASoundStore();
    void restoreReplacesTheStoreAndKeepsTheCurrentOne();
    void restoreOfTodaysOwnCopy();
    void restoreOfAnOlderVersionIsMigrated();
    void refusedRestoreChangesNothing();
    void restoreRefreshesSettingsAndSyncState();
    void replacingImportKeepsACopyFirst();
    void cliBackupAndRestore();
    void screenRestoresTheChosenCopy();
    void screenRestoreCancelledOrClosed_data();
    void screenRestoreCancelledOrClosed();
    void screenRestoreFailureIsReported();
    void screenRestoreWaitsForAnImportOnItsWorker();
};

void TestBackups::dailyCopyIsMadeOncePerDay()
{
    TempStore store;
    store.add(u"First"_s);
    Backups backups(store.helper.get());
    const QString path = backups.makeDaily(false);
    QCOMPARE(path, QDir(store.dir.filePath(u"backups"_s)).filePath(today()));
    QCOMPARE(titlesIn(path), QStringList{u"First"_s});

    // A later start the same day keeps the morning's copy; a replace refreshes it.
    store.add(u"Second"_s);
    QCOMPARE(backups.makeDaily(false), path);
    QCOMPARE(titlesIn(path), QStringList{u"First"_s});
    QCOMPARE(backups.makeDaily(true), path);
    QCOMPARE(titlesIn(path), (QStringList{u"First"_s, u"Second"_s}));
}

void TestBackups::copyIsConsistentAndSelfContained()
{
    TempStore store;
    const qint64 a = store.add(u"A"_s);
    store.add(u"B"_s, a);
    // An open transaction of the app's connection is not part of the copy.
    const QString target = store.dir.filePath(u"elsewhere/copy.db"_s);
    Backups(store.helper.get()).copyTo(target);
    QVERIFY(!QFile::exists(target + u"-wal"_s));
    QVERIFY(!QFile::exists(target + u".part"_s));
    QCOMPARE(Backups::check(target), 2);
    SqliteConnection copy(target, SqliteConnection::OpenMode::ReadOnly);
    QCOMPARE(copy.scalar(u"PRAGMA journal_mode"_s).toString(), u"delete"_s);
    QCOMPARE(copy.scalar(u"PRAGMA user_version"_s).toInt(), DatabaseHelper::kSchemaVersion);
}

void TestBackups::onlyTheLastSevenDaysAreKept()
{
    TempStore store;
    store.add(u"A"_s);
    Backups backups(store.helper.get());
    const QString first = backups.makeDaily(false);
    QDir folder(backups.folder());
    const QDate now = QDate::currentDate();
    for (int days = 1; days <= 9; ++days)
        QVERIFY(QFile::copy(first, folder.filePath(Backups::dailyFileName(now.addDays(-days)))));
    writeBytes(folder.filePath(u"my-own-copy.db"_s), "kept");

    backups.makeDaily(true);
    const QList<BackupInfo> copies = backups.list();
    QCOMPARE(copies.size(), Backups::kKeptCopies);
    QCOMPARE(copies.first().date, now);
    QCOMPARE(copies.last().date, now.addDays(-6));
    QCOMPARE(copies.first().nodeCount, 1);
    QVERIFY(!QFile::exists(folder.filePath(Backups::dailyFileName(now.addDays(-7)))));
    QVERIFY(QFile::exists(folder.filePath(u"my-own-copy.db"_s)));
}

void TestBackups::checkRefusesWhatIsNotASoundStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << u"missing"_s << u"No such file: "_s;
    QTest::newRow("text file") << u"text"_s << u"is not a Twiglore database."_s;
    QTest::newRow("empty file") << u"empty"_s << u"is not a Twiglore database."_s;
    QTest::newRow("other database") << u"other"_s << u"is not a Twiglore database."_s;
    QTest::newRow("newer version") << u"newer"_s << u"is not a Twiglore database."_s;
    QTest::newRow("damaged pages") << u"damaged"_s << u"is "_s;
}

void TestBackups::checkRefusesWhatIsNotASoundStore()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"candidate.db"_s);
    if (kind == u"text") {
        writeBytes(file, "{\"version\": 1, \"tree\": []}");
    } else if (kind == u"empty") {
        writeBytes(file, "");
    } else if (kind == u"other") {
        SqliteConnection db(file);
        db.exec(u"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"_s);
    } else if (kind == u"newer" || kind == u"damaged") {
        TempStore store;
        for (int i = 0; i < 300; ++i)
            store.add(u"Node with a longer title to fill pages %1"_s.arg(i));
        Backups(store.helper.get()).copyTo(file);
        if (kind == u"newer") {
            SqliteConnection db(file);
            db.exec(u"PRAGMA user_version = 9"_s);
        } else {
            // Scribble over a page in the middle of the table.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > qint64(5) * 4096);
            f.seek(4 * 4096 + 8);
            f.write(QByteArray(2000, '\x5a'));
        }
    }
    try {
        Backups::check(file);
        QFAIL("the check passed");
    } catch (const FormatError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
}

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
    const QString previous = backups.restoreFrom(saved);

    QCOMPARE(liveTitles(store), (QStringList{u"A"_s, u"B"_s}));
    QCOMPARE(titlesIn(previous), (QStringList{u"B"_s, u"C"_s}));
    QCOMPARE(store.db().scalar(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
    QCOMPARE(store.db().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    // The store keeps working on the same connection, and from a fresh one.
    store.add(u"D"_s);
    store.helper->close();
    QCOMPARE(liveTitles(store), (QStringList{u"A"_s, u"B"_s, u"D"_s}));
}

void TestBackups::restoreOfTodaysOwnCopy()
{
    // The copy made before the restore takes the name of the very file being restored.
    TempStore store;
    store.add(u"Morning"_s);
    Backups backups(store.helper.get());
    const QString morning = backups.makeDaily(false);
    store.add(u"Afternoon"_s);
    backups.restoreFrom(morning);
    QCOMPARE(liveTitles(store), QStringList{u"Morning"_s});
    QCOMPARE(titlesIn(morning), (QStringList{u"Afternoon"_s, u"Morning"_s}));
}

void TestBackups::restoreOfAnOlderVersionIsMigrated()
{
    QTemporaryDir dir;
    const QString old = dir.filePath(u"version1.db"_s);
    {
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
    QCOMPARE(Backups::check(old), 1);
    TempStore store;
    store.add(u"New"_s);
    Backups(store.helper.get()).restoreFrom(old);
    QCOMPARE(store.db().scalar(u"PRAGMA user_version"_s).toInt(), DatabaseHelper::kSchemaVersion);
    QCOMPARE(liveTitles(store), QStringList{u"Old one"_s});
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
    await(settings.setThemeMode(SettingsProvider::ThemeMode::Dark));
    await(store.repo->setSetting(watermark, u"5"_s));
    await(manager.loadWatermark());
    const QString saved = store.dir.filePath(u"saved.db"_s);
    Backups backups(store.helper.get());
    backups.copyTo(saved);

    await(settings.setThemeMode(SettingsProvider::ThemeMode::Light));
    await(settings.setCompactRows(true));
    await(store.repo->setSetting(watermark, u"9"_s));
    await(store.repo->setSetting(accountUser, u"someone"_s));
    await(manager.loadWatermark());
    QCOMPARE(manager.lastRevision(), 9LL);

    QSignalSpy changed(&settings, &SettingsProvider::changed);
    backups.restoreFrom(saved);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(settings.themeMode(), SettingsProvider::ThemeMode::Dark);
    // A key the restored file has no row for is back at its default.
    QCOMPARE(settings.compactRows(), false);
    QTRY_COMPARE(manager.lastRevision(), 5LL);
    // A preference changed afterwards is written over the restored file's, not the old one's.
    await(settings.setThemeMode(SettingsProvider::ThemeMode::Light));
    QCOMPARE(await(settingsRepository.get(u"theme_mode"_s)), std::optional<QString>(u"light"_s));
    QCOMPARE(await(settingsRepository.get(u"compact_rows"_s)), std::optional<QString>());
}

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
    store.helper->close();
    const QString dir = store.dir.path();

    const CliResult daily = runCli(dir, {u"backup"_s});
    QCOMPARE(daily.code, 0);
    const QString dailyPath = QDir(dir).filePath(u"backups/"_s + today());
    QCOMPARE(daily.out.trimmed(), QDir::toNativeSeparators(dailyPath));
    const QString named = QDir(dir).filePath(u"named.db"_s);
    const CliResult toFile = runCli(dir, {u"backup"_s, named});
    QCOMPARE(toFile.code, 0);
    QCOMPARE(titlesIn(named), QStringList{u"Original"_s});

    store.add(u"Later"_s);
    store.helper->close();
    const CliResult restored = runCli(dir, {u"restore"_s, named});
    QCOMPARE(restored.code, 0);
    QVERIFY2(restored.out.startsWith(u"Restored 1 node from "_s), qPrintable(restored.out));
    QCOMPARE(liveTitles(store), QStringList{u"Original"_s});
    store.helper->close();
    QCOMPARE(titlesIn(dailyPath), (QStringList{u"Later"_s, u"Original"_s}));

    // Refused while the app has the folder, or for a file that is no store; nothing changes.
    const QString text = QDir(dir).filePath(u"notes.txt"_s);
    writeBytes(text, "hello");
    const CliResult bad = runCli(dir, {u"restore"_s, text});
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains(u"is not a Twiglore database."_s), qPrintable(bad.err));
    DataFolderLock app(dir);
    QVERIFY(app.tryLock());
    const CliResult locked = runCli(dir, {u"restore"_s, named});
    QCOMPARE(locked.code, 1);
    QCOMPARE(locked.err.trimmed(), QString::fromLatin1(kAlreadyRunningMessage));
    // A backup is a read and works beside the app.
    QCOMPARE(runCli(dir, {u"backup"_s}).code, 0);
    QCOMPARE(liveTitles(store), QStringList{u"Original"_s});
}

void TestBackups::screenRestoresTheChosenCopy()
{
    TempStore store;
    store.add(u"Monday"_s);
    Backups backups(store.helper.get());
    const QString monday = store.dir.filePath(u"backups/"_s + Backups::dailyFileName(QDate::currentDate().addDays(-1)));
    backups.copyTo(monday);
    store.add(u"Tuesday"_s);
    store.add(u"Tuesday too"_s);

    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    host.answer(kSheet, monday);
    host.answerConfirm(true);
    await(screen.restoreFlow());

    QCOMPARE(host.askedKinds(), (QStringList{kSheet, kConfirm}));
    const QVariantList listed = host.asks().first().params.value(u"backups"_s).toList();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().toMap().value(u"subtitle"_s).toString(), u"1 node"_s);
    const QString day = listed.first().toMap().value(u"title"_s).toString();
    QVERIFY2(host.asks().at(1).params.value(u"text"_s).toString().contains(day), qPrintable(day));
    QCOMPARE(liveTitles(store), QStringList{u"Monday"_s});
    QCOMPARE(tree.roots().size(), size_t(1));
    QCOMPARE(tree.roots().front()->title, u"Monday"_s);
    QCOMPARE(messenger.text(), u"Restored the backup of %1."_s.arg(day));
    QVERIFY(!screen.busy());
    // The tree it replaced is today's copy now.
    QCOMPARE(titlesIn(QDir(backups.folder()).filePath(today())), (QStringList{u"Monday"_s, u"Tuesday"_s, u"Tuesday too"_s}));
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
        host.answer(kSheet, copy, [&ui] { ui.screen.close(); });
    } else {
        host.answer(kSheet, copy);
        host.answer(kConfirm, true, [&ui] { ui.screen.close(); });
    }
    await(screen.restoreFlow());
    QCOMPARE(liveTitles(store), (QStringList{u"New"_s, u"Old"_s}));
    QCOMPARE(titlesIn(copy), QStringList{u"Old"_s});
    QCOMPARE(messenger.serial(), 0);
    if (how == u"dismiss" || how == u"decline")
        QVERIFY(!screen.busy());
}

void TestBackups::screenRestoreFailureIsReported()
{
    // A listed copy that turns out not to be a database: the restore is refused, said so, and the
    // screen can be used again.
    TempStore store;
    store.add(u"Kept"_s);
    const QString bad = QDir(Backups(store.helper.get()).folder()).filePath(Backups::dailyFileName(QDate::currentDate().addDays(-1)));
    QVERIFY(QDir().mkpath(QFileInfo(bad).path()));
    writeBytes(bad, "not a database at all, just text that is long enough to be read as a header");
    RestoreScreen ui(store);
    auto &[tree, host, messenger, screen] = ui;
    host.answer(kSheet, bad);
    host.answerConfirm(true);
    await(screen.restoreFlow());
    QCOMPARE(host.askedKinds(), (QStringList{kSheet, kConfirm}));
    QCOMPARE(liveTitles(store), QStringList{u"Kept"_s});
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
    std::optional<int> imported;
    host.answer(kSheet, monday);
    host.answer(kConfirm, true, [&] {
        detachTask([](DataIO *data, std::optional<int> *count) -> QCoro::Task<> {
            *count = co_await data->importJsonUtf8(R"({"version": 1, "tree": [{"title": "Imported"}]})");
        }(&io, &imported),
                   lcStore, "import:");
    });
    await(screen.restoreFlow());
    QTRY_VERIFY(imported);
    QCOMPARE(*imported, 1);
    const QString day = host.asks().first().params.value(u"backups"_s).toList().first().toMap().value(u"title"_s).toString();
    QCOMPARE(messenger.text(), u"Restored the backup of %1."_s.arg(day));
    QCOMPARE(liveTitles(store), QStringList{u"Monday"_s});
    QCOMPARE(tree.roots().size(), size_t(1));
    QCOMPARE(titlesIn(QDir(backups.folder()).filePath(today())), (QStringList{u"Imported"_s, u"Monday"_s, u"Tuesday"_s}));
    QVERIFY(!screen.busy());
}

QTEST_GUILESS_MAIN(TestBackups)
#include "test_backups.moc"
