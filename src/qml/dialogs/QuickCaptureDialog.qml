import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A fast jot into the Inbox. Answers { text, isTask }.
HostedDialog {
    id: dialog
    objectName: "quickCaptureDialog"

    property bool isTask: false

    function submit() {
        const text = textField.text.trim()
        if (text.length === 0)
            return
        textField.area.focus = false
        finish({ text: text, isTask: isTask })
    }

    title: "Quick capture"
    maxWidth: 520

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.implicitHeight
        implicitHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: body
            width: flick.width
            spacing: 16

            OutlinedTextArea {
                id: textField
                objectName: "captureText"
                Layout.fillWidth: true
                Layout.topMargin: 12
                hint: "Drop a thought into Inbox…"
                minLines: 3
                focus: true
                onSubmitted: dialog.submit()
            }

            // Two segments, "Note" chosen at first; the chosen one is filled, without a check mark.
            Row {
                id: segments
                Layout.alignment: Qt.AlignLeft
                Repeater {
                    model: ["Note", "Task"]
                    delegate: AbstractButton {
                        id: segment
                        required property string modelData
                        required property int index
                        readonly property bool chosen: (index === 1) === dialog.isTask
                        objectName: "segment" + modelData
                        implicitWidth: 96
                        implicitHeight: 40
                        focusPolicy: Qt.StrongFocus
                        hoverEnabled: true
                        onClicked: dialog.isTask = index === 1
                        Keys.onLeftPressed: dialog.isTask = false
                        Keys.onRightPressed: dialog.isTask = true
                        background: Rectangle {
                            color: segment.chosen ? dialog.theme.secondaryContainer
                                 : segment.hovered ? Qt.rgba(dialog.theme.onSurface.r, dialog.theme.onSurface.g, dialog.theme.onSurface.b, 0.08)
                                 : "transparent"
                            border.width: 1
                            border.color: segment.visualFocus ? dialog.theme.primary : dialog.theme.outline
                            radius: 20
                            // Square off the inner corners so the two halves meet.
                            Rectangle {
                                width: parent.width / 2
                                height: parent.height
                                x: segment.index === 0 ? parent.width / 2 : 0
                                color: parent.color
                                border.width: 0
                            }
                            Rectangle { width: parent.width / 2 + 1; height: 1; y: 0; x: segment.index === 0 ? parent.width / 2 : 0; color: parent.border.color }
                            Rectangle { width: parent.width / 2 + 1; height: 1; y: parent.height - 1; x: segment.index === 0 ? parent.width / 2 : 0; color: parent.border.color }
                            Rectangle { visible: segment.index === 0; width: 1; height: parent.height; x: parent.width - 1; color: parent.border.color }
                        }
                        contentItem: Label {
                            text: segment.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: segment.chosen ? dialog.theme.onSecondaryContainer : dialog.theme.onSurface
                            font.pixelSize: Math.round(14 * dialog.theme.textScale)
                            font.weight: Font.Medium
                        }
                    }
                }
            }

            DialogButtons {
                Layout.fillWidth: true
                Button { text: "Cancel"; flat: true; onClicked: dialog.close() }
                Button { text: "Save"; highlighted: true; onClicked: dialog.submit() }
            }
        }
    }
}
