// Runs the search page's Qt Quick tests (tests/qml/search/tst_*.qml): real keys in a real window
// over a seeded database in a temporary folder.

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
        // "Seed plan" lies two levels down, under collapsed rows.
        m_app.start([](NodeRepository &repository) {
            const auto add = [&](const QString &title, std::optional<qint64> parent, const QString &text) {
                auto node = TreeNode::create(title);
                node->parentId = parent;
                if (!text.isEmpty())
                    node->content = text;
                return test::await(repository.insertNode(node, text));
            };
            const qint64 home = add(QStringLiteral("Home"), std::nullopt, {});
            const qint64 garden = add(QStringLiteral("Garden"), home, {});
            add(QStringLiteral("Seed plan"), garden, QStringLiteral("Buy seeds, then plant them in the garden. More seeds later."));
            add(QStringLiteral("Seedbed"), std::nullopt, QStringLiteral("seeds garden mix"));
            add(QStringLiteral("Garden tools"), std::nullopt, {});
            add(QStringLiteral("Kitchen"), std::nullopt, {});
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine) { test::QmlTestApp::attach(engine); }

private:
    test::QmlTestApp m_app;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/search) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_search, Setup)

#include "test_qml_search.moc"
