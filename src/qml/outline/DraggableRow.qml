import QtQuick
import Twiglore
import QtQuick.Controls

// One outline entry: the row between its two drop indicator lines, the "into" highlight, and the
// long press that picks it up. While a drag is under way it carries three invisible drop zones
// (top quarter: before, middle half: into, bottom quarter: after).
Item {
    id: row

    required property int index
    required property var nodeId
    required property string title
    required property int depth
    required property bool hasChildren
    required property bool isExpanded
    required property bool isTask
    required property bool completed
    required property var dueDate
    required property string repeatRule
    required property bool isPending

    property MainScreenState screenState
    property OutlineDragController drag
    property OutlineKeyController keys
    /// Rows 32 px high with 20 px per level.
    property bool compact: false
    /// The outline has the keyboard, so the current row's mark is drawn in full.
    property bool outlineFocused: false
    readonly property bool isCurrent: keys !== null && keys.currentRow === index
    /// The row is part of the selected block of siblings.
    readonly property bool selected: keys !== null && keys.isSelected(nodeId, keys.selectedIds)
    readonly property bool editingHere: isCurrent && keys.editing
    property Item outline
    readonly property var theme: TwigloreApp.theme
    // Qt 6.4's QML tooling has no type for qint64 properties. (also below)
    readonly property bool beingDragged: drag.isDragging && drag.draggedNodeId === nodeId // qmllint disable type
    readonly property bool dropHere: drag.dropNodeId === nodeId // qmllint disable type
    readonly property bool dropBefore: dropHere && drag.dropZone === MainScreenState.Before
    readonly property bool dropInto: dropHere && drag.dropZone === MainScreenState.Into
    readonly property bool dropAfter: dropHere && drag.dropZone === MainScreenState.After

    /// The zone (a MainScreenState.DropZone) at `y` in this entry, or -1 when no drag is under way.
    function zoneAt(y) {
        if (!zones.item)
            return -1
        return zones.item.zoneAt(y)
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    height: column.implicitHeight
    opacity: beingDragged ? 0.35 : 1

    Column {
        id: column
        width: parent.width

        DropIndicatorLine { active: row.dropBefore; width: column.width }

        Item {
            width: column.width
            height: tile.implicitHeight

            // A row of the selected block: a filled band with a bar at its start, apart from the
            // current row's outlined mark in either theme.
            Rectangle {
                objectName: "selectedMark"
                anchors.fill: parent
                anchors.margins: 1
                visible: row.selected && !row.dropInto
                radius: 6
                color: Style.alpha(row.theme.primary, row.theme.dark ? 0.30 : 0.20)
                Rectangle {
                    width: 4
                    radius: 2
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                    color: row.theme.primary
                }
            }

            // The current row's mark: a tint and an outline in the primary colour (the outline
            // fades when the keyboard is elsewhere).
            Rectangle {
                objectName: "currentMark"
                anchors.fill: parent
                anchors.margins: 1
                visible: row.isCurrent && !row.dropInto
                radius: 6
                color: Style.alpha(row.theme.primary, 0.10)
                border.width: 2
                border.color: row.outlineFocused ? row.theme.primary
                                                 : Style.alpha(row.theme.primary, 0.35)
            }

            Rectangle {
                anchors.fill: parent
                visible: row.dropInto
                radius: 6
                color: Style.alpha(row.theme.primaryContainer, 0.7)
                border.width: 1
                border.color: row.theme.primary
            }

            TreeNodeTile {
                id: tile
                objectName: "tile"
                anchors.fill: parent
                nodeId: row.nodeId
                title: row.title
                depth: row.depth
                hasChildren: row.hasChildren
                isExpanded: row.isExpanded
                isTask: row.isTask
                completed: row.completed
                dueDate: row.dueDate
                repeatRule: row.repeatRule
                lifted: row.beingDragged
                compact: row.compact
                keys: row.keys
                editing: row.editingHere
                onToggleExpand: row.screenState.toggleExpanded(row.nodeId)
                onTap: {
                    row.keys.setCurrentNode(row.nodeId)
                    row.screenState.openEditor(row.nodeId)
                }
                onShiftTap: row.keys.extendBlockTo(row.nodeId)
                onMenu: row.screenState.showContextMenu(row.nodeId)
                onToggleComplete: row.screenState.toggleComplete(row.nodeId)
            }
        }

        DropIndicatorLine { active: row.dropAfter; width: column.width }
    }

    // The long press that starts a drag, and the moves and release that follow it. `outline` is the
    // MainScreen, which holds this type and so cannot be its declared type: the tooling sees an Item.
    // qmllint disable type
    Connections {
        target: tile.pressArea
        function onPressAndHold(mouse) {
            tile.pressArea.preventStealing = true
            row.outline.beginDrag(row, tile.pressArea, mouse)
        }
        function onPositionChanged(mouse) {
            if (row.outline.dragRow === row)
                row.outline.moveDrag(tile.pressArea.mapToItem(null, mouse.x, mouse.y))
        }
        function onReleased(mouse) {
            tile.pressArea.preventStealing = false
            if (row.outline.dragRow === row)
                row.outline.finishDrag(tile.pressArea.mapToItem(null, mouse.x, mouse.y))
        }
        function onCanceled() {
            tile.pressArea.preventStealing = false
            if (row.outline.dragRow === row)
                row.outline.cancelDrag()
        }
    }
    // qmllint enable type

    // Drop zones exist only while a drag is under way.
    Loader {
        id: zones
        anchors.fill: parent
        // Qt 6.4's QML tooling has no type for qint64 properties.
        active: row.drag.isDragging && row.drag.draggedNodeId >= 0 && row.nodeId >= 0 // qmllint disable type
        sourceComponent: Column {
            function zoneAt(y) {
                if (y < 0 || y >= height)
                    return -1
                for (let i = 0; i < children.length; ++i) {
                    const zone = children[i]
                    if (y >= zone.y && y < zone.y + zone.height)
                        return zone.zone
                }
                return MainScreenState.After
            }
            // Flex 1 : 2 : 1.
            Item { readonly property int zone: MainScreenState.Before; width: parent.width; height: parent.height / 4 }
            Item { readonly property int zone: MainScreenState.Into; width: parent.width; height: parent.height / 2 }
            Item { readonly property int zone: MainScreenState.After; width: parent.width; height: parent.height - parent.height / 4 - parent.height / 2 }
        }
    }
}
