import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material

// A round, flat icon button with a tooltip after the app's tooltip delay.
ToolButton {
    id: control

    property string iconName
    property int iconSize: 24
    property color iconColor: TwigloreApp.theme.onSurfaceVariant
    property string tip
    /// Compact spacing: the button is only a little larger than its icon.
    property bool compact: false

    icon.source: iconName ? "qrc:/Twiglore/resources/icons/" + iconName + ".svg" : ""
    icon.width: iconSize
    icon.height: iconSize
    icon.color: enabled ? iconColor : Style.alpha(TwigloreApp.theme.onSurface, 0.38)
    display: AbstractButton.IconOnly
    padding: compact ? 4 : 8
    implicitWidth: compact ? iconSize + 16 : Math.max(40, iconSize + 16)
    implicitHeight: implicitWidth
    focusPolicy: Qt.TabFocus

    Accessible.name: tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: TwigloreApp.theme.tooltipDelay
    ToolTip.text: tip
}
