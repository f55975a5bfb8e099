import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// "New note" → "Choose…" → a parent picked in the move picker: the title prompt that follows has
// the keyboard at once, so typing and Enter create the node under that parent.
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

    TestCase {
        name: "PickerThenTitle"
        when: windowShown

        function visibleRow(list, title) {
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && item.title === title)
                    return item
            }
            return null
        }

        function test_titleTakesTypingAfterPickingAParent() {
            const screen = stack.currentItem
            screen.state.start()
            tryVerify(function() { return screen.listView.count >= 3 }, 5000)

            screen.state.newNote()
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "destinationSheet"); return sheet !== null && sheet.opened })
            const choose = findChild(sheet, "destChoose")
            verify(choose !== null)
            mouseClick(choose)

            let picker = null
            tryVerify(function() { picker = stack.currentItem; return picker && picker.objectName === "movePicker" && !stack.busy }, 5000)
            const pickerList = findChild(picker, "pickerList")
            // The first root (the outline tests before this one may have moved the others under it).
            let parentRow = null
            tryVerify(function() { parentRow = visibleRow(pickerList, "Alpha"); return parentRow !== null }, 5000)
            mouseClick(parentRow)

            let prompt = null
            tryVerify(function() { prompt = findChild(root, "titlePromptDialog"); return prompt !== null && prompt.opened }, 5000)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem, screen)
            const field = findChild(prompt.contentItem, "titleField")
            tryCompare(field, "activeFocus", true)
            // Let anything that still wants the keyboard have its turn, as a user's pause would.
            wait(200)

            keyClick(Qt.Key_P)
            keyClick(Qt.Key_L)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_Return)

            // The new node shows as Alpha's child.
            let made = null
            tryVerify(function() { made = visibleRow(screen.listView, "plan"); return made !== null }, 5000)
            const alphaRow = visibleRow(screen.listView, "Alpha")
            verify(alphaRow !== null)
            compare(made.depth, alphaRow.depth + 1)
        }
    }
}
