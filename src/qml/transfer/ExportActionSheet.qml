import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Layouts

// What to do with a finished export, and in which format. Answers "save" or "share" for the
// ".tree" format, { action, format } ("opml" or "md") for the others; dismissing answers nothing.
BottomSheet {
    id: sheet
    objectName: "exportActionSheet"

    /// "tree", "opml" or "md".
    property string format: "tree"

    function answer(action) {
        sheet.finish(format === "tree" ? action : { action: action, format: format })
    }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: 0

        Label {
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 4
            text: qsTr("Format")
            color: sheet.theme.onSurfaceVariant
            font.pixelSize: Style.sp(14)
        }
        RowLayout {
            objectName: "exportFormatRow"
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 0
            Repeater {
                model: [
                    { label: qsTr("Twiglore (.tree)"), value: "tree" },
                    { label: qsTr("OPML"), value: "opml" },
                    { label: qsTr("Markdown"), value: "md" }
                ]
                delegate: RadioButton {
                    required property var modelData
                    objectName: "exportFormat_" + modelData.value
                    text: modelData.label
                    checked: sheet.format === modelData.value
                    focusPolicy: Qt.StrongFocus
                    onClicked: sheet.format = modelData.value
                }
            }
        }
    }

    SheetEntry {
        objectName: "exportSave"
        iconName: "save_outline"
        title: qsTr("Save to device")
        subtitle: qsTr("Pick a folder and filename")
        onClicked: sheet.answer("save")
    }
    SheetEntry {
        objectName: "exportShare"
        iconName: "share_outline"
        title: qsTr("Share")
        subtitle: qsTr("Send via email, cloud, messaging…")
        onClicked: sheet.answer("share")
    }
}
