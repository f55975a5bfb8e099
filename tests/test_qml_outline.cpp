// Runs the outline's Qt Quick tests (tests/qml/outline/tst_*.qml) against a real application
// root over a seeded database in a temporary folder.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "tree/tree_provider.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

class Setup : public QObject
{
    Q_OBJECT

public:
    Setup() = default;

public Q_SLOTS:
    void applicationAvailable()
    {
        DatabaseHelper::setDataDirectory(m_dir.path());
        m_repository = new NodeRepository(&DatabaseHelper::instance(), this);
        m_tree = new TreeProvider(m_repository, this);
        m_settingsRepository = std::make_unique<SettingsRepository>(&DatabaseHelper::instance());
        m_settings = new SettingsProvider(m_settingsRepository.get(), this);
        test::await(m_settings->load());
        // The rows the tests drag around: three roots, the first with one child.
        for (const char *title : {"Alpha", "Beta", "Gamma"}) {
            auto node = TreeNode::create(QString::fromLatin1(title));
            const qint64 id = test::await(m_repository->insertNode(node));
            if (node->title == QLatin1String("Alpha")) {
                auto child = TreeNode::create(QStringLiteral("Alpha child"));
                child->parentId = id;
                test::await(m_repository->insertNode(child));
            }
        }
        m_theme = new Theme(m_settings, this);
        m_app = new TwigloreApp(m_settings, m_theme, m_dir.path(), this);
        m_app->setTree(m_tree);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

private:
    QTemporaryDir m_dir;
    NodeRepository *m_repository = nullptr;
    TreeProvider *m_tree = nullptr;
    std::unique_ptr<SettingsRepository> m_settingsRepository;
    SettingsProvider *m_settings = nullptr;
    Theme *m_theme = nullptr;
    TwigloreApp *m_app = nullptr;
};

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    Setup setup;
    // The compiler may have been given this file relative to the build folder, one above ours.
    QString source = QStringLiteral(__FILE__);
    if (QFileInfo(source).isRelative())
        source = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteDir().absoluteFilePath(QStringLiteral("../") + source);
    const QString sources = QFileInfo(source).absolutePath() + QStringLiteral("/qml/outline");
    return quick_test_main_with_setup(argc, argv, "qml_outline", qPrintable(sources), &setup);
}

#include "test_qml_outline.moc"
