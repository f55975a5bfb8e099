import QtQuick
import QtQuick.Dialogs
import Twiglore

// Picks one file to import (".tree", ".json", ".opml", ".md", ".markdown", ".txt"). Answers the file's URL.
FileDialog {
    id: dialog
    objectName: "openExportDialog"

    property var params: ({})
    property bool answered: false

    signal finished(var result)
    signal dismissed()

    title: params.title || ""
    fileMode: FileDialog.OpenFile
    nameFilters: params.nameFilters || []
    currentFolder: params.folder || ""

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
