#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "database_helper.h"
#include "model/progress.h"
#include "node_repository.h"

namespace twiglore {

namespace detail {

/// Awaited, starts `work` on a new thread and resumes the awaiting coroutine through its own
/// thread's event loop once the work is done. Always through the event loop, even when the work
/// ended before the caller could suspend: work handed to a worker never completes inside the call
/// that started it, so what the caller does next (a write that must wait for the worker, say)
/// does not depend on how fast the other thread was.
class ThreadEnd
{
public:
    explicit ThreadEnd(std::function<void()> work) : m_state(std::make_shared<State>())
    {
        m_state->work = std::move(work);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // The receiver stays on the awaiting thread, alive in the state until the resume has run.
        QObject *receiver = &m_state->receiver;
        m_state->thread.reset(QThread::create([work = std::move(m_state->work), receiver, waiter] {
            work();
            QMetaObject::invokeMethod(
                receiver, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }));
        m_state->thread->start();
    }
    void await_resume() { m_state->thread->wait(); }

private:
    // Shared: the coroutine machinery may copy an awaitable before it suspends on it.
    struct State
    {
        std::function<void()> work;
        QObject receiver;
        std::unique_ptr<QThread> thread;
    };
    std::shared_ptr<State> m_state;
};

/// Runs `work` on a new thread and waits for it without blocking the caller's event loop.
/// Yields the thread's result or rethrows its failure.
template <typename T>
QCoro::Task<T> onOwnThread(std::function<T()> work)
{
    std::optional<T> value;
    std::exception_ptr error;
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    ThreadEnd ended([&value, &error, work = std::move(work)] {
        try {
            value = work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    co_await ended;
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*value);
}

/// The result of a store task that runs to its end without waiting for anything (every
/// repository operation does: SQLite is called directly), on a thread without an event loop.
template <typename T>
T finishedNow(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T> *v, std::exception_ptr *e, bool *d) -> QCoro::Task<> {
        try {
            *v = co_await std::move(t);
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(std::move(task), &value, &error, &done);
    if (!done)
        throw std::logic_error("a store task waited on a worker thread");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

} // namespace detail

/// `listener`, called from any thread, reports on the thread of the application object, queued:
/// long work on a worker thread tells the window how far it has come without touching it.
ProgressListener queuedListener(ProgressListener listener);

/// Runs `work` on a thread of its own, with a repository over a connection of its own to
/// `helper`'s file (WAL: the caller's connection keeps reading meanwhile, and sees the work once
/// it has committed). The repository announces no local changes. `helper` must be open; it stays
/// the caller's. When the work's bulk writes left rows out of the search index, the catch-up is
/// started on `helper` afterwards. Work already running on a worker over `helper` ends first:
/// two workers would each hold the write lock for their whole transaction, and the second could
/// fail with "database is locked".
template <typename T>
QCoro::Task<T> onWorkerStore(DatabaseHelper *helper, std::function<QCoro::Task<T>(NodeRepository &)> work)
{
    co_await helper->workersDone();
    DatabaseHelper::WorkerSetup setup = helper->workerSetup();
    auto catchUp = std::make_shared<std::atomic_bool>(false);
    std::function<T()> run = [setup = std::move(setup), work = std::move(work), catchUp]() -> T {
        DatabaseHelper worker(setup);
        NodeRepository repository(&worker);
        repository.closeLocalChanges();
        struct Report
        {
            DatabaseHelper &worker;
            std::atomic_bool &catchUp;
            ~Report() { catchUp = worker.catchUpWanted(); }
        } report{worker, *catchUp};
        return detail::finishedNow(work(repository));
    };
    std::exception_ptr error;
    std::optional<T> value;
    helper->workerStarted();
    try {
        value = co_await detail::onOwnThread<T>(std::move(run));
    } catch (...) {
        error = std::current_exception();
    }
    helper->workerEnded();
    if (*catchUp)
        helper->scheduleSearchIndexCatchUp();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*value);
}

/// Runs `work`, which only reads, on a thread of its own with a connection of its own to
/// `helper`'s file, made read-only. Unlike `onWorkerStore` it goes ahead beside work running on
/// a worker and is no worker for `database()` to wait for: WAL gives it the rows as last committed
/// when it begins, and reading holds up no writer. `helper` must be open (`readDatabase`).
template <typename T>
QCoro::Task<T> onReadWorker(DatabaseHelper *helper, std::function<QCoro::Task<T>(NodeRepository &)> work)
{
    DatabaseHelper::WorkerSetup setup = helper->workerSetup();
    setup.queryOnly = 1;
    std::function<T()> run = [setup = std::move(setup), work = std::move(work)]() -> T {
        DatabaseHelper reader(setup);
        NodeRepository repository(&reader);
        repository.closeLocalChanges();
        return detail::finishedNow(work(repository));
    };
    co_return co_await detail::onOwnThread<T>(std::move(run));
}

} // namespace twiglore
