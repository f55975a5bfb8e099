#pragma once

#include <memory>

#include "app/system_tray.h"

class QMenu;
class QSystemTrayIcon;

namespace twiglore {

/// The system tray through Qt Widgets' `QSystemTrayIcon` (needs a `QApplication`).
class DesktopSystemTray : public SystemTray
{
    Q_OBJECT

public:
    explicit DesktopSystemTray(QObject *parent = nullptr);
    ~DesktopSystemTray() override;

    bool isAvailable() const override;
    void showIcon() override;
    bool showMessage(const QString &title, const QString &body) override;

private:
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace twiglore
