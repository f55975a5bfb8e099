/*
 * Routes task reminders to the user and ties the tray menu to the app. TrayPresence builds the
 * notifier chain and connects the menu's signals on construction; start() then puts the icon up
 * and tells the app whether there is one. The two notifiers here return false from notify() when
 * they cannot show a message, and report a click on it through activated().
 */
#include "system_tray.h"

#include <QCoreApplication>

#include "app/twiglore_app.h"
#include "model/logging.h"
#include "screens/snackbar_messenger.h"

namespace twiglore {

TrayTaskNotifier::TrayTaskNotifier(SystemTray *tray, QObject *parent) : TaskNotifier(parent), m_tray(tray)
{
    if (tray)
        connect(tray, &SystemTray::messageClicked, this, &TaskNotifier::activated);
}

bool TrayTaskNotifier::notify(const QString &title, const QString &body)
{
    return m_tray && m_tray->isAvailable() && m_tray->showMessage(title, body);
}

InAppTaskNotifier::InAppTaskNotifier(TwigloreApp *app, QObject *parent) : TaskNotifier(parent), m_app(app) {}

bool InAppTaskNotifier::notify(const QString &title, const QString &body)
{
    if (!m_app || !m_app->messenger())
        return false;
    // The action can run up to a minute later, when this notifier may be gone, so it captures a
    // guarded pointer.
    QPointer<InAppTaskNotifier> self(this);
    const QString text = body.isEmpty() ? title : title + QStringLiteral(" · ") + body;
    SnackbarUtils::showSnackOnce(m_app->messenger(), {.text = text, .actionLabel = QCoreApplication::translate("TaskReminders", "Open Tasks"), .action = [self] {
                                                          if (self)
                                                              Q_EMIT self->activated();
                                                      },
                                                      .duration = std::chrono::milliseconds(kDurationMs)});
    Q_EMIT m_app->attentionWanted();
    return true;
}

TrayPresence::TrayPresence(SystemTray *tray, TaskNotifier *desktop, TwigloreApp *app, QObject *parent)
    : QObject(parent), m_tray(tray), m_app(app), m_chain(new FallbackTaskNotifier(this))
{
    // Append order is the order of preference; the window message needs neither service nor tray,
    // so it goes last.
    m_chain->append(desktop);
    if (tray)
        m_chain->append(new TrayTaskNotifier(tray, this));
    m_chain->append(new InAppTaskNotifier(app, this));
    if (tray && app) {
        connect(tray, &SystemTray::captureChosen, app, &TwigloreApp::requestCapture);
        connect(tray, &SystemTray::tasksChosen, app, &TwigloreApp::tasksRequested);
        connect(tray, &SystemTray::windowChosen, app, &TwigloreApp::windowRequested);
        connect(tray, &SystemTray::quitChosen, app, &TwigloreApp::quitRequested);
    }
}

void TrayPresence::start()
{
    // Asked once per start(): a tray that appears later leaves m_trayShown as it is, though
    // TrayTaskNotifier asks again for each reminder.
    m_trayShown = m_tray && m_tray->isAvailable();
    if (m_trayShown)
        m_tray->showIcon();
    else
        qCInfo(lcApp) << "no system tray: quick capture and reminders stay in the window";
    if (m_app)
        m_app->setTrayShown(m_trayShown);
}

} // namespace twiglore
