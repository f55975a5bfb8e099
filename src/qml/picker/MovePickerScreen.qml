import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Picks a parent (or the top level) from the whole tree. Answers { parentId, parentTitle };
// leaving with the back arrow answers nothing.
HostedPage {
    id: page
    objectName: "movePicker"

    readonly property var theme: TwigloreApp.theme
    readonly property color disabledColor: Style.alpha(theme.onSurface, 0.38)

    MovePickerState {
        id: picker
        repository: TwigloreApp.repository
        // Qt 6.4's QML tooling has no type for qint64 properties. (also below)
        movingNodeId: page.params.movingNodeId !== undefined ? page.params.movingNodeId : -1 // qmllint disable type
        movingTitle: page.params.movingTitle || ""
        movingParentId: page.params.movingParentId !== undefined ? page.params.movingParentId : -1 // qmllint disable type
        requestedTitle: page.params.title || ""
        topLevelLabel: page.params.topLevelLabel || qsTr("Top level")
        requestedTopLevelSubtitle: page.params.topLevelSubtitle || ""
        onChosen: (result) => page.finish(result)
    }

    Component.onCompleted: picker.start()
    Component.onDestruction: picker.close()

    header: AppBar {
        title: picker.title
        onBack: page.goBack()
    }

    LoadingIndicator {
        anchors.centerIn: parent
        running: picker.loading
    }

    Label {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        visible: picker.errorText.length > 0
        text: picker.errorText
        wrapMode: Text.Wrap
        color: page.theme.error
    }

    ListView {
        id: list
        objectName: "pickerList"
        anchors.fill: parent
        visible: !picker.loading && picker.errorText.length === 0
        model: picker.model
        clip: true
        focus: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true
        currentIndex: -1
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: list.width
            ItemDelegate {
                id: topRow
                objectName: "pickerTopRow"
                width: parent.width
                enabled: picker.topLevelEnabled
                leftPadding: 16
                implicitHeight: 72
                onClicked: picker.selectTopLevel()
                contentItem: RowLayout {
                    spacing: 16
                    AppIcon {
                        name: "account_tree"
                        color: topRow.enabled ? page.theme.onSurfaceVariant : page.disabledColor
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: picker.topLevelLabel
                            color: topRow.enabled ? page.theme.onSurface : page.disabledColor
                            font.pixelSize: Style.sp(16)
                        }
                        Label {
                            Layout.fillWidth: true
                            text: picker.topLevelSubtitle
                            elide: Text.ElideRight
                            color: topRow.enabled ? page.theme.onSurfaceVariant : page.disabledColor
                            font.pixelSize: Style.sp(14)
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: page.theme.outlineVariant }
        }

        delegate: ItemDelegate {
            id: rowItem
            required property int index
            required property var nodeId
            required property string title
            required property int depth
            required property bool hasChildren
            required property bool expanded
            required property bool disabled
            required property bool isTask

            width: list.width
            implicitHeight: 48
            leftPadding: 8 + depth * 20
            rightPadding: 16
            highlighted: ListView.isCurrentItem
            // A row that cannot be picked does not light up under the pointer either.
            hoverEnabled: !disabled
            Accessible.name: title
            // Disabled rows still expand, so the delegate itself stays enabled.
            onClicked: if (!disabled) picker.select(nodeId)
            Keys.onReturnPressed: if (!disabled) picker.select(nodeId)
            Keys.onRightPressed: if (hasChildren && !expanded) picker.toggleExpanded(nodeId)
            Keys.onLeftPressed: if (hasChildren && expanded) picker.toggleExpanded(nodeId)

            contentItem: RowLayout {
                spacing: 8
                Item {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    IconButton {
                        anchors.centerIn: parent
                        visible: rowItem.hasChildren
                        compact: true
                        iconName: rowItem.expanded ? "expand_more" : "chevron_right"
                        iconSize: 20
                        iconColor: rowItem.disabled ? page.disabledColor : page.theme.onSurfaceVariant
                        tip: rowItem.expanded ? qsTr("Collapse") : qsTr("Expand")
                        onClicked: picker.toggleExpanded(rowItem.nodeId)
                    }
                }
                AppIcon {
                    name: rowItem.isTask ? "check_box_outline" : "description"
                    size: 18
                    color: rowItem.disabled ? page.disabledColor : page.theme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: rowItem.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    color: rowItem.disabled ? page.disabledColor : page.theme.onSurface
                    font.pixelSize: Style.sp(16)
                }
            }
        }
    }
}
