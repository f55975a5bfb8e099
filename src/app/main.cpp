// The composition root: creates the long-lived objects in start-up order and shows the window.

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/QQmlExtensionPlugin>

#include "app/command_line.h"
#include "app/cursor_blink.h"
#include "app/single_instance.h"
#include "app/startup_trace.h"
#include "app/system_tray.h"
#include "app/translations.h"
#include "app/theme.h"
#include "app/twiglore_app.h"
#include "model/errors.h"
#include "screens/task_reminders.h"
#include "settings/settings_provider.h"
#include "store/backups.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_bootstrap.h"
#include "sync/sync_manager.h"
#include "sync/sync_wiring.h"
#include "desktop_system_tray.h"
#include "tree/tree_provider.h"
#include "model/logging.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)
using namespace twiglore;

namespace {

struct Shell
{
    NodeRepository *repository = nullptr;
    TreeProvider *tree = nullptr;
    SettingsRepository *settingsRepository = nullptr;
    SettingsProvider *settings = nullptr;
    std::optional<SyncBootstrap> sync;
    Theme *theme = nullptr;
    TwigloreApp *root = nullptr;
    QQmlApplicationEngine *engine = nullptr;
    StartupTrace *trace = nullptr;
    /// A tree file named on the command line, offered for import once the window shows.
    QString file;
    /// --quick-capture: the window opens with the quick capture dialog.
    bool captureWanted = false;
};

// Shows why the app cannot run, in a window of its own, and quits when it closes.
void showStartupError(QQmlApplicationEngine &engine, const QString &heading, const QString &message)
{
    engine.setInitialProperties({{QStringLiteral("heading"), heading}, {QStringLiteral("message"), message}});
    engine.load(QUrl(QStringLiteral("qrc:/Twiglore/qml/StartupError.qml")));
    if (engine.rootObjects().isEmpty())
        QCoreApplication::exit(1);
}

// A later start on the same data folder handed over: bring this window to the front.
void raiseWindow(QQmlApplicationEngine &engine)
{
    for (QObject *object : engine.rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(object)) {
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->requestActivate();
            return;
        }
    }
}

QCoro::Task<> startUp(Shell *shell)
{
    // The first read opens, creates or migrates the database file; a failure leaves the file as it was.
    try {
        co_await shell->settings->load();
    } catch (const std::exception &e) {
        qCCritical(lcApp) << "start-up failed:" << e.what();
        showStartupError(*shell->engine, QCoreApplication::translate("Startup", "Twiglore could not open its database."),
                         QCoreApplication::translate("Startup", "%1\n\nThe file was left unchanged: %2")
                             .arg(errorText(e), QDir::toNativeSeparators(DatabaseHelper::instance().filePath())));
        co_return;
    }
    // The day's first start keeps a copy of the database as it was, before sync changes anything;
    // a failure costs only that. The copy's check may be the first to find the store damaged,
    // which the window says once it is there.
    bool damagedAtStart = false;
    SqliteConnection::setDamageListener([&damagedAtStart](const QString &path) {
        if (path == DatabaseHelper::instance().filePath())
            damagedAtStart = true;
    });
    try {
        Backups(&DatabaseHelper::instance()).makeDaily(false);
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "no backup made today:" << e.what();
    }
    SqliteConnection::setDamageListener({});
    try {
        // Old trash entries go, and the page history is thinned out.
        co_await shell->repository->cleanAtStart();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "trash and history not cleaned:" << e.what();
    }
    try {
        // Cloud sync: the engine and its backend, or none when no backend is configured.
        shell->sync = co_await SyncBootstrap::initialize(shell->repository);
    } catch (const std::exception &e) {
        qCCritical(lcApp) << "start-up failed:" << e.what();
        showStartupError(*shell->engine, QCoreApplication::translate("Startup", "Twiglore could not start cloud sync."), errorText(e));
        co_return;
    }

    if (shell->sync) {
        auto *wiring = new SyncWiring(shell->sync->manager, shell->repository, shell->settings,
                                      shell->tree->reloader(), qApp);
        wiring->start();
    }

    shell->theme = new Theme(shell->settings, qApp);
    shell->root = new TwigloreApp(shell->settings, shell->theme, DatabaseHelper::dataDirectory(), qApp);
    shell->root->setTree(shell->tree);
    shell->root->setWriteRefusal(DatabaseHelper::instance().writeRefusal());
    SqliteConnection::setDamageListener([root = shell->root](const QString &path) {
        qCCritical(lcApp) << "the database file is damaged:" << path;
        if (path == DatabaseHelper::instance().filePath())
            root->reportDamagedStore();
    });
    Backups::onRestored(&DatabaseHelper::instance(), shell->root, [root = shell->root] { root->clearDamageReport(); });
    if (damagedAtStart)
        shell->root->reportDamagedStore();
    if (shell->sync)
        shell->root->setSync(shell->sync->manager, shell->sync->backend);
    // Long work shows how far it has come in the settings screen and the sync panel.
    DatabaseHelper::instance().setProgressListener(shell->root->longWork()->listener());
    if (shell->sync) {
        QObject::connect(shell->sync->manager, &SyncManager::progress, shell->root->longWork(), &LongWorkStatus::report);
        shell->sync->manager->setCancelToken(shell->root->longWork()->cancelToken());
    }
    // Waits in the root object until the outline screen has shown the tree.
    shell->root->openFileFromCommandLine(shell->file);
    if (shell->captureWanted)
        shell->root->requestCapture();
    // The tray icon where the desktop has a tray. The daily reminder of the tasks due that day goes
    // through the desktop's notification service, else the tray's balloon, else the window.
    auto *tray = new TrayPresence(new DesktopSystemTray(qApp), new DbusTaskNotifier(qApp), shell->root, qApp);
    tray->start();
    auto *reminders = new TaskReminders(shell->repository, shell->settings, tray->notifier(), qApp);
    QObject::connect(reminders, &TaskReminders::openTasksRequested, shell->root, &TwigloreApp::tasksRequested);
    reminders->start();

    shell->engine->addImportPath(QStringLiteral("qrc:/"));
    shell->engine->load(QUrl(QStringLiteral("qrc:/Twiglore/qml/Main.qml")));
    if (shell->engine->rootObjects().isEmpty()) {
        QCoreApplication::exit(1);
        co_return;
    }
    shell->trace->watch(qobject_cast<QQuickWindow *>(shell->engine->rootObjects().constFirst()), shell->tree);
    // Rows that an older file or cut-short bulk work left out of the search index are indexed in
    // the background once the outline is on screen; search reads every row until then.
    DatabaseHelper::instance().scheduleSearchIndexCatchUp(std::chrono::seconds(2));
}

} // namespace

