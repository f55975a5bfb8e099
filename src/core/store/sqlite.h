#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <QList>
#include <QString>
#include <QVariant>

#include "model/tree_node.h"

struct sqlite3;
struct sqlite3_stmt;

namespace twiglore {

/// A column of the statement's current row as a value: integers as qint64, texts as QString,
/// blobs as QByteArray, NULL as an invalid QVariant: what `Row` holds, and what TreeNode reads.
QVariant columnValue(sqlite3_stmt *stmt, int column);

/// What a write into a store that SQLite finds damaged says; the app then offers its backups.
inline constexpr auto kDamagedStoreMessage = QT_TRANSLATE_NOOP("Database", "The database file is damaged.");
/// What a data folder (or database file) without write access says, with its path: the program
/// shows what it holds and writes nothing.
inline constexpr auto kReadOnlyFolderMessage = QT_TRANSLATE_NOOP("Database", "The data folder is read-only: %1");
/// What opening a file whose schema is newer than this program's says: it is read, never written.
inline constexpr auto kNewerSchemaMessage = QT_TRANSLATE_NOOP("Database", "This file was written by a newer version of Twiglore.");

/// One open SQLite connection. Statements are prepared once per SQL text and reused; every value
/// reaches SQLite as a bound parameter. Failures throw `DatabaseError` with SQLite's message.
class SqliteConnection
{
public:
    enum class OpenMode {
        ReadWrite,
        ReadOnly,
        /// Read-only for a file nobody writes while it is open (one in a read-only folder): SQLite
        /// then needs no lock files beside it.
        Immutable
    };
    /// Opens (creating if needed) the file read-write, or an existing file read-only.
    explicit SqliteConnection(const QString &path, OpenMode mode = OpenMode::ReadWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    /// Runs one or more statements without parameters or results.
    void exec(const QString &sql);
    /// Runs a statement with positional parameters; yields the rows as column-name maps.
    QList<Row> query(const QString &sql, const QVariantList &params = {});
    /// One row of a running statement. Values are read from SQLite only when asked for.
    class RowView
    {
    public:
        const QList<QString> &names() const { return *m_names; }
        /// The value of column `index`: qint64, double, QString, QByteArray or invalid for NULL.
        QVariant value(int index) const;
        /// Column `index` as UTF-8 text ("" for NULL), valid until the next row: for readers of
        /// many rows that need no QString.
        std::string_view utf8(int index) const;
        /// What column `index` holds, as SQLite stores it.
        enum class Kind {
            Null,
            Integer,
            Real,
            Text,
            Blob
        };
        Kind kind(int index) const;
        /// Column `index` as an integer, for a column whose `kind` is `Integer`.
        qint64 integer(int index) const;
        /// Column `index`'s kind with its integer or UTF-8 text (valid until the next row), taken
        /// in one call into SQLite: for readers of many rows and columns.
        struct Cell
        {
            Kind kind = Kind::Null;
            qint64 integer = 0;
            std::string_view text;
        };
        Cell cell(int index) const;

    private:
        friend class SqliteConnection;
        RowView(sqlite3_stmt *stmt, const QList<QString> *names) : m_stmt(stmt), m_names(names) {}
        sqlite3_stmt *m_stmt;
        const QList<QString> *m_names;
    };
    /// Runs a statement with positional parameters and hands each row to `visit`. No map is built
    /// per row and unread columns are never converted, which counts for results of many thousands
    /// of rows. `visit` must not run statements on this connection.
    void forEachRow(const QString &sql, const QVariantList &params, const std::function<void(const RowView &)> &visit);
    /// Runs a statement with positional parameters; yields the number of rows changed.
    int execute(const QString &sql, const QVariantList &params = {});
    /// A parameter bound as it is, without a QVariant: NULL, an integer or UTF-8 text (which must
    /// outlive the call). For writers of many rows that hold their texts as UTF-8 already.
    using PlainValue = std::variant<std::monostate, qint64, std::string_view>;
    /// `execute` with such parameters.
    int executePlain(const QString &sql, std::initializer_list<PlainValue> params);
    /// The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertRowId() const;
    bool inTransaction() const;
    QString path() const { return m_path; }
    /// The raw connection, for what the wrapper does not offer (tests trace statements with it).
    sqlite3 *handle() const { return m_db; }
    /// Replaces this database's whole content with `source`'s through SQLite's online backup: a
    /// consistent copy even while others write to the source, and one write transaction here, so a
    /// failure (a full disk) leaves this database as it was.
    void copyFrom(SqliteConnection &source);

    /// True when SQLite opened the file for reading only (a file or folder without write access).
    bool isReadOnly() const;
    /// What a write refused on this connection says instead of SQLite's own text: why the store
    /// is read-only ("The data folder is read-only: …", a newer file). Empty for SQLite's.
    void setWriteRefusal(const QString &message) { m_writeRefusal = message; }
    QString writeRefusal() const { return m_writeRefusal; }
    /// Told (on the failing connection's thread) of every file SQLite reports damaged, with its
    /// path; the program offers to restore a backup. One listener for the process.
    static void setDamageListener(std::function<void(const QString &path)> listener);
    /// Tells the listener that the file at `path` is damaged, for damage found other than by a
    /// failing statement (a failed integrity check).
    static void reportDamage(const QString &path);

private:
    sqlite3_stmt *prepared(const QString &sql);
    [[noreturn]] void fail(const QString &context, int code) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_writeRefusal;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
};

/// A transaction that rolls back unless `commit()` was called. Nested use joins the outer one
/// through a savepoint, so a helper that needs atomicity can run inside a caller's transaction.
class Transaction
{
public:
    enum class Mode {
        Deferred,
        Immediate,
        Exclusive
    };
    explicit Transaction(SqliteConnection &db, Mode mode = Mode::Immediate);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    SqliteConnection &m_db;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace twiglore
