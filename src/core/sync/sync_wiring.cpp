#include "sync_wiring.h"

#include "settings/settings_provider.h"
#include "store/node_repository.h"
#include "sync_manager.h"

namespace twiglore {

SyncWiring::SyncWiring(SyncManager *manager, NodeRepository *repository, SettingsProvider *settings,
                       std::function<void()> reloadTree, QObject *parent)
    : QObject(parent), m_manager(manager), m_repository(repository), m_settings(settings),
      m_reloadTree(std::move(reloadTree))
{
}

void SyncWiring::start()
{
    if (m_started || !m_manager || !m_repository)
        return;
    m_started = true;

    connect(m_manager, &SyncManager::remoteApplied, this, [this] {
        if (m_reloadTree)
            m_reloadTree();
    });
    connect(m_repository, &NodeRepository::localChange, this, &SyncWiring::onLocalChange);
    // A merge of remote and local changes is pushed like an edit.
    connect(m_manager, &SyncManager::mergedRowsWaiting, this, &SyncWiring::onLocalChange);

    if (m_manager->isAuthenticated()) {
        m_manager->startRealtime();
        // Pull, then push what was edited while the program was not running (or offline).
        if (m_settings && m_settings->autoSync())
            m_manager->startSyncNow();
    }
}

void SyncWiring::onLocalChange()
{
    // Both conditions are read per change, so switching automatic sync on or signing in later
    // takes effect without a restart.
    if (!m_manager || !m_settings || !m_settings->autoSync())
        return;
    if (m_manager->isAuthenticated())
        m_manager->syncDebounced();
}

} // namespace twiglore
