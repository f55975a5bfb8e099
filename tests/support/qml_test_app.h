#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QTemporaryDir>

class QQmlEngine;

namespace twiglore {
class NodeRepository;
class SettingsProvider;
class SettingsRepository;
class Theme;
class TreeProvider;
class TwigloreApp;
} // namespace twiglore

namespace twiglore::test {

/// The application root the Qt Quick tests run against: a database in a temporary folder, the tree
/// over it, the settings, the theme and `TwigloreApp`, made the way `main` makes them. Call
/// `start` from the set-up's applicationAvailable() and `attach` from its qmlEngineAvailable().
class QmlTestApp : public QObject
{
    Q_OBJECT

public:
    QmlTestApp();
    ~QmlTestApp() override;

    /// Opens the store and builds the root; `seed` runs on the repository before the tree exists.
    void start(const std::function<void(NodeRepository &)> &seed = {});
    /// Lets the engine find the compiled-in `Twiglore` module.
    static void attach(QQmlEngine *engine);

    NodeRepository *repository() const { return m_repository; }

private:
    QTemporaryDir m_dir;
    NodeRepository *m_repository = nullptr;
    TreeProvider *m_tree = nullptr;
    std::unique_ptr<SettingsRepository> m_settingsRepository;
    SettingsProvider *m_settings = nullptr;
    Theme *m_theme = nullptr;
    TwigloreApp *m_app = nullptr;
};

} // namespace twiglore::test
