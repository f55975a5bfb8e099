#pragma once

// Building blocks the screens' flows share: awaiting a piece of work and telling its failure, and
// the message that offers a history step as "Undo".
//
//     // recordedMoveTo: a coroutine that makes the move as one history step and yields its serial.
//     auto pendingMove = attemptOrSnack(screen, recordedMoveTo(tree, node, parentId),
//                                       failedWith(QCoreApplication::translate("MainScreen", "Move failed: ")));
//     const Attempt<qint64> step = co_await std::move(pendingMove);
//     if (!alive || step.failed())
//         co_return;
//     showUndoSnack(screen, tree, text, *step.value);
//
// The work is a task of its own, started by the caller with its arguments by value; no coroutine
// here refers to the caller's locals, so the caller's frame may end first.

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include "model/errors.h"
#include "model/tree_node.h"
#include "screen_state.h"

namespace twiglore {

class TreeProvider;

/// How a piece of work ended: its result, the text of its failure, or stopped by the user
/// (`CancelledError`), which is neither a result nor a failure to tell.
template <typename T>
struct Attempt
{
    std::optional<T> value;
    std::optional<QString> failure;
    bool cancelled = false;
    bool failed() const { return failure.has_value(); }
};

template <>
struct Attempt<void>
{
    std::optional<QString> failure;
    bool cancelled = false;
    bool failed() const { return failure.has_value(); }
};

/// Puts a failure into words for the user.
using FailureText = std::function<QString(const std::exception &)>;

/// `prefix` followed by the error's own text ("Move failed: " + …).
inline FailureText failedWith(QString prefix)
{
    return [prefix = std::move(prefix)](const std::exception &e) -> QString { return prefix + errorText(e); };
}

/// Awaits `work` and catches what it throws: the attempt holds the result, or the failure as
/// `describe` puts it (the error's own text when no `describe` is given).
template <typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> work, FailureText describe = {})
{
    Attempt<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(work);
        else
            outcome.value = co_await std::move(work);
    } catch (const CancelledError &) {
        outcome.cancelled = true;
    } catch (const std::exception &e) {
        outcome.failure = describe ? describe(e) : errorText(e);
    }
    co_return outcome;
}

/// When a failure is told.
enum class TellFailure {
    /// Only while the screen is still shown.
    WhileShown,
    /// Also after the screen closed (the window's messenger outlives it): for work whose effect
    /// outlasts the screen, such as a file already written.
    EvenAfterClose,
};

/// Try, then report failure: awaits `work`; when it fails, its failure as `describe` puts it is
/// shown on `screen`'s messenger. The caller still checks its liveness after awaiting this.
template <typename T>
QCoro::Task<Attempt<T>> attemptOrSnack(ScreenState *screen, QCoro::Task<T> work, FailureText describe,
                                       TellFailure when = TellFailure::WhileShown)
{
    // Taken before the first await: the screen may be gone when the work ends.
    const auto alive = screen->liveness();
    const QPointer<SnackbarMessenger> messenger = screen->messenger();
    auto pendingOutcome = attempt(std::move(work), std::move(describe));
    Attempt<T> outcome = co_await std::move(pendingOutcome);
    if (outcome.failed() && (alive || when == TellFailure::EvenAfterClose))
        SnackbarUtils::showSnackOnce(messenger, {.text = *outcome.failure});
    co_return outcome;
}

/// Records the creation of `node` with everything under it as one history step ("creation of …").
QCoro::Task<> recordCreation(TreeProvider *tree, NodePtr node, QString action = QStringLiteral("creation"));

/// A new title as one history step.
QCoro::Task<> recordedRename(TreeProvider *tree, NodePtr node, QString title);

/// A row's check box or Space: the tick as one history step.
QCoro::Task<> recordedTick(TreeProvider *tree, NodePtr node);
/// Makes `node` a completed task, as one step of the history.
QCoro::Task<> recordedCompletion(TreeProvider *tree, NodePtr node);
/// The same, yielding the step's serial (for an "Undo" offer; 0 when nothing changed).
QCoro::Task<qint64> recordedTickStep(TreeProvider *tree, NodePtr node);

/// A message's "Undo": takes back history step `step` (a serial from `TreeHistory::commit`), also
/// when later steps came after it, as long as the notes it touched are as it left them (else the
/// history says why not). With `trashedId`, a delete the history no longer holds comes back from
/// the trash instead. Nothing once the tree is gone.
std::function<void()> undoStepAction(TreeProvider *tree, qint64 step, std::optional<qint64> trashedId = std::nullopt);

/// Shows `text` on `screen`'s messenger with "Undo" for history step `step`, for the time such
/// messages stay. `trashedId`: see `undoStepAction`.
void showUndoSnack(const ScreenState *screen, TreeProvider *tree, QString text, qint64 step,
                   std::optional<qint64> trashedId = std::nullopt);

} // namespace twiglore
