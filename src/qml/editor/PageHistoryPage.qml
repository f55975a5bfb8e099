import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A page's kept versions, newest first; the one picked is shown against the current text, and
// "Restore this version" writes it back as an ordinary edit. Pushed through the dialog host
// (`showPage("editor/PageHistoryPage", { nodeId })`); the flows live in PageHistoryScreenState.
HostedPage {
    id: page
    objectName: "pageHistory"

    property SnackbarMessenger messenger: ApplicationWindow.window ? ApplicationWindow.window.messenger : null // qmllint disable type
    readonly property var theme: TwigloreApp.theme

    PageHistoryScreenState {
        id: historyState
        tree: TwigloreApp.tree
        nodeId: page.params.nodeId !== undefined ? page.params.nodeId : -1 // qmllint disable type
        messenger: page.messenger
        onCloseRequested: page.goBack()
    }

    Component.onCompleted: historyState.start()
    Component.onDestruction: historyState.close()
    StackView.onRemoved: historyState.close()

    header: AppBar {
        title: qsTr("History")
        onBack: page.goBack()
        Button {
            objectName: "restoreVersionButton"
            flat: true
            enabled: historyState.selectedId >= 0 // qmllint disable type
            text: qsTr("Restore this version")
            onClicked: historyState.restoreSelected()
        }
    }

    Label {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: historyState.empty
        text: qsTr("No earlier versions yet.")
        color: page.theme.outline
        font.pixelSize: Style.sp(14)
    }

    RowLayout {
        anchors.fill: parent
        visible: !historyState.empty
        spacing: 0

        // One line per version; a long history makes only the lines in view.
        ListView {
            id: list
            objectName: "revisionList"
            Layout.preferredWidth: Math.min(320, page.width / 3)
            Layout.fillHeight: true
            model: historyState.lines
            clip: true
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: line
                required property var itemId
                required property string when
                required property string reason
                required property string firstLine
                width: ListView.view.width
                highlighted: historyState.selectedId === line.itemId
                onClicked: historyState.select(line.itemId)
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: line.when + " · " + line.reason
                        color: page.theme.onSurfaceVariant
                        font.pixelSize: Style.sp(12)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: line.firstLine
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: page.theme.onSurface
                        font.pixelSize: Style.sp(14)
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: page.theme.outlineVariant
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    Layout.bottomMargin: 0
                    text: historyState.selectedTitle
                    color: page.theme.onSurface
                    font.pixelSize: Style.sp(18)
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "comparison"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    text: historyState.comparison
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    color: page.theme.onSurface
                    font.pixelSize: Style.sp(14)
                }
            }
        }
    }
}
