import QtQuick
import Twiglore

// A clear outline around a control while it has the keyboard, in either theme. Put it inside
// the control: it draws just outside the control's edges.
Rectangle {
    id: ring
    objectName: "focusRing"

    /// The control whose focus it shows (by default the item it is put in).
    property Item target: parent

    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: TwigloreApp.theme.primary
    visible: ring.target !== null && ring.target.activeFocus
}
