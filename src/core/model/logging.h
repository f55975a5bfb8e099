#pragma once

#include <QLoggingCategory>

// Every logging category of the program, in one place so that a QT_LOGGING_RULES line can be
// written from this list. Debug lines go to the console only, never with a token in them.

Q_DECLARE_LOGGING_CATEGORY(lcApp)            // twiglore.app: start-up and shutdown
Q_DECLARE_LOGGING_CATEGORY(lcInstance)       // twiglore.instance: the single-instance lock
Q_DECLARE_LOGGING_CATEGORY(lcColorScheme)    // twiglore.theme: the system colour scheme
Q_DECLARE_LOGGING_CATEGORY(lcStore)          // twiglore.store: the SQLite store
Q_DECLARE_LOGGING_CATEGORY(lcBackups)        // twiglore.backups
Q_DECLARE_LOGGING_CATEGORY(lcSettings)       // twiglore.settings
Q_DECLARE_LOGGING_CATEGORY(lcTree)           // twiglore.tree: the tree state
Q_DECLARE_LOGGING_CATEGORY(lcSync)           // twiglore.sync: the sync manager
Q_DECLARE_LOGGING_CATEGORY(lcSupabase)       // twiglore.sync.supabase: the backend clients
Q_DECLARE_LOGGING_CATEGORY(lcDialogs)        // twiglore.dialogs: the QML dialog host
Q_DECLARE_LOGGING_CATEGORY(lcMainScreen)     // twiglore.screens.main
Q_DECLARE_LOGGING_CATEGORY(lcOutlineKeys)    // twiglore.screens.keys
Q_DECLARE_LOGGING_CATEGORY(lcOutlineDrag)    // twiglore.screens.drag
Q_DECLARE_LOGGING_CATEGORY(lcEditor)         // twiglore.screens.editor
Q_DECLARE_LOGGING_CATEGORY(lcMovePicker)     // twiglore.screens.picker
Q_DECLARE_LOGGING_CATEGORY(lcSearchScreen)   // twiglore.screens.search
Q_DECLARE_LOGGING_CATEGORY(lcTasksScreen)    // twiglore.screens.tasks
Q_DECLARE_LOGGING_CATEGORY(lcTrashScreen)    // twiglore.screens.trash
Q_DECLARE_LOGGING_CATEGORY(lcSettingsScreen) // twiglore.screens.settings
Q_DECLARE_LOGGING_CATEGORY(lcSyncPanel)      // twiglore.screens.sync
