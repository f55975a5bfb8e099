import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The home screen: the whole tree as one list, the creation buttons, and (in a landscape window
// with the setting on) the page editor beside the list. The flows live in MainScreenState.
Page {
    id: screen
    objectName: "mainScreen"

    property QmlDialogHost dialogHost
    property SnackbarMessenger messenger
    property StackView stack
    readonly property var theme: TwigloreApp.theme
    readonly property var tree: TwigloreApp.tree
    readonly property var history: TwigloreApp.tree ? TwigloreApp.tree.history : null
    readonly property alias state: screenState
    readonly property alias drag: dragState
    readonly property alias keys: outlineKeys
    readonly property bool compactRows: TwigloreApp.settings ? TwigloreApp.settings.compactRows : false
    readonly property alias listView: listView
    readonly property var appWindow: ApplicationWindow.window
    /// Where the page editor pane comes from once it is part of the build.
    readonly property string editorPaneKind: "editor/PageEditorPane"

    // Drag bookkeeping (drawing only; the drag state itself is in dragState).
    property DraggableRow dragRow: null
    property point grabOffset: Qt.point(0, 0)
    property point lastScenePos: Qt.point(0, 0)

    background: Rectangle { color: screen.theme.surface }

    MainScreenState {
        id: screenState
        tree: TwigloreApp.tree
        settings: TwigloreApp.settings
        dialogHost: screen.dialogHost
        messenger: screen.messenger
        windowSize: screen.appWindow ? Qt.size(screen.appWindow.width, screen.appWindow.height) : Qt.size(screen.width, screen.height)
    }

    OutlineDragController {
        id: dragState
        screen: screenState
    }

    // The edge scroll while a row is dragged: the list moves under a resting pointer, so the zone
    // under the pointer is looked up again after every step.
    Timer {
        objectName: "autoScrollTimer"
        interval: 16
        repeat: true
        running: dragState.isDragging
        onTriggered: {
            const y = listView.mapFromItem(null, 0, dragState.pointerY).y
            const minY = listView.originY - listView.topMargin
            const maxY = listView.originY + listView.contentHeight + listView.bottomMargin - listView.height
            const next = dragState.nextContentY(y, listView.height, listView.contentY, minY, maxY)
            if (next !== listView.contentY) {
                listView.contentY = next
                screen.hoverAt(screen.lastScenePos)
            }
        }
    }

    OutlineModel {
        id: outlineModel
        tree: TwigloreApp.tree
        hideCompleted: TwigloreApp.settings ? TwigloreApp.settings.hideCompleted : false
    }

    // The keyboard: the current row and what each key does to it.
    OutlineKeyController {
        id: outlineKeys
        screen: screenState
        model: outlineModel
        pageRows: Math.max(1, Math.floor(listView.height / (screen.compactRows ? 32 : 48)) - 1)
        onShortcutsRequested: screenState.openShortcuts()
        onGoToRequested: screenState.goTo()
        onPasteRequested: (anchorNodeId) => screenState.pasteClipboard(anchorNodeId)
        onCurrentChanged: {
            listView.currentIndex = currentRow
            screen.showCurrentRow()
        }
        // Back from editing a title, the keys go to the list again.
        onEditingChanged: if (!editing) listView.forceActiveFocus()
    }

    // A node shown in the outline from elsewhere (search's "Show in outline", "Go to…"): the
    // keys make its row the current one (OutlineKeyController::showNode), and the keyboard is on
    // the list.
    Connections {
        target: screenState
        function onNodeShownInOutline() {
            listView.forceActiveFocus()
        }
    }

    // When the last dialog closes, the keyboard comes back to the outline.
    Connections {
        target: screen.dialogHost
        function onPendingCountChanged() {
            if (screen.dialogHost.pendingCount === 0)
                screen.keysToOutline()
        }
    }
    // So it does after an undo or redo, however it was asked for (keys, menu, a message's Undo).
    Connections {
        target: screen.history
        function onReplayedOn() { screen.keysToOutline() }
    }
    /// Scrolls the current row into view and clear of the floating buttons.
    function showCurrentRow() {
        const row = outlineKeys.currentRow
        if (row < 0)
            return
        listView.positionViewAtIndex(row, ListView.Contain)
        const item = listView.itemAtIndex(row)
        if (!item)
            return
        // The buttons' top edge, with a little air, in the list's own coordinates.
        const limit = fabRow.mapToItem(listView, 0, 0).y - 8
        const bottom = item.y + item.height - listView.contentY
        if (bottom <= limit)
            return
        const maxY = listView.originY + listView.contentHeight + listView.bottomMargin - listView.height
        listView.contentY = Math.min(listView.contentY + bottom - limit, maxY)
    }

    /// The page editor shown in the split pane, or null.
    function paneEditor() {
        const pane = paneRepeater.count > 0 ? paneRepeater.itemAt(0) : null
        // Loader.item is a plain QObject to the tooling; it is a PageEditorPane.
        return pane && pane.item ? pane.item.editor : null // qmllint disable type
    }
    /// Enter (or F6) on the outline in the split layout: the keyboard goes to the page beside it,
    /// once the page has its text.
    property bool pageWantsKeys: false
    function keysToPage() {
        const editor = paneEditor()
        if (!editor) {
            pageWantsKeys = screenState.splitActive
            return
        }
        pageWantsKeys = false
        if (editor.filled)
            editor.focusContent()
        else
            editor.filledIn.connect(function() { if (editorPane.visible) editor.focusContent() })
    }
    Shortcut {
        sequence: "F6"
        enabled: screen.StackView.status === StackView.Active && screenState.splitActive
        onActivated: {
            if (editorPane.activeFocus)
                listView.forceActiveFocus()
            else if (screenState.selectedNodeId >= 0) // qmllint disable type
                screen.keysToPage()
        }
    }

    /// Gives the keyboard back to the outline unless a dialog, a title field, the page beside the
    /// outline or another page has it.
    function keysToOutline() {
        if (screen.StackView.status === StackView.Active && !outlineKeys.editing && !editorPane.activeFocus
                && (!screen.dialogHost || screen.dialogHost.pendingCount === 0))
            listView.forceActiveFocus()
    }

    // An undo that brings a node back (or moves it back) makes it the current row.
    Connections {
        target: screen.history
        function onTookBack(nodeId) {
            outlineKeys.setCurrentNode(nodeId)
            if (!outlineKeys.editing)
                listView.forceActiveFocus()
        }
    }

    // The tree is loaded right after the first frame.
    Connections {
        id: firstFrame
        target: screen.appWindow
        enabled: true
        function onFrameSwapped() {
            firstFrame.enabled = false
            screenState.start()
        }
    }
    // Outside an application window (tests) there is no first frame to wait for.
    Component.onCompleted: {
        listView.forceActiveFocus()
        if (!appWindow)
            // Qt 6.4's qmllint takes Qt.callLater for a property, not a function.
            Qt.callLater(screenState.start) // qmllint disable type
        takeFilesToOpen()
        takeCaptureRequest()
    }
    // Tree files the app was asked to open; the state offers each for import once the tree shows.
    function takeFilesToOpen() {
        for (let path = TwigloreApp.takePendingFile(); path !== ""; path = TwigloreApp.takePendingFile())
            screenState.openFile(path)
    }
    Connections {
        target: TwigloreApp
        function onFileOpenRequested() { screen.takeFilesToOpen() }
        // A click on the daily reminder or the tray's "Tasks": the window comes up with the tasks page.
        function onTasksRequested() {
            screen.bringWindowToFront()
            if (screen.StackView.status === StackView.Active)
                screenState.openTasks()
        }
        // The tray's "Quick capture…" or a later start with --quick-capture: the window comes up
        // with the capture dialog over any page.
        function onCaptureRequested() { screen.takeCaptureRequest() }
    }
    function takeCaptureRequest() {
        if (!TwigloreApp.takeCaptureRequest())
            return
        screen.bringWindowToFront()
        screenState.quickCapture()
    }
    function bringWindowToFront() {
        const window = screen.Window.window
        if (!window)
            return
        if (window.visibility === Window.Minimized || !window.visible)
            window.showNormal()
        window.raise()
        window.requestActivate()
    }
    Component.onDestruction: screenState.close()
    StackView.onActivated: listView.forceActiveFocus()

    Shortcut { sequence: "Ctrl+N"; enabled: screen.StackView.status === StackView.Active; onActivated: screenState.newNote() }
    Shortcut { sequence: "Ctrl+T"; enabled: screen.StackView.status === StackView.Active; onActivated: screenState.newTask() }
    Shortcut { sequence: "Ctrl+Shift+N"; enabled: screen.StackView.status === StackView.Active; onActivated: screenState.quickCapture() }
    Shortcut { sequence: StandardKey.Find; enabled: screen.StackView.status === StackView.Active; onActivated: screenState.openSearch() }
    Shortcut { sequence: "F1"; enabled: screen.StackView.status === StackView.Active; onActivated: screenState.openHelp() }
    Shortcut { sequence: "Ctrl+/"; enabled: screen.StackView.status === StackView.Active; onActivated: screenState.openShortcuts() }

    // Tree undo and redo while the outline has the focus; a text field keeps its own text undo.
    readonly property bool treeUndoKeys: screen.StackView.status === StackView.Active && screen.history !== null
        && !(screen.appWindow && screen.appWindow.activeFocusItem && screen.appWindow.activeFocusItem.canUndo !== undefined)
    Shortcut { sequences: [StandardKey.Undo]; enabled: screen.treeUndoKeys; onActivated: screen.history.startUndo() }
    Shortcut { sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]; enabled: screen.treeUndoKeys; onActivated: screen.history.startRedo() }

    header: ToolBar {
        id: appBar
        Material.background: screen.theme.surface
        Material.foreground: screen.theme.onSurface
        Material.elevation: listView.contentY > listView.originY + 1 ? 2 : 0
        implicitHeight: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 0

            RoundedImage {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                source: "qrc:/Twiglore/assets/branding/Twiglore1024.png"
                radius: 6
            }
            Label {
                Layout.leftMargin: 10
                Layout.fillWidth: true
                text: qsTr("Twiglore")
                elide: Text.ElideRight
                color: screen.theme.onSurface
                font.pixelSize: Style.sp(22)
                font.weight: Font.Black
                font.letterSpacing: -0.3
            }
            // Sync needs a look: failing, offline, or signed out. Opens the settings (the cloud
            // sync panel).
            IconButton {
                objectName: "syncAttention"
                visible: TwigloreApp.sync !== null && TwigloreApp.sync.attention !== ""
                iconName: "error"
                iconColor: screen.theme.error
                tip: TwigloreApp.sync ? TwigloreApp.sync.attention : ""
                onClicked: screenState.openSettings()
            }
            IconButton {
                objectName: "searchButton"
                iconName: "search"
                iconColor: screen.theme.onSurfaceVariant
                tip: qsTr("Search (Ctrl+F)")
                onClicked: screenState.openSearch()
            }
            IconButton {
                objectName: "tasksButton"
                iconName: "checklist"
                tip: qsTr("Tasks")
                onClicked: screenState.openTasks()
            }
            IconButton {
                id: moreButton
                objectName: "moreButton"
                iconName: "more_vert"
                tip: qsTr("More")
                onClicked: moreMenu.open()

                Menu {
                    id: moreMenu
                    y: moreButton.height
                    x: moreButton.width - width
                    // As wide as its widest entry ("Undo move of "…"" with a longer title, a
                    // longer language's "Hide completed" with its box), up to a limit.
                    width: {
                        let widest = Math.max(implicitWidth, undoEntry.implicitWidth, redoEntry.implicitWidth)
                        for (let i = 0; i < count; ++i) {
                            const entry = itemAt(i)
                            if (entry)
                                widest = Math.max(widest, entry.implicitWidth)
                        }
                        return Math.min(420, widest)
                    }
                    Material.background: screen.theme.surfaceContainer
                    // After the popup has handed back the focus, which it does after closed.
                    onClosed: Qt.callLater(screen.keysToOutline) // qmllint disable type
                    MenuItem {
                        id: undoEntry
                        objectName: "undoEntry"
                        text: screen.history ? screen.history.undoLabel : qsTr("Undo")
                        enabled: screen.history !== null && screen.history.canUndo && !screen.history.busy
                        onTriggered: screen.history.startUndo()
                    }
                    MenuItem {
                        id: redoEntry
                        objectName: "redoEntry"
                        text: screen.history ? screen.history.redoLabel : qsTr("Redo")
                        enabled: screen.history !== null && screen.history.canRedo && !screen.history.busy
                        onTriggered: screen.history.startRedo()
                    }
                    MenuSeparator {}
                    MenuItem { text: qsTr("Sort roots…"); onTriggered: screenState.sortRoots() }
                    MenuItem {
                        objectName: "menuCollapseAll"
                        text: qsTr("Collapse all")
                        onTriggered: outlineKeys.keyPressed(Qt.Key_1, Qt.ControlModifier)
                    }
                    MenuItem {
                        text: qsTr("Expand to level 2")
                        onTriggered: outlineKeys.keyPressed(Qt.Key_2, Qt.ControlModifier)
                    }
                    MenuItem {
                        text: qsTr("Expand to level 3")
                        onTriggered: outlineKeys.keyPressed(Qt.Key_3, Qt.ControlModifier)
                    }
                    MenuItem {
                        objectName: "menuExpandAll"
                        text: qsTr("Expand all")
                        onTriggered: outlineKeys.keyPressed(Qt.Key_Right, Qt.ControlModifier | Qt.ShiftModifier)
                    }
                    MenuItem {
                        objectName: "menuHideCompleted"
                        text: qsTr("Hide completed")
                        checkable: true
                        checked: TwigloreApp.settings ? TwigloreApp.settings.hideCompleted : false
                        onTriggered: TwigloreApp.settings.changeHideCompleted(checked)
                    }
                    MenuItem {
                        text: qsTr("Help")
                        onTriggered: screenState.openHelp()
                        ToolTip.visible: hovered
                        ToolTip.delay: screen.theme.tooltipDelay
                        ToolTip.text: qsTr("F1")
                    }
                    MenuItem {
                        objectName: "menuShortcuts"
                        text: qsTr("Keyboard shortcuts")
                        onTriggered: screenState.openShortcuts()
                        ToolTip.visible: hovered
                        ToolTip.delay: screen.theme.tooltipDelay
                        ToolTip.text: qsTr("Ctrl+/")
                    }
                    MenuItem { objectName: "menuTrash"; text: qsTr("Trash"); onTriggered: screenState.openTrash() }
                    MenuItem { text: qsTr("Settings"); onTriggered: screenState.openSettings() }
                }
            }
        }
    }

    // The outline, and in the split layout a 1-pixel divider and the editor pane (widths 2 : 3).
    Item {
        id: body
        anchors.fill: parent

        // The outline: error, progress, empty view or the list.
        Item {
            id: outlinePane
            height: parent.height
            width: screenState.splitActive ? Math.round((parent.width - 1) * 2 / 5) : parent.width

            Label {
                objectName: "errorView"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: screen.tree && screen.tree.hasLoadError && !screen.tree.isLoaded
                text: qsTr("Failed to load tree:\n") + (screen.tree ? screen.tree.loadError : "")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: screen.theme.error
            }

            LoadingIndicator {
                anchors.centerIn: parent
                running: screen.tree !== null && !screen.tree.isLoaded && !screen.tree.hasLoadError && outlineModel.count === 0
            }

            ColumnLayout {
                id: emptyView
                objectName: "emptyView"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                visible: screen.tree !== null && screen.tree.isLoaded && outlineModel.count === 0
                readonly property bool zoomed: screenState.zoomPath.length > 0
                spacing: 8
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "account_tree"
                    size: 72
                    color: Style.alpha(screen.theme.onSurfaceVariant, 0.5)
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    text: emptyView.zoomed ? qsTr("Nothing in here yet") : qsTr("No notes yet")
                    color: screen.theme.onSurface
                    font.pixelSize: Style.sp(22)
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: outlinePane.width - 48
                    text: emptyView.zoomed ? qsTr("Insert adds a row here; Alt+Left zooms out.") : qsTr("Tap the + button to create your first node.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: screen.theme.onSurfaceVariant
                    font.pixelSize: Style.sp(14)
                }
            }

            // Zoomed into a node: the way back up, from the whole tree down to the zoomed node.
            Item {
                id: zoomBar
                objectName: "zoomBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                visible: screenState.zoomPath.length > 0
                height: visible ? 40 : 0
                BreadcrumbBar {
                    objectName: "zoomCrumbs"
                    anchors.fill: parent
                    anchors.bottomMargin: 1
                    crumbs: {
                        const list = [{ id: -1, title: qsTr("All notes") }]
                        for (const step of screenState.zoomPath)
                            list.push({ id: step.nodeId, title: step.title })
                        return list
                    }
                    onCrumbTapped: (nodeId) => screenState.zoomTo(nodeId)
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: screen.theme.outlineVariant
                }
            }

            ListView {
                id: listView
                objectName: "outlineList"
                anchors.fill: parent
                anchors.topMargin: zoomBar.height
                visible: outlineModel.count > 0
                model: outlineModel
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                // Room below the last row so it can scroll clear of the floating buttons.
                bottomMargin: 96
                interactive: !dragState.isDragging
                highlightFollowsCurrentItem: false
                keyNavigationEnabled: false
                focus: true
                activeFocusOnTab: true
                Accessible.role: Accessible.Tree
                Accessible.name: qsTr("Outline")
                ScrollBar.vertical: ScrollBar { objectName: "outlineScrollBar" }
                // Every key the outline knows goes to its controller; the rest go on.
                Keys.onPressed: event => {
                    // Enter opens the page beside the outline and hands it the keyboard.
                    const opens = screenState.splitActive && event.modifiers === Qt.NoModifier
                        && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                    screen.pageWantsKeys = opens
                    event.accepted = outlineKeys.keyPressed(event.key, event.modifiers)
                    if (opens && event.accepted)
                        Qt.callLater(screen.keysToPage) // qmllint disable type
                }

                delegate: DraggableRow {
                    screenState: screen.state
                    drag: screen.drag
                    keys: screen.keys
                    compact: screen.compactRows
                    outlineFocused: listView.activeFocus || outlineKeys.editing
                    outline: screen
                }

                HoverHandler {
                    onPointChanged: dragState.pointerMove(point.scenePosition.y)
                }
            }

            // Files dragged in from the desktop: onto a row they are imported under it ("Import
            // subtree…"), anywhere else the import flow starts with its mode sheet.
            DropArea {
                id: fileDrop
                objectName: "fileDropArea"
                anchors.fill: parent
                /// The row under the dragged files, or -1.
                property var targetNodeId: -1
                /// The target row's extent in the pane, for the highlight.
                property rect targetRect: Qt.rect(0, 0, 0, 0)

                function track(x, y) {
                    const item = listView.visible ? listView.itemAt(x + listView.contentX, y + listView.contentY) : null
                    // itemAt gives a plain Item to the tooling; it is a DraggableRow.
                    if (!item || item.nodeId === undefined) { // qmllint disable type
                        targetNodeId = -1
                        return
                    }
                    const p = item.mapToItem(outlinePane, 0, 0)
                    targetRect = Qt.rect(p.x, p.y, item.width, item.height)
                    targetNodeId = item.nodeId
                }

                onEntered: (drag) => {
                    drag.accepted = drag.hasUrls && screenState.canImportFiles(drag.urls)
                    if (drag.accepted)
                        track(drag.x, drag.y)
                }
                onPositionChanged: (drag) => track(drag.x, drag.y)
                onExited: targetNodeId = -1
                onDropped: (drop) => {
                    track(drop.x, drop.y)
                    const nodeId = targetNodeId
                    targetNodeId = -1
                    if (!drop.hasUrls || !screenState.canImportFiles(drop.urls))
                        return
                    drop.acceptProposedAction()
                    screenState.importDroppedFiles(drop.urls, nodeId)
                }
            }

            Rectangle {
                objectName: "fileDropHighlight"
                visible: fileDrop.containsDrag
                readonly property bool onRow: fileDrop.targetNodeId !== -1
                x: onRow ? fileDrop.targetRect.x : 0
                y: onRow ? fileDrop.targetRect.y : 0
                width: onRow ? fileDrop.targetRect.width : outlinePane.width
                height: onRow ? fileDrop.targetRect.height : outlinePane.height
                color: Style.alpha(screen.theme.primary, 0.08)
                border.color: screen.theme.primary
                border.width: 2
                radius: 8
            }
        }

        // Which pane has the keyboard, when there are two.
        Rectangle {
            objectName: "outlineFocusMark"
            visible: screenState.splitActive && listView.activeFocus
            x: outlinePane.x
            width: outlinePane.width
            height: outlinePane.height
            color: "transparent"
            border.width: 2
            border.color: screen.theme.primary
            z: 5
        }
        Rectangle {
            objectName: "pageFocusMark"
            visible: screenState.splitActive && editorPane.activeFocus
            x: editorPane.x
            width: editorPane.width
            height: editorPane.height
            color: "transparent"
            border.width: 2
            border.color: screen.theme.primary
            z: 5
        }

        Rectangle {
            id: divider
            visible: screenState.splitActive
            x: outlinePane.width
            width: 1
            height: parent.height
            color: screen.theme.outlineVariant
        }

        // The editor pane of the split layout. Escape in it gives the keyboard back to the outline.
        FocusScope {
            id: editorPane
            objectName: "editorPane"
            visible: screenState.splitActive
            Keys.onEscapePressed: listView.forceActiveFocus()
            x: outlinePane.width + 1
            width: parent.width - x
            height: parent.height

            ColumnLayout {
                objectName: "editorEmptyPane"
                anchors.centerIn: parent
                // Qt 6.4's QML tooling has no type for qint64 properties. (also below)
                visible: screenState.selectedNodeId < 0 // qmllint disable type
                spacing: 12
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "description"
                    size: 72
                    color: Style.alpha(screen.theme.onSurfaceVariant, 0.5)
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Tap a node to read or edit")
                    color: screen.theme.onSurfaceVariant
                    font.pixelSize: Style.sp(16)
                }
            }

            // One editor per selected node: a new id makes a fresh editor.
            Repeater {
                id: paneRepeater
                model: screenState.splitActive && screenState.selectedNodeId >= 0 ? [screenState.selectedNodeId] : [] // qmllint disable type
                delegate: Loader {
                    id: paneLoader
                    required property var modelData
                    width: editorPane.width
                    height: editorPane.height
                    source: "qrc:/Twiglore/qml/" + screen.editorPaneKind + ".qml"
                    // A pane that cannot be made says so (the Loader has logged why).
                    Label {
                        objectName: "editorPaneError"
                        visible: paneLoader.status === Loader.Error
                        anchors.centerIn: parent
                        width: parent.width - 48
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("The page editor could not be loaded.")
                        color: screen.theme.error
                        font.pixelSize: Style.sp(16)
                    }
                    onLoaded: {
                        item.nodeId = modelData
                        if (screen.pageWantsKeys)
                            Qt.callLater(screen.keysToPage) // qmllint disable type
                        if (item.closeRequested !== undefined)
                            item.closeRequested.connect(screenState.clearSelection)
                        if (item.openNodeRequested !== undefined)
                            item.openNodeRequested.connect(screenState.selectNode)
                    }
                }
            }
        }
    }

    // The two floating buttons, bottom right, above any message.
    Row {
        id: fabRow
        anchors.right: body.right
        anchors.rightMargin: body.width - outlinePane.width + 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 + (screen.appWindow ? screen.appWindow.snackbarHeight : 0)
        spacing: 12
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150 } }

        FabButton {
            objectName: "fabNote"
            text: qsTr("Note")
            iconName: "description"
            tip: qsTr("New note (Ctrl+N; hold for quick capture, Ctrl+Shift+N)")
            onClicked: screenState.newNote()
            onPressAndHold: screenState.quickCapture()
        }
        FabButton {
            objectName: "fabTask"
            text: qsTr("Task")
            iconName: "check_box_add"
            tip: qsTr("New task (Ctrl+T; hold for a checklist)")
            onClicked: screenState.newTask()
            onPressAndHold: screenState.newChecklist()
        }
    }

    // The picture under the pointer while a row is dragged.
    Rectangle {
        id: dragCard
        objectName: "dragCard"
        visible: dragState.isDragging && screen.dragRow !== null
        z: 100
        width: Math.min(360, listView.width)
        height: cardTile.implicitHeight
        radius: 6
        color: Style.alpha(screen.theme.surface, 0.96)
        // The shadow hardly shows on a dark surface; a hairline keeps the card apart.
        border.width: 1
        border.color: screen.theme.outlineVariant
        layer.enabled: visible
        layer.effect: ElevationShadow { elevation: 6 }

        TreeNodeTile {
            id: cardTile
            anchors.left: parent.left
            anchors.right: parent.right
            interactive: false
            depth: 0
            nodeId: screen.dragRow ? screen.dragRow.nodeId : -1
            title: screen.dragRow ? screen.dragRow.title : ""
            hasChildren: screen.dragRow ? screen.dragRow.hasChildren : false
            isExpanded: screen.dragRow ? screen.dragRow.isExpanded : false
            isTask: screen.dragRow ? screen.dragRow.isTask : false
            completed: screen.dragRow ? screen.dragRow.completed : false
            dueDate: screen.dragRow ? screen.dragRow.dueDate : undefined
        }
    }

    // --- Drag machinery (called by the rows) ------------------------------------------------

    function beginDrag(row, area, mouse) {
        const scene = area.mapToItem(null, mouse.x, mouse.y)
        const inRow = area.mapToItem(row, mouse.x, mouse.y)
        dragRow = row
        // Keep the grab offset, but never let the card slide out from under the pointer.
        grabOffset = Qt.point(Math.min(inRow.x, dragCard.width - 24), inRow.y)
        // The picked-up row becomes current: the current item stays alive while the list
        // scrolls, so the press keeps its row.
        outlineKeys.pickUp(row.nodeId)
        listView.currentIndex = row.index
        dragState.dragStart(row.nodeId)
        moveDrag(scene)
    }

    function moveDrag(scene) {
        lastScenePos = scene
        // In the coordinates of the card's own parent (the page below its app bar), so the card
        // keeps the grab offset; it stays inside the page.
        const area = dragCard.parent
        const local = area.mapFromItem(null, scene.x, scene.y)
        dragCard.x = Math.max(0, Math.min(local.x - grabOffset.x, area.width - dragCard.width))
        dragCard.y = Math.max(0, Math.min(local.y - grabOffset.y, area.height - dragCard.height))
        dragState.dragUpdate(scene.y)
        hoverAt(scene)
    }

    function hoverAt(scene) {
        if (!dragState.isDragging)
            return
        const hit = zoneAt(scene)
        dragState.dragOver(hit.nodeId, hit.zone)
    }

    function finishDrag(scene) {
        const hit = zoneAt(scene)
        dragRow = null
        dragState.dropOn(hit.nodeId, hit.zone)
    }

    function cancelDrag() {
        dragRow = null
        dragState.dragEnd()
    }

    /// The row and zone under a window position: { nodeId, zone } (-1 for none).
    function zoneAt(scene) {
        const none = { nodeId: -1, zone: -1 }
        if (!listView.visible)
            return none
        const p = listView.mapFromItem(null, scene.x, scene.y)
        if (p.x < 0 || p.y < 0 || p.x >= listView.width || p.y >= listView.height)
            return none
        const item = listView.itemAt(p.x + listView.contentX, p.y + listView.contentY)
        if (!item || item.zoneAt === undefined)
            return none
        const local = item.mapFromItem(null, scene.x, scene.y)
        const zone = item.zoneAt(local.y)
        return zone < 0 ? none : { nodeId: item.nodeId, zone: zone }
    }
}
