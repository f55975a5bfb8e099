/*
 * Switches the application-wide cursor flash time between the platform's value and 0. An event
 * filter on the application restarts a single-shot timer at each input, and the timer running out
 * stops the blinking.
 */
#include "cursor_blink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace twiglore {

CursorBlinkLimit::CursorBlinkLimit(int timeoutMs, QObject *parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(timeoutMs);
    connect(&m_quiet, &QTimer::timeout, this, &CursorBlinkLimit::stop);
    qApp->installEventFilter(this);
    // Started at once, so blinking also ends in a window that never gets any input.
    m_quiet.start();
}

CursorBlinkLimit::~CursorBlinkLimit()
{
    // The application object may already be gone when this one is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CursorBlinkLimit::blinking() const
{
    return QGuiApplication::styleHints()->cursorFlashTime() != 0;
}

bool CursorBlinkLimit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Every object on the way sees the event; the timer restarts once per event all the same.
        if (QGuiApplication::styleHints()->cursorFlashTime() != m_flashTime)
            QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        // Starting a running timer begins its interval anew: with 10 s, a key press at 9 s moves
        // the stop to 19 s.
        m_quiet.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlinkLimit::stop()
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

} // namespace twiglore
