#pragma once

#include <QString>

namespace twiglore::test {

class CloudStandIn;

/// What a soak session does: devices on one account, each behind a TCP relay of its own, making
/// random creates, edits, moves and deletes, with sync runs that overlap and faults injected
/// (a connection cut mid-push, mid-pull and under the live channel; the program restarted).
struct SoakOptions
{
    int devices = 3;
    /// Local operations in all (creates, edits, moves, deletes), spread over the devices.
    int operations = 2000;
    quint32 seed = 1;
    /// The session stops early, with what it has, after this long.
    int timeLimitSeconds = 600;
};

struct SoakReport
{
    int devices = 0;
    int operations = 0;
    int syncRuns = 0;
    int cutsMidPush = 0;
    int cutsMidPull = 0;
    int cutsLive = 0;
    int restarts = 0;
    int offlineStretches = 0;
    qint64 liveRows = 0;
    /// Lines the devices added to pages, and how many of them the final tree lacks.
    qint64 linesWritten = 0;
    qint64 linesLost = 0;
    double seconds = 0;
    /// Every device ended with the same tree, and no line written into a page was lost.
    bool converged = false;
    /// Why not, when not.
    QString problem;

    int faults() const { return cutsMidPush + cutsMidPull + cutsLive + restarts + offlineStretches; }
    /// One line: devices, operations, faults injected, convergence.
    QString line() const;
};

/// Runs one session against `server` (a running stand-in).
SoakReport runSyncSoak(const CloudStandIn &server, const SoakOptions &options);

} // namespace twiglore::test
