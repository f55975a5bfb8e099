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
            text: "Format"
            color: sheet.theme.onSurfaceVariant
            font.pixelSize: Math.round(14 * sheet.theme.textScale)
        }
        RowLayout {
            objectName: "exportFormatRow"
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 0
            Repeater {
                model: [
                    { label: "Twiglore (.tree)", value: "tree" },
                    { label: "OPML", value: "opml" },
                    { label: "Markdown", value: "md" }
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
        title: "Save to device"
        subtitle: "Pick a folder and filename"
        onClicked: sheet.answer("save")
    }
    SheetEntry {
        objectName: "exportShare"
        iconName: "share_outline"
        title: "Share"
        subtitle: "Send via email, cloud, messaging…"
        onClicked: sheet.answer("share")
    }
}
