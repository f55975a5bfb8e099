#include "async.h"

#include <exception>

namespace twiglore {

namespace {
// Defined here rather than inline in the header: the logging macro keeps a helper of Qt's from an
// anonymous namespace in the coroutine frame, which GCC reports in every file that includes an
// inline coroutine using it.
QCoro::Task<> awaitAndLog(QCoro::Task<> task, const QLoggingCategory &(*category)(), const char *what)
{
    try {
        co_await task;
    } catch (const std::exception &e) {
        qCWarning(category) << what << e.what();
    }
}
} // namespace

void detachTask(QCoro::Task<> task, const QLoggingCategory &category(), const char *what)
{
    awaitAndLog(std::move(task), category, what);
}

} // namespace twiglore
