#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QString>

namespace twiglore {

/// Work long enough at a large tree to show how far it has come.
enum class LongWork {
    Import,
    Export,
    SearchIndex,
    ReplaceFromServer,
    FirstPull
};

/// Told `done` of `total` nodes while long work runs (first with 0, last with `total`).
using ProgressListener = std::function<void(LongWork work, qint64 done, qint64 total)>;

/// Set (from any thread) to ask long work to stop before it commits; the work checks it as it goes.
using CancelToken = std::shared_ptr<std::atomic_bool>;
/// Throws `CancelledError` when `token` is set.
void throwIfCancelled(const CancelToken &token);

/// The line shown for it, such as "Importing 45,000 of 100,000 nodes…".
QString progressText(LongWork work, qint64 done, qint64 total);

/// Reports every `step`-th node (and the last) to a listener, so loops can call it per node.
class ProgressCounter
{
public:
    ProgressCounter(const ProgressListener &listener, LongWork work, qint64 total);
    /// One more node done.
    void advance(qint64 nodes = 1);
    /// Reports the end (done = total) unless already reported.
    void finish();
    qint64 done() const { return m_done; }

private:
    const ProgressListener &m_listener;
    LongWork m_work;
    qint64 m_total;
    qint64 m_done = 0;
    qint64 m_step;
    qint64 m_nextReport;
    bool m_finished = false;
};

} // namespace twiglore
