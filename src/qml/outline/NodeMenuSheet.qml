import QtQuick
import Twiglore
import QtQuick.Controls

// The per-node menu. Answers the chosen entry's name; "Sort children…" is greyed out for a node
// without children.
BottomSheet {
    id: sheet
    objectName: "nodeMenuSheet"
    // Names the node the entries act on.
    heading: sheet.params.title || ""

    SheetEntry { objectName: "menuAddNote"; iconName: "description"; title: qsTr("Add Note"); onClicked: sheet.finish("addNote") }
    SheetEntry { objectName: "menuAddTask"; iconName: "check_box_add"; title: qsTr("Add Task"); onClicked: sheet.finish("addTask") }
    SheetEntry { objectName: "menuRename"; iconName: "edit"; title: qsTr("Rename"); onClicked: sheet.finish("rename") }
    SheetEntry { objectName: "menuMove"; iconName: "drive_file_move"; title: qsTr("Move to…"); onClicked: sheet.finish("move") }
    SheetEntry {
        objectName: "menuSort"
        iconName: "sort"
        title: qsTr("Sort children…")
        enabled: sheet.params.canSortChildren === true
        onClicked: sheet.finish("sortChildren")
    }
    SheetEntry { objectName: "menuExport"; iconName: "ios_share"; title: qsTr("Export subtree…"); onClicked: sheet.finish("exportSubtree") }
    SheetEntry { objectName: "menuImport"; iconName: "file_download"; title: qsTr("Import subtree…"); onClicked: sheet.finish("importSubtree") }
    SheetEntry { objectName: "menuDelete"; iconName: "delete"; title: qsTr("Delete"); onClicked: sheet.finish("delete") }
    SheetEntry { objectName: "menuZoomIn"; iconName: "subdirectory_arrow_right"; title: qsTr("Zoom in"); subtitle: qsTr("Show only this branch (Alt+Right)"); onClicked: sheet.finish("zoomIn") }
}
