import QtQuick
import Twiglore
import QtQuick.Controls

// "How should this tree be imported?": answers "merge", "insertUnder" or "replace".
BottomSheet {
    id: sheet
    objectName: "importModeSheet"
    heading: "How should this tree be imported?"

    SheetEntry {
        objectName: "importMerge"
        iconName: "add_circle_outline"
        title: "Merge"
        subtitle: "Add roots to top level alongside your existing tree"
        onClicked: sheet.finish("merge")
    }
    SheetEntry {
        objectName: "importInsertUnder"
        iconName: "subdirectory_arrow_right"
        title: "Insert under…"
        subtitle: "Choose a node to insert beneath"
        onClicked: sheet.finish("insertUnder")
    }
    SheetEntry {
        objectName: "importReplace"
        iconName: "swap_horiz"
        title: "Replace all"
        subtitle: "Delete everything you have now and replace it. Cannot be undone."
        onClicked: sheet.finish("replace")
    }
}
