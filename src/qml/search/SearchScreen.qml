import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Searches titles and page texts as the user types. Pushed as a page (through the dialog host's
// `showPage("search/SearchScreen")` or `stack.push(...)`); opening a hit replaces this page by the
// hit's editor, so going back from there returns to the outline.
HostedPage {
    id: page
    objectName: "searchScreen"

    readonly property SearchScreenState screenState: searchState
    readonly property var theme: TwigloreApp.theme

    SearchScreenState {
        id: searchState
        tree: TwigloreApp.tree
        onOpenResultRequested: (nodeId, query) => {
            const view = page.StackView.view
            if (view)
                view.replace(page, "qrc:/Twiglore/qml/editor/PageEditorScreen.qml",
                             { nodeId: nodeId, searchQuery: query })
        }
        // The outline shows the node once this page has gone (see MainScreen::openSearchFlow).
        onShowInOutlineRequested: nodeId => page.finish({ showInOutline: nodeId })
        onCurrentIndexChanged: {
            results.currentIndex = currentIndex
            if (currentIndex >= 0)
                results.positionViewAtIndex(currentIndex, ListView.Contain)
        }
    }

    Component.onDestruction: searchState.close()
    StackView.onRemoved: searchState.close()
    StackView.onActivated: field.forceActiveFocus()
    Component.onCompleted: field.forceActiveFocus()

    header: ToolBar {
        Material.background: page.theme.surface
        Material.foreground: page.theme.onSurface
        Material.elevation: 0
        implicitHeight: 64

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4

            IconButton {
                iconName: "arrow_back"
                iconColor: page.theme.onSurface
                tip: qsTr("Back")
                onClicked: page.goBack()
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                background: null
                // Without its underline the field needs no room below the text: even padding
                // keeps the text on the line of the back arrow and the clear button.
                topPadding: 6
                bottomPadding: 6
                leftPadding: 0
                rightPadding: 0
                placeholderText: qsTr("Search notes…")
                placeholderTextColor: page.theme.onSurfaceVariant
                color: page.theme.onSurface
                selectByMouse: true
                inputMethodHints: Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeySearch
                font.pixelSize: Style.sp(16)
                font.weight: Font.Medium
                onTextChanged: searchState.queryEdited(text)
                Keys.onEscapePressed: page.goBack()
                // The result list is worked from the field: the keyboard never has to leave it.
                Keys.onDownPressed: searchState.moveCurrent(1)
                Keys.onUpPressed: searchState.moveCurrent(-1)
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    event.accepted = true
                    if (event.modifiers & Qt.AltModifier)
                        searchState.showCurrentInOutline()
                    else
                        searchState.submit()
                }
            }
            IconButton {
                objectName: "clearButton"
                iconName: "close"
                tip: qsTr("Clear")
                enabled: searchState.lastQuery.length > 0
                onClicked: {
                    field.clear()
                    field.forceActiveFocus()
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // A thin progress strip that keeps its 2 px when idle, so nothing jumps.
        Item {
            Layout.fillWidth: true
            implicitHeight: 2
            clip: true
            ProgressBar {
                objectName: "searchProgress"
                anchors.fill: parent
                visible: searchState.loading
                indeterminate: true
                Material.accent: page.theme.primary
                background: Item {}
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "searchHint"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: searchState.bodyState !== "results"
                spacing: 12
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: searchState.bodyState === "hint" ? "search" : "search_off"
                    size: 56
                    color: page.theme.outline
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: searchState.bodyState === "hint" ? qsTr("Search across every note title and content.")
                                                           : searchState.noMatchesText
                    color: page.theme.outline
                    font.pixelSize: Style.sp(14)
                }
            }

            ColumnLayout {
                anchors.fill: parent
                visible: searchState.bodyState === "results"
                spacing: 0

                Label {
                    objectName: "matchCount"
                    Layout.leftMargin: 16
                    Layout.topMargin: 8
                    Layout.bottomMargin: 4
                    text: searchState.countText
                    color: page.theme.outline
                    font.pixelSize: Style.sp(11)
                    font.weight: Font.Medium
                    font.letterSpacing: 0.5
                }

                ListView {
                    id: results
                    objectName: "resultList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: searchState.results
                    ScrollBar.vertical: ScrollBar {}

                    delegate: ItemDelegate {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "resultTile"
                        width: ListView.view.width
                        leftPadding: 16
                        // Room on the right for the "Show in outline" button.
                        rightPadding: 16 + showInOutline.width
                        topPadding: 10
                        bottomPadding: 10
                        onClicked: searchState.openResult(tile.modelData.id)
                        focusPolicy: Qt.NoFocus
                        readonly property bool current: ListView.isCurrentItem

                        IconButton {
                            id: showInOutline
                            objectName: "showInOutlineButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "account_tree"
                            tip: qsTr("Show in outline")
                            focusPolicy: Qt.NoFocus
                            onClicked: searchState.showInOutline(tile.modelData.id)
                        }

                        contentItem: ColumnLayout {
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: tile.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: page.theme.onSurface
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
                                color: page.theme.outline
                                font.pixelSize: Style.sp(12)
                            }
                            // Rich text cannot be elided: the snippet is cut to the longest start
                            // that still fits three lines with "…" after it.
                            Label {
                                id: snippet
                                objectName: "resultSnippet"
                                Layout.fillWidth: true
                                Layout.topMargin: 2
                                visible: tile.modelData.snippet.length > 0
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                color: page.theme.onSurfaceVariant
                                font.pixelSize: Style.sp(14)
                                readonly property int maxLines: 3
                                readonly property string fullHtml: searchState.highlightedHtml(tile.modelData.snippet,
                                                                                              page.theme.tertiaryContainer,
                                                                                              page.theme.onTertiaryContainer)

                                function cutHtml(keep) {
                                    return searchState.highlightedHtmlCut(tile.modelData.snippet, page.theme.tertiaryContainer,
                                                                          page.theme.onTertiaryContainer, keep)
                                }
                                // Rich text reports no line count: its height is measured in lines instead.
                                readonly property real maxHeight: snippetMetrics.height * (maxLines + 0.5)
                                function fits(html) {
                                    measure.text = html
                                    return measure.contentHeight <= maxHeight
                                }
                                function refit() {
                                    if (width <= 0 || fits(fullHtml)) {
                                        text = fullHtml
                                        return
                                    }
                                    let low = 0
                                    let high = searchState.snippetLength(tile.modelData.snippet) - 1
                                    while (low < high) {
                                        const middle = Math.ceil((low + high) / 2)
                                        if (fits(cutHtml(middle)))
                                            low = middle
                                        else
                                            high = middle - 1
                                    }
                                    text = cutHtml(low)
                                }
                                onWidthChanged: refit()
                                onFullHtmlChanged: refit()
                                onFontChanged: refit()
                                Component.onCompleted: refit()

                                FontMetrics {
                                    id: snippetMetrics
                                    font: snippet.font
                                }
                                Text {
                                    id: measure
                                    visible: false
                                    width: snippet.width
                                    textFormat: Text.RichText
                                    wrapMode: Text.Wrap
                                    font: snippet.font
                                }
                            }
                        }
                        background: Rectangle {
                            color: tile.pressed ? Style.alpha(page.theme.onSurface, 0.10)
                                 : tile.current ? Style.alpha(page.theme.primary, 0.10)
                                 : tile.hovered ? Style.alpha(page.theme.onSurface, 0.05)
                                 : "transparent"
                            Rectangle {
                                visible: tile.index > 0
                                anchors.top: parent.top
                                width: parent.width
                                height: 1
                                color: page.theme.outlineVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
