import QtQuick
import Qt.labs.folderlistmodel
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Where to save an export: the folder (its path in a field and its contents in a list, both the
// same folder), and the file's name. Opens in the folder the flow suggests, which exists, with the
// suggested name. A name that is a full path ("/home/sam/x.tree", "~/x.tree", "C:\x.tree") is
// taken as it is. Answers { folder, name }; the flow resolves it, asks before replacing a file
// and writes it.
HostedDialog {
    id: dialog
    objectName: "saveExportDialog"

    /// The folder shown, as a URL.
    property url folder: params.folder || ""
    readonly property string folderPath: {
        let text = decodeURIComponent(String(folder))
        if (text.startsWith("file://"))
            text = text.substring(7)
        // "/C:/Users" on Windows is "C:/Users".
        return /^\/[A-Za-z]:/.test(text) ? text.substring(1) : text
    }
    /// The file patterns of the format ("*.tree" from "Twiglore export (*.tree)").
    readonly property var patterns: {
        const found = []
        for (const filter of (params.nameFilters || [])) {
            const inner = /\(([^)]*)\)/.exec(filter)
            if (inner)
                found.push(...inner[1].split(/\s+/).filter(p => p.length > 0))
        }
        return found
    }

    function submit() {
        if (nameField.text.trim().length > 0)
            finish({ folder: String(folder), name: nameField.text.trim() })
    }

    function openFolder(url) {
        folder = url
        folderField.text = folderPath
    }

    title: params.title || qsTr("Save")
    maxWidth: 640

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 4
            IconButton {
                objectName: "saveFolderUp"
                iconName: "arrow_back"
                tip: qsTr("Up one folder")
                enabled: String(folders.parentFolder).length > 0
                onClicked: dialog.openFolder(folders.parentFolder)
            }
            OutlinedTextField {
                id: folderField
                objectName: "saveFolderField"
                Layout.fillWidth: true
                label: qsTr("Folder")
                text: dialog.folderPath
                // A folder typed here is shown once it is there.
                onAccepted: {
                    const path = text.trim().replace(/\\/g, "/")
                    dialog.openFolder((path.startsWith("/") ? "file://" : "file:///") + encodeURI(path))
                }
            }
        }

        ListView {
            id: list
            objectName: "saveFolderList"
            Layout.fillWidth: true
            Layout.preferredHeight: 240
            clip: true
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
                icon.source: "qrc:/Twiglore/resources/icons/" + (fileIsDir ? "folder_outline" : "description") + ".svg"
                icon.color: dialog.theme.onSurfaceVariant
                onClicked: fileIsDir ? dialog.openFolder(fileUrl) : (nameField.text = fileName)
            }
            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("No files of this kind here")
                color: dialog.theme.onSurfaceVariant
            }
        }

        OutlinedTextField {
            id: nameField
            objectName: "saveNameField"
            Layout.fillWidth: true
            label: qsTr("File name")
            text: dialog.params.fileName || ""
            focus: true
            Component.onCompleted: {
                // The name without its extension is selected, ready to be typed over.
                const dot = text.lastIndexOf(".")
                select(0, dot > 0 ? dot : text.length)
                forceActiveFocus()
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
                objectName: "saveExportButton"
                text: qsTr("Save")
                enabled: nameField.text.trim().length > 0
                Material.background: dialog.theme.secondaryContainer
                Material.foreground: dialog.theme.onSecondaryContainer
                onClicked: dialog.submit()
            }
        }
    }
}
