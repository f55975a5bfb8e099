import QtQuick
import Twiglore

// The line that shows where a dropped row would land: 2 pixels high with round ends, inset 12 on
// both sides; it takes no space while inactive.
Item {
    id: line

    property bool active: false
    property color color: TwigloreApp.theme.primary

    height: active ? 2 : 0
    visible: active

    Rectangle {
        x: 12
        width: parent.width - 24
        height: 2
        radius: 1
        color: line.color
    }
}
