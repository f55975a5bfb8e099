import QtQuick
import Twiglore
import QtQuick.Layouts

// The right-aligned row of buttons at the bottom of a dialog.
RowLayout {
    spacing: 8
    Item { Layout.fillWidth: true }
}
