import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material

// Base of every dialog the DialogHost opens. The presenter sets `params` and listens to
// `finished(result)` (an answer) and `dismissed()` (no answer: Escape, click outside, Cancel).
// A dialog calls `finish(result)` to answer; Enter anywhere in it runs `submit()`, which a dialog
// overrides; Escape cancels.
Dialog {
    id: dialog

    property var params: ({})
    property bool answered: false
    /// Largest width the dialog takes.
    property real maxWidth: 560
    /// Space kept free around the dialog.
    property real horizontalMargin: 40
    property real verticalMargin: 24
    readonly property var theme: TwigloreApp.theme

    signal finished(var result)
    signal dismissed()

    function finish(result) {
        if (answered)
            return
        answered = true
        finished(result)
        close()
    }

    /// Enter: overridden by dialogs that have something to submit.
    function submit() {
    }

    modal: true
    // Material 3's scrim: black at 32 % in both themes (the style's own wash is light in the dark theme).
    Overlay.modal: Rectangle { color: Style.scrim }
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(maxWidth, parent.width - 2 * horizontalMargin)
    height: Math.min(implicitHeight, parent.height - 2 * verticalMargin)
    padding: 24
    topPadding: 16
    bottomPadding: 8

    Material.background: theme.surfaceContainerHigh
    Material.foreground: theme.onSurface

    background: Rectangle {
        color: dialog.theme.surfaceContainerHigh
        radius: 28
        layer.enabled: true
        layer.effect: ElevationShadow { elevation: 6 }
    }

    header: Label {
        visible: dialog.title.length > 0
        text: dialog.title
        elide: Text.ElideRight
        color: dialog.theme.onSurface
        font.pixelSize: Style.sp(24)
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 0
    }

    /// Enter on a focused button presses that button; anywhere else it submits.
    function enterPressed(item) {
        if (item && item.toggle !== undefined && item.clicked !== undefined && item.enabled)
            item.clicked()
        else
            submit()
    }

    contentItem: FocusScope {
        focus: true
        Keys.onReturnPressed: dialog.enterPressed(Window.activeFocusItem)
        Keys.onEnterPressed: dialog.enterPressed(Window.activeFocusItem)
    }

    onClosed: {
        if (!answered) {
            answered = true
            dismissed()
        }
        destroy()
    }
}
