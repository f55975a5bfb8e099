import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Layouts

// The path from the root down to the edited node, e.g. Projects › Garden › Seeds. Every entry but
// the last can be tapped; the row scrolls sideways when it is wider than the editor.
Item {
    id: bar

    /// Root first, the edited node last: maps with "id" and "title".
    property var crumbs: []
    readonly property var theme: TwigloreApp.theme

    signal crumbTapped(var nodeId)

    implicitHeight: 32

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: row.implicitWidth + 24
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // The end of the path (the edited node) is what matters most.
        onContentWidthChanged: contentX = Math.max(0, contentWidth - width)

        Row {
            id: row
            x: 12
            height: flick.height

            Repeater {
                model: bar.crumbs

                Row {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property bool isLast: index === bar.crumbs.length - 1
                    height: row.height

                    AppIcon {
                        visible: entry.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        size: 16
                        color: bar.theme.outline
                    }
                    Item { visible: entry.index > 0; width: 4; height: 1 }

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        // The label's own width, which a long title cuts short; its full text
                        // width would leave a gap around the cut title.
                        width: label.width + 8
                        height: label.implicitHeight + 8
                        radius: 4
                        color: tap.pressed ? Style.alpha(bar.theme.primary, 0.16)
                             : tap.containsMouse ? Style.alpha(bar.theme.primary, 0.08)
                             : "transparent"

                        Label {
                            id: label
                            objectName: "crumb" + entry.index
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, 240)
                            text: entry.modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Style.sp(12)
                            font.weight: entry.isLast ? Font.DemiBold : Font.Normal
                            color: entry.isLast ? bar.theme.onSurface : bar.theme.primary
                        }
                        MouseArea {
                            id: tap
                            anchors.fill: parent
                            enabled: !entry.isLast
                            hoverEnabled: true
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: bar.crumbTapped(entry.modelData.id)
                        }
                    }

                    Item { visible: !entry.isLast; width: 4; height: 1 }
                }
            }
        }
    }
}
