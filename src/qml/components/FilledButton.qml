import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material

// The filled button of dialogs and forms: the label in the "on" colour of the fill, so it reads in
// both themes (the style's own label is always white, which vanishes on the light fill of the
// dark theme). `fillColor` and `labelColor` change it, e.g. to the error pair for a destructive action.
Button {
    id: control

    property color fillColor: TwigloreApp.theme.primary
    property color labelColor: TwigloreApp.theme.onPrimary

    highlighted: true
    Material.accent: fillColor

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? control.labelColor : control.Material.hintTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
