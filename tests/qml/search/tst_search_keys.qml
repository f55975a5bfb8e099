import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The search page worked from the keyboard: Enter searches at once, Down/Up move through the
// hits, Enter opens one (its matches marked, the first in view), Alt+Enter and each hit's button
// show the node in the outline as its current row, the rows above it opened.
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
        name: "SearchKeys"
        when: windowShown

        property var outline: null
        property var page: null

        function initTestCase() {
            outline = stack.get(0)
            outline.state.start()
            tryCompare(TwigloreApp.tree, "isLoaded", true, 5000)
        }

        function cleanup() {
            while (stack.depth > 1)
                stack.pop(null)
            tryCompare(stack, "busy", false)
        }

        function rowTitles() {
            const list = outline.listView
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                rows.push(item ? ".".repeat(item.depth) + item.title : "?")
            }
            return rows.join(" ")
        }

        // Opens search with the shortcut and types `query` into its field.
        function searchFor(query) {
            keyClick(Qt.Key_F, Qt.ControlModifier)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            page = stack.currentItem
            compare(page.objectName, "searchScreen")
            const field = findChild(page, "searchField")
            tryVerify(function() { return field.activeFocus }, 3000, "the field has the keyboard")
            for (const ch of query)
                keyClick(ch)
            compare(field.text, query)
        }

        function marks() {
            const content = findChild(stack.currentItem, "contentField")
            const found = []
            for (let i = 0; i < content.children.length; ++i)
                if (content.children[i].objectName === "searchMark")
                    found.push(content.children[i])
            return found
        }

        function titleAt(index) {
            return page.screenState.results[index].title
        }

        function test_1_enterSearchesAtOnceArrowsMoveAltEnterShowsInOutline() {
            compare(rowTitles(), "Home Seedbed Garden tools Kitchen")
            searchFor("seeds garden")
            // Nothing searched yet: the search waits for a pause in typing.
            compare(page.screenState.bodyState, "hint")
            verify(!page.screenState.loading)
            keyClick(Qt.Key_Return)
            // Started there and then, not after the pause.
            verify(page.screenState.bodyState !== "hint")
            tryCompare(page.screenState, "loading", false, 5000)
            // The phrase first, then the words in another order.
            compare(page.screenState.results.length, 2)
            compare(titleAt(0), "Seedbed")
            compare(titleAt(1), "Seed plan")
            compare(page.screenState.currentIndex, 0)
            const list = findChild(page, "resultList")
            compare(list.currentIndex, 0)
            keyClick(Qt.Key_Down)
            compare(list.currentIndex, 1)
            keyClick(Qt.Key_Down) // the last row stays
            compare(list.currentIndex, 1)
            keyClick(Qt.Key_Up)
            compare(list.currentIndex, 0)
            keyClick(Qt.Key_Down)

            keyClick(Qt.Key_Return, Qt.AltModifier)
            tryCompare(stack, "depth", 1)
            tryVerify(function() { return rowTitles() === "Home .Garden ..Seed plan Seedbed Garden tools Kitchen" },
                      5000, rowTitles())
            tryCompare(outline.keys, "currentRow", 2, 5000)
            compare(outline.listView.itemAtIndex(2).title, "Seed plan")
            tryVerify(function() { return outline.listView.activeFocus }, 3000, "the outline has the keyboard")
        }

        function test_2_enterOpensTheHitWithItsMatchesMarked() {
            searchFor("later seeds")
            keyClick(Qt.Key_Return)
            tryCompare(page.screenState, "loading", false, 5000)
            compare(page.screenState.results.length, 1)
            compare(titleAt(0), "Seed plan")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return stack.currentItem.objectName === "pageEditorScreen" }, 5000)
            tryCompare(stack, "busy", false)
            const editor = stack.currentItem
            const content = findChild(editor, "contentField")
            tryCompare(content, "text", "Buy seeds, then plant them in the garden. More seeds later.", 5000)
            // Both "seeds" and "later" marked, the cursor on the first match.
            tryVerify(function() { return marks().length === 3 }, 3000, "three marks")
            tryCompare(content, "cursorPosition", 4, 3000)
            let first = null
            for (const mark of marks())
                if (first === null || mark.y < first.y || (mark.y === first.y && mark.x < first.x))
                    first = mark
            const at = content.positionToRectangle(4)
            compare(first.x, at.x)
            verify(first.width > 0)
        }

        function test_3_showInOutlineButton() {
            // Closed again, so that showing the node has rows to open.
            outline.state.toggleExpanded(outline.listView.itemAtIndex(0).nodeId)
            tryVerify(function() { return rowTitles() === "Home Seedbed Garden tools Kitchen" }, 5000, rowTitles())
            searchFor("tools")
            keyClick(Qt.Key_Return)
            tryCompare(page.screenState, "loading", false, 5000)
            compare(titleAt(0), "Garden tools")
            const list = findChild(page, "resultList")
            const button = findChild(list.itemAtIndex(0), "showInOutlineButton")
            verify(button !== null && button.visible)
            mouseClick(button)
            tryCompare(stack, "depth", 1)
            tryCompare(outline.keys, "currentRow", 2, 5000)
            compare(outline.listView.itemAtIndex(2).title, "Garden tools")
        }
    }
}
