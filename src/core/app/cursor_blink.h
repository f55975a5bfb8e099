#pragma once

#include <QObject>
#include <QTimer>

namespace twiglore {

/// Stops text cursors from blinking once the user has left the keyboard and mouse alone for a
/// while, as desktop toolkits do: a blinking cursor redraws the window twice a second for as long
/// as a text field has the focus, so an idle window would never stop drawing. The next key press,
/// click or input method event starts the blinking again. Works through the application's style
/// hint (`QStyleHints::cursorFlashTime`), which the text fields' cursors follow; a flash time of 0
/// is a cursor that stays on.
class CursorBlinkLimit : public QObject
{
    Q_OBJECT

public:
    /// The quiet time after which the cursor stays on, as in GTK's default.
    static constexpr int kDefaultTimeoutMs = 10'000;

    /// Watches the application's input from now on; the cursor blinks as the platform says
    /// until `timeoutMs` pass without input.
    explicit CursorBlinkLimit(int timeoutMs = kDefaultTimeoutMs, QObject *parent = nullptr);
    /// Gives the platform's flash time back.
    ~CursorBlinkLimit() override;

    /// Whether cursors blink now.
    bool blinking() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stop();

    /// The platform's flash time, given back on input (0 when the platform never blinks).
    int m_flashTime = 0;
    QTimer m_quiet;
};

} // namespace twiglore
