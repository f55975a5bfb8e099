import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A checklist's name and its items, one per line. Answers { title, items } with the raw items text.
HostedDialog {
    id: dialog
    objectName: "checklistDialog"

    function submit() {
        const name = nameField.text.trim()
        if (name.length === 0)
            return
        nameField.focus = false
        itemsField.area.focus = false
        finish({ title: name, items: itemsField.text })
    }

    title: qsTr("New checklist")
    maxWidth: 480

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.implicitHeight
        implicitHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: flick.width
            spacing: 16

            OutlinedTextField {
                id: nameField
                objectName: "checklistName"
                Layout.fillWidth: true
                Layout.topMargin: 12
                label: qsTr("Checklist name")
                focus: true
            }
            OutlinedTextArea {
                id: itemsField
                objectName: "checklistItems"
                Layout.fillWidth: true
                label: qsTr("Items (one per line)")
                minLines: 4
                maxLines: 6
                onSubmitted: dialog.submit()
            }
            DialogButtons {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Button { text: qsTr("Cancel"); flat: true; onClicked: dialog.close() }
                FilledButton { text: qsTr("Create"); onClicked: dialog.submit() }
            }
        }
    }
}
