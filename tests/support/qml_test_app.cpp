/*
 * Builds the objects in the order they depend on each other: data folder, repositories, loaded
 * settings, seeded tree, then theme and application root. Most of them are children of this
 * object, so they live as long as it does.
 */
#include "qml_test_app.h"

#include <QQmlEngine>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "tree/tree_provider.h"

namespace twiglore::test {

QmlTestApp::QmlTestApp()
{
    // Before the application object exists, so the controls pick the style the app uses.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
}

// Defined here because the header knows `SettingsRepository` by a forward declaration, and its
// `unique_ptr` needs the full type to delete it.
QmlTestApp::~QmlTestApp() = default;

void QmlTestApp::start(const std::function<void(NodeRepository &)> &seed)
{
    // Must come before the helper is first used for a repository, so that the tests work in the
    // temporary folder.
    DatabaseHelper::setDataDirectory(m_dir.path());
    m_repository = new NodeRepository(&DatabaseHelper::instance(), this);
    m_settingsRepository = std::make_unique<SettingsRepository>(&DatabaseHelper::instance());
    m_settings = new SettingsProvider(m_settingsRepository.get(), this);
    test::await(m_settings->load());
    if (seed)
        seed(*m_repository);
    m_tree = new TreeProvider(m_repository, this);
    m_theme = new Theme(m_settings, this);
    m_app = new TwigloreApp(m_settings, m_theme, m_dir.path(), this);
    m_app->setTree(m_tree);
}

void QmlTestApp::attach(QQmlEngine *engine)
{
    engine->addImportPath(QStringLiteral("qrc:/"));
}

} // namespace twiglore::test
