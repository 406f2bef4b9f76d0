// vex640-sim --json flooded by 100 loopback clients of 64 KB of commands each, its stdout a
// pipe read as fast as it comes: its peak and after-flood memory against its own idle figure.
// Prints "ratio sim_flood_peak_rss VALUE target 1.5" (VmHWM / idle VmRSS) and
// "ratio sim_flood_after_rss VALUE target 1.1" (VmRSS once every client has gone / idle), with
// the figures in MB. Arguments (e.g. --benchmark_color=false from scripts/bench) are ignored.
#include <cstdio>

#include "tests/sim/simflood.h"

int main() {
    FloodOptions o;
    o.binary = VEX_SIM_BINARY;
    o.clients = 100;
    o.bytesPerClient = std::size_t{64} * 1024;
    o.limitMs = 120000;
    const FloodResult r = runFlood(o);
    if (!r.error.empty() || r.commandLines != r.commandsSent || r.idleRssKb <= 0) {
        std::fprintf(stderr, "bench_sim_flood: %s (%llu of %llu command lines)\n",
                     r.error.empty() ? "lines missing" : r.error.c_str(),
                     static_cast<unsigned long long>(r.commandLines),
                     static_cast<unsigned long long>(r.commandsSent));
        return 1;
    }
    const auto mb = [](long kb) { return static_cast<double>(kb) / 1024.0; };
    std::printf("sim_flood: %llu commands in %.2f s; idle %.1f MB, peak %.1f MB, after %.1f MB\n",
                static_cast<unsigned long long>(r.commandsSent), r.seconds, mb(r.idleRssKb),
                mb(r.peakRssKb), mb(r.afterRssKb));
    std::printf("ratio sim_flood_peak_rss %.3f target 1.5\n",
                static_cast<double>(r.peakRssKb) / static_cast<double>(r.idleRssKb));
    std::printf("ratio sim_flood_after_rss %.3f target 1.1\n",
                static_cast<double>(r.afterRssKb) / static_cast<double>(r.idleRssKb));
    return 0;
}
