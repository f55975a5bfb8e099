import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Picks a parent (or the top level) from the whole tree. Answers { parentId, parentTitle };
// leaving with the back arrow answers nothing. From the keyboard: the list alone has the focus,
// one row is highlighted (the "Top level" row above the first one), Enter picks it, the arrows
// move and open rows, and typing filters the rows by title.
HostedPage {
    id: page
    objectName: "movePicker"

    readonly property var theme: TwigloreApp.theme
    readonly property color disabledColor: Style.alpha(theme.onSurface, 0.38)

    MovePickerScreenState {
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

    // The page's keys: one item has the keyboard (no row and no button takes it), so the
    // highlighted row is always the one Enter picks.
    Item {
        id: pickerKeys
        objectName: "pickerKeys"
        focus: true
        Keys.onPressed: event => {
            const row = list.rowAt(list.currentIndex)
            switch (event.key) {
            case Qt.Key_Up: list.moveTo(list.currentIndex - 1); break
            case Qt.Key_Down: list.moveTo(list.currentIndex + 1); break
            case Qt.Key_PageUp: list.moveTo(list.currentIndex - 8); break
            case Qt.Key_PageDown: list.moveTo(list.currentIndex + 8); break
            case Qt.Key_Home: list.moveTo(-1); break
            case Qt.Key_End: list.moveTo(list.count - 1); break
            case Qt.Key_Return:
            case Qt.Key_Enter: list.pick(); break
            case Qt.Key_Right:
                if (row && row.hasChildren && !row.expanded)
                    picker.toggleExpanded(row.nodeId)
                else if (row && row.hasChildren)
                    list.moveTo(list.currentIndex + 1)
                break
            case Qt.Key_Left:
                if (row && row.hasChildren && row.expanded) {
                    picker.toggleExpanded(row.nodeId)
                } else if (row && row.depth > 0) {
                    let up = list.currentIndex - 1
                    while (up >= 0 && list.rowAt(up) && list.rowAt(up).depth >= row.depth)
                        --up
                    list.moveTo(up)
                }
                break
            case Qt.Key_Backspace:
                if (list.filterText.length === 0)
                    return
                list.filterText = list.filterText.slice(0, -1)
                break
            case Qt.Key_Escape:
                // Escape clears a filter first; without one it leaves the page.
                if (list.filterText.length === 0)
                    return
                list.filterText = ""
                break
            default:
                if (event.text.length === 0 || event.text.charCodeAt(0) < 32
                        || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
                    return
                list.filterText += event.text
            }
            event.accepted = true
        }
    }

    ListView {
        id: list
        objectName: "pickerList"
        anchors.fill: parent
        visible: !picker.loading && picker.errorText.length === 0
        model: picker.model
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        /// -1: the "Top level" row is highlighted.
        currentIndex: -1
        ScrollBar.vertical: ScrollBar {}
        /// The typed filter ("" shows the whole tree).
        property string filterText: ""

        onFilterTextChanged: {
            picker.model.setFilter(filterText)
            currentIndex = picker.model.rowCount() > 0 && filterText.length > 0 ? 0 : -1
            if (currentIndex < 0)
                positionViewAtBeginning()
        }

        function rowAt(index) {
            return index >= 0 ? itemAtIndex(index) : null
        }
        function moveTo(index) {
            currentIndex = Math.max(-1, Math.min(index, count - 1))
            if (currentIndex < 0)
                positionViewAtBeginning()
            else
                positionViewAtIndex(currentIndex, ListView.Contain)
        }
        function pick() {
            if (currentIndex < 0) {
                if (picker.topLevelEnabled)
                    picker.selectTopLevel()
                return
            }
            const row = rowAt(currentIndex)
            if (row && !row.disabled)
                picker.select(row.nodeId)
        }


        header: Column {
            width: list.width
            Label {
                objectName: "pickerFilter"
                visible: list.filterText.length > 0
                width: parent.width
                padding: 12
                leftPadding: 16
                text: qsTr("Titles containing \"%1\" (Esc shows all)").arg(list.filterText)
                elide: Text.ElideRight
                color: page.theme.primary
                font.pixelSize: Style.sp(14)
                background: Rectangle { color: page.theme.surfaceContainer }
            }
            Label {
                objectName: "pickerHint"
                visible: list.filterText.length === 0
                width: parent.width
                topPadding: 8
                leftPadding: 16
                text: qsTr("Type to find a node by name")
                color: page.theme.onSurfaceVariant
                font.pixelSize: Style.sp(12)
            }
            ItemDelegate {
                id: topRow
                objectName: "pickerTopRow"
                width: parent.width
                enabled: picker.topLevelEnabled
                focusPolicy: Qt.NoFocus
                highlighted: list.currentIndex < 0 && pickerKeys.activeFocus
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
            // The list keeps the keyboard; the highlighted row is the one Enter picks.
            focusPolicy: Qt.NoFocus
            highlighted: ListView.isCurrentItem
            // A row that cannot be picked does not light up under the pointer either.
            hoverEnabled: !disabled
            Accessible.name: title
            // Disabled rows still expand, so the delegate itself stays enabled.
            onClicked: if (!disabled) picker.select(nodeId)

            contentItem: RowLayout {
                spacing: 8
                Item {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    IconButton {
                        anchors.centerIn: parent
                        visible: rowItem.hasChildren
                        focusPolicy: Qt.NoFocus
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
