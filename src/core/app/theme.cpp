/*
 * Keeps the colour scheme and text scale on screen in step with the theme setting and the desktop.
 * Settings changes, the colour scheme source and palette events all end in refresh(), which works
 * out light or dark and emits changed() only when that or the text scale differs. A switch of mode
 * starts an animation that writes mixed colours to m_scheme, the one scheme the getters read, and
 * emits changed() at each step.
 */
#include "theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include "color_scheme_source.h"
#include "settings/settings_provider.h"

namespace twiglore {

namespace {

using Role = QColor ColorScheme::*;
// Every colour member of ColorScheme has to be listed here. A role left out would jump to its new
// colour at the start of a fade, because mixed() begins with a copy of the target.
constexpr Role kRoles[] = {
    &ColorScheme::primary, &ColorScheme::onPrimary, &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer,
    &ColorScheme::secondary, &ColorScheme::onSecondary, &ColorScheme::secondaryContainer,
    &ColorScheme::onSecondaryContainer, &ColorScheme::tertiary, &ColorScheme::onTertiary,
    &ColorScheme::tertiaryContainer, &ColorScheme::onTertiaryContainer, &ColorScheme::error, &ColorScheme::onError,
    &ColorScheme::errorContainer, &ColorScheme::onErrorContainer, &ColorScheme::surface, &ColorScheme::onSurface,
    &ColorScheme::surfaceVariant, &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceContainerLow,
    &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh, &ColorScheme::surfaceContainerHighest,
    &ColorScheme::outline, &ColorScheme::outlineVariant, &ColorScheme::inverseSurface,
    &ColorScheme::onInverseSurface, &ColorScheme::inversePrimary, &ColorScheme::shadow};

QColor mixColor(const QColor &a, const QColor &b, double t)
{
    // A straight line per channel: 0.2 to 0.6 at t = 0.25 gives 0.3.
    const auto channel = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                            float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
}

} // namespace

Theme::Theme(SettingsProvider *settings, QObject *parent) : QObject(parent), m_settings(settings)
{
    connect(m_settings, &SettingsProvider::changed, this, &Theme::refresh);
    // The desktop's palette changes when the user switches its colour scheme.
    if (qApp)
        qApp->installEventFilter(this);
    m_fade.setDuration(kFadeMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scheme = mixed(m_fadeFrom, m_fadeTo, value.toDouble());
        Q_EMIT changed();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        m_scheme = m_fadeTo;
        Q_EMIT changed();
    });
    m_source = new DesktopColorSchemeSource(this);
    connect(m_source, &ColorSchemeSource::changed, this, &Theme::refresh);
    // m_dark is still false, so this is the light scheme. It must be in place before refresh(),
    // which returns early when light at scale 1.0 is wanted.
    m_scheme = ColorScheme::fromSeed(QColor::fromRgba(kSeed), m_dark);
    m_fadeTo = m_scheme;
    refresh();
    // The first scheme is shown as it is, not faded in.
    m_fade.stop();
    // Stopping an animation does not emit finished, so the target is copied by hand.
    m_scheme = m_fadeTo;
}

void Theme::setColorSchemeSource(ColorSchemeSource *source)
{
    if (m_source == source)
        return;
    // The old source is not deleted, so without this it would go on triggering refresh().
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &ColorSchemeSource::changed, this, &Theme::refresh);
    refresh();
}

ColorScheme Theme::mixed(const ColorScheme &from, const ColorScheme &to, double t)
{
    ColorScheme result = to;
    for (const Role role : kRoles)
        result.*role = mixColor(from.*role, to.*role, t);
    return result;
}

bool Theme::desktopPrefersDark() const
{
    // The override is tested before the source, so it wins over a preference the desktop states.
    if (qEnvironmentVariableIsSet("TWIGLORE_SYSTEM_DARK"))
        return systemPrefersDark();
    if (m_source) {
        if (const std::optional<bool> stated = m_source->prefersDark())
            return *stated;
    }
    return systemPrefersDark();
}

bool Theme::systemPrefersDark()
{
    // Text that is not a number reads as 0 and so means light.
    if (qEnvironmentVariableIsSet("TWIGLORE_SYSTEM_DARK"))
        return qEnvironmentVariableIntValue("TWIGLORE_SYSTEM_DARK") != 0;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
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
    case SettingsProvider::ThemeMode::System: dark = desktopPrefersDark(); break;
    }
    const double scale = m_settings->textScale();
    // Settings changes that touch neither value stop here, so they cause no redraw.
    if (dark == m_dark && qFuzzyCompare(scale, m_textScale))
        return;
    const bool switched = dark != m_dark;
    m_dark = dark;
    m_textScale = scale;
    if (switched) {
        // From what is on screen now, also when an earlier fade is still running.
        m_fadeFrom = m_scheme;
        m_fadeTo = ColorScheme::fromSeed(QColor::fromRgba(kSeed), dark);
        // start() does nothing on a running animation, so it is stopped first to begin again at 0.
        m_fade.stop();
        m_fade.start();
    }
    // dark() and textScale() report their new values from here on, while the colours still fade.
    Q_EMIT changed();
}

} // namespace twiglore
