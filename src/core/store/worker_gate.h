#pragma once

#include <coroutine>
#include <memory>
#include <vector>

#include <QCoroTask>

namespace twiglore {

/// Counts the work running on worker threads over one database file and holds back, without
/// blocking the thread, whoever must wait until none runs (`DatabaseHelper::database()` before a
/// write, the search index's catch-up before each step).
///
/// Its rules, each kept where it is enforced:
///  - a waiter is queued only while work runs, and the end of the last piece of work resumes every
///    waiter queued until then, in the order they came (`ended`);
///  - each waiter runs up to its next wait before the next one resumes, so one that starts new
///    work sends those after it back into the (new) queue (`done` checks again after every wake-up);
///  - when the gate goes away (its helper is destroyed, the program is ending), every waiter is
///    resumed and learns it through `CancelledError`, touching nothing of the gate.
/// Used on one thread only: the one that owns the helper.
class WorkerGate
{
public:
    WorkerGate() = default;
    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;
    /// Resumes every waiter with `CancelledError`.
    ~WorkerGate();

    /// Work has started on a worker.
    void started() { ++m_running; }
    /// Work has ended; the end of the last one resumes the waiters.
    void ended();
    /// Pieces of work running now.
    int running() const { return m_running; }

    /// Resumes as soon as no work runs (at once when none does). Throws `CancelledError` when the
    /// gate goes away first.
    QCoro::Task<> done();

private:
    /// Awaited while work runs: resumes when the last piece has ended, yielding true, or when the
    /// gate goes away, yielding false (then nothing of it may be touched).
    class Ended
    {
    public:
        explicit Ended(WorkerGate *gate) : m_gate(gate), m_alive(gate->m_alive) {}
        bool await_ready() const noexcept { return m_gate->m_running == 0; }
        void await_suspend(std::coroutine_handle<> waiter) { m_gate->m_waiters.push_back(waiter); }
        bool await_resume() const noexcept { return !m_alive.expired(); }

    private:
        WorkerGate *m_gate;
        std::weak_ptr<void> m_alive;
    };

    int m_running = 0;
    std::vector<std::coroutine_handle<>> m_waiters;
    /// Expires with the gate: a waiter checks it when it resumes.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace twiglore
