// SettingsRepository and SettingsProvider over a real database file: the load rules, the
// setters' write-then-notify order, and what a failing write leaves behind.

#include <functional>

#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::TempStore;
using Theme = SettingsProvider::ThemeMode;
using Font = SettingsProvider::FontSize;

namespace {

// A database, repository and provider wired together as in the app. Members are built in this
// order and destroyed in reverse, so the raw pointers handed down (helper to repository,
// repository to provider) stay valid for as long as they are held. The helpers below talk to the
// table directly, past repository and provider, so a test can arrange rows and compare the stored
// text with what the provider holds in memory.
struct Fixture
{
    TempStore store;
    SettingsRepository repository{store.helper.get()};
    SettingsProvider provider{&repository};

    // Replaces a row that already has this key, which lets a test overwrite what a setter stored.
    // A default-constructed QVariant is bound as SQL NULL, so a row with no value can be made as
    // well.
    void put(const QString &key, const QVariant &value)
    {
        store.db().execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"), {key, value});
    }
    // Returns the column as stored, without the provider's parsing, so a wrong spelling in the
    // table is not hidden by a fallback to a default.
    QVariant stored(const QString &key)
    {
        return store.db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    }
    int rowCount()
    {
        return store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt();
    }
    // From here on each INSERT into the table aborts, and put() would fail too, so rows a test
    // needs must go in first. Reads and deletes still work, because the trigger fires for inserts
    // only.
    void refuseWrites()
    {
        store.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON settings "
                                       "BEGIN SELECT RAISE(ABORT, 'settings are read-only'); END"));
    }
};

} // namespace

