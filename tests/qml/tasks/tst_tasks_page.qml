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
            const row = findChild(list.itemAtIndex(2), "taskCheck")
            verify(row !== null)
            mouseClick(row)
            tryCompare(page.screenState, "loading", false, 10000)
            tryCompare(list, "count", 305, 10000)
            waitForRendering(list)
            compare(lineText(2), "Weed 1")
        }

        function test_3_groupHeaderClosesThePage() {
            const header = findChild(list.itemAtIndex(1), "groupHeader")
            verify(header !== null)
            mouseClick(header)
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)
        }
    }
}
