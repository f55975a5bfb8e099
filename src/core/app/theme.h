#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include "tonal_palette.h"

namespace twiglore {

class ColorSchemeSource;
class SettingsProvider;

/// The colours and text scale every screen draws with: a Material 3 scheme generated from the
/// seed colour, light or dark as the theme setting (or the desktop) says. A switch between light
/// and dark fades every colour role over `kFadeMs`, so everything drawn with them changes together.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

    /// True while the dark scheme is in use.
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    /// Factor applied to every text size (0.9, 1.0 or 1.2).
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    /// How long the pointer rests on a control before its tooltip shows, in milliseconds.
    Q_PROPERTY(int tooltipDelay READ tooltipDelay CONSTANT)
    /// The "primary" colour role of the current scheme.
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    /// The "onPrimary" colour role of the current scheme.
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    /// The "primaryContainer" colour role of the current scheme.
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    /// The "onPrimaryContainer" colour role of the current scheme.
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    /// The "secondary" colour role of the current scheme.
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    /// The "onSecondary" colour role of the current scheme.
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    /// The "secondaryContainer" colour role of the current scheme.
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    /// The "onSecondaryContainer" colour role of the current scheme.
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    /// The "tertiary" colour role of the current scheme.
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    /// The "onTertiary" colour role of the current scheme.
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    /// The "tertiaryContainer" colour role of the current scheme.
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    /// The "onTertiaryContainer" colour role of the current scheme.
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    /// The "error" colour role of the current scheme.
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    /// The "onError" colour role of the current scheme.
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    /// The "errorContainer" colour role of the current scheme.
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    /// The "onErrorContainer" colour role of the current scheme.
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    /// The "surface" colour role of the current scheme.
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    /// The "onSurface" colour role of the current scheme.
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    /// The "surfaceVariant" colour role of the current scheme.
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    /// The "onSurfaceVariant" colour role of the current scheme.
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    /// The "surfaceContainerLow" colour role of the current scheme.
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    /// The "surfaceContainer" colour role of the current scheme.
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    /// The "surfaceContainerHigh" colour role of the current scheme.
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    /// The "surfaceContainerHighest" colour role of the current scheme.
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    /// The "outline" colour role of the current scheme.
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    /// The "outlineVariant" colour role of the current scheme.
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    /// The "inverseSurface" colour role of the current scheme.
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    /// The "onInverseSurface" colour role of the current scheme.
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    /// The "inversePrimary" colour role of the current scheme.
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    /// The "shadow" colour role of the current scheme.
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)

public:
    static constexpr QRgb kSeed = 0xFF37474F;
    /// Length of the fade between the light and the dark scheme.
    static constexpr int kFadeMs = 200;

    explicit Theme(SettingsProvider *settings, QObject *parent = nullptr);

    bool dark() const { return m_dark; }
    double textScale() const { return m_textScale; }
    int tooltipDelay() const { return 2000; }
    const ColorScheme &scheme() const { return m_scheme; }
    QColor primary() const { return m_scheme.primary; }
    QColor onPrimary() const { return m_scheme.onPrimary; }
    QColor primaryContainer() const { return m_scheme.primaryContainer; }
    QColor onPrimaryContainer() const { return m_scheme.onPrimaryContainer; }
    QColor secondary() const { return m_scheme.secondary; }
    QColor onSecondary() const { return m_scheme.onSecondary; }
    QColor secondaryContainer() const { return m_scheme.secondaryContainer; }
    QColor onSecondaryContainer() const { return m_scheme.onSecondaryContainer; }
    QColor tertiary() const { return m_scheme.tertiary; }
    QColor onTertiary() const { return m_scheme.onTertiary; }
    QColor tertiaryContainer() const { return m_scheme.tertiaryContainer; }
    QColor onTertiaryContainer() const { return m_scheme.onTertiaryContainer; }
    QColor error() const { return m_scheme.error; }
    QColor onError() const { return m_scheme.onError; }
    QColor errorContainer() const { return m_scheme.errorContainer; }
    QColor onErrorContainer() const { return m_scheme.onErrorContainer; }
    QColor surface() const { return m_scheme.surface; }
    QColor onSurface() const { return m_scheme.onSurface; }
    QColor surfaceVariant() const { return m_scheme.surfaceVariant; }
    QColor onSurfaceVariant() const { return m_scheme.onSurfaceVariant; }
    QColor surfaceContainerLow() const { return m_scheme.surfaceContainerLow; }
    QColor surfaceContainer() const { return m_scheme.surfaceContainer; }
    QColor surfaceContainerHigh() const { return m_scheme.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return m_scheme.surfaceContainerHighest; }
    QColor outline() const { return m_scheme.outline; }
    QColor outlineVariant() const { return m_scheme.outlineVariant; }
    QColor inverseSurface() const { return m_scheme.inverseSurface; }
    QColor onInverseSurface() const { return m_scheme.onInverseSurface; }
    QColor inversePrimary() const { return m_scheme.inversePrimary; }
    QColor shadow() const { return m_scheme.shadow; }

    /// The palette's answer to whether the desktop prefers dark colours (or the
    /// TWIGLORE_SYSTEM_DARK override): the fallback when the desktop states no preference.
    static bool systemPrefersDark();
    /// Where "System" takes the desktop's preference from (the desktop itself by default; tests
    /// give their own). The theme does not take ownership.
    void setColorSchemeSource(ColorSchemeSource *source);
    /// A colour scheme part way (`t` from 0 to 1) between two others, role by role.
    static ColorScheme mixed(const ColorScheme &from, const ColorScheme &to, double t);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    bool desktopPrefersDark() const;

    SettingsProvider *m_settings;
    QPointer<ColorSchemeSource> m_source;
    QVariantAnimation m_fade;
    ColorScheme m_fadeFrom;
    ColorScheme m_fadeTo;
    ColorScheme m_scheme;
    bool m_dark = false;
    double m_textScale = 1.0;
};

} // namespace twiglore
