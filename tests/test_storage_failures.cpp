// Writes the file system refuses: a full disk (a database held to its size with max_page_count)
// and a read-only file. The store and the tree in memory stay as they were, the user reads what
// happened instead of SQLite's text, and the page editor keeps its text and saves it later.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "app/single_instance.h"

#include "model/errors.h"
#include "screens/page_editor_screen.h"
#include "screens/snackbar_messenger.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kFull = u"Not enough disk space to save. (%1)"_s;
const QString kReadOnly = u"The database file is read-only. (%1)"_s;

/// A store with A (expanded) > B, C and a root D, loaded into a tree.
struct Fixture
{
    TempStore store;
    TreeProvider tree{store.repo.get()};
    qint64 a, b, c, d;

    Fixture()
    {
        a = store.add(u"A"_s);
        b = store.add(u"B"_s, a);
        c = store.add(u"C"_s, a);
        d = store.add(u"D"_s);
        await(store.repo->setExpanded(a, true));
        await(tree.initialize());
    }

    /// No page more than the file has now: any write that needs room fails as on a full disk.
    void fillDisk() { store.db().exec(u"PRAGMA max_page_count = %1"_s.arg(pages())); }
    void freeDisk() { store.db().exec(u"PRAGMA max_page_count = 1073741823"_s); }
    qint64 pages() { return store.db().scalar(u"PRAGMA page_count"_s).toLongLong(); }
    /// Every write refused, as SQLite refuses them on a file it could open for reading only.
    void makeReadOnly(bool on) { store.db().exec(on ? u"PRAGMA query_only = 1"_s : u"PRAGMA query_only = 0"_s); }

    /// The whole table as text, to see that nothing changed.
    QString storeText()
    {
        QStringList rows;
        for (const Row &row : store.db().query(u"SELECT id, parent_id, title, content, sort_order, sync_deleted "
                                               "FROM nodes ORDER BY id"_s))
            rows << QStringList{row.value(u"id"_s).toString(), row.value(u"parent_id"_s).toString(),
                                row.value(u"title"_s).toString(), row.value(u"content"_s).toString(),
                                row.value(u"sort_order"_s).toString(), row.value(u"sync_deleted"_s).toString()}
                        .join(u'|');
        return rows.join(u'\n');
    }
    /// The tree in memory as "A[B,C],D" with each node's content length.
    QString treeText() const
    {
        std::function<QString(const std::vector<NodePtr> &)> level = [&](const std::vector<NodePtr> &nodes) {
            QStringList parts;
            for (const NodePtr &node : nodes) {
                QString part = u"%1/%2/%3"_s.arg(node->title).arg(node->content.value_or(QString()).size()).arg(node->sortOrder);
                if (!node->children.empty())
                    part += u'[' + level(node->children) + u']';
                parts << part;
            }
            return parts.join(u',');
        };
        return level(tree.roots());
    }
};

QString bigText()
{
    return QString(200'000, u'x');
}

} // namespace

namespace {

struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};

CliRun runCli(const QString &dataDirectory, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(TWIGLORE_CLI_PATH), QStringList{u"--data-dir"_s, dataDirectory} + args);
    process.closeWriteChannel();
    CliRun result;
    if (!process.waitForFinished(60000))
        return result;
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

/// Makes a folder read-only for as long as it lives: by its permissions, or for the superuser
/// (whom permissions do not stop) by a read-only bind mount over it.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(QString path) : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            m_made = QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        m_mounted = QProcess::execute(u"mount"_s, {u"--bind"_s, m_path, m_path}) == 0;
        m_made = m_mounted && QProcess::execute(u"mount"_s, {u"-o"_s, u"remount,ro,bind"_s, m_path}) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            QProcess::execute(u"umount"_s, {m_path});
        else
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_mounted = false;
    bool m_made = false;
};

} // namespace

class TestStorageFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedWritesChangeNothing_data();
    void refusedWritesChangeNothing();
    void readOnlyFileOnDisk();
    void readOnlyDataFolder();
    void newerFileIsOnlyRead();
    void editorKeepsTheTextAndSavesLater_data();
    void editorKeepsTheTextAndSavesLater();
};

