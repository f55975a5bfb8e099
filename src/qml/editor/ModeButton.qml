import QtQuick
import Twiglore
import QtQuick.Controls

// An app-bar icon button that shows an on/off mode: tinted and backed in the primary colours
// while `selected`.
IconButton {
    id: control

    property bool selected: false
    readonly property var theme: TwigloreApp.theme

    iconColor: selected ? theme.onPrimaryContainer : theme.onSurfaceVariant
    Accessible.checkable: true
    Accessible.checked: selected

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: width / 2
        color: control.selected ? control.theme.primaryContainer
             : control.hovered ? Style.alpha(control.theme.onSurface, 0.08)
             : "transparent"
    }
}
