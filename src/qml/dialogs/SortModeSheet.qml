import QtQuick
import Twiglore
import QtQuick.Controls

// "Sort by": answers "titleAsc", "oldestFirst" or "newestFirst".
BottomSheet {
    id: sheet
    objectName: "sortModeSheet"
    heading: "Sort by"

    SheetEntry {
        iconName: "sort_by_alpha"
        title: "Title A → Z"
        onClicked: sheet.finish("titleAsc")
    }
    SheetEntry {
        iconName: "history"
        title: "Oldest first"
        onClicked: sheet.finish("oldestFirst")
    }
    SheetEntry {
        iconName: "update"
        title: "Newest first"
        onClicked: sheet.finish("newestFirst")
    }
}
