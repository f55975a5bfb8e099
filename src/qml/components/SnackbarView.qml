import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Draws the window's SnackbarMessenger at the bottom: one message at a time; a newer message
// replaces the one on screen after a short exit animation.
Item {
    id: view

    property SnackbarMessenger messenger
    readonly property var theme: TwigloreApp.theme
    /// Height the snack bar takes from the bottom of the window while it shows (for floating buttons).
    readonly property real occupiedHeight: card.visible ? card.height + 2 * 12 : 0

    property string shownText
    property string shownAction
    property int shownSerial: -1

    anchors.fill: parent

    Connections {
        target: view.messenger
        function onChanged() { view.sync() }
    }

    function sync() {
        if (!messenger)
            return
        if (messenger.showing && messenger.serial !== shownSerial) {
            swap.stop()
            hide.stop()
            if (card.visible && card.opacity > 0) {
                swap.start()
            } else {
                adopt()
                show.start()
            }
        } else if (!messenger.showing && card.visible) {
            show.stop()
            swap.stop()
            hide.start()
        }
    }

    function adopt() {
        shownText = messenger.text
        shownAction = messenger.actionLabel
        shownSerial = messenger.serial
    }

    SequentialAnimation {
        id: show
        // Qt 6.4's qmllint cannot type script bindings (also below).
        ScriptAction { script: { card.visible = true; card.opacity = 0; card.anchors.bottomMargin = 4 } } // qmllint disable type
        ParallelAnimation {
            NumberAnimation { target: card; property: "opacity"; to: 1; duration: 150 }
            NumberAnimation { target: card; property: "anchors.bottomMargin"; to: 12; duration: 150; easing.type: Easing.OutCubic }
        }
    }
    SequentialAnimation {
        id: hide
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: 150 }
        ScriptAction { script: card.visible = false } // qmllint disable type
    }
    SequentialAnimation {
        id: swap
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: 90 }
        ScriptAction { script: view.adopt() }
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: 120 }
    }

    Rectangle {
        id: card
        objectName: "snackbar"
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        // Wide enough for a failure with its reason (a path and the system's words) in any language.
        width: Math.min(720, parent.width - 24)
        height: Math.max(48, row.implicitHeight + 16)
        radius: 4
        color: view.theme.inverseSurface
        layer.enabled: true
        layer.effect: ElevationShadow { elevation: 3 }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                objectName: "snackbarText"
                Layout.fillWidth: true
                text: view.shownText
                wrapMode: Text.Wrap
                maximumLineCount: 5
                elide: Text.ElideRight
                color: view.theme.onInverseSurface
                font.pixelSize: Style.sp(14)
            }
            Button {
                objectName: "snackbarAction"
                visible: view.shownAction.length > 0
                text: view.shownAction
                flat: true
                // A click on the action leaves the keyboard where it was (the outline's current row).
                focusPolicy: Qt.TabFocus
                Material.foreground: view.theme.inversePrimary
                onClicked: view.messenger.triggerAction()
            }
        }
    }
}
