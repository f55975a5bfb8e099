import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// Tree undo from the keyboard and the "More" menu: Ctrl+Z takes a drop back, Ctrl+Shift+Z and
// Ctrl+Y do it again, the menu names the step and greys out when there is none, and a text field
// with the focus keeps Ctrl+Z for its own text.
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

    TextField {
        id: field
        objectName: "field"
        anchors.bottom: parent.bottom
        width: 200
    }

    TestCase {
        id: test
        name: "OutlineUndo"
        when: windowShown

        property var screen: null
        property ListView list: null
        readonly property var history: TwigloreApp.tree.history

        function titles() {
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                rows.push(item ? item.title + "@" + item.depth : "?")
            }
            return rows.join("|")
        }

        // The first row that has a next sibling, and that sibling.
        function siblingPair() {
            for (let i = 0; i < list.count; ++i) {
                const a = list.itemAtIndex(i)
                for (let j = i + 1; j < list.count; ++j) {
                    const b = list.itemAtIndex(j)
                    if (b.depth < a.depth)
                        break
                    if (b.depth === a.depth)
                        return [a, b]
                }
            }
            return null
        }

        function initTestCase() {
            screen = stack.currentItem
            list = screen.listView
            screen.state.start()
            tryVerify(function() { return list.count >= 3 }, 5000)
            waitForRendering(list)
            history.clear()
        }

        function test_1_menuGreysOutWithoutSteps() {
            mouseClick(findChild(screen, "moreButton"))
            const undoEntry = findChild(screen, "undoEntry")
            const redoEntry = findChild(screen, "redoEntry")
            tryVerify(function() { return undoEntry.visible })
            compare(undoEntry.text, "Undo")
            compare(undoEntry.enabled, false)
            compare(redoEntry.text, "Redo")
            compare(redoEntry.enabled, false)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !undoEntry.visible })
        }

        function test_2_keysUndoAndRedoADrop() {
            const pair = siblingPair()
            verify(pair !== null)
            const first = pair[0], second = pair[1]
            const secondTitle = second.title
            const before = titles()
            screen.drag.dragStart(second.nodeId)
            screen.drag.dropOn(first.nodeId, MainScreenState.Before)
            tryVerify(function() { return titles() !== before }, 5000)
            const moved = titles()
            tryCompare(history, "undoText", "move of \"" + secondTitle + "\"")

            screen.forceActiveFocus()
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            tryVerify(function() { return titles() === before }, 5000, titles())
            compare(history.redoText, "move of \"" + secondTitle + "\"")
            tryCompare(history, "busy", false)

            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            tryVerify(function() { return titles() === moved }, 5000, titles())
            tryCompare(history, "busy", false)
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            tryVerify(function() { return titles() === before }, 5000, titles())
            tryCompare(history, "busy", false)
            keyClick(Qt.Key_Y, Qt.ControlModifier)
            tryVerify(function() { return titles() === moved }, 5000, titles())
            tryCompare(history, "busy", false)

            // The menu names the step and takes it back.
            mouseClick(findChild(screen, "moreButton"))
            const undoEntry = findChild(screen, "undoEntry")
            tryVerify(function() { return undoEntry.visible })
            compare(undoEntry.text, "Undo move of \"" + secondTitle + "\"")
            verify(undoEntry.enabled)
            mouseClick(undoEntry)
            tryVerify(function() { return titles() === before }, 5000, titles())
            tryCompare(history, "canUndo", false)
            // The step is over only when the history says so: until then the row it brought back
            // is still to be made current, and the outline to take the keyboard.
            tryCompare(history, "busy", false, 10000)
            // And the menu has gone: as it closes, it gives the keyboard back to where it was
            // before it opened.
            tryVerify(function() { return !undoEntry.visible }, 10000)
        }

        function test_3_textFieldKeepsItsOwnUndo() {
            verify(history.canRedo)
            const before = titles()
            field.forceActiveFocus()
            tryVerify(function() { return field.activeFocus }, 10000)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(field.text, "ab")
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(field.text, "")
            // A tree step would start at once (the history is busy and its redo taken from the
            // moment the key arrives), so no waiting is needed to see that none started.
            keyClick(Qt.Key_Y, Qt.ControlModifier)
            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            verify(!history.busy)
            verify(history.canRedo)
            verify(!history.canUndo)
            compare(titles(), before)
        }
    }
}
