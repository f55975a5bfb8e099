#pragma once

#include <functional>

#include <QDate>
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
    /// Live (not deleted) nodes in the copy.
    qint64 nodeCount = 0;
};

/// Daily copies of the database in "<data folder>/backups/" ("twiglore-YYYY-MM-DD.db"), made with
/// SQLite's online backup so that a copy is consistent even while the app writes. The last seven
/// days are kept. A copy is made on the first start of a day and again right before anything that
/// replaces the whole tree (an import with "Replace all", "Replace local from server", a restore).
class Backups
{
public:
    static constexpr int kKeptCopies = 7;

    explicit Backups(DatabaseHelper *helper);

    /// "<folder of the database>/backups".
    QString folder() const;
    /// The file name of the copy of `day`.
    static QString dailyFileName(QDate day);

    /// Writes a consistent copy of the open database to `file`, replacing it. The copy is a single
    /// self-contained file (no write-ahead log beside it).
    void copyTo(const QString &file);
    /// Today's copy, made when it does not exist yet or when `refresh` is set; older copies beyond
    /// the last seven are removed. Yields its path.
    QString makeDaily(bool refresh);
    /// The copies in the backups folder, newest first.
    QList<BackupInfo> list() const;

    /// Checks that `file` is a sound Twiglore database: it opens, passes SQLite's integrity check
    /// and has the tables the program needs. Yields its number of live nodes; throws
    /// `FormatError` saying what is wrong otherwise.
    static qint64 check(const QString &file);
    /// Replaces the store's content with `file` after checking it and making a copy of the current
    /// store. A failure leaves the store as it was. The listeners of `onRestored` are told; the
    /// caller reloads the tree state. Yields the path of the copy of the replaced store.
    QString restoreFrom(const QString &file);

    /// Calls `listener` after every restore into `helper`'s store, for as long as `context` lives:
    /// whoever keeps values read from the store in memory reads them again, so that the replaced
    /// content's values are neither shown nor written back over the restored ones.
    static void onRestored(DatabaseHelper *helper, QObject *context, std::function<void()> listener);

private:
    void prune() const;

    DatabaseHelper *m_helper;
};

} // namespace twiglore
