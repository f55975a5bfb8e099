import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Twiglore

// How far the long work now running has come ("Importing 45,000 of 100,000 nodes…"): a line of
// text over a bar, with "Cancel" beside it while the work can still be stopped with nothing left
// of it. Shown only while such work runs.
ColumnLayout {
    id: progress
    readonly property var status: TwigloreApp.longWork
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    spacing: 4
    visible: status !== null && status.active

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "longWorkText"
                Layout.fillWidth: true
                text: progress.status ? progress.status.text : ""
                elide: Text.ElideRight
                color: TwigloreApp.theme.onSurfaceVariant
                font.pixelSize: Style.sp(14)
            }
            ProgressBar {
                objectName: "longWorkBar"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: progress.status ? progress.status.fraction : 0
            }
        }
        Button {
            objectName: "longWorkCancel"
            flat: true
            text: qsTr("Cancel")
            visible: progress.status !== null && progress.status.cancellable
            onClicked: progress.status.cancel()
        }
    }
}
