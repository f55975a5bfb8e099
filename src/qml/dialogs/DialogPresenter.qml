import QtQuick
import Twiglore
import QtQuick.Controls

// Shows what the window's QmlDialogHost is asked: a dialog or sheet (a Popup) is opened over the
// window, a page is pushed onto `stack`. Each answer goes back through `host.respond`, anything
// else (dismissed, popped, failed to load) through `host.cancel`. A component that is missing or
// fails to load is logged and reported through `messenger` as an error.
QtObject {
    id: presenter

    property QmlDialogHost host
    property StackView stack
    /// Where popups go: the window's overlay.
    property Item popupParent
    /// Where a failure to show something is reported; none: only logged.
    property SnackbarMessenger messenger: null
    /// Pushed pages still waiting for an answer: { item, requestId }.
    property var pendingPages: []

    function fail(requestId, kind, detail) {
        console.warn("Cannot show", kind + ":", detail)
        if (messenger)
            messenger.showText(qsTr("Cannot show %1: %2").arg(kind).arg(detail))
        host.cancel(requestId)
    }

    function whenStackIdle(action) {
        if (!stack || !stack.busy) {
            action()
            return
        }
        const settled = function() {
            if (stack.busy)
                return
            stack.busyChanged.disconnect(settled)
            // After the page's own handlers for the end of its transition.
            Qt.callLater(action)
        }
        stack.busyChanged.connect(settled)
    }

    function present(requestId, kind, params) {
        if (!host.hasComponent(kind)) {
            fail(requestId, kind, qsTr("not part of this build"))
            return
        }
        const url = host.componentUrl(kind)
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            fail(requestId, kind, component.errorString())
            return
        }
        // A popup is opened over the window; anything else is pushed as a page.
        const made = component.createObject(popupParent, { params: params })
        if (made === null) {
            fail(requestId, kind, component.errorString())
            return
        }
        if (typeof made.open === "function") {
            made.finished.connect(function(result) { host.respond(requestId, result) })
            made.dismissed.connect(function() { host.cancel(requestId) })
            // A dialog asked for while a page is leaving (the title prompt after the picker) opens
            // once the stack has settled: the page that comes back takes the keyboard when its
            // transition ends, and would take it from the dialog's first field.
            whenStackIdle(function() {
                if (typeof made.present === "function")
                    made.present()
                else
                    made.open()
            })
        } else {
            made.parent = null
            pushItem(requestId, made, true)
        }
    }

    function pushItem(requestId, item) {
        stack.push(item)
        pendingPages.push({ item: item, requestId: requestId })
        if (item.finished !== undefined) {
            item.finished.connect(function(result) {
                host.respond(requestId, result)
                // pop(item) would pop down *to* the page; the page itself has to go.
                if (stack.currentItem === item)
                    stack.pop()
            })
        }
    }

    // A page that left the stack without answering answers nothing.
    property Connections stackWatch: Connections {
        target: presenter.stack
        function onDepthChanged() {
            const still = []
            for (const entry of presenter.pendingPages) {
                if (presenter.stack.find(function(it) { return it === entry.item }) === null) {
                    presenter.host.cancel(entry.requestId)
                    // Pushed as an instance, so the stack leaves it to us; the pop animation goes first.
                    entry.item.destroy(1000)
                } else
                    still.push(entry)
            }
            presenter.pendingPages = still
        }
    }

    property Connections hostWatch: Connections {
        target: presenter.host
        function onRequested(requestId, kind, params) { presenter.present(requestId, kind, params) }
    }
}
