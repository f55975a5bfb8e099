import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Layouts

// "Links in this note": one entry per address of the page, in order (duplicates included).
// Answers the tapped address; dismissing answers nothing.
BottomSheet {
    id: sheet
    objectName: "linksSheet"
    heading: qsTr("Links in this note")

    // Wrapped addresses settle their height only after the sheet has started to open; keep it
    // standing on the bottom edge.
    onHeightChanged: if (opened) y = parent.height - height
    onOpened: y = parent.height - height

    Repeater {
        model: sheet.params.urls || []

        ItemDelegate {
            id: entry
            required property string modelData
            required property int index
            objectName: "linkEntry" + index
            width: parent ? parent.width : implicitWidth
            leftPadding: 24
            rightPadding: 24
            topPadding: 10
            bottomPadding: 10
            focusPolicy: Qt.StrongFocus
            Accessible.name: modelData
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: sheet.finish(modelData)

            background: Rectangle {
                color: entry.visualFocus ? Style.alpha(sheet.theme.onSurface, 0.10)
                     : entry.hovered ? Style.alpha(sheet.theme.onSurface, 0.06)
                     : "transparent"
            }
            contentItem: RowLayout {
                spacing: 16
                AppIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    name: "link"
                    size: 20
                    color: sheet.theme.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    text: entry.modelData
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: sheet.theme.onSurface
                    font.pixelSize: Style.sp(14)
                }
            }
        }
    }
}
