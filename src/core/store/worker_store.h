#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include "database_helper.h"
#include "model/progress.h"
#include "node_repository.h"

namespace twiglore {

namespace detail {

/// Runs `work` on a new thread and waits for it without blocking the caller's event loop.
/// Yields the thread's result or rethrows its failure.
template<typename T>
QCoro::Task<T> onOwnThread(std::function<T()> work)
{
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The thread's end is awaited through a future rather than QThread::finished: a queued call
    // of that signal hands its private tag argument over as a null reference.
    auto ended = std::make_shared<QPromise<void>>();
    QFuture<void> endedFuture = ended->future();
    ended->start();
    std::unique_ptr<QThread> thread(QThread::create([outcome, ended, work = std::move(work)] {
        try {
            outcome->value = work();
        } catch (...) {
            outcome->error = std::current_exception();
        }
        ended->finish();
    }));
    thread->start();
    co_await endedFuture;
    thread->wait();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

/// The result of a store task that runs to its end without waiting for anything (every
/// repository operation does: SQLite is called directly), on a thread without an event loop.
template<typename T>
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
template<typename T>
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

} // namespace twiglore
