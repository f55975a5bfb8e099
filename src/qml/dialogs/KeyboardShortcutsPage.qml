import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// "Keyboard shortcuts": every key of the outline and the screen, as the outline's key table
// lists them (params.shortcuts: [{ keys, text }]).
HostedPage {
    id: page
    objectName: "keyboardShortcutsPage"

    readonly property var theme: TwigloreApp.theme

    header: AppBar {
        title: qsTr("Keyboard shortcuts")
        onBack: page.goBack()
    }

    // A few dozen lines: all of them are made at once (a Column, not a ListView), so the height
    // to scroll through is exact and Home, End and the page keys land where they should, rather
    // than where an estimate of the rows not yet made would put them.
    Flickable {
        id: list
        objectName: "shortcutList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: rows.height
        ScrollBar.vertical: ScrollBar {}

        /// The lines shown, as the page was given them.
        readonly property var lines: page.params.shortcuts || []
        readonly property real rowWidth: Math.min(width - 32, 720)
        readonly property real endY: Math.max(0, contentHeight - height)

        // End keeps the view at the end while the rows are still being laid out (or the window
        // is resized); Home does the same at the top. Any other scroll lets go.
        property int pinned: 0 // 0: not pinned, -1: top, 1: end
        function seek() {
            if (pinned < 0)
                contentY = 0
            else if (pinned > 0)
                contentY = endY
        }
        onEndYChanged: seek()
        onMovementStarted: pinned = 0

        // Keys scroll the list.
        focus: true
        Keys.onPressed: event => {
            const page = Math.max(40, height - 40)
            switch (event.key) {
            case Qt.Key_Home:
                pinned = -1
                seek()
                break
            case Qt.Key_End:
                pinned = 1
                seek()
                break
            case Qt.Key_PageDown:
                pinned = 0
                contentY = Math.min(contentY + page, endY)
                break
            case Qt.Key_PageUp:
                pinned = 0
                contentY = Math.max(contentY - page, 0)
                break
            case Qt.Key_Down:
                pinned = 0
                flick(0, -800)
                break
            case Qt.Key_Up:
                pinned = 0
                flick(0, 800)
                break
            default:
                return
            }
            event.accepted = true
        }

        Column {
            id: rows
            objectName: "shortcutRows"
            width: list.width
            bottomPadding: 16

            Repeater {
                model: list.lines

                delegate: RowLayout {
                    id: shortcutRow
                    required property var modelData
                    x: Math.round((list.width - list.rowWidth) / 2)
                    width: list.rowWidth
                    height: Math.max(40, implicitHeight + 12)
                    spacing: 16
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.keys + ": " + modelData.text

                    Label {
                        Layout.preferredWidth: Math.round(list.rowWidth * 0.45)
                        text: shortcutRow.modelData.keys
                        wrapMode: Text.Wrap
                        color: page.theme.primary
                        font.pixelSize: Style.sp(14)
                        font.weight: Font.Medium
                        font.family: "monospace"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: shortcutRow.modelData.text
                        wrapMode: Text.Wrap
                        color: page.theme.onSurface
                        font.pixelSize: Style.sp(14)
                    }
                }
            }
        }
    }
}
