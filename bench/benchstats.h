// What the benchmarks share: the median they report, the wall clock the browser benchmarks
// compare with the page's own (performance.timeOrigin), and the ratio line scripts read.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vexbench {

// The upper of the two middle values for an even count; 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of the real-time clock, the one a browser's timeOrigin counts on.
inline double wallMs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// "ratio NAME VALUE target 1.0", or "ratio NAME FAILED target 1.0" when the run did not measure.
inline void printRatio(const char* name, double value, bool ok) {
    if (ok)
        std::printf("ratio %s %.3f target 1.0\n", name, value);
    else
        std::printf("ratio %s FAILED target 1.0\n", name);
    std::fflush(stdout);
}

}  // namespace vexbench
