import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The page editor for one node, as both the full-screen page (PageEditorScreen.qml) and the
// outline's split pane (PageEditorPane.qml) show it: the app bar with the title field, the
// "Saved" mark and the mode buttons, the breadcrumb bar, the due-date row and the content field.
// Everything it does goes through its PageEditorScreenState; this file only draws and forwards.
FocusScope {
    id: view
    objectName: "pageEditorView"

    /// The node to edit.
    property var nodeId: -1
    /// A query whose matches in the page text are marked (the page was opened from search).
    property string searchQuery: ""
    /// In the split pane: a close button instead of the back arrow, and crumbs open in the pane.
    property bool inPane: false
    // Any window with a host (the app's or a test's); qmllint knows only ApplicationWindow.
    property QmlDialogHost dialogHost: ApplicationWindow.window ? ApplicationWindow.window.dialogHost : null // qmllint disable type
    property SnackbarMessenger messenger: ApplicationWindow.window ? ApplicationWindow.window.messenger : null // qmllint disable type
    readonly property PageEditorScreenState screenState: editorState
    readonly property var theme: TwigloreApp.theme
    readonly property string monospaceFamily: {
        const installed = Qt.fontFamilies()
        for (const family of ["monospace", "Courier New", "Courier"]) {
            if (installed.indexOf(family) >= 0)
                return family
        }
        return "monospace"
    }
    property bool filled: false
    property bool firstFrameSeen: false

    signal backRequested()
    signal closeRequested()
    /// Full screen: show that node instead of this one (replace the page).
    signal replaceRequested(var nodeId)
    /// Split pane: show that node in the pane.
    signal openNodeRequested(var nodeId)

    /// The editor goes away: pending edits are written.
    function close() {
        editorState.close()
    }

    /// Leaves the page or the pane, as its back or close button does.
    function leave() {
        if (inPane)
            closeRequested()
        else
            backRequested()
    }

    /// The page's text is in the fields.
    signal filledIn()

    function fill() {
        if (filled || !editorState.ready)
            return
        titleField.text = editorState.titleText
        contentArea.text = editorState.contentText
        filled = true
        filledIn()
    }

    /// Puts the keyboard in the page text, the cursor at its start (moving it writes nothing).
    function focusContent() {
        // Opened from search: at the first match, which the field scrolls into view.
        contentArea.cursorPosition = Math.max(searchMarks.first, 0)
        contentArea.forceActiveFocus()
    }

    SearchMarks {
        id: searchMarks
        text: view.filled ? contentArea.text : ""
        query: view.searchQuery
    }

    PageEditorScreenState {
        id: editorState
        tree: TwigloreApp.tree
        settings: TwigloreApp.settings
        sync: TwigloreApp.sync
        // Qt 6.4's QML tooling has no type for qint64 properties.
        nodeId: view.nodeId // qmllint disable type
        inPane: view.inPane
        dialogHost: view.dialogHost
        messenger: view.messenger
        onTitleReplaced: text => titleField.text = text
        onContentReplaced: text => contentArea.text = text
        onReplacePageRequested: id => view.replaceRequested(id)
        onOpenNodeRequested: id => view.openNodeRequested(id)
        onNodeChanged: view.fill()
        // Deferred: the answer can come while the page is still being pushed.
        // Qt 6.4's qmllint takes Qt.callLater for a property, not a function.
        onNodeMissing: Qt.callLater(view.leave) // qmllint disable type
    }

    Component.onCompleted: editorState.start()
    Component.onDestruction: editorState.close()

    // The one pull after opening waits for the first frame.
    Connections {
        target: view.Window.window
        enabled: !view.firstFrameSeen
        function onFrameSwapped() {
            view.firstFrameSeen = true
            editorState.firstFrameShown()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            id: appBar
            Layout.fillWidth: true
            Material.background: view.theme.surface
            Material.foreground: view.theme.onSurface
            Material.elevation: 0
            implicitHeight: 64

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 4

                IconButton {
                    objectName: view.inPane ? "closeButton" : "backButton"
                    iconName: view.inPane ? "close" : "arrow_back"
                    iconColor: view.theme.onSurface
                    tip: view.inPane ? qsTr("Close") : qsTr("Back")
                    onClicked: view.inPane ? view.closeRequested() : view.backRequested()
                }
                // A task is ticked off from its own page as from its row.
                CheckBox {
                    objectName: "completedCheck"
                    visible: editorState.isTask
                    checked: editorState.completed
                    onToggled: {
                        editorState.toggleCompleted()
                        // The store's answer decides what the box shows.
                        checked = Qt.binding(() => editorState.completed)
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: editorState.completed ? qsTr("Mark incomplete") : qsTr("Mark complete")
                    Accessible.name: ToolTip.text
                }
                TextField {
                    id: titleField
                    objectName: "titleField"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    enabled: editorState.ready
                    background: null
                    topPadding: 6
                    bottomPadding: 6
                    leftPadding: 0
                    rightPadding: 0
                    selectByMouse: true
                    color: view.theme.onSurface
                    font.pixelSize: Style.sp(16)
                    font.weight: Font.Medium
                    // A blank title is refused: the field says so where the title would be.
                    placeholderText: editorState.titleError
                    placeholderTextColor: view.theme.error
                    onTextChanged: editorState.titleEdited(text)
                    Keys.onReturnPressed: contentArea.forceActiveFocus()
                    Keys.onEnterPressed: contentArea.forceActiveFocus()
                }
                Row {
                    objectName: "savedMark"
                    spacing: 4
                    Layout.rightMargin: 4
                    opacity: editorState.showSaved ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check_circle_outline"
                        size: 16
                        color: view.theme.primary
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Saved")
                        color: view.theme.primary
                        font.pixelSize: Style.sp(12)
                        font.weight: Font.Medium
                    }
                }
                IconButton {
                    objectName: "linksButton"
                    visible: editorState.hyperlinksEnabled && editorState.links.length > 0
                    iconName: "link"
                    tip: editorState.linksTooltip
                    onClicked: editorState.openLinkPicker()
                }
                IconButton {
                    objectName: "historyButton"
                    iconName: "history"
                    tip: qsTr("History")
                    enabled: editorState.ready
                    onClicked: editorState.openHistory()
                }
                ModeButton {
                    objectName: "taskButton"
                    iconName: "check_circle_outline"
                    selected: editorState.isTask
                    tip: editorState.isTask ? qsTr("Convert back to note") : qsTr("Convert to task")
                    enabled: editorState.ready
                    onClicked: editorState.toggleTaskMode()
                }
                ModeButton {
                    objectName: "codeButton"
                    iconName: "code"
                    selected: editorState.isCode
                    tip: editorState.isCode ? qsTr("Switch to plain text") : qsTr("Switch to code (monospace)")
                    enabled: editorState.ready
                    onClicked: editorState.toggleCodeMode()
                }
            }
        }

        BreadcrumbBar {
            objectName: "breadcrumbBar"
            Layout.fillWidth: true
            visible: editorState.showBreadcrumb
            crumbs: editorState.crumbs
            onCrumbTapped: nodeId => editorState.crumbTapped(nodeId)
        }
        Rectangle {
            Layout.fillWidth: true
            visible: editorState.showBreadcrumb
            implicitHeight: 1
            color: view.theme.outlineVariant
        }

        RowLayout {
            objectName: "dueRow"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 4
            visible: editorState.isTask
            spacing: 4

            Button {
                id: dueChip
                objectName: "dueChip"
                flat: true
                leftPadding: 8
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                implicitHeight: 32
                icon.source: "qrc:/Twiglore/resources/icons/calendar.svg"
                icon.width: 16
                icon.height: 16
                icon.color: view.theme.primary
                text: editorState.dueChipLabel
                font.pixelSize: Style.sp(13)
                font.capitalization: Font.MixedCase
                Material.foreground: view.theme.onSurfaceVariant
                background: Rectangle {
                    radius: 8
                    color: dueChip.pressed ? Style.alpha(view.theme.onSurface, 0.10)
                         : dueChip.hovered ? Style.alpha(view.theme.onSurface, 0.06)
                         : "transparent"
                    border.width: 1
                    border.color: view.theme.outline
                }
                onClicked: editorState.pickDueDate()
            }
            IconButton {
                objectName: "clearDueDate"
                visible: editorState.hasDueDate
                iconName: "close"
                iconSize: 18
                compact: true
                tip: qsTr("Clear due date")
                onClicked: editorState.clearDueDate()
            }
            Item { Layout.fillWidth: true }
        }

        Flickable {
            id: contentFlick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            TextArea.flickable: TextArea {
                id: contentArea
                objectName: "contentField"
                enabled: editorState.ready
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                persistentSelection: true
                background: null
                padding: 16
                color: view.theme.onSurface
                placeholderText: editorState.isCode ? qsTr("paste or type code…") : qsTr("Start writing…")
                placeholderTextColor: view.theme.onSurfaceVariant
                // Qt 6.4's qmllint does not know Qt.application's font.
                font.family: editorState.isCode ? view.monospaceFamily : Qt.application.font.family // qmllint disable type
                font.pixelSize: Style.sp(editorState.isCode ? 14 : 16)
                inputMethodHints: editorState.isCode ? (Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText) : Qt.ImhNone
                onTextChanged: editorState.contentEdited(text)

                // The matches of the search that opened the page, behind the text.
                Repeater {
                    model: searchMarks.ranges
                    Rectangle {
                        required property var modelData
                        objectName: "searchMark"
                        // Read again whenever the text is laid out anew.
                        readonly property rect from: contentArea.contentHeight, contentArea.width,
                            contentArea.positionToRectangle(modelData.start)
                        readonly property rect to: contentArea.contentHeight, contentArea.width,
                            contentArea.positionToRectangle(modelData.end)
                        z: -1
                        x: from.x
                        y: from.y
                        width: Math.max(2, to.y === from.y ? to.x - from.x
                                                           : contentArea.width - contentArea.rightPadding - from.x)
                        height: from.height
                        radius: 2
                        color: view.theme.tertiaryContainer
                    }
                }
                // Ctrl+click on an underlined address asks, as the links button does, before
                // opening it; every other press is the text's own.
                MouseArea {
                    objectName: "linkClickArea"
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton
                    onPressed: mouse => {
                        mouse.accepted = (mouse.modifiers & Qt.ControlModifier)
                                && editorState.linkAt(contentArea.positionAt(mouse.x, mouse.y)).length > 0
                    }
                    onClicked: mouse => editorState.openLinkAt(contentArea.positionAt(mouse.x, mouse.y))
                }
            }
        }
    }

    HyperlinkTextController {
        document: contentArea.textDocument
        linksEnabled: editorState.hyperlinksEnabled
        linkColor: view.theme.primary
        lineHeight: editorState.isCode ? 1.4 : 1.5
    }

    LoadingIndicator {
        anchors.centerIn: parent
        running: !editorState.ready && editorState.shown
    }
}
