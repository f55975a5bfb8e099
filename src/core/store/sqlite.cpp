/*
 * Opens SQLite databases and runs SQL on them, turning failures into DatabaseError with text meant
 * for the user. The calls that take parameters look their statement up by its SQL text, bind
 * values, step it, and leave a guard to reset it, so compiled statements are reused until the
 * connection closes. Failed steps end in one error path, which first tries the storage problems it
 * has words for and tells a process-wide listener about a damaged file. Transactions are scope
 * objects on top of this: they roll back unless committed, and nest as savepoints.
 */
#include "sqlite.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "model/errors.h"

namespace twiglore {

namespace {

// `index` counts from 1, as SQLite's parameters do. The variant's type alone picks the storage
// class.
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // Covers an empty variant and one with a type but no value. In Qt 6 a null QString held in a
    // variant is not null itself, so it goes on to the text case.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        // The local bytes die at the end of this case, so SQLITE_TRANSIENT has SQLite take its own
        // copy.
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        // Strings land here, and so does any type without a case above, stored as whatever
        // toString() makes of it.
        const QByteArray utf8 = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Clears bindings and resets a cached statement when the call leaves, however it leaves.
struct StatementUse
{
    sqlite3_stmt *stmt;
    ~StatementUse()
    {
        // A reset ends the statement's run but keeps its bindings. Without the clearing, a later
        // use with fewer parameters would run with old values.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// Made at first use, which C++ guarantees to happen once even with several threads.
std::mutex &damageMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the one listener of the process: hold damageMutex() while reading or
// replacing it.
std::function<void(const QString &)> &damageListener()
{
    static std::function<void(const QString &)> listener;
    return listener;
}

bool isDamage(int code)
{
    // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void tellDamage(const QString &path)
{
    // Copied under the lock but called after its release: the mutex is not recursive, so a
    // listener that sets another listener would otherwise deadlock. It runs on the thread that met
    // the damage.
    std::function<void(const QString &)> listener;
    {
        const std::lock_guard<std::mutex> locked(damageMutex());
        listener = damageListener();
    }
    if (listener)
        listener(path);
}

/// The user's words for a write the file system refused, or empty for any other failure. SQLite's
/// own texts ("database or disk is full") do not say which file or what to do about it.
QString storageFailure(sqlite3 *db, int code, const QString &path, const QString &writeRefusal)
{
    const int primary = code & 0xff;
    // The connection's own refusal text goes first, or the general read-only message below would
    // hide it.
    if (primary == SQLITE_READONLY && !writeRefusal.isEmpty())
        return writeRefusal;
    if (isDamage(code)) {
        // Telling the listener is a side effect of wording the error, so it happens before the
        // caller throws.
        tellDamage(path);
        return QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("Database", kDamagedStoreMessage), QDir::toNativeSeparators(path));
    }
    // The I/O codes do not tell a full disk from other trouble; the system's errno does.
    // SQLITE_IOERR_WRITE (778, low byte 10) with ENOSPC becomes the disk space message, with EROFS
    // the read-only one.
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT)))
        return QStringLiteral("Not enough disk space to save. (%1)").arg(QDir::toNativeSeparators(path));
    if (primary == SQLITE_READONLY || (primary == SQLITE_IOERR && systemError == EROFS)
        || (primary == SQLITE_CANTOPEN && (systemError == EROFS || systemError == EACCES)))
        return QStringLiteral("The database file is read-only. (%1)").arg(QDir::toNativeSeparators(path));
    // Empty tells the caller to fall back on SQLite's own message.
    return {};
}

} // namespace

// Text and blobs are copied, so the result outlives the next step or reset. NULL comes back as an
// invalid QVariant, which bindValue() would store as NULL again.
QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default:
        return QVariant();
    }
}

