import QtQuick
import Twiglore
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A calendar to pick one day between `minimumDate` and `maximumDate`. Arrow keys move the chosen
// day, Page Up/Down the month; Enter confirms, Escape cancels. `picked(date)` carries the day as
// "YYYY-MM-DD".
Dialog {
    id: picker

    property date selectedDate: new Date()
    property date minimumDate: new Date(2000, 0, 1)
    property date maximumDate: new Date(2100, 0, 1)
    property int shownYear: selectedDate.getFullYear()
    property int shownMonth: selectedDate.getMonth()
    readonly property var theme: TwigloreApp.theme
    // Day names and the first day of the week as the program's language has them.
    readonly property var textLocale: Qt.locale(qsTranslate("Locale", "en_US"))
    readonly property var monthNames: [qsTr("January"), qsTr("February"), qsTr("March"), qsTr("April"), qsTr("May"), qsTr("June"), qsTr("July"),
                                       qsTr("August"), qsTr("September"), qsTr("October"), qsTr("November"), qsTr("December")]

    /// A caller's own controls, shown under the calendar (the editor's repeat choice).
    property alias extraItems: extraSlot.data

    signal picked(string isoDate)

    function dayOnly(d) { return new Date(d.getFullYear(), d.getMonth(), d.getDate()) }
    function inRange(d) { return dayOnly(d) >= dayOnly(minimumDate) && dayOnly(d) <= dayOnly(maximumDate) }
    function pad(n) { return n < 10 ? "0" + n : "" + n }
    function iso(d) { return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) }
    function choose(d) {
        if (!inRange(d))
            return
        selectedDate = dayOnly(d)
        shownYear = selectedDate.getFullYear()
        shownMonth = selectedDate.getMonth()
    }
    function moveDays(n) { choose(new Date(selectedDate.getFullYear(), selectedDate.getMonth(), selectedDate.getDate() + n)) }
    function moveMonths(n) {
        const target = new Date(shownYear, shownMonth + n, 1)
        if (target.getFullYear() < minimumDate.getFullYear()
                || (target.getFullYear() === minimumDate.getFullYear() && target.getMonth() < minimumDate.getMonth()))
            return
        if (target.getFullYear() > maximumDate.getFullYear()
                || (target.getFullYear() === maximumDate.getFullYear() && target.getMonth() > maximumDate.getMonth()))
            return
        shownYear = target.getFullYear()
        shownMonth = target.getMonth()
    }
    function confirm() {
        picked(iso(selectedDate))
        close()
    }

    modal: true
    // Material 3's scrim: black at 32 % in both themes (the style's own wash is light in the dark theme).
    Overlay.modal: Rectangle { color: Style.scrim }
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: Math.round((parent.width - width) / 2)
    y: Math.max(8, Math.round((parent.height - height) / 2))
    width: 328
    height: Math.min(implicitHeight, parent.height - 16)
    padding: 12
    topPadding: 16

    background: Rectangle {
        color: picker.theme.surfaceContainerHigh
        radius: 28
        layer.enabled: true
        layer.effect: ElevationShadow { elevation: 6 }
    }

    contentItem: FocusScope {
        focus: true
        implicitHeight: column.implicitHeight
        Keys.onReturnPressed: picker.confirm()
        Keys.onEnterPressed: picker.confirm()
        Keys.onLeftPressed: picker.moveDays(-1)
        Keys.onRightPressed: picker.moveDays(1)
        Keys.onUpPressed: picker.moveDays(-7)
        Keys.onDownPressed: picker.moveDays(7)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_PageUp) { picker.moveMonths(-1); event.accepted = true }
            else if (event.key === Qt.Key_PageDown) { picker.moveMonths(1); event.accepted = true }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 4

            Label {
                Layout.leftMargin: 12
                text: qsTr("Select date")
                color: picker.theme.onSurfaceVariant
                font.pixelSize: Style.sp(12)
            }
            Label {
                Layout.leftMargin: 12
                Layout.bottomMargin: 4
                text: picker.selectedDate.toLocaleDateString(picker.textLocale, qsTr("ddd, MMM d, yyyy"))
                color: picker.theme.onSurface
                font.pixelSize: Style.sp(24)
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: picker.theme.outlineVariant }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    text: qsTr("%1 %2", "month and year").arg(picker.monthNames[picker.shownMonth]).arg(picker.shownYear)
                    color: picker.theme.onSurfaceVariant
                    font.pixelSize: Style.sp(14)
                    font.weight: Font.Medium
                }
                IconButton {
                    iconName: "chevron_left"
                    tip: qsTr("Previous month")
                    focusPolicy: Qt.NoFocus
                    onClicked: picker.moveMonths(-1)
                }
                IconButton {
                    iconName: "chevron_right"
                    tip: qsTr("Next month")
                    focusPolicy: Qt.NoFocus
                    onClicked: picker.moveMonths(1)
                }
            }
            DayOfWeekRow {
                Layout.fillWidth: true
                // Qt 6.4's QML tooling has no type for Locale (also below).
                locale: picker.textLocale // qmllint disable type
                delegate: Label {
                    text: shortName.charAt(0)
                    horizontalAlignment: Text.AlignHCenter
                    color: picker.theme.onSurface
                    font.pixelSize: Style.sp(12)
                    required property string shortName
                }
            }
            MonthGrid {
                id: grid
                objectName: "monthGrid"
                Layout.fillWidth: true
                month: picker.shownMonth
                year: picker.shownYear
                locale: picker.textLocale // qmllint disable type
                spacing: 0
                delegate: Item {
                    id: cell
                    required property var model
                    readonly property bool current: model.month === grid.month
                    readonly property date day: new Date(model.year, model.month, model.day)
                    readonly property bool selectable: current && picker.inRange(day)
                    readonly property bool chosen: current && model.day === picker.selectedDate.getDate()
                                                   && model.month === picker.selectedDate.getMonth()
                                                   && model.year === picker.selectedDate.getFullYear()
                    implicitWidth: 40
                    implicitHeight: 40
                    Rectangle {
                        anchors.centerIn: parent
                        width: 36
                        height: 36
                        radius: 18
                        color: cell.chosen ? picker.theme.primary
                             : cellArea.containsMouse && cell.selectable ? Style.alpha(picker.theme.onSurface, 0.08)
                             : "transparent"
                        border.width: cell.model.today && !cell.chosen && cell.current ? 1 : 0
                        border.color: picker.theme.primary
                    }
                    Label {
                        anchors.centerIn: parent
                        text: cell.model.day
                        visible: cell.current
                        color: cell.chosen ? picker.theme.onPrimary
                             : !cell.selectable ? Style.alpha(picker.theme.onSurface, 0.38)
                             : cell.model.today ? picker.theme.primary : picker.theme.onSurface
                        font.pixelSize: Style.sp(14)
                    }
                    MouseArea {
                        id: cellArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: cell.selectable
                        onClicked: picker.choose(cell.day)
                        onDoubleClicked: { picker.choose(cell.day); picker.confirm() }
                    }
                }
            }
            ColumnLayout {
                id: extraSlot
                Layout.fillWidth: true
                visible: children.length > 0
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Item { Layout.fillWidth: true }
                Button { text: qsTr("Cancel"); flat: true; onClicked: picker.close() }
                Button { text: qsTr("OK"); flat: true; onClicked: picker.confirm() }
            }
        }
    }

    onClosed: destroy()
}
