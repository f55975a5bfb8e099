#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace twiglore {

namespace {

const QString kDirectory = QStringLiteral(":/i18n");

// Installs `translator` when `loaded`; otherwise drops it.
bool install(QCoreApplication *app, QTranslator *translator, bool loaded)
{
    if (loaded && app->installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace

QStringList systemLanguages()
{
    QStringList languages;
    // "de:en_GB"; Qt itself passes over it when LC_ALL/LC_MESSAGES/LANG say "C" or are unset.
    for (const QString &language : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (language != QLatin1String("C") && language != QLatin1String("POSIX"))
            languages << language;
    }
    languages << QLocale::system().uiLanguages();
    return languages;
}

void installTranslations(QCoreApplication *app, const QStringList &languages)
{
    // Texts that show a count are written "%n node(s)"; English needs its own plural forms, which
    // also serve every language that has no translation yet.
    auto *english = new QTranslator(app);
    install(app, english, english->load(QStringLiteral("twiglore_en"), kDirectory));

    for (const QString &language : languages) {
        const QLocale locale(language);
        // The C locale stands for "no preference"; English is already there.
        if (locale.language() == QLocale::C || locale.language() == QLocale::English)
            return;
        // Installed later means asked first: the user's language wins where it has a text.
        auto *own = new QTranslator(app);
        if (!install(app, own, own->load(locale, QStringLiteral("twiglore"), QStringLiteral("_"), kDirectory)))
            continue;
        // Qt's own texts (the buttons of its file dialogs), when the system has them.
        const QString qtDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const QString &module : {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")}) {
            auto *qt = new QTranslator(app);
            install(app, qt, qt->load(locale, module, QStringLiteral("_"), qtDirectory));
        }
        return;
    }
}

} // namespace twiglore
