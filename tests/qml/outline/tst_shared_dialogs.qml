import QtQuick
import QtQuick.Controls
import QtTest
import Twiglore

// The shared dialogs as the user meets them: the import error explains itself inside the dialog's
// width, the title prompt keeps the keyboard after a due date has been picked, a confirm that
// cannot be taken back needs a click, and something that cannot be shown is reported as an error
// (never a stand-in page).
Item {
    id: root
    width: 800
    height: 600

    SignalSpy { id: finishedSpy; signalName: "finished" }

    // A small window, where the welcome dialog's tips have to scroll.
    Item { id: smallWindow; width: 420; height: 360 }

    SnackbarMessenger { id: presenterMessenger }
    QmlDialogHost { id: presenterHost }
    StackView { id: presenterStack; width: 10; height: 10; initialItem: Item {} }
    DialogPresenter {
        host: presenterHost
        stack: presenterStack
        popupParent: root
        messenger: presenterMessenger
    }

    TestCase {
        name: "SharedDialogs"
        when: windowShown

        function make(file, params) {
            const component = Qt.createComponent("qrc:/Twiglore/qml/dialogs/" + file)
            verify(component.status === Component.Ready, component.errorString())
            const dialog = component.createObject(root, { params: params })
            verify(dialog !== null)
            return dialog
        }

        function init() {
            finishedSpy.clear()
        }

        function test_importErrorWrapsLongDetails() {
            const details = "parse error at line 1, column 3: syntax error while parsing object key - invalid literal; last read: '{n'; expected string literal"
            const dialog = make("ImportErrorDialog.qml", { details: details })
            dialog.open()
            tryCompare(dialog, "opened", true)
            const message = findChild(dialog.contentItem, "importErrorMessage")
            const scroller = findChild(dialog.contentItem, "importErrorScroller")
            verify(message !== null && scroller !== null)
            verify(message.text.endsWith("Details: " + details))
            // The text is broken into lines that fit the dialog, not cut off at its edge.
            verify(message.width <= scroller.availableWidth + 0.5, "message " + message.width + " > " + scroller.availableWidth)
            verify(message.contentWidth <= scroller.availableWidth + 0.5)
            verify(message.lineCount >= 4, "lines: " + message.lineCount)
            compare(scroller.contentWidth, scroller.availableWidth)
            dialog.close()
        }

        function test_dueDateDialogRepeatChoice_data() {
            return [
                { tag: "not repeating", repeat: "", shown: "Does not repeat", answer: "" },
                { tag: "weekly without days", repeat: "FREQ=WEEKLY", shown: "Every week on Sunday", answer: "FREQ=WEEKLY;BYDAY=SU" },
                { tag: "monthly", repeat: "FREQ=MONTHLY;BYMONTHDAY=10", shown: "Every month on day 10", answer: "FREQ=MONTHLY;BYMONTHDAY=10" },
                { tag: "its own rule", repeat: "FREQ=DAILY;INTERVAL=3", shown: "Every 3 days", answer: "FREQ=DAILY;INTERVAL=3" },
            ]
        }

        function test_dueDateDialogRepeatChoice(data) {
            const component = Qt.createComponent("qrc:/Twiglore/qml/editor/DueDateDialog.qml")
            verify(component.status === Component.Ready, component.errorString())
            // Sunday 10 January 2027.
            const dialog = component.createObject(root, { params: { initialDate: "2027-01-10", repeat: data.repeat } })
            const answers = []
            dialog.finished.connect(result => answers.push(result))
            dialog.open()
            tryCompare(dialog, "opened", true)
            const choice = findChild(dialog.contentItem, "repeatChoice")
            verify(choice !== null)
            // The task's own schedule is what the dialog starts on, in plain words.
            compare(choice.displayText, data.shown)
            dialog.confirm()
            tryCompare(answers, "length", 1)
            compare(answers[0].date, "2027-01-10")
            compare(answers[0].repeat, data.answer)
        }

        function test_dueDateDialogRepeatFollowsTheDay() {
            const component = Qt.createComponent("qrc:/Twiglore/qml/editor/DueDateDialog.qml")
            const dialog = component.createObject(root, { params: { initialDate: "2027-01-10", repeat: "" } })
            const answers = []
            dialog.finished.connect(result => answers.push(result))
            dialog.open()
            tryCompare(dialog, "opened", true)
            const choice = findChild(dialog.contentItem, "repeatChoice")
            // Chosen "every week", then another day: the weekday follows the day.
            choice.currentIndex = 3
            choice.activated(3)
            compare(choice.displayText, "Every week on Sunday")
            dialog.moveDays(1)
            compare(choice.displayText, "Every week on Monday")
            dialog.confirm()
            tryCompare(answers, "length", 1)
            compare(answers[0].date, "2027-01-11")
            compare(answers[0].repeat, "FREQ=WEEKLY;BYDAY=MO")
        }

        function test_welcomeIntroStaysWhileTipsScroll() {
            const component = Qt.createComponent("qrc:/Twiglore/qml/dialogs/WelcomeDialog.qml")
            verify(component.status === Component.Ready, component.errorString())
            const dialog = component.createObject(smallWindow, { params: {} })
            dialog.open()
            tryCompare(dialog, "opened", true)
            const tips = findChild(dialog.contentItem, "welcomeTips")
            const intro = findChild(dialog.contentItem, "welcomeIntro")
            verify(tips !== null && intro !== null)
            verify(tips.contentHeight > tips.height, "the tips scroll here")
            verify(findChild(tips, "welcomeIntro") === null, "the intro is not among the tips")
            const before = intro.mapToItem(dialog.contentItem, 0, 0).y
            tips.contentY = tips.contentHeight - tips.height
            compare(intro.mapToItem(dialog.contentItem, 0, 0).y, before)
            // Fully shown inside the dialog.
            verify(before >= 0 && before + intro.height <= dialog.contentItem.height)
            dialog.close()
        }

        function test_confirmEnterAnswersOnlyWhatCanBeTakenBack_data() {
            return [
                { tag: "plain", destructive: false },
                { tag: "destructive", destructive: true },
            ]
        }

        function test_confirmEnterAnswersOnlyWhatCanBeTakenBack(data) {
            const dialog = make("ConfirmDialog.qml", { title: "Replace local from server?", text: "Deletes every row.",
                                                       confirmLabel: "Replace", destructive: data.destructive })
            finishedSpy.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true)
            const plain = findChild(dialog.contentItem, "confirmButton")
            const destructive = findChild(dialog.contentItem, "destructiveConfirmButton")
            // One confirming button, drawn in the error colour when the action cannot be undone.
            compare(plain.visible, !data.destructive)
            compare(destructive.visible, data.destructive)
            compare(destructive.text, "Replace")
            compare(destructive.fillColor, TwigloreApp.theme.error)

            keyClick(Qt.Key_Return)
            if (!data.destructive) {
                tryCompare(finishedSpy, "count", 1)
                compare(finishedSpy.signalArguments[0][0], true)
                return
            }
            wait(50)
            compare(finishedSpy.count, 0)
            verify(dialog.opened)
            mouseClick(destructive)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], true)
        }

        function test_missingComponentIsReportedAsAnError() {
            presenterHost.requested(41, "search/NoSuchScreen", {})
            compare(presenterStack.depth, 1)
            verify(presenterMessenger.showing)
            compare(presenterMessenger.text, "Cannot show search/NoSuchScreen: not part of this build")
        }

        function test_titlePromptKeepsKeyboardAfterDatePicker() {
            const dialog = make("TitlePromptDialog.qml", { heading: "New root task", taskMode: true })
            finishedSpy.target = dialog
            dialog.open()
            tryCompare(dialog, "opened", true)
            const field = findChild(dialog.contentItem, "titleField")
            tryCompare(field, "activeFocus", true)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_U)
            keyClick(Qt.Key_Y)

            // The chip is clicked, as a user does; the click itself takes the focus off the field.
            const chip = findChild(dialog.contentItem, "dueChip")
            mouseClick(chip)
            let picker = null
            tryVerify(function() { picker = findChild(root, "dueDatePicker"); return picker !== null && picker.opened })
            verify(!field.activeFocus, "the calendar has the keyboard while it is open")
            picker.selectedDate = new Date(2030, 4, 17)
            picker.confirm()
            compare(dialog.dueDate, "2030-05-17")
            tryCompare(field, "activeFocus", true)

            // Typing goes on in the title and Enter saves, without touching the mouse.
            keyClick(Qt.Key_S)
            keyClick(Qt.Key_Return)
            tryCompare(finishedSpy, "count", 1)
            const draft = finishedSpy.signalArguments[0][0]
            compare(draft.title, "buys")
            compare(draft.dueDate, "2030-05-17")
            compare(draft.openEditor, false)
        }
    }
}
