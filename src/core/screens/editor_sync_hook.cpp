/*
 * Builds a hook of two callbacks into a SyncManager, held by QPointer so that they do nothing once
 * it is destroyed.
 */
#include "page_editor_screen.h"

#include <QPointer>

#include "sync/sync_manager.h"

namespace twiglore {

EditorSyncHook syncHookFor(SyncManager *sync)
{
    QPointer<SyncManager> manager = sync;
    if (!manager)
        return {};
    return {[manager] { return manager && manager->isAuthenticated(); },
            [manager] {
                if (manager)
                    manager->startPull();
            }};
}

} // namespace twiglore
