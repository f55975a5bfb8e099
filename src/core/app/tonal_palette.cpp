/*
 * Derives every colour of a light or dark scheme from one seed colour. The seed goes from sRGB
 * through linear light and XYZ to L*a*b*, where its angle and distance from the grey axis become a
 * palette's hue and chroma. Asking a palette for a tone runs the same path backwards and lowers
 * the chroma when the result does not fit in sRGB. The scheme builder sets up six such palettes
 * and picks a tone from them for each role except the shadow. Nothing is cached or shared, so
 * equal input gives equal colours.
 */
#include "tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace twiglore {

namespace {

constexpr double kPi = 3.14159265358979323846;
// D65 white point.
constexpr double kXn = 95.047, kYn = 100.0, kZn = 108.883;

double linearize(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double delinearize(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    // Both branches meet at t = e, so the curve has no jump: k * e is 8, and (8 + 16) / 116 equals
    // cbrt(e), about 0.2069. labFInv relies on the same pair of constants.
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInv(double ft)
{
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    return cube > e ? cube : (116.0 * ft - 16.0) / k;
}

struct Lab
{
    double l, a, b;
};

Lab toLab(QColor color)
{
    const double r = linearize(color.redF()), g = linearize(color.greenF()), b = linearize(color.blueF());
    // Each row sums to the white point over 100 (0.95047 for x), so white lands on kXn, kYn, kZn
    // and greys get a and b close to 0.
    const double x = (0.41233895 * r + 0.35762064 * g + 0.18051042 * b) * 100.0;
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) * 100.0;
    const double z = (0.01932141 * r + 0.11916382 * g + 0.95034478 * b) * 100.0;
    const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Converts to sRGB; false when the colour lies outside the sRGB gamut.
bool fromLab(const Lab &lab, QColor *out)
{
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0, fz = fy - lab.b / 200.0;
    const double x = labFInv(fx) * kXn / 100.0, y = labFInv(fy) * kYn / 100.0, z = labFInv(fz) * kZn / 100.0;
    const double rl = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
    const double gl = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
    const double bl = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
    // Rounding can push a colour on the gamut's edge slightly past 0 or 1; without this slack it
    // would be rejected. The clamps below bring such values back into range.
    constexpr double eps = 1e-4;
    const bool inGamut = rl >= -eps && rl <= 1 + eps && gl >= -eps && gl <= 1 + eps && bl >= -eps && bl <= 1 + eps;
    if (out) {
        auto channel = [](double v) { return std::clamp(delinearize(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
        *out = QColor::fromRgbF(float(channel(rl)), float(channel(gl)), float(channel(bl)));
    }
    return inGamut;
}

Lab lch(double l, double c, double hueDegrees)
{
    const double h = hueDegrees * kPi / 180.0;
    return {l, c * std::cos(h), c * std::sin(h)};
}

} // namespace

TonalPalette TonalPalette::fromColor(QColor color)
{
    const Lab lab = toLab(color);
    double hue = std::atan2(lab.b, lab.a) * 180.0 / kPi;
    // atan2 gives -180 to 180 degrees; -90 becomes 270, so hues run from 0 up to 360.
    if (hue < 0)
        hue += 360.0;
    return {hue, std::hypot(lab.a, lab.b)};
}

QColor TonalPalette::tone(double lightness) const
{
    QColor result;
    if (lightness <= 0)
        return QColor(0, 0, 0);
    if (lightness >= 100)
        return QColor(255, 255, 255);
    if (fromLab(lch(lightness, m_chroma, m_hue), &result))
        return result;
    // Keep the tone and the hue; give up chroma until the colour fits in sRGB.
    double low = 0, high = m_chroma;
    // At the start `high` is known not to fit and `low` is plain grey, which does. Each step keeps
    // that true while halving the gap, so 30 steps narrow a chroma of 36 to well under a
    // millionth.
    for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        if (fromLab(lch(lightness, mid, m_hue), nullptr))
            low = mid;
        else
            high = mid;
    }
    fromLab(lch(lightness, low, m_hue), &result);
    return result;
}

ColorScheme ColorScheme::fromSeed(QColor seed, bool dark)
{
    const TonalPalette source = TonalPalette::fromColor(seed);
    const TonalPalette p(source.hue(), std::max(source.chroma(), 36.0));
    const TonalPalette s(source.hue(), 16.0);
    // The fmod wraps the turned hue: 330 + 60 = 390 becomes 30.
    const TonalPalette t(std::fmod(source.hue() + 60.0, 360.0), 24.0);
    const TonalPalette n(source.hue(), 5.0);
    const TonalPalette nv(source.hue(), 8.0);
    const TonalPalette e(25.0, 70.0);

    ColorScheme c;
    // Every accent role and its "on" partner are at least 60 tones apart in both modes, for
    // example 40 on 100 or 80 on 20, which keeps text readable.
    auto pick = [dark](double lightTone, double darkTone) { return dark ? darkTone : lightTone; };
    c.primary = p.tone(pick(40, 80));
    c.onPrimary = p.tone(pick(100, 20));
    c.primaryContainer = p.tone(pick(90, 30));
    c.onPrimaryContainer = p.tone(pick(10, 90));
    c.secondary = s.tone(pick(40, 80));
    c.onSecondary = s.tone(pick(100, 20));
    c.secondaryContainer = s.tone(pick(90, 30));
    c.onSecondaryContainer = s.tone(pick(10, 90));
    c.tertiary = t.tone(pick(40, 80));
    c.onTertiary = t.tone(pick(100, 20));
    c.tertiaryContainer = t.tone(pick(90, 30));
    c.onTertiaryContainer = t.tone(pick(10, 90));
    c.error = e.tone(pick(40, 80));
    c.onError = e.tone(pick(100, 20));
    c.errorContainer = e.tone(pick(90, 30));
    c.onErrorContainer = e.tone(pick(10, 90));
    c.surface = n.tone(pick(98, 6));
    c.onSurface = n.tone(pick(10, 90));
    c.surfaceVariant = nv.tone(pick(90, 30));
    c.onSurfaceVariant = nv.tone(pick(30, 80));
    // The containers step away from the surface: down from 98 to 90 in light mode, up from 6 to 22
    // in dark.
    c.surfaceContainerLow = n.tone(pick(96, 10));
    c.surfaceContainer = n.tone(pick(94, 12));
    c.surfaceContainerHigh = n.tone(pick(92, 17));
    c.surfaceContainerHighest = n.tone(pick(90, 22));
    c.outline = nv.tone(pick(50, 60));
    c.outlineVariant = nv.tone(pick(80, 30));
    c.inverseSurface = n.tone(pick(20, 90));
    c.onInverseSurface = n.tone(pick(95, 20));
    c.inversePrimary = p.tone(pick(80, 40));
    c.shadow = QColor(0, 0, 0);
    return c;
}

} // namespace twiglore
