// Runs the Qt Quick tests of repeating tasks and reminders as the user meets them
// (tests/qml/repeat/tst_*.qml) against a real application root over a seeded database: a tick
// from the tasks page taken back with the message's Undo, and a reminder on a desktop with
// neither a notification service nor a tray.

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "app/system_tray.h"
#include "app/twiglore_app.h"
#include "model/async.h"
#include "model/logging.h"
#include "qml_test_app.h"
#include "screens/task_reminders.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "test_support.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

namespace {

/// A desktop without a tray.
class NoTray : public SystemTray
{
public:
    bool isAvailable() const override { return false; }
    void showIcon() override {}
    bool showMessage(const QString &, const QString &) override { return false; }
};

/// No notification service.
class NoService : public TaskNotifier
{
public:
    bool notify(const QString &, const QString &) override { return false; }
};

} // namespace

/// What the QML tests read from the store and start by hand (`Probe` in module TwigloreTest).
class Probe : public QObject
{
    Q_OBJECT

public:
    explicit Probe(NodeRepository *repository) : m_repository(repository) {}

    /// The stored due date, completion and page of the node titled `title`, as one text.
    Q_INVOKABLE QString taskState(const QString &title) const
    {
        const QList<Row> rows = m_repository->helper().connection().query(
            QStringLiteral("SELECT due_date, completed, quote(content) AS page FROM nodes WHERE title = ?"), {title});
        if (rows.isEmpty())
            return QString();
        const Row &row = rows.first();
        return row.value(QStringLiteral("due_date")).toString() + QLatin1Char('|') + row.value(QStringLiteral("completed")).toString()
            + QLatin1Char('|') + row.value(QStringLiteral("page")).toString();
    }

    /// The day's reminder, on a desktop with neither a notification service nor a tray.
    Q_INVOKABLE void remind()
    {
        if (!m_presence) {
            m_presence = new TrayPresence(&m_tray, &m_service, TwigloreApp::instance(), this);
            m_presence->start();
            m_reminders = new TaskReminders(m_repository, nullptr, m_presence->notifier(), this);
            m_reminders->setClock([] { return QDateTime(QDate::currentDate(), QTime(10, 0)); });
            connect(m_reminders, &TaskReminders::openTasksRequested, TwigloreApp::instance(), &TwigloreApp::tasksRequested);
        }
        detachTask(m_reminders->check(), lcTasksScreen, "the test's reminder failed:");
    }

private:
    NodeRepository *m_repository;
    NoTray m_tray;
    NoService m_service;
    TrayPresence *m_presence = nullptr;
    TaskReminders *m_reminders = nullptr;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // A daily task due yesterday with a page, and a plain one due today.
        m_app.start([](NodeRepository &repository) {
            const QDate today = QDate::currentDate();
            auto bins = TreeNode::create(QStringLiteral("Take out the bins"));
            bins->isTask = true;
            bins->content = QStringLiteral("Both bins");
            bins->dueDate = DateTime::localMidnight(today.addDays(-1)).toUtc();
            bins->repeatRule = QStringLiteral("FREQ=DAILY");
            test::await(repository.insertNode(bins, QStringLiteral("Both bins")));
            auto rent = TreeNode::create(QStringLiteral("Pay rent"));
            rent->isTask = true;
            rent->dueDate = DateTime::localMidnight(today).toUtc();
            test::await(repository.insertNode(rent));
        });
        m_probe = std::make_unique<Probe>(m_app.repository());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        test::QmlTestApp::attach(engine);
        QJSEngine::setObjectOwnership(m_probe.get(), QJSEngine::CppOwnership);
        qmlRegisterSingletonInstance("TwigloreTest", 1, 0, "Probe", m_probe.get());
    }

private:
    test::QmlTestApp m_app;
    std::unique_ptr<Probe> m_probe;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/repeat) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_repeat, Setup)

#include "test_qml_repeat.moc"
