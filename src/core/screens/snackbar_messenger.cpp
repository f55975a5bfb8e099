/*
 * Shows one message at a time and closes it with a single-shot timer. `show` replaces the message
 * and restarts the timer; the timeout and `triggerAction` both close it through `dismiss`, which
 * emits `changed` only if a message was showing.
 */
#include "snackbar_messenger.h"

namespace twiglore {

SnackbarMessenger::SnackbarMessenger(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackbarMessenger::dismiss);
}

void SnackbarMessenger::show(SnackMessage message)
{
    m_timer.stop();
    m_message = std::move(message);
    m_showing = true;
    ++m_serial;
    m_timer.start(m_message.duration);
    Q_EMIT changed();
}

void SnackbarMessenger::showText(const QString &text, int durationMs)
{
    show(SnackMessage{text, {}, {}, std::chrono::milliseconds(durationMs)});
}

void SnackbarMessenger::triggerAction()
{
    if (!m_showing)
        return;
    // Moved out first because `dismiss` clears the action. Running it last means a message shown
    // by the action stays up.
    auto action = std::move(m_message.action);
    dismiss();
    if (action)
        action();
}

void SnackbarMessenger::dismiss()
{
    m_timer.stop();
    if (!m_showing)
        return;
    m_showing = false;
    m_message.action = nullptr;
    Q_EMIT changed();
}

namespace SnackbarUtils {
void showSnackOnce(SnackbarMessenger *messenger, SnackMessage message)
{
    if (messenger)
        messenger->show(std::move(message));
}
} // namespace SnackbarUtils

} // namespace twiglore
