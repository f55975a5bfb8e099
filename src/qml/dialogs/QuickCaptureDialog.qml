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

    title: qsTr("Quick capture")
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
                hint: qsTr("Drop a thought into Inbox…")
                minLines: 3
                focus: true
                onSubmitted: dialog.submit()
            }

            // Two segments, "Note" chosen at first; the chosen one is filled, without a check mark.
            Item {
                id: segments
                Layout.alignment: Qt.AlignLeft
                implicitWidth: 192
                implicitHeight: 40

                // The chosen half's fill: round on the outside, square where the halves meet.
                Rectangle {
                    x: dialog.isTask ? parent.width / 2 : 0
                    width: parent.width / 2
                    height: parent.height
                    radius: height / 2
                    color: dialog.theme.secondaryContainer
                    Rectangle {
                        x: dialog.isTask ? 0 : parent.width / 2
                        width: parent.width / 2
                        height: parent.height
                        color: parent.color
                    }
                }
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [qsTr("Note"), qsTr("Task")]
                        delegate: AbstractButton {
                            id: segment
                            required property string modelData
                            required property int index
                            readonly property bool chosen: (index === 1) === dialog.isTask
                            objectName: index === 1 ? "segmentTask" : "segmentNote"
                            width: segments.width / 2
                            height: segments.height
                            focusPolicy: Qt.StrongFocus
                            hoverEnabled: true
                            Accessible.name: modelData
                            onClicked: dialog.isTask = index === 1
                            Keys.onLeftPressed: dialog.isTask = false
                            Keys.onRightPressed: dialog.isTask = true
                            background: Rectangle {
                                radius: height / 2
                                color: segment.hovered && !segment.chosen
                                       ? Style.alpha(dialog.theme.onSurface, 0.08)
                                       : "transparent"
                                border.width: segment.visualFocus ? 2 : 0
                                border.color: dialog.theme.primary
                            }
                            contentItem: Label {
                                text: segment.modelData
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: segment.chosen ? dialog.theme.onSecondaryContainer : dialog.theme.onSurface
                                font.pixelSize: Style.sp(14)
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
                // Outline and the line between the halves.
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: dialog.theme.outline
                }
                Rectangle {
                    x: parent.width / 2
                    width: 1
                    height: parent.height
                    color: dialog.theme.outline
                }
            }

            DialogButtons {
                Layout.fillWidth: true
                Button { text: qsTr("Cancel"); flat: true; onClicked: dialog.close() }
                FilledButton { text: qsTr("Save"); onClicked: dialog.submit() }
            }
        }
    }
}
