import QtQuick
import Twiglore
import QtQuick.Controls

// The page editor in the outline's split pane: a close button instead of the back arrow, and a
// tapped crumb opens the ancestor in the pane. One editor per node: when `nodeId` changes, the old
// editor is closed (its pending edits are written) and a fresh one is made for the new node.
//     PageEditorPane {
//         nodeId: screen.selectedNodeId
//         onCloseRequested: screen.clearSelection()
//         onOpenNodeRequested: id => screen.selectNode(id)
//     }
// `closeAction` / `openNodeAction` (functions) may be given instead of handling the signals.
Item {
    id: pane
    objectName: "pageEditorPane"

    /// The node shown; -1 for none.
    property var nodeId: -1
    property var closeAction: null
    property var openNodeAction: null
    property QmlDialogHost dialogHost: null
    property SnackbarMessenger messenger: null
    /// The editor for the current node, or null.
    readonly property var editor: editorLoader.item

    signal closeRequested()
    signal openNodeRequested(var nodeId)

    onNodeIdChanged: reload()
    Component.onCompleted: reload()

    property var loadedNodeId: undefined

    function reload() {
        if (loadedNodeId === nodeId)
            return
        loadedNodeId = nodeId
        if (editorLoader.item)
            // Loader.item is a plain QObject to the tooling; it is a PageEditorView.
            editorLoader.item.close() // qmllint disable type
        editorLoader.sourceComponent = undefined
        if (pane.nodeId !== undefined && pane.nodeId !== null && pane.nodeId >= 0)
            editorLoader.sourceComponent = editorComponent
    }

    Loader {
        id: editorLoader
        anchors.fill: parent
    }

    Component {
        id: editorComponent
        PageEditorView {
            nodeId: pane.nodeId
            inPane: true
            dialogHost: pane.dialogHost ? pane.dialogHost
                       : (ApplicationWindow.window ? ApplicationWindow.window.dialogHost : null)
            messenger: pane.messenger ? pane.messenger
                       : (ApplicationWindow.window ? ApplicationWindow.window.messenger : null)
            // Either answer may tear this editor (and the pane) down at once, so everything is
            // read before anything is called.
            onCloseRequested: {
                const host = pane
                const action = host.closeAction
                host.closeRequested()
                if (typeof action === "function")
                    action()
            }
            onOpenNodeRequested: targetId => {
                const host = pane
                const action = host.openNodeAction
                host.openNodeRequested(targetId)
                if (typeof action === "function")
                    action(targetId)
            }
        }
    }
}
