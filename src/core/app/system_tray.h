#pragma once

#include <QObject>
#include <QPointer>

#include "screens/task_reminders.h"

namespace twiglore {

class TwigloreApp;

/// The icon in the desktop's notification area (the system tray) and its menu: "Quick capture…",
/// "Tasks", "Show Twiglore" and "Quit", and its balloon message. The desktop implementation
/// (src/app) wraps `QSystemTrayIcon`; tests use a double that says whether a tray exists.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    /// Whether the desktop has a notification area to put an icon in.
    virtual bool isAvailable() const = 0;
    /// Puts the icon with its menu up. Called only while `isAvailable`.
    virtual void showIcon() = 0;
    /// A balloon message from the icon; false when none can be shown (no icon, no support).
    virtual bool showMessage(const QString &title, const QString &body) = 0;

Q_SIGNALS:
    void captureChosen();
    void tasksChosen();
    /// "Show Twiglore", or a click on the icon itself.
    void windowChosen();
    void quitChosen();
    /// The user clicked the last balloon message.
    void messageClicked();
};

/// A reminder as the tray icon's balloon message (Windows has no freedesktop service).
class TrayTaskNotifier : public TaskNotifier
{
    Q_OBJECT

public:
    explicit TrayTaskNotifier(SystemTray *tray, QObject *parent = nullptr);
    bool notify(const QString &title, const QString &body) override;

private:
    QPointer<SystemTray> m_tray;
};

/// A reminder as a message in the window, with "Open Tasks": the way that always exists, for a
/// desktop with neither a notification service nor a tray. The window is also marked as wanting
/// attention (`TwigloreApp::attentionWanted`). False only while the window has no messenger yet.
class InAppTaskNotifier : public TaskNotifier
{
    Q_OBJECT

public:
    explicit InAppTaskNotifier(TwigloreApp *app, QObject *parent = nullptr);
    bool notify(const QString &title, const QString &body) override;

    /// How long the message stays: long enough to be seen on coming back to the window.
    static constexpr int kDurationMs = 60'000;

private:
    QPointer<TwigloreApp> m_app;
};

/// What the tray offers, kept reachable whether or not there is one. With a tray, its icon goes
/// up and its menu drives the window (`TwigloreApp::captureRequested`, `tasksRequested`,
/// `windowRequested`, `quitRequested`). Reminders go out through the first of: the desktop's
/// notification service, the tray's balloon (only with a tray), a message in the window. Quick
/// capture stays in the window either way (Ctrl+Shift+N, a long press on the new-note button).
class TrayPresence : public QObject
{
    Q_OBJECT

public:
    /// `tray` may be null (a platform without one); `desktop` is the notification service's
    /// notifier, or null. Neither is taken over.
    TrayPresence(SystemTray *tray, TaskNotifier *desktop, TwigloreApp *app, QObject *parent = nullptr);

    /// Puts the icon up where a tray exists and tells the app whether it did (`trayShown`).
    void start();
    bool trayShown() const { return m_trayShown; }
    /// The reminders' way out: the fallback chain described above.
    TaskNotifier *notifier() const { return m_chain; }

private:
    QPointer<SystemTray> m_tray;
    QPointer<TwigloreApp> m_app;
    FallbackTaskNotifier *m_chain;
    bool m_trayShown = false;
};

} // namespace twiglore
