import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A page's top bar: back arrow (when `showBack`), one-line title, and any action items.
ToolBar {
    id: bar

    property string title
    property bool showBack: true
    default property alias actions: actionRow.data
    readonly property var theme: TwigloreApp.theme

    signal back()

    Material.background: theme.surface
    Material.foreground: theme.onSurface
    Material.elevation: 0
    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.showBack ? 4 : 16
        anchors.rightMargin: 4
        spacing: 4

        IconButton {
            visible: bar.showBack
            iconName: "arrow_back"
            iconColor: bar.theme.onSurface
            tip: qsTr("Back")
            onClicked: bar.back()
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: bar.showBack ? 4 : 0
            text: bar.title
            elide: Text.ElideRight
            maximumLineCount: 1
            color: bar.theme.onSurface
            font.pixelSize: Style.sp(22)
        }
        RowLayout {
            id: actionRow
            spacing: 0
        }
    }
}
