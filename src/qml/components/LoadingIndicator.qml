import QtQuick
import QtQuick.Controls

// A busy spinner, shown while `running`. The spinner is made afresh each time `running` turns
// true: Qt 6.4's Material BusyIndicator stays invisible when its own `running` turns true after it
// was made (its fade-in never shows), which left pages blank while they loaded. Set width and
// height to size it; Material.accent on it colours it.
Loader {
    id: indicator
    property bool running: false
    // The space between the spinner's ring and its edge.
    property real padding: 6

    active: running
    sourceComponent: BusyIndicator {
        running: true
        padding: indicator.padding
    }
}
