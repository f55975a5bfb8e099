#include "backups.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include "database_helper.h"
#include "model/errors.h"
#include "model/node_columns.h"
#include "private_files.h"
#include "sqlite.h"
#include "model/logging.h"

namespace twiglore {

namespace {

const QString kFolderName = QStringLiteral("backups");
// "twiglore-2026-03-02-141503.db", a second copy in the same second "…-141503-2.db"; copies of
// earlier versions are named by their day alone.
const QRegularExpression kCopyName(QStringLiteral("^twiglore-(\\d{4}-\\d{2}-\\d{2})(?:-(\\d{6})(?:-(\\d+))?)?\\.db$"));

/// Renames `from` over `to` in one step: `to` is the old file or the new one at every moment.
// SQLite reported the store's file as damaged (rather than, say, full or locked).
bool isDamage(const std::exception &e)
{
    return QString::fromUtf8(e.what()).startsWith(QCoreApplication::translate("Database", kDamagedStoreMessage));
}

bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), error);
    if (error)
        qCWarning(lcBackups) << "cannot rename" << from << "to" << to << error.message().c_str();
    return !error;
}

/// A copy's day and, for copies named by the time, its time and its place among the copies of
/// the same second.
bool parseCopyName(const QString &name, QDate *date, QDateTime *time, int *sequence = nullptr)
{
    const QRegularExpressionMatch match = kCopyName.match(name);
    if (!match.hasMatch())
        return false;
    *date = QDate::fromString(match.captured(1), Qt::ISODate);
    if (!date->isValid())
        return false;
    *time = QDateTime();
    if (match.hasCaptured(2)) {
        const QTime at = QTime::fromString(match.captured(2), QStringLiteral("HHmmss"));
        if (at.isValid())
            *time = QDateTime(*date, at);
    }
    if (sequence)
        *sequence = match.hasCaptured(3) ? match.captured(3).toInt() : 1;
    return true;
}

const QString kIntegrityCheck = QStringLiteral("PRAGMA integrity_check");
const QString kUserVersion = QStringLiteral("PRAGMA user_version");
const QString kTables = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
const QString kNodeColumns = QStringLiteral("SELECT name FROM pragma_table_info('nodes')");
const QString kCountLiveNodes = QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0");
const QString kCountNodes = QStringLiteral("SELECT COUNT(*) FROM nodes");
// A copy holds everything in the one file, so it can be moved, mailed or restored on its own.
const QString kSingleFile = QStringLiteral("PRAGMA journal_mode = DELETE");

// The context pointer turns null when its object is destroyed, which keeps the listener from being
// called after that.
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
TWIGLORE_HANDLES_NODE_COLUMNS(17, "nodeColumnsOf (store/backups.cpp)");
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
    if (version >= 7)
        columns << "repeat_rule";
    return columns;
}

// Files before version 4 have no `sync_deleted` column, and naming it would make the query fail,
// so there every row counts.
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

// The ISO form puts the year first and pads with zeros, so sorting by name is sorting by day;
// prune() and list() rely on that.
QString Backups::dailyFileName(QDate day)
{
    return QStringLiteral("twiglore-%1.db").arg(day.toString(Qt::ISODate));
}

