import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// "Go to…": part of a title picks a node. The rows are search's hits with pages opened lately
// first (params.recent), and those pages alone while the field is empty; Up/Down choose, Enter answers { showInOutline: id }, Alt+Enter
// { open: id }, Escape closes. MainScreen::goToFlow does the rest.
HostedDialog {
    id: dialog
    objectName: "goToDialog"

    readonly property SearchScreenState screenState: goToState

    title: qsTr("Go to…")
    maxWidth: 560

    SearchScreenState {
        id: goToState
        tree: TwigloreApp.tree
        recentIds: dialog.params.recent || []
        // Typed, then Enter at once: the jump waits for the rows instead of only searching.
        actsOnArrival: true
        // Before anything is typed, the pages opened lately.
        recentWhenEmpty: true
        onShowInOutlineRequested: nodeId => dialog.finish({ showInOutline: nodeId })
        onOpenResultRequested: (nodeId, query) => dialog.finish({ open: nodeId })
        onCurrentIndexChanged: {
            matches.currentIndex = currentIndex
            if (currentIndex >= 0)
                matches.positionViewAtIndex(currentIndex, ListView.Contain)
        }
    }

    onClosed: goToState.close()

    ColumnLayout {
        anchors.fill: parent
        // The field with its top margin, the "no matches" line when shown, the rows, the key hint
        // with its bottom margin.
        implicitHeight: 12 + field.implicitHeight + (noMatches.visible ? noMatches.implicitHeight + spacing : 0)
                        + matches.implicitHeight + spacing + keyHint.implicitHeight + spacing + 8
        spacing: 8

        TextField {
            id: field
            objectName: "goToField"
            Layout.fillWidth: true
            Layout.topMargin: 12
            focus: true
            placeholderText: qsTr("Part of a title…")
            selectByMouse: true
            inputMethodHints: Qt.ImhNoPredictiveText
            onTextChanged: goToState.queryEdited(text)
            Keys.onDownPressed: goToState.moveCurrent(1)
            Keys.onUpPressed: goToState.moveCurrent(-1)
            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                event.accepted = true
                if (event.modifiers & Qt.AltModifier)
                    goToState.submit()
                else
                    goToState.showCurrentInOutline()
            }
        }

        Label {
            id: noMatches
            objectName: "goToNoMatches"
            Layout.fillWidth: true
            visible: goToState.bodyState === "noMatches"
            text: goToState.noMatchesText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.theme.outline
            font.pixelSize: Style.sp(14)
        }

        ListView {
            id: matches
            objectName: "goToMatches"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: Math.min(contentHeight, 360)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: goToState.results
            highlightFollowsCurrentItem: true
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: tile
                required property var modelData
                required property int index
                objectName: "goToMatch"
                width: ListView.view.width
                focusPolicy: Qt.NoFocus
                highlighted: ListView.isCurrentItem
                onClicked: goToState.showInOutline(tile.modelData.id)

                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: tile.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: dialog.theme.onSurface
                        font.pixelSize: Style.sp(14)
                        font.weight: Font.Medium
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: tile.modelData.path.length > 0
                        text: tile.modelData.path
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: dialog.theme.outline
                        font.pixelSize: Style.sp(12)
                    }
                }
            }
        }

        Label {
            id: keyHint
            objectName: "goToKeyHint"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: qsTr("Enter: show in the outline · Alt+Enter: open its page")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: dialog.theme.onSurfaceVariant
            font.pixelSize: Style.sp(12)
        }
    }
}
