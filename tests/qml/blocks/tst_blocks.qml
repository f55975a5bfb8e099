import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// Blocks of rows driven by real keys and clicks: Shift+Up/Down and Shift+click select a run of
// siblings, Escape and plain arrows clear it; Tab, Shift+Tab, Ctrl+Shift+Up/Down, Space, Delete,
// Ctrl+C/Ctrl+X, the node menu's "Move to…" and a drag act on the whole block, each as one
// undo step.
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

    TextEdit {
        id: clipboardSource
        visible: false
        function put(text) {
            clipboardSource.text = text
            clipboardSource.selectAll()
            clipboardSource.copy()
        }
        function taken() {
            clipboardSource.text = ""
            clipboardSource.paste()
            return clipboardSource.text
        }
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
        messenger: messenger
        z: 10
    }

    TestCase {
        id: test
        name: "Blocks"
        when: windowShown

        property var screen: null
        property ListView list: null
        property var keys: null

        function titles() {
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                rows.push(item ? ".".repeat(item.depth) + item.title : "?")
            }
            return rows.join(" ")
        }

        function rowsAre(expected) {
            tryVerify(function() { return titles() === expected }, 3000, "rows: " + titles())
        }

        function storedIs(expected) {
            for (let waited = 0; waited < 3000 && probe.stored() !== expected; waited += 50)
                wait(50)
            compare(probe.stored(), expected)
        }

        function press(key, modifiers) {
            keyClick(key, modifiers === undefined ? Qt.NoModifier : modifiers)
        }

        function currentTitle() {
            const item = list.itemAtIndex(keys.currentRow)
            return item ? item.title : ""
        }

        function rowItem(title) {
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && item.title === title)
                    return item
            }
            return null
        }

        /// The titles whose rows carry the block's mark, in row order.
        function marked() {
            const names = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && findChild(item, "selectedMark").visible)
                    names.push(item.title)
            }
            return names.join(" ")
        }

        function goTo(title) {
            press(Qt.Key_Home)
            for (let i = 0; i < list.count && currentTitle() !== title; ++i)
                press(Qt.Key_Down)
            compare(currentTitle(), title)
        }

        /// From `from`, Shift+Down `extra` times.
        function selectFrom(from, extra) {
            goTo(from)
            for (let i = 0; i < extra; ++i)
                press(Qt.Key_Down, Qt.ShiftModifier)
            tryCompare(keys.selectedIds, "length", extra + 1)
        }

        function undo() { press(Qt.Key_Z, Qt.ControlModifier) }
        function redo() { press(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier) }

        function initTestCase() {
            screen = stack.currentItem
            list = screen.listView
            keys = screen.keys
            screen.state.start()
            tryCompare(TwigloreApp.tree, "isLoaded", true, 5000)
            tryCompare(host, "pendingCount", 1, 5000)
            waitForRendering(screen)
            keyClick(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, 5000)
            tryVerify(function() { return list.activeFocus })
            clipboardSource.put("- [ ] A\n- [ ] B\n- [ ] C\n- D\n- E")
            press(Qt.Key_V, Qt.ControlModifier)
            rowsAre("A B C D E")
            storedIs("A B C D E")
            tryVerify(function() { return list.activeFocus })
        }

        function test_1_shiftArrowsSelectARunOfSiblings() {
            selectFrom("A", 2)
            compare(currentTitle(), "C")
            compare(marked(), "A B C")
            press(Qt.Key_Up, Qt.ShiftModifier) // shrinks from the moving end
            tryCompare(keys.selectedIds, "length", 2)
            compare(marked(), "A B")
            press(Qt.Key_Escape)
            tryCompare(keys.selectedIds, "length", 0)
            compare(marked(), "")
            press(Qt.Key_Down, Qt.ShiftModifier)
            tryCompare(keys.selectedIds, "length", 2)
            press(Qt.Key_Down) // a plain arrow ends the block
            tryCompare(keys.selectedIds, "length", 0)
            compare(currentTitle(), "D")
            // The band is not the current row's mark: both are drawn, in either theme.
            selectFrom("B", 1)
            const b = rowItem("B")
            const mark = findChild(b, "selectedMark")
            verify(mark.visible)
            verify(mark.color.a > 0.15, "a tint that shows")
            verify(findChild(rowItem("C"), "currentMark").visible)
            press(Qt.Key_Escape)
        }

        function test_2_tabAndShiftTabMoveTheBlockAsOneStep() {
            selectFrom("B", 1)
            press(Qt.Key_Tab)
            rowsAre("A .B .C D E")
            storedIs("A(B C) D E")
            tryCompare(messenger, "text", "Moved 2 rows under \"A\"")
            compare(keys.selectedIds.length, 2) // the block stays for the next key
            press(Qt.Key_Tab, Qt.ShiftModifier)
            storedIs("A B C D E")
            press(Qt.Key_Tab)
            storedIs("A(B C) D E")
            press(Qt.Key_Escape)
            undo() // one step: both rows back
            storedIs("A B C D E")
            redo()
            storedIs("A(B C) D E")
            undo()
            storedIs("A B C D E")
        }

        function test_2b_theBlockStaysWhenItGoesIntoAClosedBranch() {
            goTo("B")
            press(Qt.Key_Tab)
            storedIs("A(B) C D E")
            goTo("A")
            press(Qt.Key_Left) // closes A over B
            rowsAre("A C D E")
            selectFrom("C", 1)
            press(Qt.Key_Tab) // A opens to take them
            storedIs("A(B C D) E")
            rowsAre("A .B .C .D E")
            tryCompare(keys.selectedIds, "length", 2)
            compare(marked(), "C D")
            press(Qt.Key_Tab, Qt.ShiftModifier) // the same block goes back out
            storedIs("A(B) C D E")
            press(Qt.Key_Escape)
            undo()
            undo()
            undo()
            storedIs("A B C D E")
        }

        function test_3_ctrlShiftArrowsMoveTheBlock() {
            selectFrom("B", 1)
            press(Qt.Key_Down, Qt.ControlModifier | Qt.ShiftModifier)
            storedIs("A D B C E")
            rowsAre("A D B C E")
            compare(marked(), "B C")
            press(Qt.Key_Up, Qt.ControlModifier | Qt.ShiftModifier)
            press(Qt.Key_Up, Qt.ControlModifier | Qt.ShiftModifier)
            storedIs("B C A D E")
            press(Qt.Key_Escape)
            undo()
            storedIs("A B C D E")
        }

        function test_4_spaceTicksTheBlockAsOneStep() {
            selectFrom("A", 4) // notes in the block are left as they are
            press(Qt.Key_Space)
            storedIs("A* B* C* D E")
            press(Qt.Key_Escape)
            undo()
            storedIs("A B C D E")
        }

        function test_5_copyCutAndDeleteTheBlock() {
            selectFrom("D", 1)
            press(Qt.Key_C, Qt.ControlModifier)
            tryVerify(function() { return clipboardSource.taken() === "- D\n- E\n" }, 3000, "clipboard: " + clipboardSource.taken())
            storedIs("A B C D E")
            press(Qt.Key_X, Qt.ControlModifier)
            storedIs("A B C")
            tryCompare(messenger, "text", "Cut 2 rows")
            undo()
            storedIs("A B C D E")
            // Pasted back, the same two rows.
            clipboardSource.put(clipboardSource.taken())
            selectFrom("A", 1)
            press(Qt.Key_Delete)
            let dialog = null
            tryVerify(function() { dialog = findChild(root, "confirmDialog"); return dialog !== null && dialog.opened }, 3000)
            mouseClick(findChild(dialog, "confirmButton"))
            tryCompare(host, "pendingCount", 0, 3000)
            storedIs("C D E")
            tryCompare(messenger, "text", "Deleted 2 rows")
            tryVerify(function() { return !dialog.visible }, 3000, "the dialog has gone")
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard")
            undo()
            storedIs("A B C D E")
        }

        function test_6_shiftClickAndTheMenusMove() {
            goTo("C")
            mouseClick(findChild(rowItem("E"), "tile"), 300, 20, Qt.LeftButton, Qt.ShiftModifier)
            tryCompare(keys.selectedIds, "length", 3)
            compare(marked(), "C D E")
            compare(stack.depth, 1) // a Shift+click opens no page
            press(Qt.Key_Menu)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened }, 3000)
            mouseClick(findChild(sheet.contentItem, "menuMove"))
            tryVerify(function() { return !sheet.visible }, 3000)
            let picker = null
            tryVerify(function() { picker = stack.currentItem; return picker && picker.objectName === "movePicker" && !stack.busy }, 5000)
            const pickerList = findChild(picker, "pickerList")
            tryVerify(function() { return pickerList.count === 5 }, 5000)
            for (const ch of "A")
                keyClick(ch)
            tryVerify(function() { return pickerList.currentItem && pickerList.currentItem.title === "A" }, 3000)
            press(Qt.Key_Return)
            storedIs("A(C D E) B")
            tryCompare(messenger, "text", "Moved 3 rows under \"A\"")
            tryVerify(function() { return stack.depth === 1 && !stack.busy && list.activeFocus }, 3000, "back on the outline")
            undo()
            storedIs("A B C D E")
        }

        function test_7_draggingARowOfTheBlockMovesTheBlock() {
            tryVerify(function() { return stack.depth === 1 && list.activeFocus }, 3000)
            rowsAre("A B C D E")
            selectFrom("A", 1)
            const a = rowItem("A")
            const e = rowItem("E")
            mousePress(a, 200, a.height / 2)
            wait(450) // a long press
            verify(screen.drag.isDragging)
            const from = a.mapToItem(list, 200, a.height / 2)
            const to = e.mapToItem(list, 220, e.height / 2)
            for (let i = 1; i <= 8; ++i)
                mouseMove(list, from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8)
            compare(screen.drag.dropZone, MainScreenState.Into)
            mouseRelease(list, to.x, to.y)
            storedIs("C D E(A B)")
            undo()
            storedIs("A B C D E")
        }

        function test_8_theShortcutsPageListsTheBlockKeys() {
            tryVerify(function() { return list.activeFocus }, 3000)
            press(Qt.Key_Escape)
            press(Qt.Key_Slash, Qt.ControlModifier)
            let page = null
            tryVerify(function() { page = findChild(root, "keyboardShortcutsPage"); return page !== null && page.visible }, 3000)
            const listed = findChild(page, "shortcutList").lines.map(function(line) { return line.keys })
            verify(listed.indexOf("Shift+Up / Down or Shift+click") >= 0, listed.join(", "))
            verify(listed.indexOf("Escape or a plain arrow") >= 0)
            press(Qt.Key_Escape)
            tryVerify(function() { return stack.depth === 1 }, 3000)
        }
    }
}
