#pragma once

#include <QColor>

namespace twiglore {

/// Tones of one hue at a fixed chroma, where tone is CIE L* (0 black, 100 white), as Material 3
/// colour schemes use them. Chroma is reduced where the requested colour falls outside sRGB.
class TonalPalette
{
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
    static TonalPalette fromColor(QColor color);

    QColor tone(double lightness) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue = 0;
    double m_chroma = 0;
};

/// The colour roles of a Material 3 "tonal spot" scheme generated from one seed colour.
struct ColorScheme
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant, inverseSurface, onInverseSurface, inversePrimary, shadow;

    static ColorScheme fromSeed(QColor seed, bool dark);
};

} // namespace twiglore
