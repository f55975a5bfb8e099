/*
 * Shows reminders through the desktop's notification service on the session bus and reports a
 * click on the latest one as activated(). The constructor subscribes to the service's signal,
 * notify stores the id of what it sent in m_lastId, and onActionInvoked compares against it.
 * Without the Qt D-Bus header nothing is subscribed and notify returns false.
 */
#include "task_reminders.h"

#include <QCoreApplication>
#include <QVariantMap>

#if __has_include(<QDBusConnection>)
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#define TWIGLORE_HAS_DBUS 1
#endif

namespace twiglore {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DbusTaskNotifier::DbusTaskNotifier(QObject *parent) : TaskNotifier(parent)
{
#ifdef TWIGLORE_HAS_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
#endif
}

bool DbusTaskNotifier::notify(const QString &title, const QString &body)
{
#ifdef TWIGLORE_HAS_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface service(kService, kPath, kService, bus);
    if (!service.isValid())
        return false;
    // "default" is the action a click on the notification itself runs.
    const QStringList actions{QStringLiteral("default"), QCoreApplication::translate("TaskReminders", "Open Tasks")};
    // The casts fix the D-Bus argument types. The 0 asks for a new notification instead of
    // replacing one, and -1 leaves the timeout to the service.
    QDBusReply<uint> reply = service.call(QStringLiteral("Notify"), QStringLiteral("Twiglore"), uint(0),
                                          QStringLiteral("twiglore"), title, body, actions, QVariantMap(), int(-1));
    if (!reply.isValid())
        return false;
    m_lastId = reply.value();
    return true;
#else
    Q_UNUSED(title);
    Q_UNUSED(body);
    return false;
#endif
}

void DbusTaskNotifier::onActionInvoked(uint id, const QString &action)
{
    // The signal can also concern other programs' notifications. After sending ids 5 and 6 only 6
    // matches; 0 means nothing was sent yet. Both actions lead to the same signal.
    if (id == m_lastId && m_lastId != 0 && !action.isEmpty())
        Q_EMIT activated();
}

} // namespace twiglore
