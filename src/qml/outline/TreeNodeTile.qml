import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// One node of the outline: indentation, expander, checkbox or page icon, title, due label and the
// "Actions" button. The row itself answers a tap (with a ripple); the inner buttons take their
// own taps. `pressArea` reports long presses to whoever makes the row draggable.
Item {
    id: tile

    property var nodeId: -1
    property string title
    property int depth: 0
    property bool hasChildren: false
    property bool isExpanded: false
    property bool isTask: false
    property bool completed: false
    /// The due date (a date-time), or undefined.
    property var dueDate
    /// False for the picture that follows the pointer while dragging: nothing reacts.
    property bool interactive: true
    /// The row has been picked up and is being dragged: its press no longer shows.
    property bool lifted: false
    property alias pressArea: pressArea
    readonly property var theme: TwigloreApp.theme
    readonly property string dueLabel: isTask && dueDate !== undefined && dueDate !== null ? DueFormat.formatDue(dueDate) : ""

    signal toggleExpand()
    signal tap()
    signal menu()
    signal toggleComplete()

    implicitHeight: Math.max(48, content.implicitHeight)
    implicitWidth: content.implicitWidth + depth * 24

    // The row's own press area, below the buttons.
    MouseArea {
        id: pressArea
        anchors.fill: parent
        enabled: tile.interactive
        hoverEnabled: true
        pressAndHoldInterval: 300
        onClicked: tile.tap()
    }

    Ripple {
        anchors.fill: parent
        clip: true
        clipRadius: 0
        pressed: pressArea.pressed && !tile.lifted
        anchor: tile
        active: !tile.lifted && (pressArea.pressed || pressArea.containsMouse)
        color: Qt.rgba(tile.theme.onSurface.r, tile.theme.onSurface.g, tile.theme.onSurface.b, 0.10)
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: tile.depth * 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        // Expander slot: always 48 wide so titles line up.
        Item {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            IconButton {
                objectName: "expander"
                anchors.centerIn: parent
                visible: tile.hasChildren
                hoverEnabled: tile.interactive
                iconName: tile.isExpanded ? "expand_more" : "chevron_right"
                iconSize: 22
                tip: tile.isExpanded ? "Collapse" : "Expand"
                onClicked: tile.toggleExpand()
            }
        }

        // Leading icon: the checkbox of a task, the page icon of a note.
        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 40
            IconButton {
                objectName: "checkbox"
                anchors.centerIn: parent
                visible: tile.isTask
                hoverEnabled: tile.interactive
                compact: true
                iconName: tile.completed ? "check_box_checked" : "check_box_outline"
                iconSize: 20
                iconColor: tile.completed ? tile.theme.primary : tile.theme.onSurfaceVariant
                tip: tile.completed ? "Mark incomplete" : "Mark complete"
                onClicked: tile.toggleComplete()
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !tile.isTask
                name: "description"
                size: 20
                color: tile.theme.onSurfaceVariant
            }
        }

        Label {
            objectName: "title"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: tile.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            color: tile.isTask && tile.completed ? tile.theme.onSurfaceVariant : tile.theme.onSurface
            font.pixelSize: Math.round(16 * tile.theme.textScale)
            font.strikeout: tile.isTask && tile.completed
        }

        // Due label of a dated task.
        Label {
            objectName: "dueLabel"
            visible: tile.dueLabel.length > 0
            Layout.leftMargin: 8
            text: tile.dueLabel
            color: tile.theme.outline
            font.pixelSize: Math.round(11 * tile.theme.textScale)
            font.weight: Font.Medium
        }

        IconButton {
            objectName: "actions"
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            hoverEnabled: tile.interactive
            compact: true
            iconName: "more_vert"
            iconSize: 20
            tip: "Actions"
            onClicked: tile.menu()
        }
    }
}
