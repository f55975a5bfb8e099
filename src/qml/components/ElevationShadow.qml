import QtQuick
import QtQuick.Controls.Material.impl

// The Material shadow under a raised surface, for `layer.effect`. The shadow comes from the
// style's private module; only this file and PressRipple.qml import it, so a Qt update that
// changes it is mended in one place.
ElevationEffect {
}
