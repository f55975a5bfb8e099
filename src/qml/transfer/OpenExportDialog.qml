import QtQuick
import Qt.labs.folderlistmodel
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Picks one file to import (".tree", ".json", ".opml", ".md", ".markdown", ".txt"), in the save
// dialog's form: the folder (its path in a field and its contents in a list) and a filter that
// shows the kind of file by its name alone ("Outlines"; the list says which files it lets
// through), so no language's name is cut. A click picks a file, a double click or Enter opens
// it; a full path typed into the folder field opens that file. Answers the file's URL.
HostedDialog {
    id: dialog
    objectName: "openExportDialog"

    /// The folder shown, as a URL.
    property url folder: params.folder || ""
    readonly property string folderPath: {
        let text = decodeURIComponent(String(folder))
        if (text.startsWith("file://"))
            text = text.substring(7)
        // "/C:/Users" on Windows is "C:/Users".
        return /^\/[A-Za-z]:/.test(text) ? text.substring(1) : text
    }
    readonly property var filters: params.nameFilters || []
    /// The chosen filter's file patterns ("*.opml" from "OPML outline (*.opml)").
    readonly property var patterns: {
        const inner = /\(([^)]*)\)/.exec(filters[filterBox.currentIndex] || "")
        return inner ? inner[1].split(/\s+/).filter(p => p.length > 0) : []
    }
    /// The file picked in the list, as a URL; empty while none is.
    property string picked: ""

    function nameOf(filter) {
        const open = filter.lastIndexOf(" (")
        return open > 0 ? filter.substring(0, open) : filter
    }

    function submit() {
        if (picked.length > 0)
            finish(picked)
    }

    function openFolder(url) {
        folder = url
        folderField.text = folderPath
        picked = ""
    }

    title: params.title || qsTr("Open")
    maxWidth: 640

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 4
            IconButton {
                objectName: "openFolderUp"
                iconName: "arrow_back"
                tip: qsTr("Up one folder")
                enabled: String(folders.parentFolder).length > 0
                onClicked: dialog.openFolder(folders.parentFolder)
            }
            OutlinedTextField {
                id: folderField
                objectName: "openFolderField"
                Layout.fillWidth: true
                label: qsTr("Folder")
                text: dialog.folderPath
                // A folder typed here is shown; a file typed here is opened.
                onAccepted: {
                    const path = text.trim().replace(/\\/g, "/")
                    const url = (path.startsWith("/") ? "file://" : "file:///") + encodeURI(path)
                    if (/\.[A-Za-z]+$/.test(path) && !path.endsWith("/"))
                        dialog.finish(url)
                    else
                        dialog.openFolder(url)
                }
            }
        }

        ListView {
            id: list
            objectName: "openFolderList"
            Layout.fillWidth: true
            Layout.preferredHeight: 240
            Layout.fillHeight: true
            clip: true
            ScrollBar.vertical: ScrollBar {}
            model: FolderListModel {
                id: folders
                folder: dialog.folder
                nameFilters: dialog.patterns
                showDirsFirst: true
                showDotAndDotDot: false
                showHidden: false
            }
            delegate: ItemDelegate {
                required property string fileName
                required property url fileUrl
                required property bool fileIsDir
                width: ListView.view.width
                text: fileName
                highlighted: !fileIsDir && dialog.picked === String(fileUrl)
                icon.source: "qrc:/Twiglore/resources/icons/" + (fileIsDir ? "folder_outline" : "description") + ".svg"
                icon.color: dialog.theme.onSurfaceVariant
                onClicked: fileIsDir ? dialog.openFolder(fileUrl) : (dialog.picked = String(fileUrl))
                onDoubleClicked: {
                    if (!fileIsDir)
                        dialog.finish(String(fileUrl))
                }
            }
            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("No files of this kind here")
                color: dialog.theme.onSurfaceVariant
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label {
                text: qsTr("Show")
                color: dialog.theme.onSurfaceVariant
            }
            ComboBox {
                id: filterBox
                objectName: "openFilterBox"
                Layout.fillWidth: true
                model: dialog.filters.map(f => dialog.nameOf(f))
                onActivated: dialog.picked = ""
            }
        }

        DialogButtons {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Button {
                text: qsTr("Cancel")
                flat: true
                onClicked: dialog.close()
            }
            Button {
                objectName: "openFileButton"
                text: qsTr("Open")
                enabled: dialog.picked.length > 0
                Material.background: dialog.theme.secondaryContainer
                Material.foreground: dialog.theme.onSecondaryContainer
                onClicked: dialog.submit()
            }
        }
    }
}
