import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore
import TwigloreTest

// On a desktop with neither a notification service nor a tray, the day's reminder shows in the
// window; a real click on its "Open Tasks" opens the tasks page.
Item {
    id: root
    width: 800
    height: 600

    SnackbarMessenger { id: messenger }
    QmlDialogHost { id: host }
    DialogPresenter {
        host: host
        stack: stack
        popupParent: root
        messenger: messenger
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: MainScreen {
            dialogHost: host
            messenger: messenger
            stack: stack
        }
    }

    SnackbarView {
        id: snackbar
        z: 1000
        messenger: messenger
    }

    TestCase {
        name: "ReminderInWindow"
        when: windowShown

        function initTestCase() {
            // As the window does: the app's own messages go through its messenger.
            TwigloreApp.messenger = messenger
            stack.get(0).state.start()
            tryCompare(stack, "busy", false)
        }

        function test_reminderOpensTasks() {
            compare(stack.depth, 1)
            Probe.remind()
            tryVerify(() => messenger.showing && messenger.text.startsWith("Due today: "), 10000, messenger.text)
            verify(messenger.text.indexOf("Pay rent") > 0, messenger.text)
            compare(messenger.actionLabel, "Open Tasks")
            compare(TwigloreApp.trayShown, false)
            const open = findChild(snackbar, "snackbarAction")
            verify(open !== null)
            tryVerify(() => open.visible, 5000)
            waitForRendering(snackbar)
            mouseClick(open)
            tryCompare(stack, "depth", 2, 10000)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.objectName, "tasksScreen")
            tryCompare(stack.currentItem.screenState, "loading", false, 10000)
        }
    }
}