void TestStorageFailures::refusedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("operation");
    for (const QString &refusal : {u"full"_s, u"read-only"_s}) {
        for (const QString &operation : {u"edit"_s, u"rename"_s, u"move"_s, u"reorder"_s, u"add"_s, u"delete"_s,
                                         u"import"_s, u"replace"_s}) {
            // Small rows fit into the pages a file already has; only a full disk that needs a new
            // page refuses them, so those are tried on the read-only file alone.
            if (refusal == u"full" && operation != u"edit" && operation != u"import" && operation != u"replace")
                continue;
            QTest::newRow(qPrintable(refusal + u' ' + operation)) << refusal << operation;
        }
    }
}

void TestStorageFailures::refusedWritesChangeNothing()
{
    QFETCH(QString, refusal);
    QFETCH(QString, operation);
    Fixture f;
    const QString storeBefore = f.storeText();
    const QString treeBefore = f.treeText();
    DataIO io(f.store.helper.get());
    const QByteArray bigImport = R"({"version": 1, "tree": [{"title": "big", "content": ")" + bigText().toUtf8() + R"("}]})";
    if (refusal == u"full")
        f.fillDisk();
    else
        f.makeReadOnly(true);

    try {
        if (operation == u"edit") {
            TreeProvider::TextUpdate update;
            update.title = u"A edited"_s;
            update.content = bigText();
            update.plainText = bigText();
            await(f.tree.updateNodeText(f.tree.nodeById(f.a), update));
        } else if (operation == u"rename") {
            await(f.tree.rename(f.tree.nodeById(f.d), u"D renamed"_s));
        } else if (operation == u"move") {
            await(f.tree.moveTo(f.tree.nodeById(f.b), f.d));
        } else if (operation == u"reorder") {
            await(f.tree.reorderSibling(f.tree.nodeById(f.c), f.tree.nodeById(f.b), false));
        } else if (operation == u"add") {
            await(f.tree.addChild(f.tree.nodeById(f.d), u"new"_s));
        } else if (operation == u"delete") {
            await(f.tree.deleteNode(f.tree.nodeById(f.b)));
        } else {
            await(io.importJsonUtf8(bigImport, std::nullopt, operation == u"replace"));
        }
        QFAIL("the write went through");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), (refusal == u"full" ? kFull : kReadOnly).arg(f.store.path()));
    }
    QCOMPARE(f.treeText(), treeBefore);
    if (refusal == u"full")
        f.freeDisk();
    else
        f.makeReadOnly(false);
    QCOMPARE(f.storeText(), storeBefore);
    QCOMPARE(f.store.db().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    // Once there is room again, the same tree writes as usual.
    await(f.tree.rename(f.tree.nodeById(f.d), u"D again"_s));
    QCOMPARE(f.store.column(f.d, u"title"_s).toString(), u"D again"_s);
}

void TestStorageFailures::readOnlyFileOnDisk()
{
    if (::geteuid() == 0)
        QSKIP("the superuser writes to read-only files; the refusal itself is covered above");
    TempStore store;
    store.add(u"A"_s);
    store.helper->close();
    QVERIFY(QFile::setPermissions(store.path(), QFile::ReadOwner | QFile::ReadUser));
    try {
        store.add(u"B"_s);
        QFAIL("the write went through");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), kReadOnly.arg(store.path()));
    }
    store.helper->close();
    QVERIFY(QFile::setPermissions(store.path(), QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(store.db().scalar(u"SELECT group_concat(title) FROM nodes"_s).toString(), u"A"_s);
}

void TestStorageFailures::readOnlyDataFolder()
{
    // Read-only: the store is shown and searched as it is, and every write, in the app and the
    // CLI, says why it cannot be made.
    TempStore store;
    store.add(u"A"_s);
    store.helper->close();
    QTemporaryDir elsewhere;
    const QString doc = elsewhere.filePath(u"doc.tree"_s);
    QFile file(doc);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "tree": [{"title": "New"}]})");
    file.close();
    const QString dir = store.dir.path();
    const QString message = u"The data folder is read-only: %1"_s.arg(QDir::toNativeSeparators(dir));
    {
        ReadOnlyFolder readOnly(dir);
        if (!readOnly.made())
            QSKIP("cannot make a folder read-only here");
        DatabaseHelper helper(store.path());
        QCOMPARE(helper.writeRefusal(), message);
        QCOMPARE(helper.connection().scalar(u"SELECT group_concat(title) FROM nodes"_s).toString(), u"A"_s);
        try {
            helper.connection().execute(u"UPDATE nodes SET title = 'B'"_s);
            QFAIL("the write went through");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.message(), message);
        }
        helper.close();
        DataFolderLock lock(dir);
        QCOMPARE(lock.lock(), DataFolderLock::Result::ReadOnly);
        LocalSingleInstance app(dir);
        QCOMPARE(app.claim({}), SingleInstance::Claim::ReadOnly);

        const CliRun list = runCli(dir, {u"list"_s});
        QVERIFY2(list.code == 0, qPrintable(list.err));
        QVERIFY2(list.out.contains(u"A"_s), qPrintable(list.out));
        const CliRun import = runCli(dir, {u"import"_s, doc});
        QCOMPARE(import.code, 1);
        QCOMPARE(import.err.trimmed(), message);
    }
    QCOMPARE(store.db().scalar(u"SELECT group_concat(title) FROM nodes"_s).toString(), u"A"_s);
}

