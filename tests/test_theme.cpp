// The theme: "System" follows what the desktop says (and changes with it while the app runs),
// and a switch between light and dark fades every colour role rather than jumping.

#include <QSignalSpy>
#include <QTest>

#include "app/color_scheme_source.h"
#include "app/theme.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

/// A desktop whose preference the test sets.
class FakeColorSchemeSource : public ColorSchemeSource
{
public:
    std::optional<bool> prefersDark() const override { return value; }
    void set(std::optional<bool> preference)
    {
        value = preference;
        Q_EMIT changed();
    }
    std::optional<bool> value;
};

struct Fixture
{
    TempStore store;
    SettingsRepository repository{store.helper.get()};
    SettingsProvider settings{&repository};
    FakeColorSchemeSource desktop;
    std::unique_ptr<Theme> theme;

    explicit Fixture(SettingsProvider::ThemeMode mode, std::optional<bool> desktopDark)
    {
        qunsetenv("TWIGLORE_SYSTEM_DARK");
        await(settings.load());
        await(settings.setThemeMode(mode));
        desktop.value = desktopDark;
        theme = std::make_unique<Theme>(&settings);
        theme->setColorSchemeSource(&desktop);
        // Whatever the real desktop said first, settle on the fake's answer.
        QTRY_COMPARE(theme->surface(), ColorScheme::fromSeed(QColor::fromRgba(Theme::kSeed), theme->dark()).surface);
    }
};

ColorScheme schemeFor(bool dark)
{
    return ColorScheme::fromSeed(QColor::fromRgba(Theme::kSeed), dark);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void systemFollowsTheDesktop_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("startDark");
        QTest::addColumn<bool>("followsDesktop");
        QTest::newRow("system") << int(SettingsProvider::ThemeMode::System) << false << true;
        QTest::newRow("light stays light") << int(SettingsProvider::ThemeMode::Light) << false << false;
        QTest::newRow("dark stays dark") << int(SettingsProvider::ThemeMode::Dark) << true << false;
    }

    void systemFollowsTheDesktop()
    {
        QFETCH(int, mode);
        QFETCH(bool, startDark);
        QFETCH(bool, followsDesktop);
        Fixture f(SettingsProvider::ThemeMode(mode), false);
        QCOMPARE(f.theme->dark(), startDark);

        // The desktop switches to dark while the app runs.
        f.desktop.set(true);
        QCOMPARE(f.theme->dark(), followsDesktop ? true : startDark);
        f.desktop.set(false);
        QCOMPARE(f.theme->dark(), startDark);
    }

    void withoutAStatedPreferenceThePaletteDecides()
    {
        Fixture f(SettingsProvider::ThemeMode::System, std::nullopt);
        QCOMPARE(f.theme->dark(), Theme::systemPrefersDark());
    }

    void aSwitchFadesEveryColour()
    {
        Fixture f(SettingsProvider::ThemeMode::System, false);
        const ColorScheme light = schemeFor(false);
        const ColorScheme dark = schemeFor(true);
        QCOMPARE(f.theme->surface(), light.surface);
        QSignalSpy changes(f.theme.get(), &Theme::changed);

        f.desktop.set(true);
        QVERIFY(f.theme->dark());
        // Not there at once: the colours are on their way.
        QVERIFY(f.theme->surface() != dark.surface);
        QVERIFY(f.theme->primary() != dark.primary);
        QTRY_COMPARE_WITH_TIMEOUT(f.theme->surface(), dark.surface, 2000);
        // Every role ends on the dark scheme, not only the background.
        QCOMPARE(f.theme->onSurface(), dark.onSurface);
        QCOMPARE(f.theme->primary(), dark.primary);
        QCOMPARE(f.theme->outline(), dark.outline);
        QCOMPARE(f.theme->surfaceContainerHigh(), dark.surfaceContainerHigh);
        // Several steps were shown on the way.
        QVERIFY2(changes.count() >= 3, qPrintable(QString::number(changes.count())));
    }

    void mixedGoesRoleByRole()
    {
        const ColorScheme light = schemeFor(false);
        const ColorScheme dark = schemeFor(true);
        QCOMPARE(Theme::mixed(light, dark, 0).surface, light.surface);
        QCOMPARE(Theme::mixed(light, dark, 1).onSurface, dark.onSurface);
        const QColor half = Theme::mixed(light, dark, 0.5).surface;
        QVERIFY(qAbs(half.redF() - (light.surface.redF() + dark.surface.redF()) / 2) < 0.01);
        QVERIFY(qAbs(half.blueF() - (light.surface.blueF() + dark.surface.blueF()) / 2) < 0.01);
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
