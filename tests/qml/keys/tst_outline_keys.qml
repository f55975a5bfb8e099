import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The outline driven by real key presses: an outline typed in place, the arrows across expanded
// branches, a rename in place, and an empty new row that leaves no trace; typing on across rows,
// a rename cancelled with Escape, new first children, lines pasted while typing, and the keyboard
// back on the outline after a creation dialog.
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

    // Puts text on the clipboard, as another program would.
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

        // How long a condition may take to come true: generous, since sanitizers and a busy
        // machine slow everything down; a passing run never waits for it.
        readonly property int patience: 15000

        // A case that failed with a page or dialog still open closes it, so that the cases after
        // it start from the outline as they expect.
        function cleanup() {
            const leftOpen = host.pendingCount > 0 || stack.depth > 1
            for (let i = 0; i < 5 && (host.pendingCount > 0 || stack.depth > 1); ++i) {
                const count = host.pendingCount
                const depth = stack.depth
                tryCompare(stack, "busy", false, patience)
                if (stack.depth > 1)
                    stack.pop()
                else
                    keyClick(Qt.Key_Escape)
                tryVerify(function() { return host.pendingCount < count || stack.depth < depth }, patience, "closing what was left open")
            }
            if (!leftOpen)
                return
            tryCompare(stack, "busy", false, patience)
            if (!keys.editing)
                tryVerify(function() { return list.activeFocus }, patience, "the outline has the keyboard again")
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

        function test_7_typingOnAcrossRowsNeverSelectsTheTitle() {
            // Rows: A .Sea .B, Sea current.
            rowsAre("A .Sea .B")
            compare(currentTitle(), "Sea")
            press(Qt.Key_F2)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus })
            compare(editor().selectedText, "Sea") // a rename starts with the title selected
            press(Qt.Key_Down)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus && e.text === "B" })
            compare(editor().selectedText, "")
            compare(editor().cursorPosition, 1)
            keyClick("x")
            compare(editor().text, "Bx") // typed after the title, not over it
            // Escape ends a rename without saving it.
            press(Qt.Key_Escape)
            tryVerify(function() { return !keys.editing })
            rowsAre("A .Sea .B")
            compare(probe.stored(), "A(Sea B)")
            compare(currentTitle(), "B")
            tryVerify(function() { return list.activeFocus })

            // Backspace in an empty new row goes on in the row above, after its title.
            press(Qt.Key_Return, Qt.AltModifier)
            rowsAre("A .Sea .B ._")
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus })
            press(Qt.Key_Backspace)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus && e.text === "B" })
            compare(editor().selectedText, "")
            compare(editor().cursorPosition, 1)
            keyClick("2")
            // Typing that began with a new row keeps what was typed when Escape ends it.
            press(Qt.Key_Escape)
            tryVerify(function() { return !keys.editing })
            compare(probe.stored(), "A(Sea B2)")
        }

        function test_8_newRowOnAnExpandedParentIsItsFirstChild() {
            press(Qt.Key_Home)
            compare(currentTitle(), "A")
            press(Qt.Key_Return, Qt.AltModifier)
            rowsAre("A ._ .Sea .B2")
            typeInRow("First")
            press(Qt.Key_Escape)
            rowsAre("A .First .Sea .B2")
            compare(probe.stored(), "A(First Sea B2)")
            compare(currentTitle(), "First")
        }

        function test_9a_linesPastedWhileTypingBecomeRows() {
            press(Qt.Key_End)
            compare(currentTitle(), "B2")
            press(Qt.Key_Return, Qt.AltModifier)
            typeInRow("C")
            clipboardSource.put("one\n\ttwo\nthree")
            press(Qt.Key_V, Qt.ControlModifier)
            rowsAre("A .First .Sea .B2 .C .one ..two .three")
            compare(probe.stored(), "A(First Sea B2 C one(two) three)")
            verify(!keys.editing)
            compare(currentTitle(), "one")
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard")
            // One line is pasted into the title as any field pastes it.
            clipboardSource.put("ish")
            press(Qt.Key_F2)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus })
            press(Qt.Key_End)
            press(Qt.Key_V, Qt.ControlModifier)
            compare(editor().text, "oneish")
            press(Qt.Key_Return) // saved; the next row is the first child of the expanded row
            rowsAre("A .First .Sea .B2 .C .oneish .._ ..two .three")
            press(Qt.Key_Escape)
            compare(probe.stored(), "A(First Sea B2 C oneish(two) three)")
        }

        function test_9b_theOutlineHasTheKeyboardAfterANewNote() {
            press(Qt.Key_N, Qt.ControlModifier)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "destinationSheet"); return sheet !== null && sheet.opened }, 3000)
            mouseClick(findChild(sheet, "destTopLevel"))
            let prompt = null
            tryVerify(function() { prompt = findChild(root, "titlePromptDialog"); return prompt !== null && prompt.opened }, 3000)
            const field = findChild(prompt.contentItem, "titleField")
            tryCompare(field, "activeFocus", true)
            for (const ch of "Zed")
                keyClick(ch)
            press(Qt.Key_Return)
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return currentTitle() === "Zed" }, 3000, "current: " + currentTitle())
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard")
            // The keys act on the new row at once.
            press(Qt.Key_Up)
            compare(currentTitle(), "three")
        }

        function test_9c_theOutlineHasTheKeyboardAfterUndoAndMenus() {
            compare(currentTitle(), "three")
            press(Qt.Key_Down)
            compare(currentTitle(), "Zed")
            press(Qt.Key_Delete)
            let dialog = null
            tryVerify(function() { dialog = findChild(root, "confirmDialog"); return dialog !== null && dialog.opened }, 3000)
            mouseClick(findChild(dialog, "confirmButton"))
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return probe.stored().indexOf("Zed") < 0 })
            compare(currentTitle(), "three")
            // The message's Undo brings the row back as the current one, and the keys stay.
            const action = findChild(root, "snackbarAction")
            tryVerify(function() { return action.visible && action.text === "Undo" }, 3000)
            waitForRendering(action)
            tryVerify(function() { return !dialog.visible }, 3000, "the dialog has gone")
            mouseClick(action)
            tryVerify(function() { return probe.stored().indexOf("Zed") >= 0 }, 3000)
            tryVerify(function() { return currentTitle() === "Zed" }, 3000, "current: " + currentTitle())
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard after Undo")
            press(Qt.Key_Up)
            compare(currentTitle(), "three")

            // The More menu closed with Escape gives the keyboard back as well.
            mouseClick(findChild(screen, "moreButton"))
            const undoEntry = findChild(screen, "undoEntry")
            tryVerify(function() { return undoEntry.visible })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !undoEntry.visible })
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard after the menu")
            press(Qt.Key_Down)
            compare(currentTitle(), "Zed")
        }

        function test_9d_theCurrentRowStaysClearOfTheFloatingButtons() {
            const lines = []
            for (let i = 1; i <= 30; ++i)
                lines.push("row " + i)
            clipboardSource.put(lines.join("\n"))
            press(Qt.Key_End)
            press(Qt.Key_V, Qt.ControlModifier)
            tryVerify(function() { return probe.stored().indexOf("row 30") >= 0 && list.count > 30 }, 3000)
            const fab = findChild(screen, "fabNote")
            function clear() {
                const item = list.itemAtIndex(keys.currentRow)
                const rowBottom = item.mapToItem(root, 0, item.height).y
                return item !== null && rowBottom <= fab.mapToItem(root, 0, 0).y
            }
            press(Qt.Key_End)
            tryVerify(clear, 3000, "the last row above the buttons")
            press(Qt.Key_Home)
            for (let i = 0; i < 4; ++i) {
                press(Qt.Key_PageDown)
                tryVerify(clear, 3000, "row " + keys.currentRow + " above the buttons")
            }
            press(Qt.Key_Home)
            for (let i = 0; i < 20; ++i) {
                press(Qt.Key_Down)
                tryVerify(clear, 3000, "row " + keys.currentRow + " above the buttons")
            }
            // A row typed at the end stays clear too.
            press(Qt.Key_End)
            press(Qt.Key_Return, Qt.AltModifier)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus })
            tryVerify(clear, 3000, "the typed row above the buttons")
            press(Qt.Key_Escape)
        }

        function test_9e_copyCutAndPasteABranch() {
            press(Qt.Key_Home)
            for (let i = 0; i < 10 && currentTitle() !== "oneish"; ++i)
                press(Qt.Key_Down)
            compare(currentTitle(), "oneish")
            press(Qt.Key_C, Qt.ControlModifier)
            tryVerify(function() { return clipboardSource.taken() === "- oneish\n  - two\n" }, 3000, "clipboard: " + clipboardSource.taken())
            const before = probe.stored()
            press(Qt.Key_End)
            compare(currentTitle(), "row 30")
            press(Qt.Key_V, Qt.ControlModifier)
            tryVerify(function() { return probe.stored() === before + " oneish(two)" }, 3000, probe.stored())
            compare(currentTitle(), "oneish") // the pasted row is the current one
            // Cut takes the branch away in one step, and Ctrl+Z brings it back.
            press(Qt.Key_X, Qt.ControlModifier)
            tryVerify(function() { return probe.stored() === before }, 3000, probe.stored())
            tryCompare(messenger, "text", "Cut \"oneish\"")
            compare(clipboardSource.taken(), "- oneish\n  - two\n")
            compare(currentTitle(), "row 30")
            press(Qt.Key_Z, Qt.ControlModifier)
            tryVerify(function() { return probe.stored() === before + " oneish(two)" }, 3000, probe.stored())
            tryVerify(function() { return currentTitle() === "oneish" }, 3000)
        }

        function test_9f_shortcutsPageScrollsFromTheKeyboard() {
            press(Qt.Key_Slash, Qt.ControlModifier)
            let page = null
            tryVerify(function() { page = findChild(root, "keyboardShortcutsPage"); return page !== null && page.visible }, patience)
            tryCompare(stack, "busy", false, patience)
            const shortcuts = findChild(page, "shortcutList")
            tryVerify(function() { return shortcuts.activeFocus && shortcuts.contentHeight > 2 * shortcuts.height }, patience)
            verify(shortcuts.atYBeginning)
            press(Qt.Key_PageDown)
            verify(shortcuts.contentY > shortcuts.height / 2, "PageDown moved to " + shortcuts.contentY)
            verify(!shortcuts.atYEnd)
            press(Qt.Key_End)
            tryVerify(function() { return shortcuts.atYEnd }, patience, "End stopped at " + shortcuts.contentY)
            // The last line is in view, wholly.
            const lines = findChild(shortcuts, "shortcutRows").children
            let last = null
            for (let i = 0; i < lines.length; ++i)
                if (lines[i].modelData !== undefined && (last === null || lines[i].y > last.y))
                    last = lines[i]
            verify(last !== null)
            compare(last.modelData.keys, shortcuts.lines[shortcuts.lines.length - 1].keys)
            verify(last.mapToItem(shortcuts, 0, last.height).y <= shortcuts.height + 0.5, "the last line in view")
            press(Qt.Key_PageUp)
            verify(!shortcuts.atYEnd)
            press(Qt.Key_Home)
            tryVerify(function() { return shortcuts.atYBeginning }, patience, "Home stopped at " + shortcuts.contentY)
            // Every key of the outline is on the page, the new ones too.
            const listed = shortcuts.lines.map(function(line) { return line.keys })
            for (const keys of ["Ctrl+C", "Ctrl+X", "Ctrl+V", "F2", "Alt+Enter or Insert", "Ctrl+K"])
                verify(listed.indexOf(keys) >= 0, keys)
            press(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, patience)
            tryCompare(stack, "busy", false, patience)
            tryVerify(function() { return list.activeFocus }, patience)
        }

        function test_9g_movesGoOnAcrossParents() {
            const before = probe.stored()
            verify(before.endsWith("row 30 oneish(two)"), before)
            press(Qt.Key_End)
            if (currentTitle() !== "two") {
                press(Qt.Key_Right) // open "oneish"
                press(Qt.Key_End)
            }
            compare(currentTitle(), "two")
            // A first child moves up to the end of the branch above its parent's ...
            press(Qt.Key_Up, Qt.ControlModifier | Qt.ShiftModifier)
            tryVerify(function() { return probe.stored().endsWith("row 30(two) oneish") }, 3000, probe.stored())
            compare(currentTitle(), "two")
            // ... and a last child down to the start of the next one.
            press(Qt.Key_Down, Qt.ControlModifier | Qt.ShiftModifier)
            tryVerify(function() { return probe.stored() === before }, 3000, probe.stored())
            compare(currentTitle(), "two")
            // Each is one step of the history.
            press(Qt.Key_Z, Qt.ControlModifier)
            tryVerify(function() { return probe.stored().endsWith("row 30(two) oneish") }, 3000, probe.stored())
            press(Qt.Key_Z, Qt.ControlModifier)
            tryVerify(function() { return probe.stored() === before }, 3000, probe.stored())
        }

        function test_9h_completeANoteAndHideTheDone() {
            compare(currentTitle(), "two")
            press(Qt.Key_Return, Qt.ControlModifier)
            tryVerify(function() { return probe.stored().endsWith("oneish(two*)") }, 3000, probe.stored())
            verify(titles().endsWith(".two"))
            mouseClick(findChild(screen, "moreButton"))
            const hide = findChild(screen, "menuHideCompleted")
            tryVerify(function() { return hide.visible })
            verify(!hide.checked)
            mouseClick(hide)
            tryVerify(function() { return TwigloreApp.settings.hideCompleted }, 3000)
            tryVerify(function() { return titles().endsWith("row 30 oneish") }, 3000, titles())
            compare(currentTitle(), "oneish")
            tryVerify(function() { return list.activeFocus }, 3000)
            // Shown again from the same menu entry.
            mouseClick(findChild(screen, "moreButton"))
            tryVerify(function() { return hide.visible && hide.checked })
            mouseClick(hide)
            tryVerify(function() { return !TwigloreApp.settings.hideCompleted }, 3000)
            tryVerify(function() { return titles().endsWith("oneish .two") }, 3000, titles())
            tryVerify(function() { return list.activeFocus }, 3000, "the list has the keyboard after a menu entry")
        }

        function test_9i_movePickerFromTheKeyboard() {
            compare(currentTitle(), "oneish")
            press(Qt.Key_Menu)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened }, 3000)
            mouseClick(findChild(sheet.contentItem, "menuMove"))
            let picker = null
            tryVerify(function() { picker = stack.currentItem; return picker && picker.objectName === "movePicker" && !stack.busy }, 5000)
            const pickerList = findChild(picker, "pickerList")
            const pickerKeys = findChild(picker, "pickerKeys")
            tryVerify(function() { return pickerList.count > 0 && pickerKeys.activeFocus }, 5000)
            const topRow = findChild(picker, "pickerTopRow")
            // "Top level" is where the keys start, and reachable again with the arrows.
            verify(topRow.highlighted)
            press(Qt.Key_Down)
            compare(pickerList.currentIndex, 0)
            verify(!topRow.highlighted)
            verify(pickerList.currentItem.highlighted)
            press(Qt.Key_Up)
            verify(topRow.highlighted)
            // Typing filters the rows by title; the first match is highlighted.
            for (const ch of "ROW 2")
                keyClick(ch)
            tryVerify(function() { return pickerList.count === 11 }, 3000, "rows: " + pickerList.count + " for " + pickerList.filterText)
            compare(findChild(picker, "pickerFilter").visible, true)
            compare(pickerList.currentItem.title, "row 2")
            press(Qt.Key_Down)
            compare(pickerList.currentItem.title, "row 20")
            // One item has the keyboard: no row or button took it.
            compare(picker.Window.activeFocusItem, pickerKeys)
            press(Qt.Key_Return)
            tryVerify(function() { return stack.currentItem === screen && !stack.busy }, 5000)
            tryVerify(function() { return probe.stored().indexOf("row 20(oneish(two*))") >= 0 }, 3000, probe.stored())
            tryVerify(function() { return list.activeFocus }, 3000, "the outline has the keyboard again")
        }

        function test_9j_splitViewHandsTheKeyboardToThePage() {
            TwigloreApp.settings.changeSplitInLandscape(true)
            tryVerify(function() { return screen.state.splitActive }, 3000)
            tryVerify(function() { return list.activeFocus }, 3000)
            press(Qt.Key_Home)
            compare(currentTitle(), "A")
            verify(findChild(screen, "outlineFocusMark").visible)
            press(Qt.Key_Return)
            let content = null
            tryVerify(function() { content = findChild(screen, "contentField"); return content !== null && content.activeFocus }, 5000,
                      "the page text has the keyboard")
            verify(findChild(screen, "pageFocusMark").visible)
            verify(!findChild(screen, "outlineFocusMark").visible)
            for (const ch of "Hello")
                keyClick(ch)
            compare(content.text.indexOf("Hello"), 0)
            compare(probe.stored().indexOf("Hello"), -1) // typed into the page, not the outline
            // Escape gives the keyboard back to the outline, where the keys move rows again.
            press(Qt.Key_Escape)
            tryVerify(function() { return list.activeFocus }, 3000)
            press(Qt.Key_Down)
            compare(currentTitle(), "First")
            // F6 goes back and forth.
            press(Qt.Key_F6)
            tryVerify(function() { return content.activeFocus }, 3000)
            press(Qt.Key_F6)
            tryVerify(function() { return list.activeFocus }, 3000)
            // The page's text is stored.
            tryVerify(function() { return probe.dump().indexOf("content=Hello") >= 0 }, 5000)
            TwigloreApp.settings.changeSplitInLandscape(false)
            tryVerify(function() { return !screen.state.splitActive }, 3000)
        }

        function test_9k_nodeMenuNamesItsNodeAndMarksTheFocus() {
            compare(currentTitle(), "First")
            press(Qt.Key_Menu)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened }, 3000)
            compare(sheet.heading, "First")
            const first = findChild(sheet.contentItem, "menuAddNote")
            const second = findChild(sheet.contentItem, "menuAddTask")
            tryVerify(function() { return first.activeFocus })
            verify(first.background.border.width > 0)
            compare(second.background.border.width, 0)
            press(Qt.Key_Down)
            tryVerify(function() { return second.activeFocus })
            verify(second.background.border.width > 0)
            compare(first.background.border.width, 0)
            press(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return list.activeFocus }, 3000)
        }

        function test_9l_welcomeDialogMarksTheFocusedButton() {
            press(Qt.Key_F1)
            let dialog = null
            tryVerify(function() { dialog = findChild(root, "welcomeDialog"); return dialog !== null && dialog.opened }, 3000)
            const start = findChild(dialog, "getStarted")
            const shortcuts = findChild(dialog, "keyboardShortcuts")
            const startRing = findChild(start, "focusRing")
            const shortcutsRing = findChild(shortcuts, "focusRing")
            press(Qt.Key_Tab)
            tryVerify(function() { return start.activeFocus || shortcuts.activeFocus }, 3000)
            const focused = start.activeFocus ? startRing : shortcutsRing
            const other = start.activeFocus ? shortcutsRing : startRing
            verify(focused.visible)
            verify(!other.visible)
            press(Qt.Key_Tab)
            tryVerify(function() { return other.visible && !focused.visible }, 3000)
            press(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return list.activeFocus }, 3000)
        }

        function test_9m_collapseAndExpandTheWholeOutline() {
            const before = probe.stored()
            press(Qt.Key_Home)
            press(Qt.Key_1, Qt.ControlModifier)
            tryVerify(function() { return titles().indexOf(".") < 0 }, 3000, titles())
            compare(currentTitle(), "A")
            press(Qt.Key_2, Qt.ControlModifier)
            tryVerify(function() { return titles().startsWith("A .First .Sea .B2 .C .oneish .three Zed") }, 3000, titles())
            press(Qt.Key_Right, Qt.ControlModifier | Qt.ShiftModifier)
            tryVerify(function() { return titles().startsWith("A .First .Sea .B2 .C .oneish ..two .three Zed") }, 3000, titles())
            // From the More menu as well.
            mouseClick(findChild(screen, "moreButton"))
            const collapse = findChild(screen, "menuCollapseAll")
            tryVerify(function() { return collapse.visible })
            mouseClick(collapse)
            tryVerify(function() { return titles().indexOf(".") < 0 }, 3000, titles())
            tryVerify(function() { return list.activeFocus }, 3000)
            compare(probe.stored(), before) // only the expansion changed
            press(Qt.Key_3, Qt.ControlModifier)
            tryVerify(function() { return titles().startsWith("A .First .Sea .B2 .C .oneish ..two .three Zed") }, 3000, titles())
        }

        function test_9n_goToByName() {
            const before = probe.stored()
            press(Qt.Key_1, Qt.ControlModifier)
            tryVerify(function() { return titles().indexOf(".") < 0 }, 3000, titles())
            press(Qt.Key_End)
            const last = currentTitle()
            // Nothing found says so; Escape closes it and leaves the current row alone.
            press(Qt.Key_K, Qt.ControlModifier)
            let dialog = null
            tryVerify(function() { dialog = findChild(root, "goToDialog"); return dialog !== null && dialog.opened }, 3000)
            verify(findChild(dialog, "goToKeyHint").visible)
            const noMatches = findChild(dialog, "goToNoMatches")
            verify(!noMatches.visible)
            tryVerify(function() { return findChild(dialog, "goToField").activeFocus }, patience)
            for (const ch of "qqq")
                keyClick(ch)
            tryVerify(function() { return noMatches.visible }, patience)
            compare(noMatches.text, "No matches for \"qqq\".")
            press(Qt.Key_Return) // nothing to go to: the dialog stays
            verify(dialog.opened)
            press(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return list.activeFocus }, 3000)
            compare(currentTitle(), last)

            // A child of a collapsed branch: its row is shown and made current.
            press(Qt.Key_K, Qt.ControlModifier)
            tryVerify(function() { dialog = findChild(root, "goToDialog"); return dialog !== null && dialog.opened }, 3000)
            const field = findChild(dialog, "goToField")
            tryVerify(function() { return field.activeFocus }, 3000)
            for (const ch of "firs")
                keyClick(ch)
            const state = dialog.screenState
            // The rows of what was typed (not the pages offered before typing).
            tryVerify(function() { return state.bodyState === "results" && !state.loading && state.results.length > 0 }, patience)
            compare(state.results[state.currentIndex].title, "First")
            compare(state.results[state.currentIndex].path, "A")
            press(Qt.Key_Return)
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return currentTitle() === "First" }, 3000, currentTitle())
            verify(titles().indexOf(".First") >= 0)
            tryVerify(function() { return list.activeFocus }, 3000)
            compare(probe.stored(), before) // going somewhere writes no node

            // Enter right after typing, before the rows are in: the jump still happens.
            press(Qt.Key_1, Qt.ControlModifier)
            tryVerify(function() { return titles().indexOf(".") < 0 }, 3000, titles())
            press(Qt.Key_K, Qt.ControlModifier)
            tryVerify(function() { dialog = findChild(root, "goToDialog"); return dialog !== null && dialog.opened }, 3000)
            const again = findChild(dialog, "goToField")
            tryVerify(function() { return again.activeFocus }, 3000)
            for (const ch of "sea")
                keyClick(ch)
            press(Qt.Key_Return)
            tryCompare(host, "pendingCount", 0, 3000)
            tryVerify(function() { return currentTitle() === "Sea" }, 3000, currentTitle())
            verify(titles().indexOf(".Sea") >= 0)

            // Alt+Enter opens the match's page; back from it, the outline has the keyboard.
            press(Qt.Key_K, Qt.ControlModifier)
            tryVerify(function() { dialog = findChild(root, "goToDialog"); return dialog !== null && dialog.opened }, patience)
            let goTo = findChild(dialog, "goToField")
            tryVerify(function() { return goTo.activeFocus }, patience)
            for (const ch of "zed")
                keyClick(ch)
            tryVerify(function() { const st = dialog.screenState; return st.bodyState === "results" && !st.loading && st.results.length > 0 }, patience)
            press(Qt.Key_Return, Qt.AltModifier)
            tryVerify(function() { return stack.currentItem.objectName === "pageEditorScreen" && !stack.busy }, patience)
            const zed = stack.currentItem.nodeId
            tryVerify(function() { return stack.currentItem.editor.screenState.titleText === "Zed" }, patience)
            press(Qt.Key_Escape)
            tryVerify(function() { return stack.depth === 1 && !stack.busy }, patience)
            tryCompare(host, "pendingCount", 0, patience)
            tryVerify(function() { return list.activeFocus }, patience)
            compare(currentTitle(), "Sea") // the page opened, the current row stayed

            // Before anything is typed the pages opened lately are offered, newest first; the
            // page opened last then comes first among the matches too, before the search's order.
            press(Qt.Key_K, Qt.ControlModifier)
            tryVerify(function() { dialog = findChild(root, "goToDialog"); return dialog !== null && dialog.opened }, patience)
            goTo = findChild(dialog, "goToField")
            tryVerify(function() { return goTo.activeFocus }, patience)
            tryVerify(function() { return dialog.screenState.results.length > 0 }, patience)
            compare(dialog.screenState.results[0].id, zed)
            compare(findChild(dialog, "goToMatches").currentItem.modelData.title, "Zed")
            keyClick("e")
            tryVerify(function() { const st = dialog.screenState; return st.bodyState === "results" && !st.loading && st.results.length > 1 }, patience)
            compare(dialog.screenState.results[0].id, zed)
            press(Qt.Key_Escape)
            tryCompare(host, "pendingCount", 0, patience)
            tryVerify(function() { return list.activeFocus }, patience)
            compare(probe.stored(), before) // going somewhere writes no node
        }
    }
}
