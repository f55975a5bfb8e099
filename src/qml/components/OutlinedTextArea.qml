import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material

// A multi-line outlined text field. `minLines`/`maxLines` bound its visible height (0: no upper
// limit); the label stays at the top. Ctrl+Enter runs `submitted()`; plain Enter starts a new line.
FocusScope {
    id: root

    property alias text: area.text
    property alias area: area
    property string label
    property string hint
    property int minLines: 3
    property int maxLines: 0
    readonly property var theme: TwigloreApp.theme
    readonly property real lineHeight: area.font.pixelSize * 1.45
    readonly property bool floating: area.activeFocus || area.text.length > 0

    signal submitted()

    implicitWidth: 280
    implicitHeight: {
        const pads = area.topPadding + area.bottomPadding
        const low = minLines * lineHeight + pads
        const content = area.implicitHeight
        const high = maxLines > 0 ? maxLines * lineHeight + pads : content
        return Math.max(low, Math.min(content, high)) + 2
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 4
        border.width: area.activeFocus ? 2 : 1
        border.color: area.activeFocus ? root.theme.primary : root.theme.outline
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        focus: true
        anchors.margins: 1
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        TextArea {
            id: area
            focus: true
            wrapMode: TextEdit.Wrap
            leftPadding: 15
            rightPadding: 15
            topPadding: 15
            bottomPadding: 11
            color: root.theme.onSurface
            selectionColor: root.theme.primary
            selectedTextColor: root.theme.onPrimary
            placeholderText: root.label.length === 0 || area.activeFocus ? root.hint : ""
            placeholderTextColor: root.theme.onSurfaceVariant
            font.pixelSize: Style.sp(16)
            selectByMouse: true
            background: null
            Accessible.name: root.label.length > 0 ? root.label : root.hint

            Keys.onPressed: (event) => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                    event.accepted = true
                    root.submitted()
                }
            }
        }
    }

    Rectangle {
        visible: labelText.visible && root.floating
        x: labelText.x - 2
        y: 0
        width: labelText.implicitWidth * labelText.scale + 4
        height: 2
        color: root.theme.surfaceContainerHigh
    }
    Label {
        id: labelText
        visible: root.label.length > 0
        text: root.label
        x: 12
        transformOrigin: Item.Left
        scale: root.floating ? 0.75 : 1
        y: root.floating ? -height / 2 : 16
        leftPadding: 4
        rightPadding: 4
        color: area.activeFocus ? root.theme.primary : root.theme.onSurfaceVariant
        font.pixelSize: Style.sp(16)
        Behavior on y { NumberAnimation { duration: 120 } }
        Behavior on scale { NumberAnimation { duration: 120 } }
    }
}
