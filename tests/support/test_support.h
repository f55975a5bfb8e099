#pragma once

#include <memory>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::test {

/// Waits for a task inside a test, running the event loop meanwhile; rethrows its failure.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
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

/// Counts emissions of a signal, letting queued deliveries arrive first.
int settleAndCount(QSignalSpy &spy);

} // namespace twiglore::test
