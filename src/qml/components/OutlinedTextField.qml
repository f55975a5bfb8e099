import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material

// A single-line text field with an outlined border and a label that floats into the border when
// the field has focus or text.
TextField {
    id: field

    property string label
    readonly property var theme: TwigloreApp.theme
    readonly property bool floating: activeFocus || text.length > 0

    implicitHeight: 56
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    verticalAlignment: TextInput.AlignVCenter
    color: theme.onSurface
    selectionColor: theme.primary
    selectedTextColor: theme.onPrimary
    placeholderText: ""
    font.pixelSize: Style.sp(16)
    selectByMouse: true
    Accessible.name: label

    background: Rectangle {
        color: "transparent"
        radius: 4
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.theme.primary : field.theme.outline

        // The label sits on the border; this patch hides the line behind it.
        Rectangle {
            visible: field.floating && field.label.length > 0
            x: labelText.x - 4
            y: -1
            width: labelText.implicitWidth * labelText.scale + 8
            height: 3
            color: field.theme.surfaceContainerHigh
        }
        Label {
            id: labelText
            text: field.label
            x: 12
            transformOrigin: Item.Left
            scale: field.floating ? 0.75 : 1
            y: field.floating ? -height / 2 : (parent.height - height) / 2
            leftPadding: 4
            rightPadding: 4
            color: field.activeFocus ? field.theme.primary : field.theme.onSurfaceVariant
            font.pixelSize: Style.sp(16)
            Behavior on y { NumberAnimation { duration: 120 } }
            Behavior on scale { NumberAnimation { duration: 120 } }
        }
    }
}
