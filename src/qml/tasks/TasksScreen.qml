import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Every open task in Overdue / Today / Future, grouped by parent. Pushed through the dialog host
// (`showPage("tasks/TasksScreen")`); it closes with the id of a group's parent when its header is
// tapped, and with nothing otherwise.
HostedPage {
    id: page
    objectName: "tasksScreen"

    // Any window with a host (the app's or a test's); qmllint knows only ApplicationWindow.
    property QmlDialogHost dialogHost: ApplicationWindow.window ? ApplicationWindow.window.dialogHost : null // qmllint disable type
    property SnackbarMessenger messenger: ApplicationWindow.window ? ApplicationWindow.window.messenger : null // qmllint disable type
    readonly property TasksScreenState screenState: tasksState
    readonly property var theme: TwigloreApp.theme

    function accent(bucket) {
        return bucket === "overdue" ? theme.error : bucket === "today" ? theme.primary : theme.outline
    }

    /// The keyboard's line (a task line), kept across reloads: after a tick the next task takes it.
    property int keyLine: -1

    function moveKeyLine(step) {
        keyLine = tasksState.nextTaskLine(keyLine < 0 ? -1 : keyLine, step)
        list.currentIndex = keyLine
        if (keyLine >= 0)
            list.positionViewAtIndex(keyLine, ListView.Contain)
    }

    TasksScreenState {
        id: tasksState
        tree: TwigloreApp.tree
        dialogHost: page.dialogHost
        messenger: page.messenger
        onChanged: {
            if (loading || empty)
                return
            page.keyLine = tasksState.taskLineNear(page.keyLine)
            list.currentIndex = page.keyLine
            if (page.keyLine >= 0)
                list.positionViewAtIndex(page.keyLine, ListView.Contain)
            // The keys stay with the list across reloads (it is hidden while one runs).
            if (page.StackView.status === StackView.Active)
                list.forceActiveFocus()
        }
        onCloseRequested: result => {
            if (result === undefined || result === null)
                page.goBack()
            else
                page.finish(result)
        }
    }

    Component.onCompleted: tasksState.start()
    Component.onDestruction: tasksState.close()
    StackView.onRemoved: tasksState.close()

    header: AppBar {
        title: qsTr("Tasks")
        onBack: page.goBack()
    }

    LoadingIndicator {
        anchors.centerIn: parent
        running: tasksState.loading
    }

    ColumnLayout {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: tasksState.empty
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "check_circle_outline"
            size: 56
            color: page.theme.outline
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No open tasks.")
            color: page.theme.outline
            font.pixelSize: Style.sp(14)
        }
    }

    // One line per bucket header, group header and task: tens of thousands of open tasks make
    // only the lines in view.
    ListView {
        id: list
        objectName: "bucketList"
        anchors.fill: parent
        visible: !tasksState.loading && !tasksState.empty
        model: tasksState.lines
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { width: 1; height: 24 }
        ScrollBar.vertical: ScrollBar { id: scrollBar }
        focus: true
        // Up/Down go from task to task (headers are skipped), Space ticks, Enter opens.
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        Keys.onUpPressed: page.moveKeyLine(-1)
        Keys.onDownPressed: page.moveKeyLine(1)
        Keys.onSpacePressed: {
            const id = tasksState.taskIdAt(page.keyLine)
            if (id >= 0)
                tasksState.toggleComplete(id)
        }
        Keys.onReturnPressed: {
            const id = tasksState.taskIdAt(page.keyLine)
            if (id >= 0)
                tasksState.openEditor(id)
        }
        Keys.onEnterPressed: {
            const id = tasksState.taskIdAt(page.keyLine)
            if (id >= 0)
                tasksState.openEditor(id)
        }

        delegate: Item {
            id: line
            required property string kind
            required property string bucket
            required property string text
            required property var itemId
            required property bool completed
            required property string dueLabel
            required property int index
            readonly property color accentColor: page.accent(bucket)
            readonly property bool keyed: index === page.keyLine && list.activeFocus
            width: ListView.view.width
            height: content.height

            Loader {
                id: content
                width: parent.width
                sourceComponent: line.kind === "task" ? taskRow : line.kind === "group" ? groupHeader : bucketHeader
            }

            Component {
                id: bucketHeader
                Item {
                    implicitHeight: bucketTitle.implicitHeight
                    Label {
                        id: bucketTitle
                        objectName: "bucketHeader"
                        leftPadding: 16
                        topPadding: 16
                        bottomPadding: 4
                        text: line.text
                        color: line.accentColor
                        font.pixelSize: Style.sp(11)
                        font.weight: Font.Bold
                        font.letterSpacing: 1.2
                    }
                }
            }

            Component {
                id: groupHeader
                ItemDelegate {
                    objectName: "groupHeader"
                    leftPadding: 16
                    rightPadding: 16 + scrollBar.width
                    topPadding: 6
                    bottomPadding: 2
                    implicitHeight: 28
                    onClicked: tasksState.openParent(line.itemId)
                    contentItem: RowLayout {
                        spacing: 6
                        AppIcon {
                            name: "folder_outline"
                            size: 14
                            color: page.theme.outline
                        }
                        Label {
                            Layout.fillWidth: true
                            text: line.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: page.theme.outline
                            font.pixelSize: Style.sp(12)
                        }
                    }
                }
            }

            Component {
                id: taskRow
                ItemDelegate {
                    objectName: "taskRow"
                    leftPadding: 4
                    // Room for the scroll bar, which is drawn over the list: it must not cover the due dates.
                    rightPadding: 16 + scrollBar.width
                    topPadding: 0
                    bottomPadding: 0
                    implicitHeight: 44
                    highlighted: line.keyed
                    onClicked: tasksState.openEditor(line.itemId)
                    contentItem: RowLayout {
                        spacing: 4
                        CheckBox {
                            objectName: "taskCheck"
                            checked: line.completed
                            focusPolicy: Qt.NoFocus
                            onToggled: tasksState.toggleComplete(line.itemId)
                        }
                        Label {
                            Layout.fillWidth: true
                            text: line.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: page.theme.onSurface
                            font.pixelSize: Style.sp(15)
                        }
                        Label {
                            visible: line.dueLabel.length > 0
                            text: line.dueLabel
                            color: line.accentColor
                            font.pixelSize: Style.sp(11)
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }
    }
}
