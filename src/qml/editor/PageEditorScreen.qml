import QtQuick
import Twiglore
import QtQuick.Controls

// The page editor as a full-screen page. Open it with
//     stack.push("qrc:/Twiglore/qml/editor/PageEditorScreen.qml", { nodeId: id })
// or through the dialog host: `showPage("editor/PageEditorScreen", {nodeId: id})`, which waits
// until the page is closed. A tapped crumb replaces this page by the ancestor's editor.
HostedPage {
    id: page
    objectName: "pageEditorScreen"

    /// The node to edit (also taken from `params.nodeId`).
    property var nodeId: params && params.nodeId !== undefined ? params.nodeId : -1
    readonly property alias editor: editorView
    /// What search found this page by: its matches are marked (also taken from `params`).
    property string searchQuery: params && params.searchQuery !== undefined ? params.searchQuery : ""

    // The back arrow and Escape: write what is pending, then leave. Only the page on top can
    // leave (pop(item) would pop down *to* an item, which keeps this very page).
    function goBack() {
        const view = StackView.view
        if (!view || view.currentItem !== page)
            return
        editorView.close()
        view.pop()
    }

    // Typing can start at once: the page text takes the keyboard when the page shows, or as soon
    // as its text has arrived.
    function takeFocus() {
        if (editorView.filled)
            editorView.focusContent()
        else
            forceActiveFocus()
    }

    // Leaving the stack, however it happens, writes what is pending.
    StackView.onRemoved: editorView.close()

    PageEditorView {
        id: editorView
        anchors.fill: parent
        focus: true
        nodeId: page.nodeId
        searchQuery: page.searchQuery
        inPane: false
        onBackRequested: page.goBack()
        onFilledIn: {
            if (page.StackView.status === StackView.Active)
                editorView.focusContent()
        }
        onReplaceRequested: targetId => {
            const view = page.StackView.view
            if (view)
                view.replace(page, "qrc:/Twiglore/qml/editor/PageEditorScreen.qml", { nodeId: targetId })
        }
    }
}
