// Runs the blocks' Qt Quick tests (tests/qml/blocks/tst_*.qml): real key events in a real window
// over an empty database in a temporary folder. `probe` (tests/support/store_probe.h) reads the
// file back for the tests and changes it behind the window's back, as another device's sync would.

#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "store_probe.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

// QUICK_TEST_SOURCE_DIR (tests/qml/blocks) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_blocks, twiglore::test::ProbedSetup)
