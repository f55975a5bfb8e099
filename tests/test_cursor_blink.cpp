// The text cursor's blinking stops after a quiet time and comes back with the next input.

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include "app/cursor_blink.h"

using namespace twiglore;

namespace {

// Tests CursorBlinkLimit through the cursor flash time in QStyleHints, a value shared by the whole
// process: 0 while blinking is stopped, the earlier value otherwise. initTestCase() sets that
// value to 1000 first, because the later comparisons rely on it. Both tests let a limit with this
// short quiet time run out; one then destroys it, the other sends a single input event and looks
// at whether blinking resumes.
constexpr int kQuietMs = 200;

} // namespace

class TestCursorBlink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The offscreen platform may not blink at all; the limit gives back whatever it found.
        QGuiApplication::styleHints()->setCursorFlashTime(1000);
    }

    void stopsAfterTheQuietTimeAndGivesTheFlashTimeBack()
    {
        {
            // The inner scope destroys the limit before the last comparison, which checks that the
            // flash time is restored even when blinking had already stopped.
            CursorBlinkLimit limit(kQuietMs);
            QVERIFY(limit.blinking());
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000);
            // 5000 ms is only the upper bound; the check polls and goes on as soon as blinking
            // stops.
            QTRY_VERIFY_WITH_TIMEOUT(!limit.blinking(), 5000);
            QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
        }
        // Gone, it leaves the platform's own flash time.
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 1000);
    }

    void inputStartsItAgain_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("key press") << int(QEvent::KeyPress) << true;
        QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
        QTest::newRow("wheel") << int(QEvent::Wheel) << true;
        QTest::newRow("key release alone") << int(QEvent::KeyRelease) << false;
        QTest::newRow("mouse move") << int(QEvent::MouseMove) << false;
    }

    void inputStartsItAgain()
    {
        QFETCH(int, input);
        QFETCH(bool, restarts);
        QWindow window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CursorBlinkLimit limit(kQuietMs);
        // Blinking has to stop first, or a restart could not be told from the initial blinking.
        QTRY_VERIFY_WITH_TIMEOUT(!limit.blinking(), 5000);

        const QPointF at(10, 10);
        switch (QEvent::Type(input)) {
        case QEvent::KeyPress:
            QTest::keyPress(&window, Qt::Key_A);
            break;
        case QEvent::KeyRelease:
            QTest::keyRelease(&window, Qt::Key_A);
            break;
        case QEvent::MouseButtonPress:
            QTest::mousePress(&window, Qt::LeftButton, {}, at.toPoint());
            break;
        case QEvent::MouseMove:
            QTest::mouseMove(&window, at.toPoint());
            break;
        default: {
            // An angle delta of 120 is one notch of an ordinary mouse wheel.
            QWheelEvent wheel(at, window.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(&window, &wheel);
        }
        }
        // Compared right after the event, before a restarted quiet time of 200 ms is expected to
        // run out.
        QCOMPARE(limit.blinking(), restarts);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), restarts ? 1000 : 0);
        // And it stops again after another quiet while.
        QTRY_VERIFY_WITH_TIMEOUT(!limit.blinking(), 5000);
    }
};

QTEST_MAIN(TestCursorBlink)
#include "test_cursor_blink.moc"
