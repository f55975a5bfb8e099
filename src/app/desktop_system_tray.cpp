/*
 * Puts an icon with a menu into the desktop's tray and passes what the user does there on through
 * the signals of SystemTray. The icon exists only once showIcon has run; until then showMessage
 * refuses. Menu entries, clicks on the icon and clicks on a message all end in such a signal.
 */
#include "desktop_system_tray.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace twiglore {

DesktopSystemTray::DesktopSystemTray(QObject *parent) : SystemTray(parent) {}

// Defined here because the header only forward-declares QMenu, and unique_ptr needs the complete
// type to delete it.
DesktopSystemTray::~DesktopSystemTray() = default;

bool DesktopSystemTray::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopSystemTray::showIcon()
{
    // A second call changes nothing, so the signals are connected once.
    if (m_icon)
        return;
    m_menu = std::make_unique<QMenu>();
    QObject::connect(m_menu->addAction(QCoreApplication::translate("SystemTray", "Quick capture…")), &QAction::triggered,
                     this, &SystemTray::captureChosen);
    QObject::connect(m_menu->addAction(QCoreApplication::translate("SystemTray", "Tasks")), &QAction::triggered, this,
                     &SystemTray::tasksChosen);
    QObject::connect(m_menu->addAction(QCoreApplication::translate("SystemTray", "Show Twiglore")), &QAction::triggered,
                     this, &SystemTray::windowChosen);
    m_menu->addSeparator();
    QObject::connect(m_menu->addAction(QCoreApplication::translate("SystemTray", "Quit")), &QAction::triggered, this,
                     &SystemTray::quitChosen);

    m_icon = new QSystemTrayIcon(QGuiApplication::windowIcon(), this);
    m_icon->setToolTip(QStringLiteral("Twiglore"));
    // The icon does not take ownership of the menu; m_menu keeps it alive.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT windowChosen();
    });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &SystemTray::messageClicked);
    m_icon->show();
}

bool DesktopSystemTray::showMessage(const QString &title, const QString &body)
{
    // False lets the caller choose another way; true means only that the message was passed on.
    if (!m_icon || !m_icon->isVisible() || !QSystemTrayIcon::supportsMessages())
        return false;
    m_icon->showMessage(title, body, QGuiApplication::windowIcon());
    return true;
}

} // namespace twiglore
