import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Twiglore

ApplicationWindow {
    id: window

    readonly property var theme: TwigloreApp.theme
    /// Shows every transient message of every screen (SnackbarUtils.showSnackOnce).
    readonly property SnackbarMessenger messenger: snackbarMessenger
    /// Opens the dialogs and pages the screens' flows ask for.
    readonly property QmlDialogHost dialogHost: host
    /// Height the snack bar takes at the bottom while it shows.
    readonly property real snackbarHeight: snackbarView.occupiedHeight

    title: qsTr("Twiglore")
    // The first size fits the screen: on a small one (800×600) nothing starts beyond its edges.
    width: Math.min(1100, Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : 1100)
    height: Math.min(760, Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : 760)
    minimumWidth: 360
    minimumHeight: 320
    visible: true

    Material.theme: theme.dark ? Material.Dark : Material.Light
    Material.primary: theme.primary
    Material.accent: theme.primary
    Material.background: theme.surface
    Material.foreground: theme.onSurface
    font.pixelSize: Style.sp(14)
    // Sentence-case button labels ("Undo", "Get started"), not the older all-capitals style.
    font.capitalization: Font.MixedCase

    color: theme.surface
    // No animation here: the theme itself fades every colour role over 200 ms.

    SnackbarMessenger { id: snackbarMessenger }
    // What sync wants the user to know (a merge that kept both versions of a passage).
    Connections {
        target: TwigloreApp.sync
        function onNotice(text: string) { snackbarMessenger.showText(text, 6000) }
    }
    QmlDialogHost { id: host }
    DialogPresenter {
        host: host
        // Qt 6.4's qmllint takes StackView here and in DialogPresenter for two different types.
        stack: stack // qmllint disable type
        popupParent: window.Overlay.overlay
        messenger: snackbarMessenger
    }

    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        initialItem: MainScreen {
            dialogHost: host
            messenger: snackbarMessenger
            stack: stack
        }
    }

    SnackbarView {
        id: snackbarView
        z: 1000
        messenger: snackbarMessenger
    }

    // Says why the store cannot be written, and offers a backup when SQLite finds it damaged.
    SettingsScreenState {
        id: storeRepair
        dialogHost: host
        messenger: snackbarMessenger
        tree: TwigloreApp.tree
    }
    Connections {
        target: TwigloreApp
        function onStoreDamaged() { storeRepair.offerRestoreOfDamagedStore() }
        // The tray's menu; the outline screen answers its "Quick capture…" and "Tasks".
        function onWindowRequested() { window.bringToFront() }
        function onQuitRequested() { window.close() }
        // A reminder shown only here: the taskbar entry asks to be looked at.
        function onAttentionWanted() { window.alert(0) }
    }

    function bringToFront() {
        if (window.visibility === Window.Minimized || !window.visible)
            window.showNormal()
        window.raise()
        window.requestActivate()
    }

    Component.onCompleted: {
        TwigloreApp.messenger = snackbarMessenger
        if (TwigloreApp.writeRefusal !== "")
            snackbarMessenger.showText(TwigloreApp.writeRefusal, 15000)
    }

    onClosing: host.cancelAll()
}
