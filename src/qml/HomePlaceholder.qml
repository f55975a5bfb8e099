import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Twiglore

// Shown until the outline screen is in place.
Page {
    readonly property var theme: TwigloreApp.theme
    background: Rectangle { color: theme.surface }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/Twiglore/assets/branding/Twiglore1024.png"
            sourceSize: Qt.size(96, 96)
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Twiglore"
            color: theme.onSurface
            font.pixelSize: Math.round(28 * theme.textScale)
            font.weight: Font.Black
            font.letterSpacing: -0.3
        }
    }
}
