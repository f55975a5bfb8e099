/*
 * Passes an address to QDesktopServices through one shared, lazily created opener that screens can
 * use.
 */
#include "url_opener.h"

#include <QDesktopServices>

namespace twiglore {

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

DesktopUrlOpener &DesktopUrlOpener::instance()
{
    static DesktopUrlOpener opener;
    return opener;
}

} // namespace twiglore
