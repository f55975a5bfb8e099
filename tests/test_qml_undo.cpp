// Runs the Qt Quick tests of a message's Undo (tests/qml/undo/tst_*.qml) against a real
// application root over a seeded database in a temporary folder.

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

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
        // Two notes to delete and move, a task to tick in between, and a folder to move into.
        m_app.start([](NodeRepository &repository) {
            for (const char *title : {"Alpha", "Beta", "Errand", "Folder"}) {
                auto node = TreeNode::create(QString::fromLatin1(title));
                node->isTask = node->title == QLatin1String("Errand");
                test::await(repository.insertNode(node));
            }
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine) { test::QmlTestApp::attach(engine); }

private:
    test::QmlTestApp m_app;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/undo) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_undo, Setup)

#include "test_qml_undo.moc"
