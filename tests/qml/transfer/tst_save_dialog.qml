import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The save dialog of an export: it shows the folder it was given, in its path field and in its
// list (folders and files of the format only), and answers the folder and the name as typed, a
// full path included.
Item {
    id: root
    width: 900
    height: 700

    Component {
        id: spyComponent
        SignalSpy { signalName: "finished" }
    }

    TestCase {
        name: "SaveExportDialog"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function openDialog() {
            const component = Qt.createComponent("qrc:/Twiglore/qml/transfer/SaveExportDialog.qml")
            verify(component.status === Component.Ready, component.errorString())
            const dialog = component.createObject(root, {
                params: { title: "Twiglore export", fileName: "Notebook.tree", folder: saveFolder,
                          nameFilters: ["Twiglore export (*.tree)"] }
            })
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function listedNames(dialog) {
            const list = findChild(dialog.contentItem, "saveFolderList")
            const names = []
            for (let i = 0; i < list.count; ++i)
                names.push(list.itemAtIndex(i).text)
            return names.join(",")
        }

        function test_showsTheFolderItWasGiven() {
            const dialog = openDialog()
            const path = decodeURIComponent(saveFolder.substring(7))
            compare(findChild(dialog.contentItem, "saveFolderField").text, path)
            tryCompare(findChild(dialog.contentItem, "saveFolderList"), "count", 2)
            compare(listedNames(dialog), "Projects,old.tree")
            compare(findChild(dialog.contentItem, "saveNameField").text, "Notebook.tree")
            dialog.close()
        }

        function test_aFullPathTypedAsTheNameIsAnswered() {
            const dialog = openDialog()
            const spy = spyComponent.createObject(root, { target: dialog })
            const name = findChild(dialog.contentItem, "saveNameField")
            name.forceActiveFocus()
            name.selectAll()
            keyClick(Qt.Key_Delete)
            keySequence("/")
            for (const c of "srv/typed.tree")
                keyClick(c)
            compare(name.text, "/srv/typed.tree")
            keyClick(Qt.Key_Return)
            tryCompare(spy, "count", 1)
            compare(spy.signalArguments[0][0].name, "/srv/typed.tree")
            compare(spy.signalArguments[0][0].folder, saveFolder)
        }

        function test_aFolderOfTheListIsEntered() {
            const dialog = openDialog()
            const list = findChild(dialog.contentItem, "saveFolderList")
            tryCompare(list, "count", 2)
            mouseClick(list.itemAtIndex(0))
            tryCompare(findChild(dialog.contentItem, "saveFolderField"), "text",
                       decodeURIComponent(saveFolder.substring(7)) + "/Projects")
            tryCompare(list, "count", 0)
            const spy = spyComponent.createObject(root, { target: dialog })
            mouseClick(findChild(dialog.contentItem, "saveExportButton"))
            tryCompare(spy, "count", 1)
            compare(spy.signalArguments[0][0].name, "Notebook.tree")
            verify(String(spy.signalArguments[0][0].folder).endsWith("/Projects"))
        }
    }
}
