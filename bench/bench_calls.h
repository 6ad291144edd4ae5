#pragma once

// The calls of one side of a peer benchmark, timed in this process (wall and CPU time) with their minor
// page faults, and the peak memory, printed as JSON for the benchmark that started the process:
// {"calls": [{"ms": ..., "cpu_ms": ..., "minflt": ...}, ...], "fresh_peak_kib": ..., "peak_kib": ...,
//  "checksum": ...}.
// No Qt, so that a peer's program can use it too.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace QzBench {

inline long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// User and system time of this process (all its threads) so far, in ms.
inline double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

// The peak resident memory of this program (VmHWM). Not getrusage's ru_maxrss: a child started with
// fork and exec inherits the parent's peak there.
inline long PeakKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long peak = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::atol(line + 6);
    std::fclose(status);
    return peak;
}

// Runs ACalls calls and prints them; ACall makes one, adds what it touched to its argument and returns
// the number of items it read, which must be AItems.
template <class F> bool RunCalls(int ACalls, int AItems, F ACall) {
    long long checksum = 0;
    long freshPeak = 0;
    std::string calls;
    for (int i = 0; i < ACalls; ++i) {
        const long faults = MinorFaults();
        const double cpu = CpuMs();
        const auto start = std::chrono::steady_clock::now();
        const int items = ACall(checksum);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpuMs = CpuMs() - cpu;
        if (items != AItems) {
            std::fprintf(stderr, "read %d items, not %d\n", items, AItems);
            return false;
        }
        if (i == 0)
            freshPeak = PeakKiB();
        char call[128];
        std::snprintf(call, sizeof call, "%s{\"ms\": %.3f, \"cpu_ms\": %.3f, \"minflt\": %ld}", i ? ", " : "",
                      ms, cpuMs, MinorFaults() - faults);
        calls += call;
    }
    std::printf("{\"calls\": [%s], \"fresh_peak_kib\": %ld, \"peak_kib\": %ld, \"checksum\": %lld}\n",
                calls.c_str(), freshPeak, PeakKiB(), checksum);
    return true;
}

} // namespace QzBench
