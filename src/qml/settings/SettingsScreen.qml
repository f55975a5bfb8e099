import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts

// The settings screen: appearance, editor, export and import of the whole tree, cloud sync and
// the about area. Pushed through the dialog host (`showPage("settings/SettingsScreen")`). The
// appearance and editor controls read and change TwigloreApp.settings; the data rows start the
// flows of SettingsScreenState.
HostedPage {
    id: page
    objectName: "settingsScreen"

    // Any window with a host (the app's or a test's); qmllint knows only ApplicationWindow.
    property QmlDialogHost dialogHost: ApplicationWindow.window ? ApplicationWindow.window.dialogHost : null // qmllint disable type
    property SnackbarMessenger messenger: ApplicationWindow.window ? ApplicationWindow.window.messenger : null // qmllint disable type
    readonly property SettingsScreenState screenState: settingsState
    readonly property var theme: TwigloreApp.theme
    readonly property SettingsProvider settings: TwigloreApp.settings
    /// The sync panel is part of this build.
    readonly property bool hasSyncPanel: dialogHost !== null && dialogHost.hasComponent("settings/CloudSyncSection")

    SettingsScreenState {
        id: settingsState
        tree: TwigloreApp.tree
        longWork: TwigloreApp.longWork
        dialogHost: page.dialogHost
        messenger: page.messenger
    }

    Component.onCompleted: settingsState.start()
    /// A tree file the app was opened with; its import (mode sheet first) starts once the page shows.
    property string fileToImport: params && params.importFile ? params.importFile : ""
    StackView.onActivated: {
        if (fileToImport === "")
            return
        const path = fileToImport
        fileToImport = ""
        settingsState.importFile(path)
    }
    Component.onDestruction: settingsState.close()
    StackView.onRemoved: settingsState.close()
    // While the licence page covers this one the list is laid out again without its hidden rows;
    // coming back, the user finds the list where they left it.
    property real keptContentY: 0
    StackView.onDeactivating: keptContentY = flick.contentY
    // Qt 6.4's qmllint takes Qt.callLater for a property, not a function.
    StackView.onActivating: Qt.callLater(function() { // qmllint disable type
        flick.contentY = Math.max(0, Math.min(page.keptContentY, flick.contentHeight - flick.height))
    })

    header: AppBar {
        title: qsTr("Settings")
        onBack: page.goBack()
    }

    // --- Building blocks ------------------------------------------------------------------------

    component SectionHeader: Label {
        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 20
        bottomPadding: 8
        color: TwigloreApp.theme.primary
        font.pixelSize: Style.sp(12)
        font.weight: Font.Medium
        font.letterSpacing: 1.0
        font.capitalization: Font.AllUppercase
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: 1
        color: TwigloreApp.theme.outlineVariant
    }

    /// A row with a title, an optional subtitle and an optional leading icon.
    component Tile: ItemDelegate {
        id: tile
        property string title
        property string subtitle
        property string iconName
        /// Drawn in place of the icon when set.
        property Component leading: null
        readonly property color disabledColor: Style.alpha(TwigloreApp.theme.onSurface, 0.38)

        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 16
        topPadding: 10
        bottomPadding: 10
        implicitHeight: Math.max(subtitle.length > 0 ? 64 : 52, implicitContentHeight + topPadding + bottomPadding)
        Accessible.name: title

        contentItem: RowLayout {
            spacing: 16
            IconImage {
                visible: tile.iconName.length > 0
                source: tile.iconName ? "qrc:/Twiglore/resources/icons/" + tile.iconName + ".svg" : ""
                sourceSize.width: 24
                sourceSize.height: 24
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                color: tile.enabled ? TwigloreApp.theme.onSurfaceVariant : tile.disabledColor
            }
            Loader {
                active: tile.leading !== null
                visible: active
                sourceComponent: tile.leading
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: tile.title
                    elide: Text.ElideRight
                    color: tile.enabled ? TwigloreApp.theme.onSurface : tile.disabledColor
                    font.pixelSize: Style.sp(16)
                }
                Label {
                    Layout.fillWidth: true
                    visible: tile.subtitle.length > 0
                    text: tile.subtitle
                    wrapMode: Text.Wrap
                    color: tile.enabled ? TwigloreApp.theme.onSurfaceVariant : tile.disabledColor
                    font.pixelSize: Style.sp(14)
                }
            }
        }
    }

    /// A titled switch row; a click anywhere on the row flips it.
    component SwitchTile: ItemDelegate {
        id: switchTile
        property string title
        property string subtitle
        property bool on: false
        signal toggledTo(bool value)

        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 8
        topPadding: 10
        bottomPadding: 10
        Accessible.name: title
        onClicked: toggledTo(!on)

        contentItem: RowLayout {
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: switchTile.title
                    elide: Text.ElideRight
                    color: TwigloreApp.theme.onSurface
                    font.pixelSize: Style.sp(16)
                }
                Label {
                    Layout.fillWidth: true
                    text: switchTile.subtitle
                    wrapMode: Text.Wrap
                    color: TwigloreApp.theme.onSurfaceVariant
                    font.pixelSize: Style.sp(14)
                }
            }
            Switch {
                objectName: switchTile.objectName + "Switch"
                checked: switchTile.on
                focusPolicy: Qt.NoFocus
                onToggled: switchTile.toggledTo(checked)
            }
        }
    }

    /// Mutually exclusive segments without a check mark; `options` is a list of { label, value }.
    component SegmentedButton: Item {
        id: segmented
        property var options: []
        property int current: -1
        signal picked(int value)

        implicitHeight: 40
        implicitWidth: Math.max(320, options.length * 104)

        Row {
            anchors.fill: parent
            Repeater {
                model: segmented.options
                delegate: AbstractButton {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool selected: segmented.current === modelData.value
                    readonly property bool first: index === 0
                    readonly property bool last: index === segmented.options.length - 1

                    // Named by the English label, whatever the language shown.
                    objectName: "segment_" + (modelData.name || modelData.label)
                    width: segmented.width / Math.max(1, segmented.options.length)
                    height: segmented.height
                    checkable: false
                    checked: selected
                    hoverEnabled: true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: selected
                    onClicked: segmented.picked(modelData.value)

                    background: Item {
                        readonly property color fill: segment.selected ? TwigloreApp.theme.secondaryContainer
                            : segment.hovered ? Style.alpha(TwigloreApp.theme.onSurface, 0.08)
                            : "transparent"
                        // The outer ends are round, the inner edges square.
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 1
                            radius: (segment.first || segment.last) ? height / 2 : 0
                            color: parent.fill
                        }
                        Rectangle {
                            visible: segment.first !== segment.last && (segment.first || segment.last)
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            anchors.margins: 1
                            x: segment.first ? parent.width / 2 : 0
                            width: parent.width / 2
                            color: parent.fill
                        }
                        Rectangle {
                            visible: !segment.first
                            width: 1
                            height: parent.height
                            color: TwigloreApp.theme.outline
                        }
                    }
                    contentItem: Label {
                        text: segment.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        color: segment.selected ? TwigloreApp.theme.onSecondaryContainer : TwigloreApp.theme.onSurface
                        font.pixelSize: Style.sp(14)
                        font.weight: Font.Medium
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: TwigloreApp.theme.outline
        }
    }

    // --- The list -------------------------------------------------------------------------------

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            width: Math.min(flick.width, 760)
            x: Math.round((flick.width - width) / 2)
            spacing: 0

            // Appearance ---------------------------------------------------------------------
            SectionHeader { text: qsTr("Appearance") }

            ColumnLayout {
                objectName: "themeModeTile"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 4
                Layout.bottomMargin: 12
                spacing: 10
                Label {
                    text: qsTr("Theme")
                    color: page.theme.onSurface
                    font.pixelSize: Style.sp(16)
                }
                SegmentedButton {
                    objectName: "themeModeSegments"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 420
                    options: [
                        { label: qsTr("Light"), name: "Light", value: SettingsProvider.Light },
                        { label: qsTr("Dark"), name: "Dark", value: SettingsProvider.Dark },
                        { label: qsTr("System"), name: "System", value: SettingsProvider.System }
                    ]
                    current: page.settings.themeMode
                    onPicked: value => page.settings.changeThemeMode(value)
                }
            }

            ColumnLayout {
                objectName: "fontSizeTile"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 4
                Layout.bottomMargin: 12
                spacing: 10
                Label {
                    text: qsTr("Font size")
                    color: page.theme.onSurface
                    font.pixelSize: Style.sp(16)
                }
                SegmentedButton {
                    objectName: "fontSizeSegments"
                    Layout.fillWidth: true
                    Layout.maximumWidth: 420
                    options: [
                        { label: qsTr("Small"), name: "Small", value: SettingsProvider.Small },
                        { label: qsTr("Medium"), name: "Medium", value: SettingsProvider.Medium },
                        { label: qsTr("Large"), name: "Large", value: SettingsProvider.Large }
                    ]
                    current: page.settings.fontSize
                    onPicked: value => page.settings.changeFontSize(value)
                }
            }

            SwitchTile {
                objectName: "splitInLandscapeTile"
                title: qsTr("Split view in landscape")
                subtitle: qsTr("Show the editor on the right when the device is in landscape. Portrait keeps the previous full-screen behavior.")
                on: page.settings.splitInLandscape
                onToggledTo: value => page.settings.changeSplitInLandscape(value)
            }

            SwitchTile {
                objectName: "compactRowsTile"
                title: qsTr("Compact rows")
                subtitle: qsTr("Lower outline rows and narrower indents, to see more of the tree at once.")
                on: page.settings.compactRows
                onToggledTo: value => page.settings.changeCompactRows(value)
            }

            // Editor -------------------------------------------------------------------------
            Divider {}
            SectionHeader { text: qsTr("Editor") }

            SwitchTile {
                objectName: "hyperlinksTile"
                title: qsTr("Hyperlinks")
                subtitle: qsTr("Underline URLs in note content and show a links button to open them. You'll be asked to confirm before each link opens.")
                on: page.settings.hyperlinksEnabled
                onToggledTo: value => page.settings.changeHyperlinksEnabled(value)
            }

            // Tasks --------------------------------------------------------------------------
            Divider {}
            SectionHeader { text: qsTr("Tasks") }

            SwitchTile {
                objectName: "remindersTile"
                title: qsTr("Daily reminder")
                subtitle: qsTr("On a day with tasks due, a notification at the time below lists them and says how many are overdue.")
                on: page.settings.remindersEnabled
                onToggledTo: value => page.settings.changeRemindersEnabled(value)
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                enabled: page.settings.remindersEnabled
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Reminder time (HH:MM)")
                    wrapMode: Text.Wrap
                }
                TextField {
                    objectName: "reminderTimeField"
                    implicitWidth: 88
                    horizontalAlignment: TextInput.AlignHCenter
                    inputMethodHints: Qt.ImhTime
                    text: page.settings.reminderTimeText
                    // A time that does not read puts the stored one back.
                    onEditingFinished: {
                        if (!page.settings.changeReminderTime(text))
                            text = page.settings.reminderTimeText
                    }
                }
            }

            // Data ---------------------------------------------------------------------------
            Divider {}
            SectionHeader { text: qsTr("Data") }

            Tile {
                objectName: "exportAllTile"
                iconName: "file_upload"
                title: qsTr("Export all data")
                subtitle: qsTr("Save the entire tree as JSON")
                enabled: !settingsState.busy
                onClicked: settingsState.exportAll()
            }
            Tile {
                objectName: "importTile"
                iconName: "file_download"
                title: qsTr("Import data")
                subtitle: qsTr("Load a tree from a JSON file")
                enabled: !settingsState.busy
                onClicked: settingsState.importData()
            }
            Tile {
                objectName: "backUpNowTile"
                iconName: "save_outline"
                title: qsTr("Back up now")
                subtitle: qsTr("Keep a copy of the whole tree as it is now")
                enabled: !settingsState.busy
                onClicked: settingsState.backUpNow()
            }
            Tile {
                objectName: "restoreBackupTile"
                iconName: "history"
                title: qsTr("Restore from backup…")
                subtitle: qsTr("Go back to a copy: every one of the last seven days, one a week before that")
                enabled: !settingsState.busy
                onClicked: settingsState.restoreBackup()
            }
            ProgressBar {
                objectName: "busyBar"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                // Not while the flow waits on the user (the file picker, the mode sheet): nothing
                // is being worked on then, and the bar would animate behind the ask for nothing.
                visible: settingsState.busy && !TwigloreApp.longWork.active
                         && (page.dialogHost === null || page.dialogHost.pendingCount === 0)
                indeterminate: true
            }
            LongWorkProgress { objectName: "longWorkProgress" }

            // Sync ---------------------------------------------------------------------------
            Divider {}
            SectionHeader { text: qsTr("Sync") }

            Loader {
                objectName: "syncSection"
                Layout.fillWidth: true
                active: page.hasSyncPanel
                visible: active
                source: active ? page.dialogHost.componentUrl("settings/CloudSyncSection") : ""
            }
            Label {
                objectName: "syncNotConfigured"
                Layout.fillWidth: true
                visible: !page.hasSyncPanel
                leftPadding: 16
                rightPadding: 16
                topPadding: 4
                bottomPadding: 12
                text: qsTr("Cloud sync is not configured.")
                wrapMode: Text.Wrap
                color: page.theme.onSurfaceVariant
                font.pixelSize: Style.sp(14)
            }

            // About --------------------------------------------------------------------------
            Divider {}
            SectionHeader { text: qsTr("About") }

            Tile {
                objectName: "aboutTile"
                title: qsTr("Twiglore")
                subtitle: settingsState.versionSubtitle
                leading: Component {
                    RoundedImage {
                        implicitWidth: 24
                        implicitHeight: 24
                        radius: 5
                        source: "qrc:/Twiglore/assets/branding/Twiglore1024.png"
                    }
                }
                // Reserve the subtitle's line before the version is known, so nothing jumps.
                implicitHeight: 64
                // Information only: no hover, no press.
                hoverEnabled: false
                focusPolicy: Qt.NoFocus
                background: null
            }
            Tile {
                objectName: "copyrightTile"
                iconName: "info_outline"
                title: qsTr("Copyright © 2026 the Twiglore authors")
                // Information only: no hover, no press.
                hoverEnabled: false
                focusPolicy: Qt.NoFocus
                background: null
            }
            Tile {
                objectName: "licensesTile"
                iconName: "balance"
                title: qsTr("Open source licenses")
                subtitle: qsTr("Third-party packages used by this app")
                onClicked: {
                    if (page.StackView.view)
                        page.StackView.view.push(Qt.resolvedUrl("LicensesPage.qml"),
                                                 { versionText: settingsState.versionText })
                }
            }
        }
    }
}
