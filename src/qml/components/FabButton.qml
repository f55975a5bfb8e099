import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// An extended floating action button: icon and label; a long press runs a second action.
AbstractButton {
    id: fab

    property string iconName
    property string tip
    readonly property var theme: TwigloreApp.theme

    implicitHeight: 56
    implicitWidth: contentRow.implicitWidth + 32
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.name: text

    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: TwigloreApp.theme.tooltipDelay
    ToolTip.text: tip

    background: Rectangle {
        radius: 16
        color: fab.theme.primaryContainer
        layer.enabled: true
        layer.effect: ElevationShadow { elevation: fab.hovered ? 8 : 6 }

        PressRipple {
            anchors.fill: parent
            clipRadius: 16
            pressed: fab.pressed
            anchor: fab
            active: fab.pressed || fab.visualFocus || fab.hovered
            color: Style.alpha(fab.theme.onPrimaryContainer, 0.12)
        }
    }

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight
        RowLayout {
            id: contentRow
            anchors.centerIn: parent
            spacing: 12
            AppIcon {
                name: fab.iconName
                size: 24
                color: fab.theme.onPrimaryContainer
            }
            Label {
                text: fab.text
                color: fab.theme.onPrimaryContainer
                font.pixelSize: Style.sp(14)
                font.weight: Font.Medium
                rightPadding: 4
            }
        }
    }
}
