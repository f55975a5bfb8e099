#pragma once

#include <functional>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class QObject;

namespace twiglore {

class DatabaseHelper;

/// One copy in the backups folder.
struct BackupInfo
{
    QString path;
    QDate date;
    /// When the copy was made, local time; invalid for a copy named by its day only (made by
    /// earlier versions, which kept one per day).
    QDateTime time;
    /// Live (not deleted) nodes in the copy.
    qint64 nodeCount = 0;
};

/// Copies of the database in "<data folder>/backups/", named by the local date and time they were
/// made ("twiglore-YYYY-MM-DD-HHMMSS.db"), made with SQLite's online backup so that a copy is
/// consistent even while the app writes. A copy is made on the first start of a day, right before
/// anything that replaces the whole tree (an import with "Replace all", "Replace local from
/// server", a restore) and when the user asks for one. Every copy of the last seven days is kept,
/// and of older ones the newest of each week for two months.
///
/// Nothing here leaves a half-written file in place of a good one: a copy is written beside its
/// target, checked, and only then renamed over it.
class Backups
{
public:
    /// Days of which every copy is kept.
    static constexpr int kAllKeptDays = 7;
    /// Months of which the newest copy of each week is kept.
    static constexpr int kWeeklyKeptMonths = 2;

    explicit Backups(DatabaseHelper *helper);

    /// "<folder of the database>/backups".
    QString folder() const;
    /// The file name of a copy made at `when` (local time, to the second).
    static QString fileNameAt(const QDateTime &when);
    /// The name copies of `day` had when one per day was kept; still listed and restored.
    static QString dailyFileName(QDate day);

    /// Writes a consistent copy of the open database to `file`, replacing it only once the copy is
    /// complete and has passed `check` (so neither an interrupted copy nor a damaged store ever
    /// takes the place of a good copy). The copy is a single self-contained file (no write-ahead
    /// log beside it).
    void copyTo(const QString &file);
    /// A new copy in the backups folder under the time's name, then the folder pruned (sparing
    /// `spare`). Yields its path.
    QString makeNow(const QString &spare = {});
    /// The day's first copy: made when there is none of today yet, or always when `refresh` is
    /// set (`makeNow`). Yields the path of today's newest copy.
    QString makeDaily(bool refresh);
    /// Removes the copies the retention rule no longer keeps as of `now`, except `spare`.
    void prune(const QDateTime &now, const QString &spare = {}) const;
    /// The copies in the backups folder, newest first.
    QList<BackupInfo> list() const;

    /// Checks that `file` is a sound Twiglore database: it opens, passes SQLite's integrity check
    /// and has the tables the program needs. Yields its number of live nodes; throws
    /// `FormatError` saying what is wrong otherwise.
    static qint64 check(const QString &file);
    /// Replaces the store's content with `file` after checking it and making a copy of the current
    /// store under a name of its own. `file` is only read, and is kept. A failure, or the process
    /// killed at any moment, leaves the store as it was or as `file` holds it. The listeners of `onRestored` are told; the
    /// caller reloads the tree state. Yields the path of the copy of the replaced store.
    QString restoreFrom(const QString &file);

    /// Calls `listener` after every restore into `helper`'s store, for as long as `context` lives:
    /// whoever keeps values read from the store in memory reads them again, so that the replaced
    /// content's values are neither shown nor written back over the restored ones.
    static void onRestored(DatabaseHelper *helper, QObject *context, std::function<void()> listener);

private:
    /// A restore into a store SQLite cannot open: the chosen copy replaces the file itself.
    void replaceUnopenableStore(const QString &file);
    DatabaseHelper *m_helper;
};

} // namespace twiglore
