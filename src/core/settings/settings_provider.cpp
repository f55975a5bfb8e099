/*
 * Holds the user's preferences in memory and keeps them in step with rows of text in the settings
 * repository. load() reads the rows into the fields and announces them with one signal; getters
 * then answer from memory. A setter skips an unchanged value, updates its field, and awaits
 * store(), which writes the row and only then emits changed(). The change functions start such
 * setters for QML without waiting. The repository is used through a plain pointer that is not
 * deleted here, so it has to outlive the provider.
 */
#include "settings_provider.h"

#include <QLoggingCategory>

#include "model/async.h"
#include "model/errors.h"
#include "store/backups.h"
#include "store/settings_repository.h"
#include "model/logging.h"

namespace twiglore {

namespace {
// These keys name the stored rows. Under a renamed key the old row is no longer found, and the
// setting falls back to its default.
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kFontSize = QStringLiteral("font_size");
const QString kSplit = QStringLiteral("split_in_landscape");
const QString kCompactRows = QStringLiteral("compact_rows");
const QString kHideCompleted = QStringLiteral("hide_completed");
const QString kReminders = QStringLiteral("reminders_enabled");
const QString kReminderTime = QStringLiteral("reminder_time");
const QString kAutoSync = QStringLiteral("sync_on_save");
const QString kHyperlinks = QStringLiteral("hyperlinks_enabled");
const QString kOutlineZoom = QStringLiteral("outline_zoom");

// The texts must match what load() compares with: "true" for most flags, "false" for the
// reminders.
QString boolText(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Runs a setter without waiting; a failure is logged (the setting stays changed in memory only).
void detach(QCoro::Task<> task)
{
    detachTask(std::move(task), lcSettings, "saving a setting failed:");
}
} // namespace

SettingsProvider::SettingsProvider(SettingsRepository *repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
    // After a restore the preferences are the restored file's, not the ones shown so far: back to
    // the defaults (a key the restored file has no row for keeps its default), then loaded again.
    Backups::onRestored(m_repository->helper(), this, [this] {
        // These values repeat the initial ones in the class declaration and must change together
        // with them. The fields are set directly, not through the setters, so the defaults are not
        // written over the restored rows, and nothing is announced until load() is done.
        m_themeMode = ThemeMode::System;
        m_fontSize = FontSize::Medium;
        m_splitInLandscape = false;
        m_autoSync = true;
        m_hyperlinksEnabled = true;
        m_compactRows = false;
        m_hideCompleted = false;
        m_remindersEnabled = true;
        m_reminderTime = QTime(9, 0);
        m_zoomNodeId.reset();
        detachTask(load(), lcSettings, "reading the restored settings failed:");
    });
}

// Medium leaves the switch and takes the 1.0 at the end.
double SettingsProvider::textScale() const
{
    switch (m_fontSize) {
    case FontSize::Small: return 0.9;
    case FontSize::Large: return 1.2;
    case FontSize::Medium: break;
    }
    return 1.0;
}

// The names are also the stored form: setThemeMode() writes them and load() finds the mode by
// comparing against them. Changing one makes rows already stored under the old name read as
// System.
QString SettingsProvider::themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    case ThemeMode::System: break;
    }
    return QStringLiteral("system");
}

QString SettingsProvider::fontSizeName(FontSize size)
{
    switch (size) {
    case FontSize::Small: return QStringLiteral("small");
    case FontSize::Large: return QStringLiteral("large");
    case FontSize::Medium: break;
    }
    return QStringLiteral("medium");
}

// A key without a row leaves its field as it is, which is why the constructor resets the fields
// before loading again. The reads are awaited one after another, so until the signal at the end
// the getters can return a mix of loaded and earlier values.
QCoro::Task<> SettingsProvider::load()
{
    if (const auto v = co_await m_repository->get(kThemeMode)) {
        // Set first, so that a stored name matching no mode ends as System rather than keeping the
        // earlier mode.
        m_themeMode = ThemeMode::System;
        for (ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark})
            if (themeModeName(mode) == *v)
                m_themeMode = mode;
    }
    if (const auto v = co_await m_repository->get(kFontSize)) {
        m_fontSize = FontSize::Medium;
        for (FontSize size : {FontSize::Small, FontSize::Medium, FontSize::Large})
            if (fontSizeName(size) == *v)
                m_fontSize = size;
    }
    // Only the exact text "true" counts as on.
    if (const auto v = co_await m_repository->get(kSplit))
        m_splitInLandscape = *v == QLatin1String("true");
    if (const auto v = co_await m_repository->get(kAutoSync))
        m_autoSync = *v == QLatin1String("true");
    if (const auto v = co_await m_repository->get(kHyperlinks))
        m_hyperlinksEnabled = *v == QLatin1String("true");
    if (const auto v = co_await m_repository->get(kCompactRows))
        m_compactRows = *v == QLatin1String("true");
    if (const auto v = co_await m_repository->get(kHideCompleted))
        m_hideCompleted = *v == QLatin1String("true");
    // Anything but "false" keeps the reminder on; a time that does not read keeps 09:00.
    if (const auto v = co_await m_repository->get(kReminders))
        m_remindersEnabled = *v != QLatin1String("false");
    if (const auto v = co_await m_repository->get(kReminderTime)) {
        // Reads the two-digit form that setReminderTime() writes, such as "09:05".
        const QTime time = QTime::fromString(*v, QStringLiteral("HH:mm"));
        m_reminderTime = time.isValid() ? time : QTime(9, 0);
    }
    // A row id; anything else (or a blank) is the whole tree.
    if (const auto v = co_await m_repository->get(kOutlineZoom)) {
        // "42" gives node 42, while "12a" fails to convert and "0" is not above zero, so both mean
        // no zoom.
        bool ok = false;
        const qint64 id = v->toLongLong(&ok);
        m_zoomNodeId = ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
    }
    Q_EMIT changed();
}

