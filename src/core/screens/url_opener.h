#pragma once

#include <QUrl>

namespace twiglore {

/// Hands an address to the application the desktop registers for it (the web browser).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    /// False when the desktop could not open it.
    virtual bool openUrl(const QUrl &url) = 0;
};

/// The desktop's own handler (QDesktopServices).
class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
    /// The instance screens use unless a test gives them another.
    static DesktopUrlOpener &instance();
};

} // namespace twiglore
