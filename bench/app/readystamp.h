// The children of bench_startup report the moment they are ready as "ready <ns>" on stdout,
// in CLOCK_MONOTONIC nanoseconds, which the parent shares.
#pragma once

#include <time.h>

#include <cstdio>

inline void printReadyStamp() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::printf("ready %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    std::fflush(stdout);
}
