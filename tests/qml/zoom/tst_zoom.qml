import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// Zoom driven by real keys: Alt+Right into a branch with a breadcrumb above its rows, typing,
// pasting, moves and "collapse all" that stay inside it, Alt+Left and the breadcrumb back out,
// the node menu's "Zoom in", a search hit outside the zoom, and a zoomed node deleted by sync.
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
        name: "Zoom"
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

        function rowsAre(expected) {
            tryVerify(function() { return titles() === expected }, 3000, "rows: " + titles())
        }

        function press(key, modifiers) {
            keyClick(key, modifiers === undefined ? Qt.NoModifier : modifiers)
        }

        function currentTitle() {
            const item = list.itemAtIndex(keys.currentRow)
            return item ? item.title : ""
        }

        function goTo(title) {
            press(Qt.Key_Home)
            for (let i = 0; i < list.count && currentTitle() !== title; ++i)
                press(Qt.Key_Down)
            compare(currentTitle(), title)
        }

        function crumbs() {
            const bar = findChild(screen, "zoomBar")
            if (!bar.visible)
                return ""
            const parts = []
            for (let i = 0; ; ++i) {
                const crumb = findChild(bar, "crumb" + i)
                if (!crumb)
                    break
                parts.push(crumb.text)
            }
            return parts.join(" > ")
        }

        function editor() {
            const item = list.itemAtIndex(keys.currentRow)
            return item ? findChild(item, "titleEditor") : null
        }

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
            clipboardSource.put("Projects\n\tGarden\n\t\tSeeds\n\t\tTools\n\tHouse\nOther")
            press(Qt.Key_V, Qt.ControlModifier)
            rowsAre("Projects .Garden ..Seeds ..Tools .House Other")
            compare(probe.stored(), "Projects(Garden(Seeds Tools) House) Other")
        }

        function test_1_altRightZoomsIntoTheCurrentRow() {
            goTo("Garden")
            press(Qt.Key_Right, Qt.AltModifier)
            rowsAre("Seeds Tools")
            tryCompare(TwigloreApp.tree, "zoomNodeId", probe.idOf("Garden"))
            compare(currentTitle(), "Seeds")
            tryVerify(function() { return crumbs() === "All notes > Projects > Garden" }, 3000, "crumbs: " + crumbs())
            // The zoom is this device's setting; the tree itself is as it was.
            tryVerify(function() { return probe.setting("outline_zoom") === String(probe.idOf("Garden")) }, 3000,
                      "the zoom setting: " + probe.setting("outline_zoom"))
            compare(probe.stored(), "Projects(Garden(Seeds Tools) House) Other")
            // The breadcrumb stands above the first row, which stays in view.
            const bar = findChild(screen, "zoomBar")
            const first = list.itemAtIndex(0)
            verify(first.mapToItem(root, 0, 0).y >= bar.mapToItem(root, 0, bar.height).y - 1)
        }

        function test_2_typingPastingAndMovesStayInside() {
            press(Qt.Key_End)
            compare(currentTitle(), "Tools")
            press(Qt.Key_Return, Qt.AltModifier)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus }, 3000)
            for (const ch of "Water")
                keyClick(ch)
            press(Qt.Key_Escape)
            rowsAre("Seeds Tools Water")
            compare(probe.stored(), "Projects(Garden(Seeds Tools Water) House) Other")
            // Shift+Tab on a top row of the zoom would take it out of sight: nothing happens.
            press(Qt.Key_Tab, Qt.ShiftModifier)
            press(Qt.Key_Home)
            // Nor does Ctrl+Shift+Up on the first row move it into the branch above Garden.
            press(Qt.Key_Up, Qt.ControlModifier | Qt.ShiftModifier)
            wait(50)
            rowsAre("Seeds Tools Water")
            compare(probe.stored(), "Projects(Garden(Seeds Tools Water) House) Other")
            // Tab inside the zoom works as anywhere.
            press(Qt.Key_Down)
            press(Qt.Key_Tab)
            rowsAre("Seeds .Tools Water")
            compare(probe.stored(), "Projects(Garden(Seeds(Tools) Water) House) Other")
            // Pasted lines land in the zoomed branch.
            press(Qt.Key_End)
            clipboardSource.put("Rake\nHose")
            press(Qt.Key_V, Qt.ControlModifier)
            rowsAre("Seeds .Tools Water Rake Hose")
            compare(probe.stored(), "Projects(Garden(Seeds(Tools) Water Rake Hose) House) Other")
        }

        function test_3_collapseAllActsInsideTheZoom() {
            press(Qt.Key_1, Qt.ControlModifier)
            rowsAre("Seeds Water Rake Hose")
            tryVerify(function() { return !probe.expanded("Seeds") }, 3000)
            // Outside the zoom nothing closed.
            verify(probe.expanded("Projects"))
            press(Qt.Key_Right, Qt.ControlModifier | Qt.ShiftModifier)
            rowsAre("Seeds .Tools Water Rake Hose")
            verify(probe.expanded("Projects"))
        }

        function test_4_altLeftAndTheBreadcrumbZoomOut() {
            goTo("Water")
            press(Qt.Key_Left, Qt.AltModifier)
            rowsAre("Garden .Seeds ..Tools .Water .Rake .Hose House")
            compare(currentTitle(), "Garden") // the node zoomed out of
            tryVerify(function() { return crumbs() === "All notes > Projects" }, 3000, "crumbs: " + crumbs())
            const bar = findChild(screen, "zoomBar")
            mouseClick(findChild(bar, "crumb0"))
            rowsAre("Projects .Garden ..Seeds ...Tools ..Water ..Rake ..Hose .House Other")
            tryCompare(TwigloreApp.tree, "zoomNodeId", -1)
            verify(!bar.visible)
            tryVerify(function() { return probe.setting("outline_zoom") === "" }, 3000, "the zoom setting cleared")
            tryVerify(function() { return list.activeFocus })
        }

        function test_5_nodeMenuZoomsIn() {
            goTo("House")
            press(Qt.Key_Menu)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened }, 3000)
            mouseClick(findChild(sheet, "menuZoomIn"))
            tryCompare(host, "pendingCount", 0, 3000)
            tryCompare(TwigloreApp.tree, "zoomNodeId", probe.idOf("House"))
            tryVerify(function() { return list.count === 0 }, 3000)
            verify(findChild(screen, "emptyView").visible)
            // An empty zoomed node takes a first row with Insert.
            tryVerify(function() { return list.activeFocus || keys.editing }, 3000)
            press(Qt.Key_Insert)
            tryVerify(function() { const e = editor(); return e !== null && e.activeFocus }, 3000)
            for (const ch of "Roof")
                keyClick(ch)
            press(Qt.Key_Escape)
            rowsAre("Roof")
            compare(probe.stored(), "Projects(Garden(Seeds(Tools) Water Rake Hose) House(Roof)) Other")
        }

        function test_6_aHitOutsideTheZoomZoomsOut() {
            // Search covers the whole tree; showing a hit outside the zoom zooms out as needed.
            screen.state.showNodeInOutline(probe.idOf("Rake"))
            tryCompare(TwigloreApp.tree, "zoomNodeId", probe.idOf("Projects"), 3000)
            tryVerify(function() { return currentTitle() === "Rake" }, 3000, "current: " + currentTitle())
            tryVerify(function() { return crumbs() === "All notes > Projects" }, 3000, "crumbs: " + crumbs())
        }

        function test_7_aZoomedNodeDeletedBySyncGivesWayToItsParent() {
            goTo("Garden")
            press(Qt.Key_Right, Qt.AltModifier)
            tryCompare(TwigloreApp.tree, "zoomNodeId", probe.idOf("Garden"))
            const projects = probe.idOf("Projects")
            probe.deleteElsewhere("Garden")
            // A pull reloads the tree.
            TwigloreApp.tree.startReload()
            tryCompare(TwigloreApp.tree, "zoomNodeId", projects, 3000)
            rowsAre("House .Roof")
            tryVerify(function() { return crumbs() === "All notes > Projects" }, 3000, "crumbs: " + crumbs())
            tryVerify(function() { return probe.setting("outline_zoom") === String(projects) }, 3000)
        }

        function test_8_theShortcutsPageListsTheZoomKeys() {
            tryVerify(function() { return list.activeFocus }, 3000)
            press(Qt.Key_Slash, Qt.ControlModifier)
            let page = null
            tryVerify(function() { page = findChild(root, "keyboardShortcutsPage"); return page !== null && page.visible }, 3000)
            const listed = findChild(page, "shortcutList").lines.map(function(line) { return line.keys })
            verify(listed.indexOf("Alt+Right") >= 0, listed.join(", "))
            verify(listed.indexOf("Alt+Left") >= 0)
            press(Qt.Key_Escape)
            tryVerify(function() { return stack.depth === 1 }, 3000)
        }
    }
}
