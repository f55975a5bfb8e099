import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The help dialog: what Twiglore is and seven tips. The header, the intro and "Get started" stay
// put while the tips scroll on a small window.
HostedDialog {
    id: dialog
    objectName: "welcomeDialog"

    readonly property var tips: [
        { icon: "add_circle_outline", text: qsTr("Tap + Note or + Task at the bottom to add at the top level, in your Inbox, or under any existing node.") },
        { icon: "touch_app", text: qsTr("Long-press + Note for a fast jot into Inbox. Long-press + Task to bulk-create a checklist.") },
        { icon: "drag_indicator", text: qsTr("Long-press any row and drag it. Drop over the middle to make it a child; over the top or bottom to reorder among siblings.") },
        { icon: "more_vert", text: qsTr("The ⋮ on any row is the per-node menu: Add child, Add sibling, Rename, Move to…, Sort children, Delete.") },
        { icon: "description", text: qsTr("Click a row to open the editor. Use </⁠> for monospace/code. Ctrl+click an underlined address (or use the link button) to open it; Twiglore always asks first.") },
        { icon: "checklist", text: qsTr("The checklist icon at the top opens Tasks — every open task across your tree, grouped by Overdue, Today, and Future.") },
        { icon: "search", text: qsTr("The magnifier at the top searches every title and note body.") }
    ]

    function submit() {
        finish(true)
    }

    maxWidth: 460
    topPadding: 24

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            RoundedImage {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                source: "qrc:/Twiglore/assets/branding/Twiglore1024.png"
                radius: 8
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Welcome to Twiglore")
                wrapMode: Text.Wrap
                color: dialog.theme.onSurface
                font.pixelSize: Style.sp(24)
                font.weight: Font.Black
            }
        }

        // The intro stays put with the header; only the tips below it scroll.
        Label {
            objectName: "welcomeIntro"
            Layout.fillWidth: true
            text: qsTr("Every note in Twiglore can hold a page of content — and branch into nested children, as deep as you need. Think of it like folders that are also pages.")
            wrapMode: Text.Wrap
            color: dialog.theme.onSurface
            font.pixelSize: Style.sp(16)
        }

        Flickable {
            id: flick
            objectName: "welcomeTips"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: body.implicitHeight
            Layout.minimumHeight: Math.min(body.implicitHeight, 80)
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Decided once the dialog stands (see BottomSheet.qml).
            ScrollBar.vertical: ScrollBar {
                policy: dialog.opened && flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: body
                width: flick.width - (flick.contentHeight > flick.height ? 18 : 0)
                spacing: 12

                Repeater {
                    model: dialog.tips
                    delegate: RowLayout {
                        id: tipRow
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12
                        AppIcon {
                            Layout.alignment: Qt.AlignTop
                            name: tipRow.modelData.icon
                            size: 20
                            color: dialog.theme.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            text: tipRow.modelData.text
                            wrapMode: Text.Wrap
                            color: dialog.theme.onSurface
                            font.pixelSize: Style.sp(14)
                        }
                    }
                }
            }
        }

        DialogButtons {
            Layout.fillWidth: true
            Button {
                objectName: "keyboardShortcuts"
                text: qsTr("Keyboard shortcuts")
                flat: true
                ToolTip.visible: hovered
                ToolTip.delay: dialog.theme.tooltipDelay
                ToolTip.text: qsTr("Ctrl+/")
                onClicked: dialog.finish("shortcuts")
                FocusRing {}
            }
            FilledButton {
                objectName: "getStarted"
                text: qsTr("Get started")
                onClicked: dialog.finish(true)
                FocusRing {}
            }
        }
    }
}
