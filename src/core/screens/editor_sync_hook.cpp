#include "page_editor_screen.h"

namespace twiglore {

EditorSyncHook syncHookFor(QObject *sync)
{
    if (!sync)
        return {};
    return {};
}

} // namespace twiglore
