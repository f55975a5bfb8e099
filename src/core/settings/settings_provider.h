#pragma once

#include <optional>

#include <QCoroTask>
#include <QObject>
#include <QTime>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

class SettingsRepository;

/// The user's five preferences, held in memory with their defaults, loaded once at start-up and
/// stored as each one changes. Screens and the application root rebuild when it notifies.
class SettingsProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

    /// Follow the system, always light or always dark.
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    /// Text size of the whole application.
    Q_PROPERTY(FontSize fontSize READ fontSize NOTIFY changed)
    /// Show the editor beside the outline when the window is wider than tall.
    Q_PROPERTY(bool splitInLandscape READ splitInLandscape NOTIFY changed)
    /// Local changes start a debounced sync, and start-up pulls.
    Q_PROPERTY(bool autoSync READ autoSync NOTIFY changed)
    /// Web addresses in pages are underlined and can be opened.
    Q_PROPERTY(bool hyperlinksEnabled READ hyperlinksEnabled NOTIFY changed)
    /// Outline rows 32 px high with 20 px per level instead of 48 and 24.
    Q_PROPERTY(bool compactRows READ compactRows NOTIFY changed)
    /// The outline leaves completed tasks out ("Hide completed" in its More menu).
    Q_PROPERTY(bool hideCompleted READ hideCompleted NOTIFY changed)
    /// 0.9, 1.0 or 1.2 for small, medium and large text.
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    /// The daily reminder of the tasks due that day is on.
    Q_PROPERTY(bool remindersEnabled READ remindersEnabled NOTIFY changed)
    /// When it comes, as "HH:mm" (09:00 by default).
    Q_PROPERTY(QString reminderTimeText READ reminderTimeText NOTIFY changed)
    /// Id of the node the outline was last zoomed into on this device, or -1.
    Q_PROPERTY(qint64 zoomNodeId READ zoomNodeIdOrNone NOTIFY changed)

public:
    enum class ThemeMode {
        System,
        Light,
        Dark
    };
    Q_ENUM(ThemeMode)
    enum class FontSize {
        Small,
        Medium,
        Large
    };
    Q_ENUM(FontSize)

    explicit SettingsProvider(SettingsRepository *repository, QObject *parent = nullptr);

    ThemeMode themeMode() const { return m_themeMode; }
    FontSize fontSize() const { return m_fontSize; }
    bool splitInLandscape() const { return m_splitInLandscape; }
    bool autoSync() const { return m_autoSync; }
    bool hyperlinksEnabled() const { return m_hyperlinksEnabled; }
    bool compactRows() const { return m_compactRows; }
    bool hideCompleted() const { return m_hideCompleted; }
    double textScale() const;
    bool remindersEnabled() const { return m_remindersEnabled; }
    QTime reminderTime() const { return m_reminderTime; }
    QString reminderTimeText() const { return m_reminderTime.toString(QStringLiteral("HH:mm")); }
    /// The outline's zoom, kept across restarts; this device's own (node ids are the device's).
    std::optional<qint64> zoomNodeId() const { return m_zoomNodeId; }
    qint64 zoomNodeIdOrNone() const { return m_zoomNodeId.value_or(-1); }

    /// Reads every key, one at a time, then notifies once.
    QCoro::Task<> load();

    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> setFontSize(FontSize size);
    QCoro::Task<> setSplitInLandscape(bool flag);
    QCoro::Task<> setAutoSync(bool flag);
    QCoro::Task<> setHyperlinksEnabled(bool flag);
    QCoro::Task<> setCompactRows(bool flag);
    QCoro::Task<> setHideCompleted(bool flag);
    QCoro::Task<> setRemindersEnabled(bool flag);
    /// A time of day; an invalid one changes nothing.
    QCoro::Task<> setReminderTime(QTime time);
    /// Nothing: the whole tree.
    QCoro::Task<> setZoomNodeId(std::optional<qint64> id);

    // Fire-and-forget forms for QML; a failed write is logged and leaves the value unannounced.
    Q_INVOKABLE void changeThemeMode(twiglore::SettingsProvider::ThemeMode mode);
    Q_INVOKABLE void changeFontSize(twiglore::SettingsProvider::FontSize size);
    Q_INVOKABLE void changeSplitInLandscape(bool flag);
    Q_INVOKABLE void changeAutoSync(bool flag);
    Q_INVOKABLE void changeHyperlinksEnabled(bool flag);
    Q_INVOKABLE void changeCompactRows(bool flag);
    Q_INVOKABLE void changeHideCompleted(bool flag);
    Q_INVOKABLE void changeRemindersEnabled(bool flag);
    /// "HH:mm"; false (and nothing changes) for any other text.
    Q_INVOKABLE bool changeReminderTime(const QString &text);

    static QString themeModeName(ThemeMode mode);
    static QString fontSizeName(FontSize size);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> store(QString key, QString value);

    SettingsRepository *m_repository;
    ThemeMode m_themeMode = ThemeMode::System;
    FontSize m_fontSize = FontSize::Medium;
    bool m_splitInLandscape = false;
    bool m_autoSync = true;
    bool m_hyperlinksEnabled = true;
    bool m_compactRows = false;
    bool m_hideCompleted = false;
    bool m_remindersEnabled = true;
    QTime m_reminderTime{9, 0};
    std::optional<qint64> m_zoomNodeId;
};

} // namespace twiglore
