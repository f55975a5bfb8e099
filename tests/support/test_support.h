#pragma once

#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::test {

namespace detail {
// QCoro::waitFor never returns when the awaited task fails (its helper coroutine ends without
// quitting the loop), so the failure is caught here and rethrown after the wait.
template <typename T>
QCoro::Task<std::optional<T>> captured(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> captured(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

/// Waits for a task inside a test, running the event loop meanwhile; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::captured(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
inline void await(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::captured(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

/// A fresh database file in its own temporary folder, with a repository over it.
struct TempStore
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<NodeRepository> repo;

    TempStore();
    QString path() const { return helper->filePath(); }
    SqliteConnection &db() { return helper->connection(); }
    /// Inserts a node with the given title under `parent` and returns its id.
    qint64 add(const QString &title, std::optional<qint64> parent = std::nullopt);
    /// One column of one row, read straight from the file.
    QVariant column(qint64 id, const QString &column);
};

/// Records the statements a connection runs while it lives (SQLite's statement trace), to prove
/// how many queries an operation issues.
class StatementLog
{
public:
    explicit StatementLog(SqliteConnection &db);
    ~StatementLog();
    StatementLog(const StatementLog &) = delete;
    StatementLog &operator=(const StatementLog &) = delete;

    /// The SQL of every statement started, in order (trigger bodies not counted).
    const QStringList &statements() const { return m_statements; }
    void clear() { m_statements.clear(); }

private:
    static int trace(unsigned type, void *context, void *statement, void *text);
    SqliteConnection &m_db;
    QStringList m_statements;
};

/// Counts emissions of a signal, letting queued deliveries arrive first.
int settleAndCount(QSignalSpy &spy);

} // namespace twiglore::test
