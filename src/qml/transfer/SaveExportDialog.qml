import QtQuick
import QtQuick.Dialogs
import Twiglore

// The save-file dialog of an export: opens in the folder the flow suggests (the documents folder)
// with the suggested name and only the ".tree" filter. Answers the chosen file's URL; the flow
// writes the file itself.
FileDialog {
    id: dialog
    objectName: "saveExportDialog"

    property var params: ({})
    property bool answered: false

    signal finished(var result)
    signal dismissed()

    readonly property string startFolder: params.folder || ""

    title: params.title || ""
    fileMode: FileDialog.SaveFile
    acceptLabel: qsTr("Save")
    nameFilters: params.nameFilters || []
    defaultSuffix: params.defaultSuffix || ""
    currentFolder: startFolder
    selectedFile: params.fileName && startFolder ? startFolder + "/" + encodeURIComponent(params.fileName) : ""

    function answer(result) {
        if (answered)
            return
        answered = true
        if (result === undefined)
            dismissed()
        else
            finished(result)
        Qt.callLater(dialog.destroy)
    }

    /// Opens the dialog; when the platform has no file dialog to show, says so and answers nothing,
    /// so the flow that waits for it ends instead of hanging.
    function present() {
        open()
        if (!visible) {
            console.warn("No file dialog could be shown")
            answer(undefined)
        }
    }

    onAccepted: answer(String(selectedFile))
    onRejected: answer(undefined)
}
