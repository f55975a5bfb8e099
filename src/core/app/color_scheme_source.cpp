#include "color_scheme_source.h"

#include <QLoggingCategory>
#include "model/logging.h"

#ifdef Q_OS_WIN
#include <QSettings>
#endif
// The portal is reached over D-Bus on Linux; only this file sees Qt's D-Bus module.
#if defined(Q_OS_LINUX)
#define TWIGLORE_PORTAL 1
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace twiglore {

namespace {

#ifdef Q_OS_WIN
const QString kPersonalize = QStringLiteral(
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
const QString kAppsUseLightTheme = QStringLiteral("AppsUseLightTheme");
// Windows announces the switch only to native windows; a light poll of one value follows it.
constexpr int kPollMs = 2000;
#endif

#ifdef TWIGLORE_PORTAL
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

/// The portal's colour-scheme value: 1 prefers dark, 2 prefers light, anything else no preference.
std::optional<bool> fromPortalValue(QVariant value)
{
    // `Read` wraps the value once more than `SettingChanged` does.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}
#endif

#ifdef TWIGLORE_PORTAL
/// Asks the desktop portal for the colour scheme and listens for its changes.
class PortalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PortalWatcher(DesktopColorSchemeSource *source) : QObject(source), m_source(source)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                           QStringLiteral("Read"));
        call << kAppearance << kColorScheme;
        // Asked without waiting: start-up does not stall on a desktop without a portal.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<QVariant> reply = *finished;
            if (reply.isError()) {
                qCDebug(lcColorScheme) << "no colour scheme from the desktop portal:" << reply.error().message();
                return;
            }
            m_source->setPreference(fromPortalValue(reply.value()));
        });
    }

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        if (group == kAppearance && key == kColorScheme)
            m_source->setPreference(fromPortalValue(value.variant()));
    }

private:
    DesktopColorSchemeSource *m_source;
};
#endif

} // namespace

DesktopColorSchemeSource::DesktopColorSchemeSource(QObject *parent) : ColorSchemeSource(parent)
{
#ifdef Q_OS_WIN
    readRegistry();
    connect(&m_poll, &QTimer::timeout, this, &DesktopColorSchemeSource::readRegistry);
    m_poll.start(kPollMs);
#endif
#ifdef TWIGLORE_PORTAL
    new PortalWatcher(this);
#endif
}

void DesktopColorSchemeSource::setPreference(std::optional<bool> value)
{
    if (value == m_prefersDark)
        return;
    m_prefersDark = value;
    Q_EMIT changed();
}

#ifdef Q_OS_WIN
void DesktopColorSchemeSource::readRegistry()
{
    const QSettings personalize(kPersonalize, QSettings::NativeFormat);
    const QVariant light = personalize.value(kAppsUseLightTheme);
    setPreference(light.isValid() ? std::optional<bool>(light.toInt() == 0) : std::nullopt);
}
#endif

} // namespace twiglore

#ifdef TWIGLORE_PORTAL
#include "color_scheme_source.moc"
#endif
