import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore
import TwigloreTest

// A repeating task ticked on the tasks page with a real click moves on and notes the day in its
// page; a real click on the message's "Undo" puts the page, the due date and the completion back
// exactly as they were.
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
        name: "RepeatUndo"
        when: windowShown

        property var page: null
        property ListView list: null

        function lineOf(title) {
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && item.text === title)
                    return item
            }
            return null
        }

        function initTestCase() {
            stack.get(0).state.start()
            stack.get(0).state.openTasks()
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            page = stack.currentItem
            page.messenger = messenger
            page.dialogHost = host
            list = findChild(page, "bucketList")
            verify(list !== null)
            tryCompare(page.screenState, "loading", false, 10000)
            waitForRendering(list)
        }

        function test_tickThenUndoPutsEverythingBack() {
            const before = Probe.taskState("Take out the bins")
            verify(before.endsWith("|0|'Both bins'"), before)
            tryVerify(() => lineOf("Take out the bins") !== null, 5000)
            const box = findChild(lineOf("Take out the bins"), "taskCheck")
            verify(box !== null)
            mouseClick(box)

            // Still open, due on, and the page says when it was done.
            tryCompare(messenger, "text", "Completed \"Take out the bins\"", 10000)
            const ticked = Probe.taskState("Take out the bins")
            verify(ticked !== before, ticked)
            verify(ticked.indexOf("|0|'Both bins\n✓ Done ") > 0, ticked)

            const undo = findChild(snackbar, "snackbarAction")
            verify(undo !== null)
            tryVerify(() => undo.visible && snackbar.children.length > 0, 5000)
            waitForRendering(snackbar)
            mouseClick(undo)
            tryVerify(() => Probe.taskState("Take out the bins") === before, 5000,
                      "after Undo: " + Probe.taskState("Take out the bins"))
            // The page reads the tasks again; it ends with the task back in its old place.
            tryCompare(page.screenState, "loading", false, 10000)
            tryVerify(() => lineOf("Take out the bins") !== null, 10000)
        }
    }
}
