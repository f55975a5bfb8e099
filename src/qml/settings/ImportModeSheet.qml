import QtQuick
import Twiglore
import QtQuick.Controls

// "How should this tree be imported?": answers "merge", "insertUnder" or "replace".
BottomSheet {
    id: sheet
    objectName: "importModeSheet"
    heading: qsTr("How should this tree be imported?")

    SheetEntry {
        objectName: "importMerge"
        iconName: "add_circle_outline"
        title: qsTr("Merge")
        subtitle: qsTr("Add roots to top level alongside your existing tree")
        onClicked: sheet.finish("merge")
    }
    SheetEntry {
        objectName: "importInsertUnder"
        iconName: "subdirectory_arrow_right"
        title: qsTr("Insert under…")
        subtitle: qsTr("Choose a node to insert beneath")
        onClicked: sheet.finish("insertUnder")
    }
    SheetEntry {
        objectName: "importReplace"
        iconName: "swap_horiz"
        title: qsTr("Replace all")
        subtitle: qsTr("Delete everything you have now and replace it, also on every device that syncs with this one. What you have now goes to the Trash.")
        onClicked: sheet.finish("replace")
    }
}
