import QtQuick
import Twiglore
import QtQuick.Controls

// Base of pages the DialogHost pushes (the move picker, and any page whose result a flow awaits).
// The presenter sets `params` and listens to `finished(result)`; leaving the page any other way
// (back arrow, Escape) answers nothing.
Page {
    id: page

    property var params: ({})

    signal finished(var result)

    function finish(result) {
        finished(result)
    }

    // Where the keyboard goes when the page shows; pages with a main field put it there.
    function takeFocus() {
        forceActiveFocus()
    }

    function goBack() {
        // pop(item) would pop down *to* the item; this page itself has to go.
        const view = StackView.view
        if (view && view.currentItem === page)
            view.pop()
    }

    focus: true
    // Escape leaves the page wherever the focus is in it; the page takes the focus when it shows.
    Keys.onEscapePressed: goBack()
    Keys.onBackPressed: goBack()
    StackView.onActivated: takeFocus()
    background: Rectangle { color: TwigloreApp.theme.surface }
}
