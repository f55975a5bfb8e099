#pragma once

#include <exception>

#include <QCoroTask>
#include <QLoggingCategory>

namespace twiglore {

/// Starts `task` without waiting for it ("started, not awaited"). A failure that nobody awaits is
/// written to `category` with `what` as its prefix instead of vanishing.
inline void detachTask(QCoro::Task<> task, const QLoggingCategory &category(), const char *what)
{
    [](QCoro::Task<> t, const QLoggingCategory &(*cat)(), const char *label) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception &e) {
            qCWarning(cat) << label << e.what();
        }
    }(std::move(task), category, what);
}

} // namespace twiglore
