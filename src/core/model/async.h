#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

namespace twiglore {

/// Starts `task` without waiting for it ("started, not awaited"). A failure that nobody awaits is
/// written to `category` with `what` as its prefix instead of vanishing.
void detachTask(QCoro::Task<> task, const QLoggingCategory &category(), const char *what);

} // namespace twiglore
