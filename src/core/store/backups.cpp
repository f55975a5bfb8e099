#include "backups.h"

#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include "database_helper.h"
#include "model/errors.h"
#include "model/node_columns.h"
#include "sqlite.h"
#include "model/logging.h"

namespace twiglore {

namespace {

const QString kFolderName = QStringLiteral("backups");
const QRegularExpression kDailyName(QStringLiteral("^twiglore-(\\d{4}-\\d{2}-\\d{2})\\.db$"));

const QString kIntegrityCheck = QStringLiteral("PRAGMA integrity_check");
const QString kUserVersion = QStringLiteral("PRAGMA user_version");
const QString kTables = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
const QString kNodeColumns = QStringLiteral("SELECT name FROM pragma_table_info('nodes')");
const QString kCountLiveNodes = QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0");
const QString kCountNodes = QStringLiteral("SELECT COUNT(*) FROM nodes");
// A copy holds everything in the one file, so it can be moved, mailed or restored on its own.
const QString kSingleFile = QStringLiteral("PRAGMA journal_mode = DELETE");

struct RestoreListener
{
    DatabaseHelper *helper;
    QPointer<QObject> context;
    std::function<void()> listener;
};

std::vector<RestoreListener> &restoreListeners()
{
    static std::vector<RestoreListener> listeners;
    return listeners;
}

/// The columns of `nodes` that a file of schema version `version` has (its migrations add the rest).
TWIGLORE_HANDLES_NODE_COLUMNS(16, "nodeColumnsOf (store/backups.cpp)");
QStringList nodeColumnsOf(int version)
{
    QStringList columns{"id", "parent_id", "title", "content", "content_text", "sort_order", "created_at",
                        "updated_at", "is_expanded"};
    if (version >= 2)
        columns << "is_code";
    if (version >= 3)
        columns << "is_task"
                << "completed"
                << "due_date";
    if (version >= 4)
        columns << "sync_id"
                << "sync_revision"
                << "sync_deleted"
                << "sync_dirty";
    return columns;
}

qint64 liveNodes(SqliteConnection &db, int version)
{
    return db.scalar(version >= 4 ? kCountLiveNodes : kCountNodes).toLongLong();
}

} // namespace

Backups::Backups(DatabaseHelper *helper) : m_helper(helper) {}

QString Backups::folder() const
{
    return QFileInfo(m_helper->filePath()).absoluteDir().filePath(kFolderName);
}

QString Backups::dailyFileName(QDate day)
{
    return QStringLiteral("twiglore-%1.db").arg(day.toString(Qt::ISODate));
}

void Backups::copyTo(const QString &file)
{
    const QFileInfo target(file);
    if (!QDir().mkpath(target.absolutePath()))
        throw Error(QCoreApplication::translate("Backups", "Cannot create the folder %1").arg(QDir::toNativeSeparators(target.absolutePath())));
    // Written beside the target and renamed at the end, so an interrupted copy never replaces a
    // good one.
    const QString part = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(part);
    try {
        SqliteConnection copy(part);
        copy.copyFrom(m_helper->connection());
        copy.exec(kSingleFile);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(part, target.absoluteFilePath())) {
        QFile::remove(part);
        throw Error(QCoreApplication::translate("Backups", "Cannot write the backup %1").arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    }
}

QString Backups::makeDaily(bool refresh)
{
    QString path = QDir(folder()).filePath(dailyFileName(QDate::currentDate()));
    if (!refresh && QFileInfo::exists(path))
        return path;
    copyTo(path);
    prune();
    qCInfo(lcBackups) << "backup written to" << path;
    return path;
}

void Backups::prune() const
{
    QDir dir(folder());
    QStringList daily;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::Reversed)) {
        if (kDailyName.match(name).hasMatch())
            daily << name;
    }
    for (qsizetype i = kKeptCopies; i < daily.size(); ++i) {
        if (!dir.remove(daily.at(i)))
            qCWarning(lcBackups) << "cannot remove the old backup" << dir.filePath(daily.at(i));
    }
}

