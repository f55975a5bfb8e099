import QtQuick
import Twiglore
import QtQuick.Controls

// What to do with a finished export: answers "save" or "share"; dismissing answers nothing.
BottomSheet {
    id: sheet
    objectName: "exportActionSheet"

    SheetEntry {
        objectName: "exportSave"
        iconName: "save_outline"
        title: "Save to device"
        subtitle: "Pick a folder and filename"
        onClicked: sheet.finish("save")
    }
    SheetEntry {
        objectName: "exportShare"
        iconName: "share_outline"
        title: "Share"
        subtitle: "Send via email, cloud, messaging…"
        onClicked: sheet.finish("share")
    }
}
