#pragma once

#include <optional>

#include <QObject>
#include <QTimer>

namespace twiglore {

/// What the desktop says about light and dark colours, and when that changes. Qt 6.4 has no
/// colour-scheme API of its own, so the platform's setting is read directly.
class ColorSchemeSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// True when the desktop prefers dark colours, false for light; nothing when it states no
    /// preference (the theme then goes by the palette).
    virtual std::optional<bool> prefersDark() const = 0;

Q_SIGNALS:
    /// The desktop's preference may have changed.
    void changed();
};

/// The running desktop's preference. Windows: the personalisation value "AppsUseLightTheme".
/// Linux: the desktop portal's appearance "color-scheme" (1 dark, 2 light), followed through its
/// change signal. Elsewhere, or when neither answers: no preference.
class DesktopColorSchemeSource : public ColorSchemeSource
{
    Q_OBJECT

public:
    explicit DesktopColorSchemeSource(QObject *parent = nullptr);

    std::optional<bool> prefersDark() const override { return m_prefersDark; }

    /// Takes a preference the platform reported (also from the portal helper).
    void setPreference(std::optional<bool> value);

private:
#ifdef Q_OS_WIN
    void readRegistry();
    QTimer m_poll;
#endif

    std::optional<bool> m_prefersDark;
};

} // namespace twiglore
