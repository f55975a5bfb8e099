import QtQuick
import Twiglore
import QtQuick.Controls.impl

// One of the app's monochrome icons (src/resources/icons/<name>.svg), tinted with `color`.
IconImage {
    property string name
    property int size: 24

    source: name ? "qrc:/Twiglore/resources/icons/" + name + ".svg" : ""
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    color: TwigloreApp.theme.onSurfaceVariant
}
