import QtQuick
import Twiglore
import QtQuick.Controls

// "Sort by": answers "titleAsc", "oldestFirst" or "newestFirst".
BottomSheet {
    id: sheet
    objectName: "sortModeSheet"
    heading: qsTr("Sort by")

    SheetEntry {
        iconName: "sort_by_alpha"
        title: qsTr("Title A → Z")
        onClicked: sheet.finish("titleAsc")
    }
    SheetEntry {
        iconName: "history"
        title: qsTr("Oldest first")
        onClicked: sheet.finish("oldestFirst")
    }
    SheetEntry {
        iconName: "update"
        title: qsTr("Newest first")
        onClicked: sheet.finish("newestFirst")
    }
}
