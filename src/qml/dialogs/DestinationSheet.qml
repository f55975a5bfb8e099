import QtQuick
import Twiglore
import QtQuick.Controls

// Where a new node goes. Answers "topLevel", "inbox" or "choose".
BottomSheet {
    id: sheet
    objectName: "destinationSheet"
    heading: params.heading || ""

    SheetEntry {
        objectName: "destTopLevel"
        iconName: "account_tree"
        title: "Top level"
        subtitle: "Add as a new root node"
        onClicked: sheet.finish("topLevel")
    }
    SheetEntry {
        objectName: "destInbox"
        iconName: "inbox"
        title: "Inbox"
        subtitle: "Drop into the Inbox — sort it into the tree later"
        onClicked: sheet.finish("inbox")
    }
    SheetEntry {
        objectName: "destChoose"
        iconName: "unfold_more"
        title: "Choose…"
        subtitle: "Pick any parent in the tree"
        onClicked: sheet.finish("choose")
    }
}
