import QtQuick
import Twiglore
import QtQuick.Controls

// "Restore from backup": one entry per copy, its date and time and node count (params.backups:
// { path, title, subtitle }), newest first; answers the chosen copy's path.
BottomSheet {
    id: sheet
    objectName: "restoreBackupSheet"
    heading: qsTr("Restore from backup")

    Repeater {
        model: sheet.params.backups || []
        delegate: SheetEntry {
            required property var modelData
            required property int index
            objectName: "backup" + index
            iconName: "history"
            title: modelData.title
            subtitle: modelData.subtitle
            onClicked: sheet.finish(modelData.path)
        }
    }
}
