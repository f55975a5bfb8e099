import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A modal bottom sheet opened by the DialogHost: an optional heading above a list of entries that
// scrolls when the window is too low. Same contract as HostedDialog: `params` in, `finish(result)`
// answers, dismissing (Escape, click outside) answers nothing. Up/Down move between entries and
// Enter picks the focused one.
Popup {
    id: sheet

    property var params: ({})
    property bool answered: false
    property string heading
    default property alias entries: entryColumn.data
    readonly property var theme: TwigloreApp.theme

    signal finished(var result)
    signal dismissed()

    function finish(result) {
        if (answered)
            return
        answered = true
        finished(result)
        close()
    }

    modal: true
    // Material 3's scrim: black at 32 % in both themes (the style's own wash is light in the dark theme).
    Overlay.modal: Rectangle { color: Style.scrim }
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(640, parent.width)
    x: Math.round((parent.width - width) / 2)
    /// How far the sheet is still pushed down by its enter or exit animation.
    property real slide: 0
    y: parent.height - height + slide
    height: Math.min(implicitHeight, parent.height - 24)
    topPadding: 0
    bottomPadding: 16
    leftPadding: 0
    rightPadding: 0

    background: Rectangle {
        color: sheet.theme.surfaceContainerLow
        radius: 28
        layer.enabled: true
        layer.effect: ElevationShadow { elevation: 3 }
        // Only the top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            color: parent.color
        }
    }

    enter: Transition {
        NumberAnimation { property: "slide"; from: sheet.height; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "slide"; from: 0; to: sheet.height; duration: 160; easing.type: Easing.InCubic }
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            width: 32
            height: 4
            radius: 2
            color: Style.alpha(sheet.theme.onSurfaceVariant, 0.4)
        }
        Label {
            visible: sheet.heading.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 4
            Layout.bottomMargin: 8
            text: sheet.heading
            elide: Text.ElideRight
            color: sheet.theme.onSurface
            font.pixelSize: Style.sp(16)
            font.weight: Font.DemiBold
        }
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: entryColumn.implicitHeight
            contentHeight: entryColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Shown for as long as entries are out of sight, so that none goes unnoticed. Decided
            // once the sheet stands: while it opens its layout is not final, and a bar that came and
            // went would leave the style's fade-out animating for seconds.
            ScrollBar.vertical: ScrollBar {
                policy: sheet.opened && flick.contentHeight > flick.height + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Column {
                id: entryColumn
                width: flick.width
            }
        }
    }

    onOpened: {
        for (let i = 0; i < entryColumn.children.length; ++i) {
            const entry = entryColumn.children[i]
            if (entry.enabled && entry.visible && entry.focusPolicy !== undefined) {
                entry.forceActiveFocus()
                break
            }
        }
    }

    onClosed: {
        if (!answered) {
            answered = true
            dismissed()
        }
        destroy()
    }
}
