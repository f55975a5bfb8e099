import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The open dialog of an import: it shows the folder it was given with the files its filter lets
// through, names each filter without its patterns, and answers the URL of the file picked, by a
// click and "Open" or by a double click.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: spyComponent
        SignalSpy { signalName: "finished" }
    }

    TestCase {
        name: "OpenExportDialog"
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
            const component = Qt.createComponent("qrc:/Twiglore/qml/transfer/OpenExportDialog.qml")
            verify(component.status === Component.Ready, component.errorString())
            const dialog = component.createObject(root, {
                params: { title: "Import a tree", folder: saveFolder,
                          nameFilters: ["Outlines (*.tree *.json *.opml *.md *.markdown *.txt)",
                                        "Twiglore export (*.tree *.json)", "OPML outline (*.opml)"] }
            })
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function listedNames(dialog) {
            const list = findChild(dialog.contentItem, "openFolderList")
            const names = []
            for (let i = 0; i < list.count; ++i)
                names.push(list.itemAtIndex(i).text)
            return names.join(",")
        }

        function test_filtersByNameAndTheirFiles() {
            const dialog = openDialog()
            const list = findChild(dialog.contentItem, "openFolderList")
            tryCompare(list, "count", 3)
            compare(listedNames(dialog), "Projects,notes.txt,old.tree")
            const filter = findChild(dialog.contentItem, "openFilterBox")
            compare(filter.displayText, "Outlines")
            compare(filter.model.join("|"), "Outlines|Twiglore export|OPML outline")
            filter.currentIndex = 1
            // The folder is read again in the background.
            tryVerify(() => listedNames(dialog) === "Projects,old.tree", 5000, listedNames(dialog))
            // Nothing picked yet: nothing to open.
            verify(!findChild(dialog.contentItem, "openFileButton").enabled)
            dialog.close()
        }

        function test_aClickPicksAndOpenAnswers() {
            const dialog = openDialog()
            const spy = spyComponent.createObject(root, { target: dialog })
            const list = findChild(dialog.contentItem, "openFolderList")
            tryCompare(list, "count", 3)
            mouseClick(list.itemAtIndex(2))
            const open = findChild(dialog.contentItem, "openFileButton")
            tryCompare(open, "enabled", true)
            compare(spy.count, 0)
            mouseClick(open)
            tryCompare(spy, "count", 1)
            compare(String(spy.signalArguments[0][0]), saveFolder + "/old.tree")
        }

        function test_aDoubleClickOpensAndAFolderIsEntered() {
            const dialog = openDialog()
            const spy = spyComponent.createObject(root, { target: dialog })
            const list = findChild(dialog.contentItem, "openFolderList")
            tryCompare(list, "count", 3)
            mouseClick(list.itemAtIndex(0))
            tryCompare(findChild(dialog.contentItem, "openFolderField"), "text",
                       decodeURIComponent(saveFolder.substring(7)) + "/Projects")
            tryCompare(list, "count", 0)
            mouseClick(findChild(dialog.contentItem, "openFolderUp"))
            tryCompare(list, "count", 3)
            mouseDoubleClickSequence(list.itemAtIndex(1))
            tryCompare(spy, "count", 1)
            compare(String(spy.signalArguments[0][0]), saveFolder + "/notes.txt")
        }
    }
}
