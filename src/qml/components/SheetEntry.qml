import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One row of a bottom sheet: icon, title and an optional subtitle. Enter activates it; Up and
// Down move to the neighbouring entries.
ItemDelegate {
    id: entry

    property string iconName
    property string title
    property string subtitle
    readonly property var theme: TwigloreApp.theme
    readonly property color disabledColor: Style.alpha(theme.onSurface, 0.38)

    width: parent ? parent.width : implicitWidth
    leftPadding: 24
    rightPadding: 24
    topPadding: subtitle.length > 0 ? 12 : 8
    bottomPadding: subtitle.length > 0 ? 12 : 8
    implicitHeight: Math.max(subtitle.length > 0 ? 72 : 56, implicitContentHeight + topPadding + bottomPadding)
    focusPolicy: Qt.StrongFocus
    Accessible.name: title

    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    Keys.onDownPressed: {
        const next = nextItemInFocusChain(true)
        if (next) next.forceActiveFocus(Qt.TabFocusReason)
    }
    Keys.onUpPressed: {
        const previous = nextItemInFocusChain(false)
        if (previous) previous.forceActiveFocus(Qt.BacktabFocusReason)
    }

    // The entry with the keyboard carries a clear mark in either theme: a primary tint and outline.
    background: Rectangle {
        objectName: "entryBackground"
        color: entry.activeFocus ? Style.alpha(entry.theme.primary, 0.16)
             : entry.hovered && entry.enabled ? Style.alpha(entry.theme.onSurface, 0.06)
             : "transparent"
        border.width: entry.activeFocus ? 2 : 0
        border.color: entry.theme.primary
        radius: 8
    }

    contentItem: RowLayout {
        spacing: 16
        AppIcon {
            name: entry.iconName
            size: 24
            color: entry.enabled ? entry.theme.onSurfaceVariant : entry.disabledColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: entry.title
                elide: Text.ElideRight
                color: entry.enabled ? entry.theme.onSurface : entry.disabledColor
                font.pixelSize: Style.sp(16)
            }
            Label {
                Layout.fillWidth: true
                visible: entry.subtitle.length > 0
                text: entry.subtitle
                wrapMode: Text.Wrap
                color: entry.enabled ? entry.theme.onSurfaceVariant : entry.disabledColor
                font.pixelSize: Style.sp(14)
            }
        }
    }
}
