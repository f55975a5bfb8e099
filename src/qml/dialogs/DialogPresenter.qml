import QtQuick
import Twiglore
import QtQuick.Controls

// Shows what the window's QmlDialogHost is asked: a dialog or sheet (a Popup) is opened over the
// window, a page is pushed onto `stack`. Each answer goes back through `host.respond`, anything
// else (dismissed, popped, failed to load) through `host.cancel`. A kind whose QML file is not
// part of this build gets a placeholder page titled after it.
QtObject {
    id: presenter

    property QmlDialogHost host
    property StackView stack
    /// Where popups go: the window's overlay.
    property Item popupParent
    /// Pushed pages still waiting for an answer: { item, requestId }.
    property var pendingPages: []

    readonly property var placeholderTitles: ({
        "search/SearchScreen": "Search",
        "tasks/TasksScreen": "Tasks",
        "settings/SettingsScreen": "Settings",
        "editor/PageEditorScreen": ""
    })

    function present(requestId, kind, params) {
        if (!host.hasComponent(kind)) {
            if (placeholderTitles[kind] !== undefined)
                pushPage(requestId, "qrc:/Twiglore/qml/components/PlaceholderPage.qml",
                         { params: { title: placeholderTitles[kind] || params.title || "" } })
            else {
                console.warn("No dialog for", kind)
                host.cancel(requestId)
            }
            return
        }
        const url = host.componentUrl(kind)
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("Cannot load", url, component.errorString())
            host.cancel(requestId)
            return
        }
        // A popup is opened over the window; anything else is pushed as a page.
        const made = component.createObject(popupParent, { params: params })
        if (made === null) {
            console.warn("Cannot create", url, component.errorString())
            host.cancel(requestId)
            return
        }
        if (typeof made.open === "function") {
            made.finished.connect(function(result) { host.respond(requestId, result) })
            made.dismissed.connect(function() { host.cancel(requestId) })
            if (typeof made.present === "function")
                made.present()
            else
                made.open()
        } else {
            made.parent = null
            pushItem(requestId, made, true)
        }
    }

    function pushPage(requestId, url, properties) {
        const component = Qt.createComponent(url)
        const made = component.status === Component.Ready ? component.createObject(null, properties) : null
        if (made === null) {
            console.warn("Cannot create", url, component.errorString())
            host.cancel(requestId)
            return
        }
        pushItem(requestId, made)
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