// Takes key and value by value, so the coroutine owns them while the write is pending, even after
// the caller's strings are gone. The signal comes after the write; if the write throws, it is not
// sent.
QCoro::Task<> SettingsProvider::store(QString key, QString value)
{
    co_await m_repository->set(key, value);
    Q_EMIT changed();
}

// The pattern the other setters follow. An unchanged value costs neither a write nor a signal. The
// field changes before the write is awaited, so a second call made meanwhile compares with the new
// value.
QCoro::Task<> SettingsProvider::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        co_return;
    m_themeMode = mode;
    co_await store(kThemeMode, themeModeName(mode));
}

QCoro::Task<> SettingsProvider::setFontSize(FontSize size)
{
    if (size == m_fontSize)
        co_return;
    m_fontSize = size;
    co_await store(kFontSize, fontSizeName(size));
}

QCoro::Task<> SettingsProvider::setSplitInLandscape(bool flag)
{
    if (flag == m_splitInLandscape)
        co_return;
    m_splitInLandscape = flag;
    co_await store(kSplit, boolText(flag));
}

QCoro::Task<> SettingsProvider::setAutoSync(bool flag)
{
    if (flag == m_autoSync)
        co_return;
    m_autoSync = flag;
    co_await store(kAutoSync, boolText(flag));
}

QCoro::Task<> SettingsProvider::setHyperlinksEnabled(bool flag)
{
    if (flag == m_hyperlinksEnabled)
        co_return;
    m_hyperlinksEnabled = flag;
    co_await store(kHyperlinks, boolText(flag));
}

QCoro::Task<> SettingsProvider::setCompactRows(bool flag)
{
    if (flag == m_compactRows)
        co_return;
    m_compactRows = flag;
    co_await store(kCompactRows, boolText(flag));
}

QCoro::Task<> SettingsProvider::setHideCompleted(bool flag)
{
    if (flag == m_hideCompleted)
        co_return;
    m_hideCompleted = flag;
    co_await store(kHideCompleted, boolText(flag));
}

// A QCoro task runs at once up to its first suspension, so the getter already returns the new
// value when one of these functions returns, while changed() may still be to come.
void SettingsProvider::changeThemeMode(ThemeMode mode) { detach(setThemeMode(mode)); }
void SettingsProvider::changeFontSize(FontSize size) { detach(setFontSize(size)); }
void SettingsProvider::changeSplitInLandscape(bool flag) { detach(setSplitInLandscape(flag)); }
void SettingsProvider::changeAutoSync(bool flag) { detach(setAutoSync(flag)); }
void SettingsProvider::changeHyperlinksEnabled(bool flag) { detach(setHyperlinksEnabled(flag)); }
void SettingsProvider::changeCompactRows(bool flag) { detach(setCompactRows(flag)); }
void SettingsProvider::changeHideCompleted(bool flag) { detach(setHideCompleted(flag)); }

// No id is stored as a blank, which load() does not accept as a number and so reads back as no
// zoom.
QCoro::Task<> SettingsProvider::setZoomNodeId(std::optional<qint64> id)
{
    if (id == m_zoomNodeId)
        co_return;
    m_zoomNodeId = id;
    // A local rather than a temporary in the awaited call (GCC 12 rule, CONTRIBUTING.md).
    const QString value = id ? QString::number(*id) : QString();
    co_await store(kOutlineZoom, value);
}

QCoro::Task<> SettingsProvider::setRemindersEnabled(bool flag)
{
    if (flag == m_remindersEnabled)
        co_return;
    m_remindersEnabled = flag;
    co_await store(kReminders, boolText(flag));
}

QCoro::Task<> SettingsProvider::setReminderTime(QTime time)
{
    if (!time.isValid())
        co_return;
    // Drops seconds, since the stored text has only hours and minutes; memory then agrees with
    // what a later load() reads. With 09:00 set, a call with 09:00:30 becomes 09:00 and ends at
    // the next test without a write.
    time = QTime(time.hour(), time.minute());
    if (time == m_reminderTime)
        co_return;
    m_reminderTime = time;
    // Named before the await: GCC 12 mishandles temporaries inside an awaited expression.
    QString text = time.toString(QStringLiteral("HH:mm"));
    auto pending = store(kReminderTime, std::move(text));
    co_await std::move(pending);
}

void SettingsProvider::changeRemindersEnabled(bool flag) { detach(setRemindersEnabled(flag)); }

// Surrounding blanks and a one-digit hour are accepted: " 9:05 " becomes 09:05 and is stored as
// "09:05". True means that the text was a valid time, not that it has been saved, because the
// write goes on after the return.
bool SettingsProvider::changeReminderTime(const QString &text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        return false;
    detach(setReminderTime(time));
    return true;
}

} // namespace twiglore
