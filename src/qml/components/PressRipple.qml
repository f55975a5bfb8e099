import QtQuick
import QtQuick.Controls.Material.impl

// The Material ink ripple of a pressed or hovered surface. The ripple comes from the style's
// private module; only this file and ElevationShadow.qml import it.
Ripple {
}
