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
        title: qsTr("Top level")
        subtitle: qsTr("Add as a new root node")
        onClicked: sheet.finish("topLevel")
    }
    SheetEntry {
        objectName: "destInbox"
        iconName: "inbox"
        title: qsTr("Inbox")
        subtitle: qsTr("Drop into the Inbox — sort it into the tree later")
        onClicked: sheet.finish("inbox")
    }
    SheetEntry {
        objectName: "destChoose"
        iconName: "unfold_more"
        title: qsTr("Choose…")
        subtitle: qsTr("Pick any parent in the tree")
        onClicked: sheet.finish("choose")
    }
}
