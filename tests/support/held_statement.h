#pragma once

#include <atomic>

#include <QByteArray>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>

class QThread;
struct sqlite3;

namespace twiglore::test {

/// Watches every SQLite connection opened while it exists, on whichever thread (a worker's too):
/// logs the statements they start and stops the first one whose SQL starts with `prefix` until
/// `release`, so that a test can look at what the code and the test's thread do meanwhile (an
/// empty prefix holds nothing). One at a time.
class HeldStatement
{
public:
    explicit HeldStatement(QByteArray prefix);
    ~HeldStatement();
    HeldStatement(const HeldStatement &) = delete;
    HeldStatement &operator=(const HeldStatement &) = delete;

    /// Turns the event loop until the statement has begun; false when it does not within 5 s.
    bool waitUntilReached();
    /// The thread the held statement runs on (null before it is reached).
    QThread *thread() const { return m_thread; }
    /// Lets the held statement go on; later matches are not held.
    void release();
    /// The SQL of every statement started on a watched connection, in order.
    QStringList statements() const;
    /// Those among `statements` that start with `start`.
    QStringList statementsStartingWith(const QByteArray &start) const;

private:
    static int watch(sqlite3 *db, const char **, const void *);
    static int onStatement(unsigned, void *, void *statement, void *);

    static inline std::atomic<HeldStatement *> s_current = nullptr;
    const QByteArray m_prefix;
    std::atomic_bool m_armed = true;
    std::atomic_bool m_holding = false;
    std::atomic<QThread *> m_thread = nullptr;
    QSemaphore m_reached;
    QSemaphore m_go;
    mutable QMutex m_mutex;
    QStringList m_statements;
};

} // namespace twiglore::test
