import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The window shown when the database cannot be opened: the reason, and a way out.
ApplicationWindow {
    id: window

    required property string heading
    required property string message

    title: qsTr("Twiglore")
    width: 560
    height: 260
    visible: true
    Material.accent: "#37474F"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: window.heading
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: window.message
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Button {
            Layout.alignment: Qt.AlignRight
            text: qsTr("Quit")
            highlighted: true
            font.capitalization: Font.MixedCase
            focus: true
            onClicked: Qt.exit(1)
            Keys.onReturnPressed: Qt.exit(1)
            Keys.onEscapePressed: Qt.exit(1)
        }
    }
}
