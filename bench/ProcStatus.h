// What the whole-window benchmarks read about their own process: elapsed time, resident and peak memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace strandel::bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A field of /proc/self/status in kB, 0 when missing.
inline uint64_t StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::strtoull(line.c_str() + n + 1, nullptr, 10);
    return 0;
}

// Starts the peak resident size (VmHWM) afresh from the current one.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace strandel::bench