SqliteConnection::SqliteConnection(const QString &path, OpenMode mode) : m_path(path)
{
    QByteArray file = path.toUtf8();
    // Only ReadWrite creates a missing file; the other modes fail on one.
    int flags = mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (mode == OpenMode::Immutable) {
        // The immutable option can only be given in a URI. Full encoding keeps a "?" or "#" in the
        // file name from ending the path early. SQLite then neither locks the file nor looks for
        // changes, so it must not change while open.
        file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message must be read before closing,
        // and the closing done here, as the destructor does not run when a constructor throws.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(QCoreApplication::translate("Database", "Cannot open database %1: %2").arg(path, message));
    }
    // From here on error codes carry detail above the low byte, hence the masking wherever primary
    // codes are compared.
    sqlite3_extended_result_codes(m_db, 1);
    // Wait up to 5 seconds for another connection's lock before giving up with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteConnection::~SqliteConnection()
{
    // Statements go first: sqlite3_close_v2 keeps the database open behind the scenes while any of
    // them is left.
    for (auto &[sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    if (m_db)
        sqlite3_close_v2(m_db);
}

// Leaves by throwing on both paths. Call it before anything else uses the connection, since
// sqlite3_errmsg describes the latest call.
void SqliteConnection::fail(const QString &context, int code) const
{
    if (const QString storage = storageFailure(m_db, code, m_path, m_writeRefusal); !storage.isEmpty())
        throw DatabaseError(storage);
    throw DatabaseError(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), context.simplified().left(120)));
}

// Runs every statement in `sql`, without parameters or the cache, and drops any rows.
void SqliteConnection::exec(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QStringLiteral("error %1").arg(rc);
        sqlite3_free(error);
        if (const QString storage = storageFailure(m_db, rc, m_path, m_writeRefusal); !storage.isEmpty())
            throw DatabaseError(storage);
        throw DatabaseError(QStringLiteral("%1 (%2)").arg(message, sql.simplified().left(120)));
    }
}

// The cache lasts as long as the connection and has an entry per distinct text, so pass changing
// values as parameters. Callers with the same text share one statement: do not run a text again
// from inside its own row callback.
sqlite3_stmt *SqliteConnection::prepared(const QString &sql)
{
    const std::string key = sql.toStdString();
    if (auto it = m_statements.find(key); it != m_statements.end())
        return it->second;
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(sql, rc);
    // Reached only after a successful compile, so a failed text is tried afresh next time.
    m_statements.emplace(key, stmt);
    return stmt;
}

QList<Row> SqliteConnection::query(const QString &sql, const QVariantList &params)
{
    QList<Row> rows;
    forEachRow(sql, params, [&rows](const RowView &view) {
        Row row;
        const QList<QString> &names = view.names();
        for (int c = 0; c < names.size(); ++c)
            row.insert(names[c], view.value(c));
        rows.append(std::move(row));
    });
    return rows;
}

QVariant SqliteConnection::RowView::value(int index) const
{
    return columnValue(m_stmt, index);
}

// The view points into SQLite's memory and holds only until the next step or reset. NULL and empty
// text both give an empty view; kind() tells them apart.
std::string_view SqliteConnection::RowView::utf8(int index) const
{
    // Text before length: fetching the text may convert the value, and the byte count must be that
    // of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(m_stmt, index))) : std::string_view();
}

SqliteConnection::RowView::Kind SqliteConnection::RowView::kind(int index) const
{
    // Ask for the kind before reading the value in another type, as SQLite leaves the reported
    // type undefined after a conversion.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        return Kind::Real;
    case SQLITE_TEXT:
        return Kind::Text;
    case SQLITE_BLOB:
        return Kind::Blob;
    default:
        return Kind::Null;
    }
}

qint64 SqliteConnection::RowView::integer(int index) const
{
    // SQLite converts what is not an integer: NULL reads as 0.
    return sqlite3_column_int64(m_stmt, index);
}

SqliteConnection::RowView::Cell SqliteConnection::RowView::cell(int index) const
{
    // One call that takes the connection's lock; the value's own readers take none.
    sqlite3_value *value = sqlite3_column_value(m_stmt, index);
    // Only integers and text bring their value along; reals and blobs give just their kind, and
    // NULL leaves the cell as constructed. The text is a view with the same short life as
    // utf8()'s.
    Cell cell;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        cell.kind = Kind::Integer;
        cell.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        cell.kind = Kind::Real;
        break;
    case SQLITE_TEXT: {
        cell.kind = Kind::Text;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        if (text)
            cell.text = std::string_view(text, std::size_t(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB:
        cell.kind = Kind::Blob;
        break;
    default:
        break;
    }
    return cell;
}

void SqliteConnection::forEachRow(const QString &sql, const QVariantList &params,
                                  const std::function<void(const RowView &)> &visit)
{
    sqlite3_stmt *stmt = prepared(sql);
    // In place before binding, so the statement is reset even when `visit` throws.
    StatementUse use{stmt};
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params[i]);
    const int columns = sqlite3_column_count(stmt);
    QList<QString> names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
    const RowView view(stmt, &names);
    for (;;) {
        // Each step overwrites the row that `view` reads from, so `visit` must copy what it wants
        // to keep.
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(sql, rc);
        visit(view);
    }
}

int SqliteConnection::execute(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepared(sql);
    StatementUse use{stmt};
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params[i]);
    int rc;
    // Rows, such as those of a RETURNING clause, are stepped over so that the statement runs to
    // its end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    // Counts the latest INSERT, UPDATE or DELETE, without rows changed by triggers. Other
    // statements leave the earlier count standing.
    return sqlite3_changes(m_db);
}

