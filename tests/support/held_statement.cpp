/*
 * Hooks SQLite's auto-extension list, so that a new connection gets a statement trace, which runs
 * on the thread that starts the statement. The first match signals one semaphore and then blocks
 * on a second, which `release` opens. The callbacks are static and reach the object through
 * `s_current`.
 */
#include "held_statement.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

namespace twiglore::test {

HeldStatement::HeldStatement(QByteArray prefix) : m_prefix(std::move(prefix))
{
    s_current = this;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&HeldStatement::watch));
}

HeldStatement::~HeldStatement()
{
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&HeldStatement::watch));
    // Disarmed before the release, so that a match starting after this is not held with nobody
    // left to let it go.
    m_armed = false;
    release();
    s_current = nullptr;
}

bool HeldStatement::waitUntilReached()
{
    for (int i = 0; i < 500; ++i) {
        // Success uses up the single permit: a second call would wait the full 500 × 10 ms and
        // return false.
        if (m_reached.tryAcquire())
            return true;
        QTest::qWait(10);
    }
    return false;
}

void HeldStatement::release()
{
    // The exchange gives one permit per hold; a repeated call, or one with nothing held, leaves
    // none behind.
    if (m_holding.exchange(false))
        m_go.release();
}

QStringList HeldStatement::statements() const
{
    QMutexLocker lock(&m_mutex);
    return m_statements;
}

QStringList HeldStatement::statementsStartingWith(const QByteArray &start) const
{
    QStringList found;
    const QString text = QString::fromUtf8(start);
    for (const QString &sql : statements()) {
        if (sql.startsWith(text))
            found << sql;
    }
    return found;
}

int HeldStatement::watch(sqlite3 *db, const char **, const void *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &HeldStatement::onStatement, nullptr);
    return SQLITE_OK;
}

int HeldStatement::onStatement(unsigned, void *, void *statement, void *)
{
    HeldStatement *self = s_current;
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    if (!self || !sql)
        return 0;
    const QByteArray text(sql);
    {
        QMutexLocker lock(&self->m_mutex);
        self->m_statements << QString::fromUtf8(text);
    }
    // The exchange stands last, so a statement that does not match leaves the trap armed.
    if (self->m_prefix.isEmpty() || !text.startsWith(self->m_prefix) || !self->m_armed.exchange(false))
        return 0;
    self->m_thread = QThread::currentThread();
    // Held there, a statement on the test's own thread would never end: the test fails instead.
    const bool hold = QThread::currentThread() != QCoreApplication::instance()->thread();
    // Set before `m_reached` is released, because the test may call `release` as soon as it wakes.
    self->m_holding = hold;
    self->m_reached.release();
    if (hold)
        self->m_go.acquire();
    return 0;
}

} // namespace twiglore::test