void TestStorageFailures::newerFileIsOnlyRead()
{
    // A newer program's file: the CLI reads it, refuses every write with the reason, and leaves
    // its version as it was.
    TempStore store;
    store.add(u"A"_s);
    const int newerVersion = DatabaseHelper::kSchemaVersion + 1;
    store.db().exec(u"PRAGMA user_version = %1"_s.arg(newerVersion));
    store.helper->close();
    const QString doc = store.dir.filePath(u"doc.tree"_s);
    QFile file(doc);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "tree": [{"title": "New"}]})");
    file.close();
    const QString newer = u"This file was written by a newer version of Twiglore."_s;
    for (const QStringList &args : {QStringList{u"import"_s, doc}, QStringList{u"restore"_s, doc}, QStringList{u"sync"_s}}) {
        const CliRun run = runCli(store.dir.path(), args);
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err.trimmed(), newer);
    }
    const CliRun list = runCli(store.dir.path(), {u"list"_s});
    QVERIFY2(list.code == 0 && list.out.contains(u"A"_s), qPrintable(list.err + list.out));
    // A copy is a read: it is made, of the file as it is.
    const CliRun backup = runCli(store.dir.path(), {u"backup"_s});
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    QCOMPARE(SqliteConnection(backup.out.trimmed(), SqliteConnection::OpenMode::ReadOnly).scalar(u"PRAGMA user_version"_s).toInt(), newerVersion);
    QCOMPARE(store.db().scalar(u"PRAGMA user_version"_s).toInt(), newerVersion);
    QCOMPARE(store.db().scalar(u"SELECT group_concat(title) FROM nodes"_s).toString(), u"A"_s);
}

void TestStorageFailures::editorKeepsTheTextAndSavesLater_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("full") << u"full"_s;
    QTest::newRow("read-only") << u"read-only"_s;
}

void TestStorageFailures::editorKeepsTheTextAndSavesLater()
{
    QFETCH(QString, refusal);
    Fixture f;
    SnackbarMessenger messenger;
    PageEditorScreen editor;
    editor.setTree(&f.tree);
    editor.setMessenger(&messenger);
    editor.setNode(f.tree.nodeById(f.d));
    editor.setAutoSaveDelay(20ms);
    await(editor.open());
    if (refusal == u"full")
        f.fillDisk();
    else
        f.makeReadOnly(true);

    const QString typed = bigText();
    editor.contentEdited(typed);
    QTRY_VERIFY(messenger.showing());
    QCOMPARE(messenger.text(), (refusal == u"full" ? kFull : kReadOnly).arg(f.store.path()));
    QVERIFY(editor.dirty());
    QVERIFY(!editor.saving());
    QCOMPARE(editor.contentText(), typed);
    QVERIFY(!f.tree.nodeById(f.d)->content);

    // Room again: the next edit saves everything typed so far.
    if (refusal == u"full")
        f.freeDisk();
    else
        f.makeReadOnly(false);
    editor.contentEdited(typed + u'!');
    QTRY_VERIFY(!editor.dirty());
    QCOMPARE(f.store.column(f.d, u"content"_s).toString(), typed + u'!');
    QCOMPARE(f.tree.nodeById(f.d)->content, std::optional<QString>(typed + u'!'));
    editor.close();
}

QTEST_GUILESS_MAIN(TestStorageFailures)
#include "test_storage_failures.moc"
