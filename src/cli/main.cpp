// twiglore-cli: the headless companion of the app, on the same code paths.

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include "app/translations.h"
#include "cli/cli.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Twiglore"));
    QCoreApplication::setOrganizationName(QStringLiteral("Twiglore"));
    // The tool speaks English, and so do the messages of the code it shares with the app.
    twiglore::installTranslations(&app, {});
    // stdout and stderr belong to the command's own answers; the program's diagnostics stay quiet
    // unless asked for with QT_LOGGING_RULES (for example "twiglore.*.debug=true").
    QLoggingCategory::setFilterRules(QStringLiteral("twiglore.*.debug=false\ntwiglore.*.info=false"));
    QTimer::singleShot(0, [&app]() -> void {
        [](QCoreApplication *a) -> QCoro::Task<> {
            const int code = co_await twiglore::cli::run(a->arguments());
            a->exit(code);
        }(&app);
    });
    return app.exec();
}
