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

    ListView {
        id: list
        objectName: "shortcutList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.params.shortcuts || []
        ScrollBar.vertical: ScrollBar {}
        // Keys scroll the list.
        focus: true
        Keys.onUpPressed: { endSeeker.stop(); flick(0, 800) }
        Keys.onDownPressed: { endSeeker.stop(); flick(0, -800) }
        Keys.onPressed: event => {
            // Another key wins over an End still seeking.
            endSeeker.stop()
            const top = originY
            const bottom = Math.max(top, originY + contentHeight - height)
            const page = Math.max(40, height - 40)
            if (event.key === Qt.Key_PageDown)
                contentY = Math.min(contentY + page, bottom)
            else if (event.key === Qt.Key_PageUp)
                contentY = Math.max(contentY - page, top)
            else if (event.key === Qt.Key_End) {
                // The list's height is an estimate until its end is made: once the last rows
                // exist (after this frame's layout), the end is sought again, until it stays.
                positionViewAtEnd()
                endSeeker.tries = 0
                endSeeker.restart()
            }
            else if (event.key === Qt.Key_Home)
                positionViewAtBeginning()
            else
                return
            event.accepted = true
        }

        readonly property real rowWidth: Math.min(width - 32, 720)

        // Rows of several lines make the estimate of the list's height wrong more than once.
        Timer {
            id: endSeeker
            property int tries: 0
            interval: 16
            repeat: true
            onTriggered: {
                if (list.atYEnd || tries >= 20) {
                    stop()
                    return
                }
                list.positionViewAtEnd()
                tries += 1
            }
        }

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
