import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A yes/no question. Answers true for the confirming button, false for Cancel; dismissing answers
// nothing, which the asker counts as no. Enter confirms, except an action that cannot be taken
// back (`params.destructive`): its button is drawn in the error colour and only a click takes it.
HostedDialog {
    id: dialog
    objectName: "confirmDialog"

    readonly property bool destructive: params.destructive === true

    function submit() {
        if (!destructive)
            finish(true)
    }

    title: params.title || ""
    maxWidth: 440

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: dialog.params.text || ""
            wrapMode: Text.Wrap
            color: dialog.theme.onSurfaceVariant
            font.pixelSize: Style.sp(14)
        }
        DialogButtons {
            Layout.fillWidth: true
            Layout.topMargin: 20
            Button {
                text: dialog.params.cancelLabel || qsTr("Cancel")
                flat: true
                onClicked: dialog.finish(false)
            }
            Button {
                id: confirmButton
                objectName: "confirmButton"
                visible: !dialog.destructive
                text: dialog.params.confirmLabel || qsTr("OK")
                // A tonal filled button.
                Material.background: dialog.theme.secondaryContainer
                Material.foreground: dialog.theme.onSecondaryContainer
                onClicked: dialog.finish(true)
            }
            FilledButton {
                objectName: "destructiveConfirmButton"
                visible: dialog.destructive
                text: confirmButton.text
                fillColor: dialog.theme.error
                labelColor: dialog.theme.onError
                onClicked: dialog.finish(true)
            }
        }
    }
}
