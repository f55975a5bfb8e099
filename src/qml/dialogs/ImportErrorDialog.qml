import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Why an import could not be read. Closes with "OK" (or Enter, or Escape).
HostedDialog {
    id: dialog
    objectName: "importErrorDialog"

    function submit() {
        finish(true)
    }

    maxWidth: 460

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            name: "error"
            size: 36
            color: dialog.theme.error
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Import failed")
            color: dialog.theme.onSurface
            font.pixelSize: Style.sp(24)
        }
        ScrollView {
            id: scroller
            objectName: "importErrorScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: message.implicitHeight
            clip: true
            // Wrap to the dialog's width; only long details scroll, and only downwards.
            contentWidth: availableWidth
            Label {
                id: message
                objectName: "importErrorMessage"
                width: scroller.availableWidth
                text: qsTr("This file couldn't be read as a Twiglore export. It may not be a valid .tree (or .json) file, or the contents are corrupted.\n\nDetails: %1").arg(dialog.params.details || "")
                wrapMode: Text.Wrap
                color: dialog.theme.onSurfaceVariant
                font.pixelSize: Style.sp(14)
            }
        }
        DialogButtons {
            Layout.fillWidth: true
            Layout.topMargin: 8
            FilledButton { text: qsTr("OK"); onClicked: dialog.finish(true) }
        }
    }
}
