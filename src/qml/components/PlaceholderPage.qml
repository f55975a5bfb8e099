import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Layouts

// Stands in for a page that is not part of this build yet.
HostedPage {
    id: page

    property string pageTitle: params && params.title ? params.title : ""
    readonly property var theme: TwigloreApp.theme

    header: AppBar {
        title: page.pageTitle
        onBack: page.goBack()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "description"
            size: 56
            color: page.theme.outline
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: page.pageTitle
            color: page.theme.onSurfaceVariant
            font.pixelSize: Math.round(16 * page.theme.textScale)
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Coming soon"
            color: page.theme.onSurfaceVariant
            font.pixelSize: Math.round(14 * page.theme.textScale)
        }
    }
}