QString Backups::fileNameAt(const QDateTime &when)
{
    return QStringLiteral("twiglore-%1.db").arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

void Backups::copyTo(const QString &file)
{
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    if (!makePrivateFolder(folder))
        throw Error(QCoreApplication::translate("Backups", "Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    // Written beside the target and renamed over it at the end: until then the old copy stays as
    // it was, and a kill leaves at most the part behind, which the next copy clears.
    const QString part = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(part);
    try {
        {
            // The rename keeps the part's permissions: a new copy is private, and a copy that
            // replaces one the user opened up to others is private again (it is a new file).
            makePrivateFile(part);
            SqliteConnection copy(part);
            try {
                copy.copyFrom(m_helper->connection());
            } catch (const DatabaseError &e) {
                // Where the damage falls decides who finds it: SQLite's copy itself, or the check
                // below. Either way it is the same refusal, which a restore of a damaged store
                // relies on.
                if (!isDamage(e))
                    throw;
                throw FormatError(QCoreApplication::translate("Backups", "The database file is damaged, so no backup was written."));
            }
            copy.exec(kSingleFile);
            // A store that SQLite reads without complaint may still be damaged where nobody
            // looked; such a copy must not take the place of a good one.
            bool sound = false;
            try {
                const QList<Row> problems = copy.query(kIntegrityCheck);
                sound = !problems.isEmpty() && problems.first().value(QStringLiteral("integrity_check")).toString() == QLatin1String("ok");
            } catch (const DatabaseError &e) {
                qCWarning(lcBackups) << "the check of the new copy failed:" << e.what();
            }
            if (!sound) {
                // Found here before SQLite ran into it: the window offers a sound copy all the same.
                SqliteConnection::reportDamage(m_helper->filePath());
                throw FormatError(QCoreApplication::translate("Backups", "The database file is damaged, so no backup was written."));
            }
        }
    } catch (...) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        throw;
    }
    if (!replaceFile(part, target.absoluteFilePath())) {
        QFile::remove(part);
        throw Error(QCoreApplication::translate("Backups", "Cannot write the backup %1").arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    }
}

QString Backups::makeNow(const QString &spare)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDir dir(folder());
    // A name no copy has: the restore's copy of the store it replaces must never land on the copy
    // being restored, and two copies in one second are both kept.
    QString name = fileNameAt(now);
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = fileNameAt(now).replace(QStringLiteral(".db"), QStringLiteral("-%1.db").arg(n));
    QString path = dir.filePath(name);
    copyTo(path);
    prune(now, spare.isEmpty() ? path : spare);
    qCInfo(lcBackups) << "backup written to" << path;
    return path;
}

QString Backups::makeDaily(bool refresh)
{
    if (!refresh) {
        const QDate today = QDate::currentDate();
        for (const BackupInfo &copy : list()) {
            if (copy.date == today)
                return copy.path;
        }
    }
    return makeNow();
}

void Backups::prune(const QDateTime &now, const QString &spare) const
{
    QDir dir(folder());
    const QDate today = now.date();
    const QDate allFrom = today.addDays(-(kAllKeptDays - 1));
    const QDate weeklyFrom = today.addMonths(-kWeeklyKeptMonths);
    const QString spared = spare.isEmpty() ? QString() : QFileInfo(spare).absoluteFilePath();
    QSet<QPair<int, int>> weeksKept;
    // Newest first, so that the copy kept of each week is its newest.
    for (const BackupInfo &copy : list()) {
        bool keep = copy.date >= allFrom || QFileInfo(copy.path).absoluteFilePath() == spared;
        if (!keep && copy.date >= weeklyFrom) {
            int year = 0;
            const int week = copy.date.weekNumber(&year);
            keep = !weeksKept.contains({year, week});
            weeksKept.insert({year, week});
        }
        if (!keep && !QFile::remove(copy.path))
            qCWarning(lcBackups) << "cannot remove the old backup" << copy.path;
    }
}

QList<BackupInfo> Backups::list() const
{
    QList<BackupInfo> copies;
    QDir dir(folder());
    for (const QString &name : dir.entryList(QDir::Files)) {
        BackupInfo info;
        if (!parseCopyName(name, &info.date, &info.time))
            continue;
        info.path = dir.filePath(name);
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
    // Newest first; a copy named by its day alone counts as made at the start of that day.
    const auto madeAt = [](const BackupInfo &copy) {
        QDate date;
        QDateTime time;
        int sequence = 1;
        parseCopyName(QFileInfo(copy.path).fileName(), &date, &time, &sequence);
        return std::pair(copy.time.isValid() ? copy.time : QDateTime(copy.date, QTime(0, 0)), sequence);
    };
    std::stable_sort(copies.begin(), copies.end(), [&madeAt](const BackupInfo &a, const BackupInfo &b) { return madeAt(a) > madeAt(b); });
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
        // SQLite answers a sound file with a single row "ok" and a damaged one with rows
        // describing the problems.
        if (problems.isEmpty() || problems.first().value(QStringLiteral("integrity_check")).toString() != QLatin1String("ok"))
            throw FormatError(QCoreApplication::translate("Backups", "The file %1 is damaged.").arg(shown));
        const int version = db.scalar(kUserVersion).toInt();
        QSet<QString> tables;
        for (const Row &row : db.query(kTables))
            tables.insert(row.value(QStringLiteral("name")).toString());
        QSet<QString> columns;
        for (const Row &row : db.query(kNodeColumns))
            columns.insert(row.value(QStringLiteral("name")).toString());
        // Version 0 is what SQLite reports for a file that never set one, and a version above
        // kSchemaVersion comes from a newer schema; both are refused. Extra columns do no harm,
        // only missing ones count.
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
    // The copy of the current store gets a name of its own (never the file being restored), and
    // the file being restored is spared by the pruning. A kill before the copy is complete leaves
    // the store untouched; the content is then replaced in one SQLite transaction, which a kill
    // rolls back.
    QString safety;
    bool wasDamaged = false;
    try {
        safety = makeNow(file);
    } catch (const FormatError &e) {
        // The store itself fails the check (it is damaged, which is why it is being replaced):
        // it is kept all the same, for whatever can be read from it, under a name that is never
        // listed, pruned or offered for a restore.
        qCWarning(lcBackups) << "the store to be replaced is damaged:" << e.what();
        wasDamaged = true;
        safety = QDir(folder()).filePath(QStringLiteral("damaged-%1.db").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
        QFile::remove(safety);
        makePrivateFile(safety);
        try {
            SqliteConnection kept(safety);
            kept.copyFrom(m_helper->connection());
        } catch (const std::exception &copyFailure) {
            // Too damaged for SQLite to copy: the file as it lies on disk, log and all.
            qCWarning(lcBackups) << "cannot keep a copy of the damaged store:" << copyFailure.what();
            QFile::remove(safety);
            QFile::copy(m_helper->filePath(), safety);
            QFile::copy(m_helper->filePath() + QStringLiteral("-wal"), safety + QStringLiteral("-wal"));
        }
    }
    bool opens = true;
    if (wasDamaged) {
        try {
            m_helper->connection();
        } catch (const DatabaseError &e) {
            if (!isDamage(e))
                throw;
            opens = false;
        }
    }
    if (!opens) {
        replaceUnopenableStore(file);
    } else {
        SqliteConnection source(file, SqliteConnection::OpenMode::ReadOnly);
        SqliteConnection &db = m_helper->connection();
        db.copyFrom(source);
        if (db.scalar(kUserVersion).toInt() != DatabaseHelper::kSchemaVersion || wasDamaged) {
            // A copy from an older version: reopening migrates it like any old file. A store
            // that was damaged starts over on a fresh connection as well.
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

void Backups::replaceUnopenableStore(const QString &file)
{
    // SQLite cannot even open the store, so its content cannot be replaced in a transaction: the
    // chosen copy is written beside it and renamed over it. A kill before the rename leaves the
    // damaged store (kept aside already) and the chosen copy as they were, so the restore can be
    // run again.
    m_helper->close();
    const QString store = m_helper->filePath();
    const QString staged = store + QStringLiteral(".restoring");
    QFile::remove(staged);
    makePrivateFile(staged);
    try {
        SqliteConnection target(staged);
        SqliteConnection source(file, SqliteConnection::OpenMode::ReadOnly);
        target.copyFrom(source);
        target.exec(kSingleFile);
    } catch (...) {
        QFile::remove(staged);
        throw;
    }
    // The damaged store's log belongs to the damaged file, not to the copy that replaces it.
    QFile::remove(store + QStringLiteral("-wal"));
    QFile::remove(store + QStringLiteral("-shm"));
    if (!replaceFile(staged, store)) {
        QFile::remove(staged);
        throw Error(QCoreApplication::translate("Backups", "Cannot write %1").arg(QDir::toNativeSeparators(store)));
    }
    m_helper->connection();
}

// There is no call to unregister: an entry lasts until its context is destroyed, and registering
// twice means being called twice.
void Backups::onRestored(DatabaseHelper *helper, QObject *context, std::function<void()> listener)
{
    restoreListeners().push_back({helper, context, std::move(listener)});
}

} // namespace twiglore
