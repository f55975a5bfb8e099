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

    function goBack() {
        if (StackView.view)
            StackView.view.pop(page)
    }

    focus: true
    Keys.onEscapePressed: goBack()
    Keys.onBackPressed: goBack()
    background: Rectangle { color: TwigloreApp.theme.surface }
}
