import QtQuick
import Twiglore
import QtQuick.Controls.impl

// One of the app's monochrome icons (src/resources/icons/<name>.svg), tinted with `color`.
// An Item around the IconImage: IconImage's own `name` property is final and cannot be reused.
Item {
    id: icon

    property string name
    property int size: 24
    property color color: TwigloreApp.theme.onSurfaceVariant

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    IconImage {
        anchors.fill: parent
        source: icon.name ? "qrc:/Twiglore/resources/icons/" + icon.name + ".svg" : ""
        sourceSize.width: icon.size
        sourceSize.height: icon.size
        color: icon.color
    }
}
