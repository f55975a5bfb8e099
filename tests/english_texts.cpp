// Compiled into every test: the English plural forms ("Imported 1 node.") are installed before a
// test starts, as the app and the CLI do, and nothing follows the machine's language.

#include <QCoreApplication>

#include "app/translations.h"

namespace {

void installEnglish()
{
    twiglore::installTranslations(QCoreApplication::instance(), {});
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installEnglish)
