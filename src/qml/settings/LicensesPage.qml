import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts

// "Open source licenses": the app's icon, name and version above the list of packages (Twiglore's
// own entry first); choosing one shows its full licence text.
Page {
    id: page
    objectName: "licensesPage"

    /// The version line of the settings screen ("1.2.0+34"); may be empty.
    property string versionText
    readonly property var theme: TwigloreApp.theme

    // pop(item) would unwind down *to* the item and keep it; this page leaves only when it is on top.
    function goBack() {
        if (StackView.view && StackView.view.currentItem === page)
            StackView.view.pop()
    }

    focus: true
    Keys.onEscapePressed: goBack()
    Keys.onBackPressed: goBack()
    background: Rectangle { color: page.theme.surface }

    LicenseCatalog { id: catalog }

    header: AppBar {
        title: qsTr("Open source licenses")
        onBack: page.goBack()
    }

    ListView {
        id: list
        objectName: "licenseList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: catalog.entries
        ScrollBar.vertical: ScrollBar {}

        // Keeps the rows to a readable width on a wide window.
        readonly property real rowWidth: Math.min(width, 760)
        readonly property real rowX: Math.round((width - rowWidth) / 2)

        header: Item {
            width: list.width
            implicitHeight: headerColumn.implicitHeight + 40

            ColumnLayout {
                id: headerColumn
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 24
                spacing: 6
                RoundedImage {
                    objectName: "licensesAppIcon"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    Layout.bottomMargin: 6
                    radius: 8
                    source: "qrc:/Twiglore/assets/branding/Twiglore1024.png"
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Twiglore")
                    color: page.theme.onSurface
                    font.pixelSize: Style.sp(22)
                    font.weight: Font.Black
                }
                Label {
                    objectName: "licensesVersion"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.versionText.length > 0
                    text: page.versionText
                    color: page.theme.onSurfaceVariant
                    font.pixelSize: Style.sp(14)
                }
            }
        }

        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "license_" + modelData.name
            x: list.rowX
            width: list.rowWidth
            leftPadding: 16
            rightPadding: 8
            topPadding: 10
            bottomPadding: 10
            implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
            Accessible.name: modelData.name
            onClicked: page.StackView.view.push(licenseTextPage, { entry: row.modelData })

            contentItem: RowLayout {
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.version ? row.modelData.name + " " + row.modelData.version : row.modelData.name
                        elide: Text.ElideRight
                        color: page.theme.onSurface
                        font.pixelSize: Style.sp(16)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.license
                        elide: Text.ElideRight
                        color: page.theme.onSurfaceVariant
                        font.pixelSize: Style.sp(14)
                    }
                }
                IconImage {
                    source: "qrc:/Twiglore/resources/icons/chevron_right.svg"
                    sourceSize.width: 20
                    sourceSize.height: 20
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    color: page.theme.onSurfaceVariant
                }
            }
        }

        footer: Item { width: 1; height: 24 }
    }

    Component {
        id: licenseTextPage

        Page {
            id: textPage
            property var entry: ({})

            function goBack() {
                if (StackView.view && StackView.view.currentItem === textPage)
                    StackView.view.pop()
            }

            objectName: "licenseTextPage"
            focus: true
            Keys.onEscapePressed: goBack()
            Keys.onBackPressed: goBack()
            background: Rectangle { color: page.theme.surface }

            header: AppBar {
                title: textPage.entry.name || ""
                onBack: textPage.goBack()
            }

            ScrollView {
                id: scroller
                anchors.fill: parent
                contentWidth: availableWidth

                TextEdit {
                    objectName: "licenseText"
                    width: Math.min(scroller.availableWidth, 760) - 32
                    x: Math.round((scroller.availableWidth - width) / 2)
                    topPadding: 16
                    bottomPadding: 24
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: catalog.text(textPage.entry.file || "")
                    color: page.theme.onSurface
                    selectionColor: page.theme.primaryContainer
                    selectedTextColor: page.theme.onPrimaryContainer
                    font.family: "monospace"
                    font.pixelSize: Style.sp(13)
                }
            }
        }
    }
}
