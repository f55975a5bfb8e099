import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The tasks page as the user sees it: opened from the outline, its lines in bucket and group
// order, only those in view made, a tick takes a task off, a group's header closes the page.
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
        name: "TasksPage"
        when: windowShown

        property var page: null
        property ListView list: null

        function openPage() {
            stack.get(0).state.openTasks()
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            page = stack.currentItem
            list = findChild(page, "bucketList")
            verify(list !== null)
            tryCompare(page.screenState, "loading", false, 10000)
            waitForRendering(list)
        }

        // The text of the line's header or title label.
        function lineText(index) {
            const item = list.itemAtIndex(index)
            verify(item !== null, "line " + index + " is made")
            return item.text
        }

        function initTestCase() {
            stack.get(0).state.start()
        }

        function test_1_linesInOrderOnlyThoseInViewMade() {
            openPage()
            // 3 bucket headers, 3 group headers, 300 tasks.
            compare(list.count, 306)
            compare(lineText(0), "OVERDUE")
            compare(lineText(1), "Garden")
            compare(lineText(2), "Weed 0")
            const header = findChild(list.itemAtIndex(0), "bucketHeader")
            verify(header !== null && header.visible)
            compare(header.text, "OVERDUE")
            const firstTask = findChild(list.itemAtIndex(2), "taskRow")
            verify(firstTask !== null)
            compare(firstTask.height, 44)
            // Far fewer lines exist than the page holds: the rest are made when scrolled to.
            let made = 0
            for (let i = 0; i < list.count; ++i) {
                if (list.itemAtIndex(i) !== null)
                    ++made
            }
            verify(made < 100, made + " lines made")
            // The last one is there when scrolled to.
            list.positionViewAtEnd()
            waitForRendering(list)
            compare(lineText(305), "Someday 99")
            list.positionViewAtBeginning()
            waitForRendering(list)
        }

        function test_2_tickTakesTheTaskOff() {
            page.messenger = messenger
            page.dialogHost = host
            const row = findChild(list.itemAtIndex(2), "taskCheck")
            verify(row !== null)
            mouseClick(row)
            // The message comes once the tick is stored; its "Undo" is taken while it shows (a
            // slow reload must not outlast it). The screen test checks the same with the store.
            tryCompare(messenger, "text", "Completed \"Weed 0\"", 10000)
            compare(messenger.actionLabel, "Undo")
            verify(messenger.showing)
            messenger.triggerAction()
            tryVerify(() => !page.screenState.loading && list.count === 306, 10000)
            waitForRendering(list)
            tryVerify(() => list.itemAtIndex(2) !== null && list.itemAtIndex(2).text === "Weed 0", 10000)
        }

        function test_3_keyboardMovesTicksAndOpens() {
            tryCompare(list, "activeFocus", true, 10000)
            // The first task holds the keys; Up stays there, Down skips no task and no header is
            // ever the keys' line.
            compare(page.keyLine, 2)
            keyClick(Qt.Key_Up)
            compare(page.keyLine, 2)
            keyClick(Qt.Key_Down)
            compare(page.keyLine, 3)
            verify(findChild(list.itemAtIndex(3), "taskRow").highlighted)
            verify(!findChild(list.itemAtIndex(2), "taskRow").highlighted)
            for (let i = 0; i < 99; ++i)
                keyClick(Qt.Key_Down)
            // Past the last of Garden's tasks and the next bucket's two headers.
            compare(page.keyLine, 104)
            compare(lineText(104), "Mail 0")
            keyClick(Qt.Key_Up)
            compare(page.keyLine, 101)
            compare(lineText(page.keyLine), "Weed 99")

            // Space ticks the keys' task; the next one takes its place after the reload.
            keyClick(Qt.Key_Space)
            tryCompare(list, "count", 305, 10000)
            tryCompare(page.screenState, "loading", false, 10000)
            tryCompare(list, "activeFocus", true, 10000)
            compare(lineText(page.keyLine), "Mail 0")

            // Enter opens the keys' task in the editor.
            keyClick(Qt.Key_Return)
            tryCompare(stack, "depth", 3, 10000)
            tryCompare(stack, "busy", false, 10000)
            const editor = findChild(stack.currentItem, "titleField")
            verify(editor !== null)
            tryCompare(editor, "text", lineText(page.keyLine), 10000)
            stack.pop()
            tryCompare(stack, "depth", 2, 10000)
            tryCompare(stack, "busy", false, 10000)
            tryCompare(page.screenState, "loading", false, 10000)
        }

        function test_4_groupHeaderClosesThePage() {
            list.positionViewAtBeginning()
            waitForRendering(list)
            const header = findChild(list.itemAtIndex(1), "groupHeader")
            verify(header !== null)
            mouseClick(header)
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
        }
    }
}
