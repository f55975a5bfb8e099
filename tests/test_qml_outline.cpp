// Runs the outline's Qt Quick tests (tests/qml/outline/tst_*.qml) against a real application
// root over a seeded database in a temporary folder.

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
        // The rows the tests drag around: three roots, the first with one child.
        m_app.start([](NodeRepository &repository) {
            for (const char *title : {"Alpha", "Beta", "Gamma"}) {
                auto node = TreeNode::create(QString::fromLatin1(title));
                const qint64 id = test::await(repository.insertNode(node));
                if (node->title == QLatin1String("Alpha")) {
                    auto child = TreeNode::create(QStringLiteral("Alpha child"));
                    child->parentId = id;
                    test::await(repository.insertNode(child));
                }
            }
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine) { test::QmlTestApp::attach(engine); }

private:
    test::QmlTestApp m_app;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/outline) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_outline, Setup)

#include "test_qml_outline.moc"
