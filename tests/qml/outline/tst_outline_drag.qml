import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The outline as the user handles it: a long press picks a row up, dragging it onto the middle of
// another row and letting go makes it that row's last child; a short press opens the row.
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
        name: "OutlineDrag"
        when: windowShown

        property var screen: null
        property ListView list: null

        function rowOf(title) {
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && item.title === title)
                    return item
            }
            return null
        }

        function initTestCase() {
            screen = stack.currentItem
            verify(screen !== null)
            list = screen.listView
            screen.state.start()
            tryCompare(list, "count", 3, 5000)
            waitForRendering(list)
        }

        function test_1_shortPressOpensTheRow() {
            const beta = rowOf("Beta")
            verify(beta !== null)
            mouseClick(beta, 200, beta.height / 2)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            stack.pop()
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
            verify(!screen.drag.isDragging)
        }

        function test_2_dragOntoTheMiddleOfAnotherRowReparents() {
            const gamma = rowOf("Gamma")
            const alpha = rowOf("Alpha")
            verify(gamma !== null && alpha !== null)
            const alphaId = alpha.nodeId

            mousePress(gamma, 200, gamma.height / 2)
            // Held: the drag starts once the 300 ms of a long press have passed, however busy
            // the machine is.
            tryVerify(function() { return screen.drag.isDragging }, 10000, "the long press starts a drag")
            compare(screen.drag.draggedNodeId, gamma.nodeId)
            const card = findChild(screen, "dragCard")
            verify(card.visible)
            compare(gamma.opacity, 0.35)

            // Walk the pointer up to the middle of Alpha's row.
            const from = gamma.mapToItem(list, 200, gamma.height / 2)
            const to = alpha.mapToItem(list, 220, alpha.height / 2)
            const steps = 8
            // The card stays where it was grabbed: the pointer is over the same point of it.
            const grabbed = card.mapFromItem(gamma, 200, gamma.height / 2)
            fuzzyCompare(grabbed.x, 200, 1)
            fuzzyCompare(grabbed.y, gamma.height / 2, 1)
            // Near the window's edge the card stays inside it.
            mouseMove(list, list.width - 2, from.y)
            verify(card.x + card.width <= card.parent.width + 0.5, "card right edge " + (card.x + card.width))
            verify(card.x >= 0)
            for (let i = 1; i <= steps; ++i) {
                const x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps
                mouseMove(list, x, y)
                const under = card.mapFromItem(list, x, y)
                fuzzyCompare(under.x, grabbed.x, 1)
                fuzzyCompare(under.y, grabbed.y, 1)
            }
            compare(screen.drag.dropNodeId, alphaId)
            compare(screen.drag.dropZone, MainScreenState.Into)

            mouseRelease(list, to.x, to.y)
            verify(!screen.drag.isDragging)
            // Gamma is now Alpha's last child, shown under the expanded Alpha.
            tryVerify(function() {
                const moved = rowOf("Gamma")
                return moved !== null && moved.depth === 1
            }, 5000)
            function titles() {
                const rows = []
                for (let i = 0; i < list.count; ++i) {
                    const item = list.itemAtIndex(i)
                    rows.push(item ? item.title : "?")
                }
                return rows.join("|")
            }
            tryVerify(function() { return titles() === "Alpha|Alpha child|Gamma|Beta" }, 5000, titles())
            compare(rowOf("Gamma").depth, 1)
            tryCompare(messenger, "text", "Moved \"Gamma\" under \"Alpha\"")
            compare(messenger.actionLabel, "Undo")
        }

        function test_3_dropOnItselfDoesNothing() {
            const beta = rowOf("Beta")
            mousePress(beta, 200, beta.height / 2)
            tryVerify(function() { return screen.drag.isDragging }, 10000, "the long press starts a drag")
            mouseMove(beta, 210, beta.height / 2)
            compare(screen.drag.dropNodeId, -1)
            mouseRelease(beta, 210, beta.height / 2)
            verify(!screen.drag.isDragging)
            wait(50)
            compare(rowOf("Beta").depth, 0)
            compare(stack.depth, 1)
        }

        function test_4_movePickerLeavesWithEscape() {
            const beta = rowOf("Beta")
            screen.state.showContextMenu(beta.nodeId)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened })
            const move = findChild(sheet.contentItem, "menuMove")
            verify(move !== null)
            mouseClick(move)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            compare(stack.currentItem.objectName, "movePicker")
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
            tryCompare(host, "pendingCount", 0)
        }

        function test_5_movePickerAnswerMovesTheRow() {
            const beta = rowOf("Beta")
            screen.state.showContextMenu(beta.nodeId)
            let sheet = null
            tryVerify(function() { sheet = findChild(root, "nodeMenuSheet"); return sheet !== null && sheet.opened })
            mouseClick(findChild(sheet.contentItem, "menuMove"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            const picker = stack.currentItem
            const pickerList = findChild(picker, "pickerList")
            tryVerify(function() { return pickerList.count > 0 })
            // The first row is "Alpha": choosing it makes Beta Alpha's last child and closes the page.
            const first = pickerList.itemAtIndex(0)
            compare(first.title, "Alpha")
            mouseClick(first)
            tryCompare(stack, "depth", 1)
            tryVerify(function() { const b = rowOf("Beta"); return b !== null && b.depth === 1 }, 5000)
            tryCompare(messenger, "text", "Moved \"Beta\" under \"Alpha\"")
        }
    }
}
