import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Layouts

// Stands in for the page editor pane until the editor is part of the build.
Item {
    id: pane

    property var nodeId: -1
    readonly property var theme: TwigloreApp.theme
    readonly property var tree: TwigloreApp.tree

    signal closeRequested()
    signal openNodeRequested(var nodeId)

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "description"
            size: 56
            color: pane.theme.outline
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Page editor — coming soon"
            color: pane.theme.onSurfaceVariant
            font.pixelSize: Math.round(16 * pane.theme.textScale)
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "Close"
            flat: true
            onClicked: pane.closeRequested()
        }
    }
}
