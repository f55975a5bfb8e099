import QtQuick
import Twiglore

// After "Share" on a desktop saved the file: says where it is and offers it on. Answers "show"
// (the file in the file manager) or "copy" (the file on the clipboard); dismissing answers nothing.
BottomSheet {
    id: sheet
    objectName: "sharedFileSheet"
    heading: qsTr("Saved as %1").arg(params.path || "")

    SheetEntry {
        objectName: "sharedFileShow"
        iconName: "folder_outline"
        title: qsTr("Show in the file manager")
        subtitle: qsTr("Drag it from there into a mail, a chat or a cloud folder")
        onClicked: sheet.finish("show")
    }
    SheetEntry {
        objectName: "sharedFileCopy"
        iconName: "ios_share"
        title: qsTr("Copy the file")
        subtitle: qsTr("Paste it into a mail, a chat or a folder")
        onClicked: sheet.finish("copy")
    }
}