// The tests follow one rule set from both sides: load() overlays stored rows on the values in
// memory, and a setter changes memory first, then the row, then emits changed(). Each test builds
// its own Fixture, so no rows or values carry over from one test or data row to the next.
class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // These are the values the provider holds before load(). The "empty table" row of load_data()
    // expects the same ones afterwards, so a first start looks alike before and after loading.
    void defaultsBeforeLoad()
    {
        Fixture f;
        QCOMPARE(f.provider.themeMode(), Theme::System);
        QCOMPARE(f.provider.fontSize(), Font::Medium);
        QCOMPARE(f.provider.textScale(), 1.0);
        QVERIFY(!f.provider.splitInLandscape());
        QVERIFY(f.provider.autoSync());
        QVERIFY(f.provider.hyperlinksEnabled());
        QVERIFY(!f.provider.compactRows());
        QVERIFY(!f.provider.hideCompleted());
        // Nothing is read at construction: the file is not even opened.
        QVERIFY(!QFile::exists(f.store.path()));
    }

    // Each row gives the table content and the values expected after one load(). The text scale is
    // derived from the font and has no key of its own: small gives 0.9, medium 1.0, large 1.2.
    // compact_rows and hide_completed have no column here; setters() covers their reading back.
    void load_data()
    {
        // The values streamed into each row below must follow this column order and these types.
        QTest::addColumn<QVariantMap>("rows");
        QTest::addColumn<Theme>("theme");
        QTest::addColumn<Font>("font");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("autoSync");
        QTest::addColumn<bool>("hyperlinks");
        QTest::addColumn<double>("scale");

        // Binds as SQL NULL in put(), which makes a row that exists but holds no value.
        const QVariant null;
        QTest::newRow("empty table") << QVariantMap() << Theme::System << Font::Medium << false << true << true << 1.0;
        QTest::newRow("everything stored")
            << QVariantMap{{"theme_mode", "dark"}, {"font_size", "small"}, {"split_in_landscape", "true"}, {"sync_on_save", "false"}, {"hyperlinks_enabled", "false"}}
            << Theme::Dark << Font::Small << true << false << false << 0.9;
        QTest::newRow("light") << QVariantMap{{"theme_mode", "light"}} << Theme::Light << Font::Medium << false << true
                               << true << 1.0;
        // Theme and font names are matched exactly, with no case folding or trimming. Text that
        // does not match gives the default and not an error, so "Dark" ends as System.
        QTest::newRow("capitalised theme") << QVariantMap{{"theme_mode", "Dark"}} << Theme::System << Font::Medium
                                           << false << true << true << 1.0;
        QTest::newRow("theme with space") << QVariantMap{{"theme_mode", "dark "}} << Theme::System << Font::Medium
                                          << false << true << true << 1.0;
        QTest::newRow("unknown theme") << QVariantMap{{"theme_mode", "sepia"}} << Theme::System << Font::Medium << false
                                       << true << true << 1.0;
        QTest::newRow("large font") << QVariantMap{{"font_size", "large"}} << Theme::System << Font::Large << false
                                    << true << true << 1.2;
        QTest::newRow("capitalised font") << QVariantMap{{"font_size", "Large"}} << Theme::System << Font::Medium
                                          << false << true << true << 1.0;
        QTest::newRow("unknown font") << QVariantMap{{"font_size", "huge"}} << Theme::System << Font::Medium << false
                                      << true << true << 1.0;
        // An unrecognised switch is not treated like a missing one. Auto sync starts as true, yet
        // "1" turns it off, because a stored text other than "true" reads as false. "TRUE" and the
        // empty text below do the same.
        QTest::newRow("sync_on_save 1") << QVariantMap{{"sync_on_save", "1"}} << Theme::System << Font::Medium << false
                                        << false << true << 1.0;
        QTest::newRow("sync_on_save TRUE") << QVariantMap{{"sync_on_save", "TRUE"}} << Theme::System << Font::Medium
                                           << false << false << true << 1.0;
        QTest::newRow("sync_on_save empty") << QVariantMap{{"sync_on_save", ""}} << Theme::System << Font::Medium
                                            << false << false << true << 1.0;
        QTest::newRow("split yes") << QVariantMap{{"split_in_landscape", "yes"}} << Theme::System << Font::Medium
                                   << false << true << true << 1.0;
        QTest::newRow("hyperlinks true") << QVariantMap{{"hyperlinks_enabled", "true"}} << Theme::System
                                         << Font::Medium << false << true << true << 1.0;
        QTest::newRow("NULL values count as absent")
            << QVariantMap{{"theme_mode", null}, {"sync_on_save", null}, {"hyperlinks_enabled", null}}
            << Theme::System << Font::Medium << false << true << true << 1.0;
        // Keys are case-sensitive too: "THEME_MODE" is another key than "theme_mode", so the theme
        // stays System. Rows that belong to other parts of the program are passed over.
        QTest::newRow("other keys ignored") << QVariantMap{{"sync_last_revision", "42"}, {"THEME_MODE", "dark"}}
                                            << Theme::System << Font::Medium << false << true << true << 1.0;
    }

    void load()
    {
        QFETCH(QVariantMap, rows);
        QFETCH(Theme, theme);
        QFETCH(Font, font);
        QFETCH(bool, split);
        QFETCH(bool, autoSync);
        QFETCH(bool, hyperlinks);
        QFETCH(double, scale);

        Fixture f;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            f.put(it.key(), it.value());
        // Attached after the rows are in place and before load(), so it counts that call alone.
        // One signal is expected per load, whether the table held no rows or five.
        QSignalSpy spy(&f.provider, &SettingsProvider::changed);

        await(f.provider.load());

        QCOMPARE(f.provider.themeMode(), theme);
        QCOMPARE(f.provider.fontSize(), font);
        QCOMPARE(f.provider.splitInLandscape(), split);
        QCOMPARE(f.provider.autoSync(), autoSync);
        QCOMPARE(f.provider.hyperlinksEnabled(), hyperlinks);
        // QCOMPARE compares doubles with a small tolerance, so 0.9 and 1.2 need no exact binary
        // match.
        QCOMPARE(f.provider.textScale(), scale);
        QCOMPARE(spy.count(), 1);
        // Loading writes nothing.
        QCOMPARE(f.rowCount(), int(rows.size()));
    }

    // A second load() over an emptied table must leave dark and false standing. Loading assigns
    // just the keys it finds; it does not first go back to the defaults, which would give System
    // and true here.
    void missingKeyKeepsCurrentValue()
    {
        Fixture f;
        f.put(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        f.put(QStringLiteral("sync_on_save"), QStringLiteral("false"));
        await(f.provider.load());
        f.store.db().execute(QStringLiteral("DELETE FROM settings"));
        await(f.provider.load());
        QCOMPARE(f.provider.themeMode(), Theme::Dark);
        QVERIFY(!f.provider.autoSync());
    }

    // The first column picks a lambda from the map in setters() and must be spelled as it is
    // there, since at() throws for an unknown name. Each value differs from the default; a setter
    // given its current value stores nothing, and the row count of 1 would fail.
    void setters_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("theme dark") << "theme dark"
                                    << "theme_mode"
                                    << "dark";
        QTest::newRow("theme light") << "theme light"
                                     << "theme_mode"
                                     << "light";
        QTest::newRow("font small") << "font small"
                                    << "font_size"
                                    << "small";
        QTest::newRow("font large") << "font large"
                                    << "font_size"
                                    << "large";
        QTest::newRow("split on") << "split on"
                                  << "split_in_landscape"
                                  << "true";
        QTest::newRow("auto sync off") << "auto sync off"
                                       << "sync_on_save"
                                       << "false";
        QTest::newRow("hyperlinks off") << "hyperlinks off"
                                        << "hyperlinks_enabled"
                                        << "false";
        QTest::newRow("compact rows on") << "compact rows on"
                                         << "compact_rows"
                                         << "true";
        QTest::newRow("hide completed on") << "hide completed on"
                                           << "hide_completed"
                                           << "true";
    }

    // Runs one setter three ways: it must store its own key and notify once, a second provider
    // must read the value back, and a repeat must have no effect.
    void setters()
    {
        QFETCH(QString, setting);
        QFETCH(QString, key);
        QFETCH(QString, value);

        Fixture f;
        SettingsProvider &p = f.provider;
        // Holds functions and not tasks, because each setter is run twice and a task stands for a
        // single run. The lambdas are plain functions that pass on the provider's task, so no
        // coroutine depends on their captures.
        const std::map<QString, std::function<QCoro::Task<>()>> set{
            {"theme dark", [&] { return p.setThemeMode(Theme::Dark); }},
            {"theme light", [&] { return p.setThemeMode(Theme::Light); }},
            {"font small", [&] { return p.setFontSize(Font::Small); }},
            {"font large", [&] { return p.setFontSize(Font::Large); }},
            {"split on", [&] { return p.setSplitInLandscape(true); }},
            {"auto sync off", [&] { return p.setAutoSync(false); }},
            {"hyperlinks off", [&] { return p.setHyperlinksEnabled(false); }},
            {"compact rows on", [&] { return p.setCompactRows(true); }},
            {"hide completed on", [&] { return p.setHideCompleted(true); }},
        };
        QSignalSpy spy(&p, &SettingsProvider::changed);
        await(set.at(setting)());
        QCOMPARE(f.stored(key).toString(), value);
        // One row means that the setter wrote its own key and did not save the other settings
        // along with it.
        QCOMPARE(f.rowCount(), 1);
        QCOMPARE(spy.count(), 1);

        // A fresh provider reads back what was stored.
        SettingsProvider reloaded(&f.repository);
        // The new provider starts from the defaults, so the changed value can only come from the
        // table. The other settings are compared too, which would show a key read into the wrong
        // field.
        await(reloaded.load());
        QCOMPARE(reloaded.themeMode(), p.themeMode());
        QCOMPARE(reloaded.fontSize(), p.fontSize());
        QCOMPARE(reloaded.splitInLandscape(), p.splitInLandscape());
        QCOMPARE(reloaded.autoSync(), p.autoSync());
        QCOMPARE(reloaded.hyperlinksEnabled(), p.hyperlinksEnabled());
        QCOMPARE(reloaded.compactRows(), p.compactRows());
        QCOMPARE(reloaded.hideCompleted(), p.hideCompleted());

        // Setting the same value again neither writes nor notifies.
        f.put(key, QStringLiteral("sentinel"));
        // The setter compares with the value in memory and not with the row, so "sentinel"
        // survives. A second write would have put the expected text back.
        await(set.at(setting)());
        QCOMPARE(f.stored(key).toString(), QStringLiteral("sentinel"));
        QCOMPARE(spy.count(), 1);
    }

    // Runs without load(), so the comparison is with the built-in defaults. Choosing a default
    // that is already in force leaves the table empty.
    void sameValueAsDefaultDoesNothing()
    {
        Fixture f;
        QSignalSpy spy(&f.provider, &SettingsProvider::changed);
        await(f.provider.setFontSize(Font::Medium));
        await(f.provider.setThemeMode(Theme::System));
        await(f.provider.setSplitInLandscape(false));
        await(f.provider.setAutoSync(true));
        await(f.provider.setHyperlinksEnabled(true));
        QCOMPARE(f.rowCount(), 0);
        QCOMPARE(spy.count(), 0);
    }

    // The scale follows the setter at once, with no load() in between, and follows a second change
    // as well.
    void largeFontScalesText()
    {
        Fixture f;
        await(f.provider.setFontSize(Font::Large));
        QCOMPARE(f.provider.textScale(), 1.2);
        QCOMPARE(f.stored(QStringLiteral("font_size")).toString(), QStringLiteral("large"));
        await(f.provider.setFontSize(Font::Small));
        QCOMPARE(f.provider.textScale(), 0.9);
    }

    // Pins the order inside a setter. The new value is already in memory when the write throws,
    // and changed() comes after the write, so it is not emitted. A caller that catches the error
    // finds the new value in force but not stored.
    void failingWriteKeepsValueButDoesNotNotify()
    {
        Fixture f;
        await(f.provider.load());
        f.refuseWrites();
        QSignalSpy spy(&f.provider, &SettingsProvider::changed);

        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(f.provider.setThemeMode(Theme::Dark)));
        QCOMPARE(f.provider.themeMode(), Theme::Dark);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(f.provider.setAutoSync(false)));
        QVERIFY(!f.provider.autoSync());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(f.rowCount(), 0);

        // The screens' fire-and-forget form logs the failure instead of throwing.
        f.provider.changeFontSize(Font::Large);
        // Gives a part of the call that was queued on the event loop its turn before the checks.
        QCoreApplication::processEvents();
        QCOMPARE(f.provider.fontSize(), Font::Large);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(f.rowCount(), 0);
    }

    void fireAndForgetStoresAndNotifies()
    {
        Fixture f;
        QSignalSpy spy(&f.provider, &SettingsProvider::changed);
        f.provider.changeThemeMode(Theme::Light);
        f.provider.changeSplitInLandscape(true);
        f.provider.changeAutoSync(false);
        f.provider.changeHyperlinksEnabled(false);
        f.provider.changeFontSize(Font::Small);
        // The five calls are started without waiting for one another, so the event loop has to run
        // until each has finished. Since changed() follows the write, five signals also mean that
        // the five rows below are in the table.
        QTRY_COMPARE(spy.count(), 5);
        QCOMPARE(f.stored(QStringLiteral("theme_mode")).toString(), QStringLiteral("light"));
        QCOMPARE(f.stored(QStringLiteral("split_in_landscape")).toString(), QStringLiteral("true"));
        QCOMPARE(f.stored(QStringLiteral("sync_on_save")).toString(), QStringLiteral("false"));
        QCOMPARE(f.stored(QStringLiteral("hyperlinks_enabled")).toString(), QStringLiteral("false"));
        QCOMPARE(f.stored(QStringLiteral("font_size")).toString(), QStringLiteral("small"));
    }

    // The repository deals in plain text: it returns no value for a missing row or a NULL, and
    // neither trims nor validates. " Dark " comes back with its blanks; judging the text is left
    // to the provider.
    void repositoryGetAndSet()
    {
        Fixture f;
        QVERIFY(!await(f.repository.get(QStringLiteral("theme_mode"))));
        f.put(QStringLiteral("theme_mode"), QVariant());
        QVERIFY(!await(f.repository.get(QStringLiteral("theme_mode"))));

        await(f.repository.set(QStringLiteral("theme_mode"), QStringLiteral(" Dark ")));
        QCOMPARE(await(f.repository.get(QStringLiteral("theme_mode"))), std::optional<QString>(QStringLiteral(" Dark ")));
        await(f.repository.set(QStringLiteral("theme_mode"), QStringLiteral("light")));
        QCOMPARE(await(f.repository.get(QStringLiteral("theme_mode"))), std::optional<QString>(QStringLiteral("light")));
        // The second set() replaced the first one's row instead of adding another for the same
        // key.
        QCOMPARE(f.rowCount(), 1);
        // An empty text is a stored value, not an absent one.
        await(f.repository.set(QStringLiteral("other"), QString()));
        // QString treats a null and an empty string as equal, so this checks that the optional
        // holds a value, not which of the two kinds of empty text it is.
        QCOMPARE(await(f.repository.get(QStringLiteral("other"))), std::optional<QString>(QString()));
        // Keys and values reach SQL as parameters.
        const QString odd = QStringLiteral("k'); DROP TABLE settings; --");
        await(f.repository.set(odd, odd));
        QCOMPARE(await(f.repository.get(odd)), std::optional<QString>(odd));
    }

    // These lower-case names are also the texts found in the table, as setters_data() shows for
    // dark, light, small and large. Changing one here would leave rows already stored
    // unrecognised, and load() would fall back to the default for them.
    void enumNames()
    {
        QCOMPARE(SettingsProvider::themeModeName(Theme::System), QStringLiteral("system"));
        QCOMPARE(SettingsProvider::themeModeName(Theme::Light), QStringLiteral("light"));
        QCOMPARE(SettingsProvider::themeModeName(Theme::Dark), QStringLiteral("dark"));
        QCOMPARE(SettingsProvider::fontSizeName(Font::Small), QStringLiteral("small"));
        QCOMPARE(SettingsProvider::fontSizeName(Font::Medium), QStringLiteral("medium"));
        QCOMPARE(SettingsProvider::fontSizeName(Font::Large), QStringLiteral("large"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
