#pragma once

#include <QStringList>

class QCoreApplication;

namespace twiglore {

/// The user's languages, best first ("de-DE", "de", …): GNU's LANGUAGE list, which counts even
/// under the "C" locale many systems start with, then the system locale's own list.
QStringList systemLanguages();

/// Installs the program's translations on `app`: the English plural forms ("1 node", "2 nodes")
/// always, and on top the translation for the first of `languages` that has one, with Qt's own
/// texts in that language where the system has them. English (or an empty list) adds nothing.
void installTranslations(QCoreApplication *app, const QStringList &languages);

} // namespace twiglore
