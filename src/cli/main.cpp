// twiglore-cli: the headless companion of the app, on the same code paths.

#include <QCoreApplication>
#include <QTimer>

#include "cli/cli.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Twiglore"));
    QCoreApplication::setOrganizationName(QStringLiteral("Twiglore"));
    QTimer::singleShot(0, [&app]() -> void {
        [](QCoreApplication *a) -> QCoro::Task<> {
            const int code = co_await twiglore::cli::run(a->arguments());
            a->exit(code);
        }(&app);
    });
    return app.exec();
}
