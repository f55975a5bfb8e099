import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The outline driven by real key presses: an outline typed in place, the arrows across expanded
// branches, a rename in place, and an empty new row that leaves no trace.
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

    TestCase {
        id: test
        name: "OutlineKeys"
        when: windowShown

        property var screen: null
        property ListView list: null
        property var keys: null

        function titles() {
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                rows.push(item ? ".".repeat(item.depth) + (item.isPending ? "_" : item.title) : "?")
            }
            return rows.join(" ")
        }

        function editor() {
            const item = list.itemAtIndex(keys.currentRow)
            return item ? findChild(item, "titleEditor") : null
        }

        // Waits until the row's title field has the keyboard, then types into it.
        function typeInRow(text) {
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus }, 3000, "a focused title field")
            for (const ch of text)
                keyClick(ch)
            compare(editor().text, text)
        }

        function press(key, modifiers) {
            keyClick(key, modifiers === undefined ? Qt.NoModifier : modifiers)
        }

        function currentTitle() {
            const item = list.itemAtIndex(keys.currentRow)
            return item ? item.title : ""
        }

        function initTestCase() {
            screen = stack.currentItem
            verify(screen !== null)
            list = screen.listView
            keys = screen.keys
            screen.state.start()
            tryCompare(TwigloreApp.tree, "isLoaded", true, 5000)
            // An empty tree is welcomed once; Escape closes the welcome.
            tryCompare(host, "pendingCount", 1, 5000)
            tryVerify(function() { return findChild(root, "welcomeDialog") !== null })
            waitForRendering(screen)
            keyClick(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, 5000)
        }

        function rowsAre(expected) {
            tryVerify(function() { return titles() === expected }, 3000, "rows: " + titles())
        }

        function test_1_typeAnOutlineLineByLine() {
            // The outline has the keyboard from the start.
            tryVerify(function() { return list.activeFocus })
            compare(keys.currentRow, -1)
            press(Qt.Key_Insert)
            typeInRow("A")
            compare(probe.stored(), "") // nothing written while typing
            press(Qt.Key_Return)
            rowsAre("A _")
            typeInRow("B")
            press(Qt.Key_Tab)
            rowsAre("A ._")
            compare(editor().text, "B") // the field keeps what was typed
            press(Qt.Key_Return)
            rowsAre("A .B ._")
            typeInRow("C")
            press(Qt.Key_Tab, Qt.ShiftModifier)
            rowsAre("A .B _")
            press(Qt.Key_Escape)
            rowsAre("A .B C")
            compare(probe.stored(), "A(B) C")
            verify(!keys.editing)
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard again")
            compare(currentTitle(), "C")
        }

        function test_2_arrowsAcrossExpandedBranches() {
            press(Qt.Key_Up)
            compare(currentTitle(), "B")
            press(Qt.Key_Up)
            compare(currentTitle(), "A")
            press(Qt.Key_Up) // the first row stays
            compare(currentTitle(), "A")
            // The current row carries the mark, and only it.
            const a = list.itemAtIndex(0)
            verify(findChild(a, "currentMark").visible)
            verify(!findChild(list.itemAtIndex(1), "currentMark").visible)

            press(Qt.Key_Left) // collapse
            rowsAre("A C")
            compare(currentTitle(), "A")
            press(Qt.Key_Down)
            compare(currentTitle(), "C")
            press(Qt.Key_Up)
            press(Qt.Key_Right) // expand
            rowsAre("A .B C")
            compare(currentTitle(), "A")
            press(Qt.Key_Right) // into the first child
            compare(currentTitle(), "B")
            press(Qt.Key_Left) // to the parent
            compare(currentTitle(), "A")
            press(Qt.Key_End)
            compare(currentTitle(), "C")
            press(Qt.Key_Home)
            compare(currentTitle(), "A")
            // A click makes the clicked row current.
            const c = list.itemAtIndex(2)
            keys.setCurrentNode(c.nodeId)
            compare(currentTitle(), "C")
        }

        function test_3_renameInPlaceAndAnEmptyNewRow() {
            press(Qt.Key_F2)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus })
            compare(editor().text, "C")
            compare(editor().selectedText, "C") // typing replaces the old title
            for (const ch of "Sea")
                keyClick(ch)
            press(Qt.Key_Return) // saves and starts the next row
            rowsAre("A .B Sea _")
            compare(probe.stored(), "A(B) Sea")
            const before = probe.dump()
            press(Qt.Key_Escape) // the empty new row goes without a trace
            rowsAre("A .B Sea")
            compare(probe.dump(), before)
            verify(!keys.editing)
            compare(currentTitle(), "Sea")
            compare(messenger.showing, false)
        }

        function test_4_movesFromTheKeyboard() {
            // Sea moves above A and back, then into A's branch with Tab (a reparenting move with Undo).
            press(Qt.Key_Up, Qt.ControlModifier | Qt.ShiftModifier)
            rowsAre("Sea A .B")
            compare(probe.stored(), "Sea A(B)")
            compare(currentTitle(), "Sea")
            press(Qt.Key_Down, Qt.ControlModifier | Qt.ShiftModifier)
            rowsAre("A .B Sea")
            compare(probe.stored(), "A(B) Sea")
            press(Qt.Key_Tab)
            rowsAre("A .B .Sea")
            compare(probe.stored(), "A(B Sea)")
            tryCompare(messenger, "text", "Moved \"Sea\" under \"A\"")
            press(Qt.Key_Up, Qt.AltModifier | Qt.ShiftModifier)
            rowsAre("A .Sea .B")
            compare(probe.stored(), "A(Sea B)")
            compare(currentTitle(), "Sea")
        }

        function test_5_compactRows() {
            const row = list.itemAtIndex(0)
            compare(row.height, 48)
            TwigloreApp.settings.changeCompactRows(true)
            tryCompare(list.itemAtIndex(0), "height", 32)
            const child = list.itemAtIndex(1)
            const title = findChild(child, "title")
            const rootTitle = findChild(list.itemAtIndex(0), "title")
            compare(title.mapToItem(list, 0, 0).x - rootTitle.mapToItem(list, 0, 0).x, 20)
            TwigloreApp.settings.changeCompactRows(false)
            tryCompare(list.itemAtIndex(0), "height", 48)
        }

        function test_6_rowsSpeakToAssistiveTechnology() {
            const a = list.itemAtIndex(0)
            const tile = findChild(a, "tile")
            verify(tile !== null)
            compare(tile.Accessible.name, "A")
            compare(tile.Accessible.description, "Level 1, expanded")
        }
    }
}
