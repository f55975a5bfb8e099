import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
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
    /// A repeating task's rule ("FREQ=WEEKLY;BYDAY=MO"), or "".
    property string repeatRule
    /// False for the picture that follows the pointer while dragging: nothing reacts.
    property bool interactive: true
    /// The row has been picked up and is being dragged: its press no longer shows.
    property bool lifted: false
    property alias pressArea: pressArea
    /// Rows 32 px high with 20 px per level.
    property bool compact: false
    /// The title is edited in the row (through the outline's keys).
    property bool editing: false
    property var keys: null
    readonly property int rowHeight: compact ? 32 : 48
    readonly property int indent: compact ? 20 : 24
    readonly property var theme: TwigloreApp.theme
    readonly property string dueLabel: isTask && dueDate !== undefined && dueDate !== null ? DueFormat.formatDue(dueDate, DueFormat.currentDay) : ""
    readonly property string repeatLabel: isTask ? DueFormat.repeatLabel(repeatRule) : ""

    signal toggleExpand()
    signal tap()
    /// A click with Shift held: the block of rows runs to this one (the page does not open).
    signal shiftTap()
    signal menu()
    signal toggleComplete()

    implicitHeight: Math.max(rowHeight, content.implicitHeight)
    implicitWidth: content.implicitWidth + depth * indent

    Accessible.role: Accessible.TreeItem
    Accessible.name: title.length > 0 ? title : qsTr("New row")
    Accessible.description: {
        const parts = [qsTr("Level %1").arg(depth + 1)]
        if (hasChildren)
            parts.push(isExpanded ? qsTr("expanded") : qsTr("collapsed"))
        if (isTask)
            parts.push(completed ? qsTr("task, done") : qsTr("task, not done"))
        if (dueLabel.length > 0)
            parts.push(qsTr("due %1").arg(dueLabel))
        if (repeatLabel.length > 0)
            parts.push(repeatLabel)
        return parts.join(", ")
    }

    // The row's own press area, below the buttons.
    MouseArea {
        id: pressArea
        anchors.fill: parent
        enabled: tile.interactive
        hoverEnabled: true
        pressAndHoldInterval: 300
        onClicked: mouse => {
            if (mouse.modifiers & Qt.ShiftModifier)
                tile.shiftTap()
            else
                tile.tap()
        }
    }

    PressRipple {
        anchors.fill: parent
        clip: true
        clipRadius: 0
        pressed: pressArea.pressed && !tile.lifted
        anchor: tile
        active: !tile.lifted && (pressArea.pressed || pressArea.containsMouse)
        color: Style.alpha(tile.theme.onSurface, 0.10)
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: tile.depth * tile.indent
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        // Expander slot: always as wide as a row is high so titles line up.
        Item {
            Layout.preferredWidth: tile.rowHeight
            Layout.preferredHeight: tile.rowHeight
            IconButton {
                objectName: "expander"
                anchors.centerIn: parent
                visible: tile.hasChildren
                hoverEnabled: tile.interactive
                iconName: tile.isExpanded ? "expand_more" : "chevron_right"
                iconSize: 22
                compact: tile.compact
                tip: tile.isExpanded ? qsTr("Collapse") : qsTr("Expand")
                onClicked: tile.toggleExpand()
            }
        }

        // Leading icon: the checkbox of a task, the page icon of a note.
        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: tile.compact ? 32 : 40
            IconButton {
                objectName: "checkbox"
                anchors.centerIn: parent
                visible: tile.isTask
                hoverEnabled: tile.interactive
                compact: true
                iconName: tile.completed ? "check_box_checked" : "check_box_outline"
                iconSize: 20
                iconColor: tile.completed ? tile.theme.primary : tile.theme.onSurfaceVariant
                tip: tile.completed ? qsTr("Mark incomplete") : qsTr("Mark complete")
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
            visible: !tile.editing
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: tile.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            color: tile.isTask && tile.completed ? tile.theme.onSurfaceVariant : tile.theme.onSurface
            font.pixelSize: Style.sp(16)
            font.strikeout: tile.isTask && tile.completed
        }

        // The title typed in place; the outline's keys decide what Enter, Tab, the arrows and
        // Escape do, and nothing is stored before they save it.
        Loader {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            active: tile.editing && tile.keys !== null
            visible: active
            sourceComponent: TextField {
                id: field
                objectName: "titleEditor"
                text: tile.keys.editText
                placeholderText: qsTr("Title")
                selectByMouse: true
                topPadding: 2
                bottomPadding: 2
                leftPadding: 4
                font.pixelSize: Style.sp(16)
                color: tile.theme.onSurface
                Accessible.name: qsTr("Title")
                background: Rectangle {
                    color: tile.theme.surface
                    radius: 4
                    border.width: 1
                    border.color: tile.theme.primary
                }
                onTextEdited: tile.keys.editText = text
                Keys.onPressed: event => { event.accepted = tile.keys.editKeyPressed(event.key, event.modifiers) }
                // A rename with F2 opens with the title selected; typing on from another row
                // puts the cursor after the title, so the next key never replaces it.
                function placeCursor() {
                    if (tile.keys.selectTitle)
                        selectAll()
                    else
                        cursorPosition = length
                }
                function takeKeys() {
                    forceActiveFocus()
                    placeCursor()
                }
                // A new row's field is made before its row joins the list: the keyboard comes once it has.
                // Qt 6.4's qmllint takes Qt.callLater for a property, not a function.
                Component.onCompleted: Qt.callLater(takeKeys) // qmllint disable type
                Connections {
                    target: tile.keys
                    function onEditTextChanged() {
                        if (field.text !== tile.keys.editText) {
                            field.text = tile.keys.editText
                            field.placeCursor()
                        }
                    }
                }
            }
        }

        // Due label of a dated task.
        Label {
            objectName: "dueLabel"
            visible: tile.dueLabel.length > 0
            Layout.leftMargin: 8
            text: tile.dueLabel
            color: tile.theme.outline
            font.pixelSize: Style.sp(11)
            font.weight: Font.Medium
        }
        // How a repeating task repeats ("↻ weekly").
        Label {
            objectName: "repeatLabel"
            visible: tile.repeatLabel.length > 0
            Layout.leftMargin: 6
            text: tile.repeatLabel
            color: tile.theme.outline
            font.pixelSize: Style.sp(11)
            font.weight: Font.Medium
        }

        IconButton {
            objectName: "actions"
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.preferredWidth: Math.min(implicitWidth, tile.rowHeight)
            Layout.preferredHeight: Math.min(implicitHeight, tile.rowHeight)
            hoverEnabled: tile.interactive
            compact: true
            iconName: "more_vert"
            iconSize: 20
            tip: qsTr("Actions")
            onClicked: tile.menu()
        }
    }
}
