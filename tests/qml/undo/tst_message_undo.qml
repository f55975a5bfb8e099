import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The "Undo" of a "Deleted …" or "Moved …" message takes back that step even after a later tick,
// with real clicks on the row's menu, the confirmation, the check box and the message; the node
// comes back as the current row with the keyboard on the outline.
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
        name: "MessageUndo"
        when: windowShown

        property var screen: null
        property ListView list: null

        function row(title) {
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && item.title === title)
                    return item
            }
            return null
        }

        function titles() {
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                rows.push(item ? item.title : "?")
            }
            return rows.join("|")
        }

        function initTestCase() {
            screen = stack.currentItem
            list = screen.listView
            screen.state.start()
            tryVerify(function() { return list.count >= 4 }, 5000)
            waitForRendering(list)
        }

        function tickErrand() {
            const errand = row("Errand")
            verify(errand !== null)
            const box = findChild(errand, "checkbox")
            verify(box !== null && box.visible)
            const ticked = errand.completed
            mouseClick(box)
            tryVerify(function() { return row("Errand").completed !== ticked }, 5000)
            tryCompare(TwigloreApp.tree.history, "busy", false)
        }

        function pressMessageUndo(text) {
            tryVerify(function() { return messenger.showing && messenger.text === text }, 5000, messenger.text)
            // Pressed once the message has come to rest, as a user's click would be.
            const card = findChild(snackbar, "snackbar")
            tryVerify(function() {
                return snackbar.shownText === text && card.opacity === 1 && card.anchors.bottomMargin === 12
            }, 5000)
            const action = findChild(snackbar, "snackbarAction")
            tryVerify(function() { return action.visible && action.width > 0 })
            waitForRendering(snackbar)
            // The pointer comes over from the check box (whose tip then closes), then presses.
            mouseMove(action)
            mouseClick(action)
            tryVerify(function() { return !messenger.showing || messenger.text !== text }, 5000)

        }

        function test_1_deleteThenTickThenUndo() {
            const before = titles()
            const beta = row("Beta")
            verify(beta !== null)
            mouseClick(findChild(beta, "actions"))
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened }, 5000)
            mouseClick(findChild(sheet, "menuDelete"))
            let confirm = null
            tryVerify(function() { confirm = findChild(root, "confirmDialog"); return confirm !== null && confirm.opened }, 5000)
            const plain = findChild(confirm.contentItem, "confirmButton")
            const destructive = findChild(confirm.contentItem, "destructiveConfirmButton")
            mouseClick(destructive.visible ? destructive : plain)
            tryVerify(function() { return row("Beta") === null }, 5000, titles())
            tryVerify(function() { return !confirm.visible && host.pendingCount === 0 }, 5000)

            // Within the message's time, another step: a tick.
            tickErrand()
            verify(messenger.showing)
            pressMessageUndo("Deleted \"Beta\"")

            tryVerify(function() { return titles() === before }, 5000, titles())
            // The tick stays, and is still the step Ctrl+Z would take back.
            verify(row("Errand").completed)
            compare(TwigloreApp.tree.history.undoText, "tick of \"Errand\"")
            // The restored node is the current row, and the keys go to the outline.
            tryCompare(screen.keys, "currentNodeId", row("Beta").nodeId)
            tryCompare(list, "activeFocus", true)
            verify(!messenger.showing || messenger.text !== "Deleted \"Beta\"")
        }

        function test_2_moveThenTickThenUndo() {
            const before = titles()
            const alpha = row("Alpha")
            screen.drag.dragStart(alpha.nodeId)
            screen.drag.dropOn(row("Folder").nodeId, MainScreenState.Into)
            screen.drag.dragEnd()
            tryVerify(function() { return titles() !== before }, 5000)
            tryVerify(function() { return messenger.showing && messenger.text.indexOf("Moved") === 0 }, 5000, messenger.text)
            const moved = messenger.text
            tickErrand()
            pressMessageUndo(moved)
            tryVerify(function() { return row("Alpha") !== null && row("Alpha").depth === 0 }, 5000, titles() + " / " + messenger.text)
            tryCompare(screen.keys, "currentNodeId", row("Alpha").nodeId)
        }

        function test_3_undoAfterTheHistoryLetGoComesFromTheTrash() {
            const beta = row("Beta")
            mouseClick(findChild(beta, "actions"))
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened }, 5000)
            mouseClick(findChild(sheet, "menuDelete"))
            let confirm = null
            tryVerify(function() { confirm = findChild(root, "confirmDialog"); return confirm !== null && confirm.opened }, 5000)
            const plain = findChild(confirm.contentItem, "confirmButton")
            const destructive = findChild(confirm.contentItem, "destructiveConfirmButton")
            mouseClick(destructive.visible ? destructive : plain)
            tryVerify(function() { return row("Beta") === null }, 5000, titles())
            tryVerify(function() { return !confirm.visible && host.pendingCount === 0 }, 5000)
            tryVerify(function() { return messenger.showing && messenger.text === "Deleted \"Beta\"" }, 5000)
            // The history lets go of the step (as after an import) before the Undo is pressed.
            TwigloreApp.tree.history.clear()
            pressMessageUndo("Deleted \"Beta\"")
            // The trash still held it: back it comes.
            tryVerify(function() { return row("Beta") !== null }, 5000, titles() + " / " + messenger.text)
        }
    }
}