// Like execute(), but without QVariant or copies of text: the viewed bytes must stay put until
// this returns, when the guard clears the bindings.
int SqliteConnection::executePlain(const QString &sql, std::initializer_list<PlainValue> params)
{
    sqlite3_stmt *stmt = prepared(sql);
    StatementUse use{stmt};
    int index = 0;
    for (const PlainValue &value : params) {
        ++index;
        if (const auto *number = std::get_if<qint64>(&value)) {
            sqlite3_bind_int64(stmt, index, *number);
        } else if (const auto *text = std::get_if<std::string_view>(&value)) {
            // An empty view may have no data; SQLite would take a null pointer for NULL.
            sqlite3_bind_text(stmt, index, text->empty() ? "" : text->data(), int(text->size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(stmt, index);
        }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    return sqlite3_changes(m_db);
}

QVariant SqliteConnection::scalar(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepared(sql);
    StatementUse use{stmt};
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params[i]);
    const int rc = sqlite3_step(stmt);
    // The value is copied out before the guard resets the statement. Further rows are never read.
    if (rc == SQLITE_ROW)
        return columnValue(stmt, 0);
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    // No row looks the same to the caller as a NULL in the first column.
    return QVariant();
}

void SqliteConnection::copyFrom(SqliteConnection &source)
{
    sqlite3_backup *backup = sqlite3_backup_init(m_db, "main", source.m_db, "main");
    // A failed start leaves its error on the destination, so the code is taken from m_db.
    if (!backup)
        fail(QStringLiteral("backup from %1").arg(source.path()), sqlite3_extended_errcode(m_db));
    // -1 copies all remaining pages in one step.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Finishing reports the step's failure on this connection, and rolls it back.
    const int finished = sqlite3_backup_finish(backup);
    // Both results count: finishing returns SQLITE_OK after a step that stopped at SQLITE_BUSY or
    // SQLITE_LOCKED.
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        fail(QStringLiteral("backup from %1").arg(source.path()), finished != SQLITE_OK ? finished : stepped);
}

bool SqliteConnection::isReadOnly() const
{
    return sqlite3_db_readonly(m_db, "main") == 1;
}

// Replaces the listener for all connections; an empty function turns reporting off.
void SqliteConnection::setDamageListener(std::function<void(const QString &path)> listener)
{
    const std::lock_guard<std::mutex> locked(damageMutex());
    damageListener() = std::move(listener);
}

void SqliteConnection::reportDamage(const QString &path)
{
    tellDamage(path);
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

Transaction::Transaction(SqliteConnection &db, Mode mode) : m_db(db)
{
    // SQLite has no nested BEGIN, so an inner transaction becomes a savepoint and its `mode` has
    // no effect.
    if (db.inTransaction()) {
        // Names need only be unique per connection; connections live on more than one thread.
        static std::atomic<int> counter = 0;
        m_savepoint = QStringLiteral("sp_%1").arg(++counter);
        m_db.exec(QStringLiteral("SAVEPOINT ") + m_savepoint);
        return;
    }
    // Deferred takes no lock until the first access; Immediate claims the write lock now, so
    // waiting for it happens here.
    switch (mode) {
    case Mode::Deferred: m_db.exec(QStringLiteral("BEGIN")); break;
    case Mode::Immediate: m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); break;
    case Mode::Exclusive: m_db.exec(QStringLiteral("BEGIN EXCLUSIVE")); break;
    }
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_savepoint.isEmpty()) {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the work but keeps the savepoint open; RELEASE then removes it.
            m_db.exec(QStringLiteral("ROLLBACK TO ") + m_savepoint);
            m_db.exec(QStringLiteral("RELEASE ") + m_savepoint);
        }
    } catch (...) {
        // A failed rollback leaves SQLite to roll back when the connection closes.
    }
}

void Transaction::commit()
{
    // Releasing a savepoint only merges its work into the enclosing transaction, which can still
    // roll it back.
    m_db.exec(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    // Set only once the commit went through: if it throws, the destructor still rolls back.
    m_done = true;
}

} // namespace twiglore
