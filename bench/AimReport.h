// The figures of a window benchmark against their aims: a line each, marked when one misses; the process
// fails when any missed.
#pragma once

#include <cstdio>

namespace strandel::bench {

// The figures that missed their aim so far.
inline int failures = 0;
// One figure against the most it may be.
inline void Report(const char* what, double value, const char* unit, double aim)
{
    const bool ok = value <= aim;
    if (!ok) ++failures;
    std::printf("%-52s %10.2f %-3s (aim <= %.0f)%s\n", what, value, unit, aim, ok ? "" : "  MISSED");
}

} // namespace strandel::bench
