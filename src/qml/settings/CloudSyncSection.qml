import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The "Sync" section of the settings screen. Signed out it is the sign-in form (sign in, create
// an account, ask for a password reset); signed in it is the account panel with "Sync now", the
// automatic-sync switch, the three recovery actions and "Sign out". Without a configured backend
// it says so. The flows live in the CloudSyncPanel object; this file draws and forwards input.
ColumnLayout {
    id: section
    objectName: "cloudSyncSection"

    /// The window's dialog host and snackbar messenger; the settings screen may pass its own.
    // Any window with a host (the app's or a test's); qmllint knows only ApplicationWindow.
    property QmlDialogHost dialogHost: ApplicationWindow.window ? ApplicationWindow.window.dialogHost : null // qmllint disable type
    property SnackbarMessenger messenger: ApplicationWindow.window ? ApplicationWindow.window.messenger : null // qmllint disable type
    readonly property CloudSyncPanel panel: panelState
    readonly property var theme: TwigloreApp.theme
    readonly property color disabledColor: Style.alpha(theme.onSurface, 0.38)

    spacing: 0

    CloudSyncPanel {
        id: panelState
        sync: TwigloreApp.sync
        backend: TwigloreApp.backend
        settings: TwigloreApp.settings
        dialogHost: section.dialogHost
        messenger: section.messenger
    }
    Component.onDestruction: panelState.close()

    // One tappable row: icon, title, subtitle.
    component ActionRow: ItemDelegate {
        id: row
        property string iconName
        property color iconColor: section.theme.onSurfaceVariant
        property string title
        property string subtitle

        Layout.fillWidth: true
        leftPadding: 16
        rightPadding: 24
        topPadding: 12
        bottomPadding: 12
        focusPolicy: Qt.StrongFocus
        Accessible.name: title
        Keys.onReturnPressed: if (enabled) clicked()
        Keys.onEnterPressed: if (enabled) clicked()

        contentItem: RowLayout {
            spacing: 16
            AppIcon {
                name: row.iconName
                color: row.enabled ? row.iconColor : section.disabledColor
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    elide: Text.ElideRight
                    color: row.enabled ? section.theme.onSurface : section.disabledColor
                    font.pixelSize: Style.sp(16)
                }
                Label {
                    Layout.fillWidth: true
                    visible: row.subtitle.length > 0
                    text: row.subtitle
                    wrapMode: Text.Wrap
                    color: row.enabled ? section.theme.onSurfaceVariant : section.disabledColor
                    font.pixelSize: Style.sp(14)
                }
            }
        }
    }

    // --- No backend -------------------------------------------------------------------------
    ActionRow {
        objectName: "syncNotConfigured"
        visible: !panelState.configured
        enabled: false
        iconName: "info_outline"
        title: qsTr("Cloud sync is not configured.")
        subtitle: qsTr("This build has no Twiglore Cloud project. Set TWIGLORE_SUPABASE_URL and TWIGLORE_SUPABASE_ANON_KEY to use one.")
    }

    // --- Sign-in form -------------------------------------------------------------------------
    SyncSignInForm {
        form: panelState.form
        visible: panelState.configured && !panelState.signedIn
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 8
        Layout.bottomMargin: 8
    }

    // --- Signed-in panel ----------------------------------------------------------------------
    ColumnLayout {
        objectName: "syncSignedInPanel"
        visible: panelState.configured && panelState.signedIn
        Layout.fillWidth: true
        spacing: 0

        ActionRow {
            objectName: "syncAccountRow"
            iconName: "check_circle_outline"
            title: panelState.accountTitle
            subtitle: panelState.accountSubtitle
            hoverEnabled: false
            down: false
        }
        // Another account's notes are on this device: nothing syncs until the user chooses.
        ColumnLayout {
            objectName: "syncAccountChoice"
            visible: panelState.accountChoicePending
            Layout.fillWidth: true
            spacing: 0

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 56
                Layout.rightMargin: 24
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                text: qsTr("This device holds notes synced with another account. Nothing syncs until you choose what happens to them.")
                wrapMode: Text.Wrap
                color: section.theme.error
                font.pixelSize: Style.sp(14)
            }
            ActionRow {
                objectName: "syncChoiceReplaceRow"
                iconName: "file_download"
                iconColor: section.theme.error
                title: qsTr("Replace this device's notes with this account's notes")
                subtitle: qsTr("Deletes every note on this device and rebuilds the tree from this account.")
                enabled: !panelState.busy
                onClicked: panelState.replaceLocalFromServer()
            }
            ActionRow {
                objectName: "syncChoiceMergeRow"
                iconName: "file_upload"
                title: qsTr("Add this device's notes to this account")
                subtitle: qsTr("Pulls this account's notes, then sends every note on this device to it.")
                enabled: !panelState.busy
                onClicked: panelState.mergeLocalIntoAccount()
            }
            ActionRow {
                objectName: "syncChoiceCancelRow"
                iconName: "close"
                title: qsTr("Cancel")
                subtitle: qsTr("Signs out. The notes on this device stay as they are.")
                onClicked: panelState.signOut()
            }
        }
        ActionRow {
            objectName: "syncNowRow"
            visible: !panelState.accountChoicePending
            iconName: "update"
            title: qsTr("Sync now")
            subtitle: panelState.description
            enabled: !panelState.busy
            onClicked: panelState.syncNow()
        }
        ItemDelegate {
            id: autoSyncRow
            objectName: "syncAutoRow"
            visible: !panelState.accountChoicePending
            Layout.fillWidth: true
            leftPadding: 56
            rightPadding: 8
            Accessible.name: qsTr("Auto Sync")
            onClicked: panelState.changeAutoSync(!panelState.autoSync)
            contentItem: RowLayout {
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Auto Sync")
                        color: section.theme.onSurface
                        font.pixelSize: Style.sp(16)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Pull on app open, and push every local change automatically (debounced 2s). Realtime updates run either way.")
                        wrapMode: Text.Wrap
                        color: section.theme.onSurfaceVariant
                        font.pixelSize: Style.sp(14)
                    }
                }
                Switch {
                    objectName: "syncAutoSwitch"
                    checked: panelState.autoSync
                    focusPolicy: Qt.NoFocus
                    onToggled: panelState.changeAutoSync(checked)
                }
            }
        }
        ProgressBar {
            objectName: "syncProgress"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            // Not while the flow waits on the user's answer to one of its asks.
            visible: panelState.busy && !TwigloreApp.longWork.active
                     && (section.dialogHost === null || section.dialogHost.pendingCount === 0)
            indeterminate: true
        }
        LongWorkProgress { objectName: "syncLongWorkProgress" }
        ActionRow {
            objectName: "syncResyncRow"
            visible: !panelState.accountChoicePending
            iconName: "history"
            title: qsTr("Resync from scratch")
            subtitle: qsTr("Reset the watermark and re-pull every record. Use this after recovering from a sync bug — re-runs parent linking so orphaned children get re-attached to the correct parents.")
            enabled: !panelState.busy
            onClicked: panelState.resyncFromScratch()
        }
        ActionRow {
            objectName: "syncPushAllRow"
            visible: !panelState.accountChoicePending
            iconName: "file_upload"
            title: qsTr("Push everything from scratch")
            subtitle: qsTr("Flip every local row to \"needs push\" and send it all up. Use after switching sync backends, when local rows think they're already synced to a server the new backend has never heard of.")
            enabled: !panelState.busy
            onClicked: panelState.pushAllFromScratch()
        }
        ActionRow {
            objectName: "syncReplaceRow"
            visible: !panelState.accountChoicePending
            iconName: "file_download"
            iconColor: section.theme.error
            title: qsTr("Replace local from server")
            subtitle: qsTr("DESTRUCTIVE: deletes every local row and rebuilds the tree from the server. Unpushed local edits will be lost.")
            enabled: !panelState.busy
            onClicked: panelState.replaceLocalFromServer()
        }
        ActionRow {
            objectName: "syncSignOutRow"
            visible: !panelState.accountChoicePending
            iconName: "close"
            title: qsTr("Sign out")
            onClicked: panelState.signOut()
        }
    }
}
