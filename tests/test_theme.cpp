// The theme: "System" follows what the desktop says (and changes with it while the app runs),
// and a switch between light and dark fades every colour role rather than jumping. The QML
// helpers (Style) follow the theme in bindings.

#include <QFont>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include "app/color_scheme_source.h"
#include "app/theme.h"
#include "app/twiglore_app.h"
#include "qml_test_app.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "test_support.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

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

    void styleHelpersFollowTheTheme_data()
    {
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("pixels");
        // 14 px scaled by 0.9, 1.0 and 1.2, rounded.
        QTest::newRow("small") << int(SettingsProvider::FontSize::Small) << 13;
        QTest::newRow("medium") << int(SettingsProvider::FontSize::Medium) << 14;
        QTest::newRow("large") << int(SettingsProvider::FontSize::Large) << 17;
    }

    // The helpers are called from bindings: a text size and a tint must change with the setting
    // and the scheme, not keep the value they had when the item was made.
    void styleHelpersFollowTheTheme()
    {
        QFETCH(int, fontSize);
        QFETCH(int, pixels);
        Fixture f(SettingsProvider::ThemeMode::Light, false);
        TwigloreApp root(&f.settings, f.theme.get(), f.store.dir.path());
        QQmlEngine engine;
        QmlTestApp::attach(&engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Twiglore
            Text {
                font.pixelSize: Style.sp(14)
                color: Style.alpha(TwigloreApp.theme.primary, 0.25)
            }
        )",
                          QUrl());
        std::unique_ptr<QObject> text(component.create());
        QVERIFY2(text, qPrintable(component.errorString()));
        const auto pixelSize = [&] { return text->property("font").value<QFont>().pixelSize(); };
        const auto tint = [&] { return text->property("color").value<QColor>(); };
        QCOMPARE(pixelSize(), 14);
        QVERIFY(qAbs(tint().alphaF() - 0.25) < 0.01);
        QCOMPARE(tint().rgb(), f.theme->primary().rgb());

        await(f.settings.setFontSize(SettingsProvider::FontSize(fontSize)));
        QCOMPARE(pixelSize(), pixels);

        // The tint keeps its alpha while the colour it is made from fades to the dark scheme.
        await(f.settings.setThemeMode(SettingsProvider::ThemeMode::Dark));
        QTRY_COMPARE_WITH_TIMEOUT(tint().rgb(), schemeFor(true).primary.rgb(), 2000);
        QVERIFY(qAbs(tint().alphaF() - 0.25) < 0.01);
        QCOMPARE(pixelSize(), pixels);
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
