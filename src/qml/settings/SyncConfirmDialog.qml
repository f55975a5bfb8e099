import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Confirmation of a sync recovery action: Cancel answers false, the filled confirm button true,
// dismissing answers nothing (a refusal too). A destructive action's button is drawn in the
// error colour.
HostedDialog {
    id: dialog
    objectName: "syncConfirmDialog"

    readonly property bool destructive: params.destructive === true

    title: params.title || ""
    maxWidth: 480

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            objectName: "syncConfirmText"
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
                objectName: "syncConfirmCancel"
                text: dialog.params.cancelLabel || qsTr("Cancel")
                flat: true
                onClicked: dialog.finish(false)
            }
            FilledButton {
                objectName: "syncConfirmButton"
                text: dialog.params.confirmLabel || qsTr("OK")
                fillColor: dialog.destructive ? dialog.theme.error : dialog.theme.primary
                labelColor: dialog.destructive ? dialog.theme.onError : dialog.theme.onPrimary
                onClicked: dialog.finish(true)
            }
        }
    }
}
