#include "worker_gate.h"

#include <utility>

#include "model/errors.h"

namespace twiglore {

namespace {

// Taken out of the gate's queue first: a waiter may wait again (into the new queue) or end the gate.
void resumeAll(const std::vector<std::coroutine_handle<>> &waiting)
{
    for (const std::coroutine_handle<> waiter : waiting)
        waiter.resume();
}

} // namespace

WorkerGate::~WorkerGate()
{
    m_alive.reset();
    resumeAll(std::exchange(m_waiters, {}));
}

void WorkerGate::ended()
{
    if (--m_running > 0)
        return;
    resumeAll(std::exchange(m_waiters, {}));
}

QCoro::Task<> WorkerGate::done()
{
    // Again after every wake-up: an earlier waiter may have started new work.
    while (m_running > 0) {
        // Named before the await (GCC 12 rule, CONTRIBUTING.md).
        Ended ended(this);
        const bool stillHere = co_await ended;
        if (!stillHere)
            throw CancelledError(); // the gate went away (the program is ending)
    }
}

} // namespace twiglore
