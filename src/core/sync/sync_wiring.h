#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

namespace twiglore {

class NodeRepository;
class SettingsProvider;
class SyncManager;

/// Start-up's links between the local store, the sync engine and the tree state, once a sync set
/// exists: remote changes reload the tree, local changes ask for a debounced run (automatic sync
/// on and a user signed in, judged per change), and a signed-in start begins listening to live
/// changes and, with automatic sync on, pulls. The links last as long as this object.
class SyncWiring : public QObject
{
    Q_OBJECT

public:
    SyncWiring(SyncManager *manager, NodeRepository *repository, SettingsProvider *settings,
               std::function<void()> reloadTree, QObject *parent = nullptr);

    /// Makes the two subscriptions, then, when a user is signed in, starts realtime and (automatic
    /// sync on) a pull that is not awaited. Call once.
    void start();

private:
    void onLocalChange();

    QPointer<SyncManager> m_manager;
    QPointer<NodeRepository> m_repository;
    QPointer<SettingsProvider> m_settings;
    std::function<void()> m_reloadTree;
    bool m_started = false;
};

} // namespace twiglore
