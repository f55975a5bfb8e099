/*
 * Measures this process's memory, the machine's load and the time some work takes under a Qt event
 * loop. The memory figures share one parser of /proc/self/status, and resetPeak has to run before
 * the work whose peak peakMb should report, because the kernel itself keeps that mark. Nothing is
 * stored here between calls.
 */
#include "bench_figures.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace twiglore::test {

namespace {

// One "Name:   1234 kB" line of /proc/self/status, in MB.
double statusMb(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = name + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon in the prefix keeps a name from matching a longer one. For "VmRSS:   2048 kB"
        // the rest trims to "2048 kB", and its first word divided by 1024 gives 2 MB.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

} // namespace

double residentMb()
{
    malloc_trim(0);
    return statusMb("VmRSS");
}

double peakMb()
{
    return statusMb("VmHWM");
}

void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void printMachineLoad()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("machine load (1, 5, 15 min): %s\n", load.readAll().split(' ').mid(0, 3).join(' ').constData());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For 4, 1, 3, 2 the sorted middle pair is 2 and 3, so the result is 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

EventLoopRun underEventLoop(const std::function<void(std::function<void()> finish)> &begin)
{
    EventLoopRun run;
    QElapsedTimer clock;
    double lastTurn = 0;
    QTimer frames;
    frames.setInterval(16);
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        run.longestGapMs = std::max(run.longestGapMs, now - lastTurn);
        lastTurn = now;
    });
    QEventLoop loop;
    bool finished = false;
    clock.start();
    frames.start();
    // The zero timer puts off begin until exec is running: quit has no effect on a loop that has
    // not started, so a finish called at once would otherwise be lost.
    QTimer::singleShot(0, &loop, [&] {
        begin([&] {
            finished = true;
            loop.quit();
        });
    });
    if (!finished)
        loop.exec();
    const double end = double(clock.nsecsElapsed()) / 1e6;
    frames.stop();
    // Counts the stretch after the last timer turn. Work that blocks for 300 ms and then finishes
    // leaves the timer no turn in between, and only this line sees that gap.
    run.longestGapMs = std::max(run.longestGapMs, end - lastTurn);
    run.ms = end;
    return run;
}

} // namespace twiglore::test
