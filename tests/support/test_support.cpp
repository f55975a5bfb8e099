/*
 * Gives the tests a throwaway store, a log of the SQL one connection starts, and a signal count
 * taken after queued events have run.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <sqlite3.h>

namespace twiglore::test {

TempStore::TempStore()
{
    // The helper comes first because the repository is built on its pointer.
    helper = std::make_unique<DatabaseHelper>(dir.filePath(QStringLiteral("twiglore.db")));
    repo = std::make_unique<NodeRepository>(helper.get());
}

qint64 TempStore::add(const QString &title, std::optional<qint64> parent)
{
    auto node = TreeNode::create(title);
    node->parentId = parent;
    return await(repo->insertNode(node));
}

QVariant TempStore::column(qint64 id, const QString &column)
{
    // Column names come from the tests themselves, never from outside input.
    return db().scalar(QStringLiteral("SELECT %1 FROM nodes WHERE id = ?").arg(column), {id});
}

StatementLog::StatementLog(SqliteConnection &db) : m_db(db)
{
    // SQLite keeps this raw pointer, so the destructor must clear the trace before the log goes
    // away.
    sqlite3_trace_v2(m_db.handle(), SQLITE_TRACE_STMT, &StatementLog::trace, this);
}

StatementLog::~StatementLog()
{
    sqlite3_trace_v2(m_db.handle(), 0, nullptr, nullptr);
}

int StatementLog::trace(unsigned type, void *context, void *statement, void *text)
{
    Q_UNUSED(statement);
    const char *sql = static_cast<const char *>(text);
    // Trigger bodies are reported with a leading "--"; they are part of their statement.
    if (type == SQLITE_TRACE_STMT && sql && !(sql[0] == '-' && sql[1] == '-'))
        static_cast<StatementLog *>(context)->m_statements.append(QString::fromUtf8(sql));
    return 0;
}

int settleAndCount(QSignalSpy &spy)
{
    QCoreApplication::processEvents();
    // The second pass gives a turn to events posted while the first one ran.
    QCoreApplication::processEvents();
    return int(spy.count());
}

} // namespace twiglore::test
