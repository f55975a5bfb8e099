import QtQuick
import Twiglore

// The editor's date picker, opened through the dialog host: starts on `params.initialDate`
// ("YYYY-MM-DD"), offers `params.firstDate` to `params.lastDate`, and answers the chosen day as
// "YYYY-MM-DD"; cancelling answers nothing.
DatePickerDialog {
    id: picker
    objectName: "dueDateDialog"

    property var params: ({})
    property bool answered: false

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
        finished(isoDate)
    }
    onAboutToHide: {
        if (!answered) {
            answered = true
            dismissed()
        }
    }
}
