#include "startup_trace.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>

#include "tree/tree_provider.h"

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace twiglore {

namespace {

// How long the process ran before main(): loading libraries and static set-up count too.
qint64 millisecondsBeforeNow()
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray statLine = stat.readAll();
    // The command name may hold blanks; the fields after its closing parenthesis do not.
    const QList<QByteArray> fields = statLine.mid(statLine.lastIndexOf(')') + 2).split(' ');
    const long ticks = sysconf(_SC_CLK_TCK);
    if (fields.size() < 20 || ticks <= 0)
        return 0;
    const double startedAt = fields.at(19).toDouble() / double(ticks); // field 22: start time
    const double now = uptime.readAll().split(' ').value(0).toDouble();
    return std::max<qint64>(0, qint64((now - startedAt) * 1000.0));
#else
    return 0;
#endif
}

// Resident memory now and at its peak (VmRSS, VmHWM) in kB, as the kernel counts them; zeros where
// it does not tell.
std::pair<qint64, qint64> residentKb()
{
    qint64 now = 0;
    qint64 peak = 0;
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            else if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
#endif
    return {now, peak};
}

} // namespace

StartupTrace::StartupTrace(QObject *parent) : QObject(parent)
{
    m_clock.start();
    const QByteArray value = qgetenv("TWIGLORE_STARTUP_TRACE");
    if (value == "exit")
        m_mode = Mode::Exit;
    else if (!value.isEmpty() && value != "0")
        m_mode = Mode::Print;
    if (m_mode != Mode::Off)
        m_beforeClock = millisecondsBeforeNow();
}

qint64 StartupTrace::elapsedMs() const
{
    return m_beforeClock + m_clock.elapsed();
}

void StartupTrace::watch(QQuickWindow *window, TreeProvider *tree)
{
    if (!enabled() || !window || !tree)
        return;
    m_window = window;
    m_tree = tree;
    // Both run where the scene graph renders (maybe its own thread). The state is taken while the
    // window's contents are copied for the frame, so tree-ready names the first frame that holds
    // the loaded rows, not one that was already on its way.
    connect(
        window, &QQuickWindow::afterSynchronizing, this, [this] { m_syncedLoaded = m_treeLoaded.load(); },
        Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, &StartupTrace::onFrame, Qt::DirectConnection);
    connect(tree, &TreeProvider::changed, this, [this] {
        if (m_tree && (m_tree->isLoaded() || m_tree->hasLoadError()) && !m_treeLoaded) {
            m_treeLoaded = true;
            // The frame that shows the rows comes after this change; ask for one in case nothing
            // else on screen moved.
            if (m_window)
                m_window->update();
        }
    });
}

void StartupTrace::onFrame()
{
    if (m_done)
        return;
    if (!m_firstFrameSeen) {
        m_firstFrameSeen = true;
        print("first-frame");
    }
    if (m_syncedLoaded) {
        m_done = true;
        print("tree-ready");
        const auto [now, peak] = residentKb();
        std::fprintf(stderr, "startup resident %lld peak %lld\n", static_cast<long long>(now / 1024),
                     static_cast<long long>(peak / 1024));
        std::fflush(stderr);
        if (m_mode == Mode::Exit)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void StartupTrace::print(const char *what)
{
    std::fprintf(stderr, "startup %s %lld\n", what, static_cast<long long>(elapsedMs()));
    std::fflush(stderr);
}

} // namespace twiglore
