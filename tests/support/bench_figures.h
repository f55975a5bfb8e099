#pragma once

#include <functional>
#include <vector>

// What the benchmarks print about this process and the machine besides their own timings (from
// Linux's /proc; -1 where it cannot be read).

namespace twiglore::test {

/// Resident memory now (VmRSS), in MB, after handing freed memory back to the system.
double residentMb();
/// Peak resident memory since the process started or since `resetPeak` (VmHWM), in MB.
double peakMb();
/// Starts a new peak: freed memory goes back to the system first, then the kernel resets the
/// peak to what is resident now.
void resetPeak();
/// Prints "machine load (1, 5, 15 min): …": figures taken on a busy machine say little.
void printMachineLoad();
/// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);

/// How long some work took while the event loop ran, and how long a window would have frozen.
struct EventLoopRun
{
    double ms = 0;
    /// The longest stretch between two turns of the loop, seen by a 16 ms timer (from the start
    /// to the first turn and from the last turn to the end included).
    double longestGapMs = 0;
};
/// Calls `begin` from inside an event loop that runs until the work calls the `finish` it was
/// handed (at once, or later from the loop).
EventLoopRun underEventLoop(const std::function<void(std::function<void()> finish)> &begin);

} // namespace twiglore::test