QList<BackupInfo> Backups::list() const
{
    QList<BackupInfo> copies;
    QDir dir(folder());
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::Reversed)) {
        const QRegularExpressionMatch match = kDailyName.match(name);
        if (!match.hasMatch())
            continue;
        BackupInfo info;
        info.path = dir.filePath(name);
        info.date = QDate::fromString(match.captured(1), Qt::ISODate);
        try {
            SqliteConnection db(info.path, SqliteConnection::OpenMode::ReadOnly);
            info.nodeCount = liveNodes(db, db.scalar(kUserVersion).toInt());
        } catch (const std::exception &e) {
            // Listed all the same; restoring it runs the full check and says what is wrong.
            qCWarning(lcBackups) << "cannot read" << info.path << e.what();
            info.nodeCount = -1;
        }
        copies << info;
    }
    return copies;
}

qint64 Backups::check(const QString &file)
{
    const QString shown = QDir::toNativeSeparators(file);
    if (!QFileInfo(file).isFile())
        throw FormatError(QCoreApplication::translate("Backups", "No such file: %1").arg(shown));
    try {
        SqliteConnection db(file, SqliteConnection::OpenMode::ReadOnly);
        const QList<Row> problems = db.query(kIntegrityCheck);
        if (problems.isEmpty() || problems.first().value(QStringLiteral("integrity_check")).toString() != QLatin1String("ok"))
            throw FormatError(QCoreApplication::translate("Backups", "The file %1 is damaged.").arg(shown));
        const int version = db.scalar(kUserVersion).toInt();
        QSet<QString> tables;
        for (const Row &row : db.query(kTables))
            tables.insert(row.value(QStringLiteral("name")).toString());
        QSet<QString> columns;
        for (const Row &row : db.query(kNodeColumns))
            columns.insert(row.value(QStringLiteral("name")).toString());
        bool complete = version >= 1 && version <= DatabaseHelper::kSchemaVersion
            && tables.contains(QStringLiteral("nodes")) && tables.contains(QStringLiteral("settings"));
        for (const QString &column : nodeColumnsOf(version))
            complete = complete && columns.contains(column);
        if (!complete)
            throw FormatError(QCoreApplication::translate("Backups", "The file %1 is not a Twiglore database.").arg(shown));
        return liveNodes(db, version);
    } catch (const DatabaseError &) {
        // SQLite's "file is not a database" and the like.
        throw FormatError(QCoreApplication::translate("Backups", "The file %1 is not a Twiglore database.").arg(shown));
    }
}

QString Backups::restoreFrom(const QString &file)
{
    check(file);
    // The copy of the current store may well replace the very file being restored (today's
    // copy), so the restore reads from a private copy of it.
    if (!QDir().mkpath(folder()))
        throw Error(QCoreApplication::translate("Backups", "Cannot create the folder %1").arg(QDir::toNativeSeparators(folder())));
    const QString staged = QDir(folder()).filePath(QStringLiteral("restoring.db.part"));
    QFile::remove(staged);
    if (!QFile::copy(file, staged))
        throw Error(QCoreApplication::translate("Backups", "Cannot read %1").arg(QDir::toNativeSeparators(file)));
    const auto cleanUp = qScopeGuard([&staged] { QFile::remove(staged); });

    QString safety = makeDaily(true);
    {
        SqliteConnection source(staged, SqliteConnection::OpenMode::ReadOnly);
        SqliteConnection &db = m_helper->connection();
        db.copyFrom(source);
        if (db.scalar(kUserVersion).toInt() != DatabaseHelper::kSchemaVersion) {
            // A copy from an older version: reopening migrates it like any old file.
            m_helper->close();
            m_helper->connection();
        }
    }
    qCInfo(lcBackups) << "restored" << file << "; the previous store is in" << safety;
    std::erase_if(restoreListeners(), [](const RestoreListener &entry) { return entry.context.isNull(); });
    const std::vector<RestoreListener> listeners = restoreListeners(); // a listener may add another
    for (const RestoreListener &entry : listeners) {
        if (entry.helper == m_helper && entry.context)
            entry.listener();
    }
    return safety;
}

void Backups::onRestored(DatabaseHelper *helper, QObject *context, std::function<void()> listener)
{
    restoreListeners().push_back({helper, context, std::move(listener)});
}

} // namespace twiglore
