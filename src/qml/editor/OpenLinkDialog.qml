import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// "Open link?" with the address in a monospace font. Answers true for Open, false for Cancel;
// dismissing answers nothing (not confirmed).
HostedDialog {
    id: dialog
    objectName: "openLinkDialog"

    title: qsTr("Open link?")
    maxWidth: 480

    function submit() {
        finish(true)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            objectName: "linkAddress"
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: dialog.params.url || ""
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: dialog.theme.onSurfaceVariant
            font.family: "monospace"
            font.pixelSize: Style.sp(13)
        }
        DialogButtons {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                flat: true
                onClicked: dialog.finish(false)
            }
            FilledButton {
                objectName: "openButton"
                text: qsTr("Open")
                Material.accent: dialog.theme.primary
                Material.foreground: dialog.theme.onPrimary
                onClicked: dialog.finish(true)
            }
        }
    }
}
