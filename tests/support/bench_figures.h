#pragma once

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

} // namespace twiglore::test
