import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Twiglore

ApplicationWindow {
    id: window

    readonly property var theme: TwigloreApp.theme

    title: "Twiglore"
    width: 1100
    height: 760
    minimumWidth: 360
    minimumHeight: 320
    visible: true

    Material.theme: theme.dark ? Material.Dark : Material.Light
    Material.primary: theme.primary
    Material.accent: theme.primary
    Material.background: theme.surface
    Material.foreground: theme.onSurface
    font.pixelSize: Math.round(14 * theme.textScale)

    color: theme.surface
    Behavior on color { ColorAnimation { duration: 200 } }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: HomePlaceholder {}
    }
}
