// Runs the tasks page's Qt Quick tests (tests/qml/tasks/tst_*.qml) against a real application
// root over a seeded database in a temporary folder.

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "model/timestamps.h"
#include "qml_test_app.h"
#include "store/node_repository.h"
#include "test_support.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // Far more tasks than fit on the page: 100 overdue under "Garden", 100 due today under
        // "Work" and 100 undated at the top level.
        m_app.start([](NodeRepository &repository) {
            const QDate today = QDate::currentDate();
            const auto add = [&](const QString &title, std::optional<qint64> parent, bool task,
                                 std::optional<DateTime> due) {
                auto node = TreeNode::create(title);
                node->parentId = parent;
                node->isTask = task;
                node->dueDate = due;
                return test::await(repository.insertNode(node));
            };
            const qint64 garden = add(QStringLiteral("Garden"), std::nullopt, false, std::nullopt);
            const qint64 work = add(QStringLiteral("Work"), std::nullopt, false, std::nullopt);
            for (int i = 0; i < 100; ++i) {
                add(QStringLiteral("Weed %1").arg(i), garden, true, DateTime::localMidnight(today.addDays(-1)));
                add(QStringLiteral("Mail %1").arg(i), work, true, DateTime::localMidnight(today));
                add(QStringLiteral("Someday %1").arg(i), std::nullopt, true, std::nullopt);
            }
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine) { test::QmlTestApp::attach(engine); }

private:
    test::QmlTestApp m_app;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/tasks) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_tasks, Setup)

#include "test_qml_tasks.moc"
