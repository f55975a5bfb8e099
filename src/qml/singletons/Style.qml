pragma Singleton
import QtQuick
import Twiglore

// Small drawing helpers every screen shares. They are QML functions, not methods of the C++
// theme, so that a binding calling them reads the text scale itself and follows its changes.
QtObject {
    // The dimming behind a modal dialog or sheet.
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.32)

    // A text size in pixels: `size` scaled by the text size setting.
    function sp(size: real): int {
        return Math.round(size * TwigloreApp.theme.textScale)
    }

    // `color` with its alpha channel set to `alpha` (hover and press tints, scrims, shadows).
    function alpha(color: color, alpha: real): color {
        return Qt.rgba(color.r, color.g, color.b, alpha)
    }
}
