#pragma once

#include <atomic>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QQuickWindow;

namespace twiglore {

class TreeProvider;

/// Start-up timing for benchmarks. With TWIGLORE_STARTUP_TRACE=1 the app prints
/// "startup first-frame N" when the window first shows and "startup tree-ready N" when the first
/// frame with the loaded outline is on screen (milliseconds since the process started); with
/// TWIGLORE_STARTUP_TRACE=exit it quits right after tree-ready. After tree-ready it also prints
/// "startup resident N peak M" (resident memory then and at its peak so far, in MB). Otherwise it
/// does nothing.
class StartupTrace : public QObject
{
    Q_OBJECT

public:
    /// Starts the clock; call first thing in main(). Reads the environment once.
    explicit StartupTrace(QObject *parent = nullptr);

    bool enabled() const { return m_mode != Mode::Off; }
    /// Watches `window` for the first frame and, once `tree` has loaded, the frame that shows it.
    void watch(QQuickWindow *window, TreeProvider *tree);
    /// Milliseconds since the process started (as far as the platform tells; else since main()).
    qint64 elapsedMs() const;

private:
    enum class Mode {
        Off,
        Print,
        Exit
    };
    void print(const char *what);
    void onFrame();

    Mode m_mode = Mode::Off;
    QElapsedTimer m_clock;
    qint64 m_beforeClock = 0;
    QPointer<QQuickWindow> m_window;
    QPointer<TreeProvider> m_tree;
    bool m_firstFrameSeen = false;
    std::atomic<bool> m_treeLoaded = false;
    bool m_syncedLoaded = false;
    bool m_done = false;
};

} // namespace twiglore
