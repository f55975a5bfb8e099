import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The deleted subtrees, newest first: "Restore" puts one back where it was, "Delete forever" and
// "Empty trash" remove them from this device. Pushed through the dialog host
// (`showPage("trash/TrashScreen")`); the flows live in TrashScreenState.
HostedPage {
    id: page
    objectName: "trashScreen"

    // Any window with a host and a messenger (the app's or a test's); qmllint knows only ApplicationWindow.
    property QmlDialogHost dialogHost: ApplicationWindow.window ? ApplicationWindow.window.dialogHost : null // qmllint disable type
    property SnackbarMessenger messenger: ApplicationWindow.window ? ApplicationWindow.window.messenger : null // qmllint disable type
    readonly property TrashScreenState screenState: trashState
    readonly property var theme: TwigloreApp.theme

    TrashScreenState {
        id: trashState
        tree: TwigloreApp.tree
        dialogHost: page.dialogHost
        messenger: page.messenger
    }

    Component.onCompleted: trashState.start()
    Component.onDestruction: trashState.close()
    StackView.onRemoved: trashState.close()

    header: AppBar {
        title: qsTr("Trash")
        onBack: page.goBack()
        Button {
            objectName: "emptyTrashButton"
            flat: true
            enabled: !trashState.empty
            text: qsTr("Empty trash")
            onClicked: trashState.emptyTrash()
        }
    }

    ColumnLayout {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: trashState.empty
        spacing: 12
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "delete"
            size: 56
            color: page.theme.outline
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("The trash is empty.")
            color: page.theme.outline
            font.pixelSize: Style.sp(14)
        }
    }

    // One line per deleted subtree; a long trash makes only the lines in view.
    ListView {
        id: list
        objectName: "trashList"
        anchors.fill: parent
        visible: !trashState.empty
        model: trashState.lines
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: line
            objectName: "trashLine"
            required property var itemId
            required property string title
            required property string detail
            width: ListView.view.width
            leftPadding: 16
            rightPadding: 8
            contentItem: RowLayout {
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: line.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: page.theme.onSurface
                        font.pixelSize: Style.sp(15)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: line.detail
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: page.theme.onSurfaceVariant
                        font.pixelSize: Style.sp(12)
                    }
                }
                Button {
                    objectName: "restoreButton"
                    flat: true
                    text: qsTr("Restore")
                    onClicked: trashState.restore(line.itemId)
                }
                Button {
                    objectName: "deleteForeverButton"
                    flat: true
                    text: qsTr("Delete forever")
                    Material.foreground: page.theme.error
                    onClicked: trashState.deleteForever(line.itemId)
                }
            }
        }
    }
}
