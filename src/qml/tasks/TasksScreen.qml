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
    readonly property TasksScreenState screenState: tasksState
    readonly property var theme: TwigloreApp.theme

    function accent(bucket) {
        return bucket === "overdue" ? theme.error : bucket === "today" ? theme.primary : theme.outline
    }

    TasksScreenState {
        id: tasksState
        tree: TwigloreApp.tree
        dialogHost: page.dialogHost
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

    ListView {
        id: list
        objectName: "bucketList"
        anchors.fill: parent
        visible: !tasksState.loading && !tasksState.empty
        model: tasksState.buckets
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { width: 1; height: 24 }
        ScrollBar.vertical: ScrollBar {}

        delegate: Column {
            id: section
            required property var modelData
            readonly property color accentColor: page.accent(modelData.bucket)
            width: ListView.view.width

            Label {
                objectName: "bucketHeader"
                leftPadding: 16
                topPadding: 16
                bottomPadding: 4
                text: section.modelData.title
                color: section.accentColor
                font.pixelSize: Style.sp(11)
                font.weight: Font.Bold
                font.letterSpacing: 1.2
            }

            Repeater {
                model: section.modelData.groups

                Column {
                    id: group
                    required property var modelData
                    width: section.width

                    ItemDelegate {
                        id: groupHeader
                        objectName: "groupHeader"
                        width: parent.width
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 6
                        bottomPadding: 2
                        implicitHeight: 28
                        onClicked: tasksState.openParent(group.modelData.parentId)
                        contentItem: RowLayout {
                            spacing: 6
                            AppIcon {
                                name: "folder_outline"
                                size: 14
                                color: page.theme.outline
                            }
                            Label {
                                Layout.fillWidth: true
                                text: group.modelData.path
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: page.theme.outline
                                font.pixelSize: Style.sp(12)
                            }
                        }
                    }

                    Repeater {
                        model: group.modelData.tasks

                        ItemDelegate {
                            id: row
                            required property var modelData
                            objectName: "taskRow"
                            width: group.width
                            leftPadding: 4
                            rightPadding: 16
                            topPadding: 0
                            bottomPadding: 0
                            implicitHeight: 44
                            onClicked: tasksState.openEditor(row.modelData.id)
                            contentItem: RowLayout {
                                spacing: 4
                                CheckBox {
                                    objectName: "taskCheck"
                                    checked: row.modelData.completed
                                    onToggled: tasksState.toggleComplete(row.modelData.id)
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.title
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: page.theme.onSurface
                                    font.pixelSize: Style.sp(15)
                                }
                                Label {
                                    visible: row.modelData.dueLabel.length > 0
                                    text: row.modelData.dueLabel
                                    color: section.accentColor
                                    font.pixelSize: Style.sp(11)
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
