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
        // Zoomed into a node, the outline's top level is inside that node.
        readonly property bool zoomed: sheet.params.zoomTitle !== undefined
        title: zoomed ? qsTr("Here, in \"%1\"").arg(sheet.params.zoomTitle) : qsTr("Top level")
        subtitle: zoomed ? qsTr("Add to the branch you are zoomed into") : qsTr("Add as a new root node")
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
