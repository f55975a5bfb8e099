import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks for a node's title and, in task mode, an optional due date. Answers
// { title, dueDate: "YYYY-MM-DD" or "", openEditor }.
HostedDialog {
    id: dialog
    objectName: "titlePromptDialog"

    readonly property bool taskMode: params.taskMode === true
    readonly property bool showSaveAndEdit: params.showSaveAndEdit !== false
    /// The chosen day as "YYYY-MM-DD", or "" for none.
    property string dueDate: ""
    readonly property real windowWidth: parent ? parent.width : 800
    readonly property real windowHeight: parent ? parent.height : 600
    readonly property bool compact: windowHeight < 500 && windowWidth > windowHeight

    function trySubmit(openEditor) {
        const title = titleField.text.trim()
        if (title.length === 0)
            return
        titleField.focus = false
        finish({ title: title, dueDate: taskMode ? dueDate : "", openEditor: openEditor })
    }

    function submit() {
        trySubmit(false)
    }

    function openDatePicker() {
        const start = dueDate.length > 0 ? dueDate : DueFormat.today()
        const parts = start.split("-")
        const picker = datePicker.createObject(dialog.parent, {
            objectName: "dueDatePicker",
            selectedDate: new Date(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2]))
        })
        // createObject gives a plain QObject to the tooling; it is a DatePickerDialog.
        picker.picked.connect(function(day) { dialog.dueDate = day }) // qmllint disable type
        // The calendar took the keyboard; give it back so Enter saves and typing edits the title.
        picker.closed.connect(function() { titleField.forceActiveFocus() })
        picker.open()
        return picker
    }

    title: params.heading || ""
    horizontalMargin: compact ? 16 : 40
    verticalMargin: compact ? 8 : 24
    maxWidth: compact && taskMode ? windowWidth - 2 * horizontalMargin : 520

    Component {
        id: datePicker
        DatePickerDialog {}
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: body.implicitHeight
        implicitHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: body
            width: flick.width
            spacing: 0

            GridLayout {
                id: fields
                Layout.fillWidth: true
                Layout.topMargin: 12
                // Compact task prompts put the field and the due date side by side.
                columns: dialog.compact && dialog.taskMode ? 2 : 1
                columnSpacing: 16
                rowSpacing: 12

                OutlinedTextField {
                    id: titleField
                    objectName: "titleField"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 160
                    label: qsTr("Title")
                    text: dialog.params.initialText || ""
                    focus: true
                    Component.onCompleted: selectAll()
                }

                RowLayout {
                    visible: dialog.taskMode
                    spacing: 4
                    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

                    Button {
                        id: dueChip
                        objectName: "dueChip"
                        text: dialog.dueDate.length > 0 ? qsTr("Due %1").arg(DueFormat.formatDayLabel(dialog.dueDate)) : qsTr("Set due date")
                        icon.source: "qrc:/Twiglore/resources/icons/calendar.svg"
                        icon.width: 18
                        icon.height: 18
                        icon.color: dialog.theme.primary
                        flat: true
                        topInset: 0
                        bottomInset: 0
                        topPadding: 0
                        bottomPadding: 0
                        leftPadding: 8
                        rightPadding: 12
                        implicitHeight: 32
                        Material.foreground: dialog.theme.onSurfaceVariant
                        font.pixelSize: Style.sp(14)
                        background: Rectangle {
                            radius: 8
                            color: dueChip.hovered ? Style.alpha(dialog.theme.onSurface, 0.08) : "transparent"
                            border.width: 1
                            border.color: dueChip.visualFocus ? dialog.theme.primary : dialog.theme.outline
                        }
                        onClicked: dialog.openDatePicker()
                    }
                    IconButton {
                        objectName: "clearDueDate"
                        visible: dialog.dueDate.length > 0
                        iconName: "close"
                        iconSize: 18
                        compact: true
                        tip: qsTr("Clear due date")
                        onClicked: dialog.dueDate = ""
                    }
                }
            }

            DialogButtons {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Button {
                    text: qsTr("Cancel")
                    flat: true
                    onClicked: dialog.close()
                }
                Button {
                    objectName: "saveButton"
                    text: qsTr("Save")
                    flat: dialog.showSaveAndEdit
                    highlighted: !dialog.showSaveAndEdit
                    onClicked: dialog.trySubmit(false)
                }
                FilledButton {
                    objectName: "editButton"
                    visible: dialog.showSaveAndEdit
                    text: qsTr("Edit")
                    onClicked: dialog.trySubmit(true)
                }
            }
        }
    }
}