int main(int argc, char *argv[])
{
    StartupTrace trace;
    // --help and --version answer before any window system is needed (a terminal without a display).
    {
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        const AppCommandLine early = parseAppCommandLine(raw);
        if (early.showHelp || early.showVersion) {
            QTextStream(stdout) << (early.showHelp ? appHelpText() : versionLine() + QLatin1Char('\n'));
            return 0;
        }
    }

    // QApplication rather than QGuiApplication: the tray icon is a Qt Widgets class.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Twiglore"));
    QGuiApplication::setOrganizationName(QStringLiteral("Twiglore"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TWIGLORE_VERSION));
    // The user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; the display language on Windows).
    installTranslations(&app, systemLanguages());
    // The desktop entry's name: window managers match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.twiglore.Twiglore"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Twiglore/assets/branding/Twiglore1024.png")));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // A window left alone draws nothing: text cursors stop blinking after a quiet while.
    CursorBlinkLimit cursorBlink;

    // Qt has taken its own options (-platform, -style, …) out of arguments() by now.
    const AppCommandLine commandLine = parseAppCommandLine(app.arguments());
    if (!commandLine.error.isEmpty()) {
        qCritical().noquote() << commandLine.error;
        return 2;
    }
    if (!commandLine.dataDirectory.isEmpty())
        DatabaseHelper::setDataDirectory(commandLine.dataDirectory);

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::exit, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    engine.addImportPath(QStringLiteral("qrc:/"));

    // One window per data folder: a second start hands its arguments to the first and quits.
    auto *instance = new LocalSingleInstance(DatabaseHelper::dataDirectory(), &app);
    // What the running window needs is the file to offer for import, already made absolute here.
    QStringList forwarded = commandLine.file.isEmpty() ? QStringList() : QStringList{commandLine.file};
    if (commandLine.quickCapture)
        forwarded.append(quickCaptureArgument());
    switch (instance->claim(forwarded)) {
    case SingleInstance::Claim::HandedOver:
        return 0;
    case SingleInstance::Claim::Refused:
        showStartupError(engine, QCoreApplication::translate("Startup", kAlreadyRunningMessage),
                         QCoreApplication::translate("Startup", "Close it first, or start Twiglore with another data folder.\n\nData folder: %1")
                             .arg(QDir::toNativeSeparators(DatabaseHelper::dataDirectory())));
        return app.exec();
    case SingleInstance::Claim::ReadOnly:
        // Nobody can write there, so nobody else can change what this window shows: it opens the
        // store for reading and says why it cannot be changed.
    case SingleInstance::Claim::First:
        break;
    }

    // Start-up order: change source and repository, tree state, settings, then the awaited steps.
    Shell shell;
    shell.engine = &engine;
    shell.trace = &trace;
    shell.repository = new NodeRepository(&DatabaseHelper::instance(), &app);
    shell.tree = new TreeProvider(shell.repository, &app);
    shell.settingsRepository = new SettingsRepository(&DatabaseHelper::instance());
    shell.settings = new SettingsProvider(shell.settingsRepository, &app);
    shell.file = commandLine.file;
    shell.captureWanted = commandLine.quickCapture;
    // A later start on this folder: its window comes to the front, and a file it was given is
    // offered for import (the mode sheet first), as at start-up.
    QObject::connect(instance, &SingleInstance::activated, &engine,
                     [&engine, &shell](const QStringList &arguments, const QString &workingDirectory) {
                         raiseWindow(engine);
                         for (const QString &argument : arguments) {
                             if (argument == quickCaptureArgument()) {
                                 if (shell.root)
                                     shell.root->requestCapture();
                                 else
                                     shell.captureWanted = true;
                                 continue;
                             }
                             const QString path = QDir(workingDirectory).absoluteFilePath(argument);
                             if (shell.root)
                                 shell.root->openFileFromCommandLine(path);
                             else
                                 shell.file = path; // start-up offers it once the root exists
                         }
                     });

    startUp(&shell);
    return app.exec();
}
