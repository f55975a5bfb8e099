#include "theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "settings/settings_provider.h"

namespace twiglore {

Theme::Theme(SettingsProvider *settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    connect(m_settings, &SettingsProvider::changed, this, &Theme::refresh);
    // The desktop's palette changes when the user switches its colour scheme.
    if (qApp)
        qApp->installEventFilter(this);
    m_scheme = ColorScheme::fromSeed(QColor::fromRgba(kSeed), m_dark);
    refresh();
}

bool Theme::systemPrefersDark()
{
    if (qEnvironmentVariableIsSet("TWIGLORE_SYSTEM_DARK"))
        return qEnvironmentVariableIntValue("TWIGLORE_SYSTEM_DARK") != 0;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

void Theme::refresh()
{
    bool dark = false;
    switch (m_settings->themeMode()) {
    case SettingsProvider::ThemeMode::Light: dark = false; break;
    case SettingsProvider::ThemeMode::Dark: dark = true; break;
    case SettingsProvider::ThemeMode::System: dark = systemPrefersDark(); break;
    }
    const double scale = m_settings->textScale();
    if (dark == m_dark && qFuzzyCompare(scale, m_textScale))
        return;
    if (dark != m_dark)
        m_scheme = ColorScheme::fromSeed(QColor::fromRgba(kSeed), dark);
    m_dark = dark;
    m_textScale = scale;
    Q_EMIT changed();
}

} // namespace twiglore
