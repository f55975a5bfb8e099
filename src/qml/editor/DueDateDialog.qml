import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Layouts

// The editor's date picker, opened through the dialog host: starts on `params.initialDate`
// ("YYYY-MM-DD"), offers `params.firstDate` to `params.lastDate`, and below the calendar how the
// task repeats, in plain words, starting from `params.repeat` (a rule text, "" for none). It
// answers { date: "YYYY-MM-DD", repeat: rule or "" }; cancelling answers nothing.
DatePickerDialog {
    id: picker
    objectName: "dueDateDialog"

    property var params: ({})
    property bool answered: false
    readonly property string shownDay: picker.iso(picker.selectedDate)
    /// The choice as a kind ("none", "weekly", …): it follows the chosen day (weekly on its weekday).
    property string repeatKind: DueFormat.repeatKind(shownDay, params.repeat || "")
    readonly property var repeatChoices: DueFormat.repeatChoices(shownDay, params.repeat || "")

    function kindIndex() {
        for (let i = 0; i < repeatChoices.length; ++i) {
            if (repeatChoices[i].kind === repeatKind)
                return i
        }
        return 0
    }

    function chosenRule() {
        for (const choice of repeatChoices) {
            if (choice.kind === repeatKind)
                return choice.rule
        }
        return ""
    }

    signal finished(var result)
    signal dismissed()

    function parseDay(text, fallback) {
        if (!text)
            return fallback
        const parts = String(text).split("-")
        return new Date(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2]))
    }

    selectedDate: parseDay(params.initialDate, new Date())
    minimumDate: parseDay(params.firstDate, new Date(2000, 0, 1))
    maximumDate: parseDay(params.lastDate, new Date(2100, 0, 1))

    onPicked: isoDate => {
        if (answered)
            return
        answered = true
        finished({ date: isoDate, repeat: chosenRule() })
    }
    extraItems: [
        Label {
            Layout.topMargin: 8
            text: qsTr("Repeat")
            color: picker.theme.onSurfaceVariant
            font.pixelSize: Style.sp(12)
        },
        ComboBox {
            objectName: "repeatChoice"
            Layout.fillWidth: true
            model: picker.repeatChoices
            textRole: "label"
            valueRole: "kind"
            // From the choices themselves: indexOfValue() would be asked before the model is set.
            // Another day makes new choices (weekly on that day's weekday), which the box would
            // otherwise answer by showing the first one.
            currentIndex: picker.kindIndex()
            onModelChanged: currentIndex = Qt.binding(() => picker.kindIndex())
            onActivated: {
                picker.repeatKind = currentValue
                currentIndex = Qt.binding(() => picker.kindIndex())
            }
        }
    ]

    onAboutToHide: {
        if (!answered) {
            answered = true
            dismissed()
        }
    }
}
