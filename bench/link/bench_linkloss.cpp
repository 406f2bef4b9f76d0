// How soon the link tells that the device is gone: from the device's end of the connection to
// the lost handler. loss_orderly: the device hangs up (median of 25, target 100 ms). loss_silent:
// the device falls silent, its link cut in a network namespace (target 15 s; needs root, as
// inside scripts/netns-run). Prints "ratio NAME VALUE target 1.0", VALUE = time / target.
// Plain C++: arguments (e.g. --benchmark_color=false from scripts/bench) are ignored.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "link/devicelink.h"
#include "link/linkerror.h"
#include "tests/support/isolatedhost.h"
#include "tests/support/loopbacklistener.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOrderlyTargetMs = 100;
constexpr double kSilentTargetMs = 15000;
constexpr int kOrderlyRuns = 25;

// Milliseconds from the device's end (done by `end`) to the lost handler; < 0 on failure.
template <typename End>
double timeLoss(LoopbackListener& device, const std::string& host, End end, vex::LinkError expected,
                std::chrono::seconds limit) {
    vex::DeviceLink link;
    std::mutex lock;
    std::condition_variable told;
    bool lost = false;
    vex::LinkError reason = vex::LinkError::None;
    Clock::time_point lostAt;
    link.setLostHandler([&](vex::LinkError r) {
        std::lock_guard<std::mutex> g(lock);
        lostAt = Clock::now();
        reason = r;
        lost = true;
        told.notify_all();
    });
    const int accepted = device.acceptedCount();
    const std::size_t had = device.byteCount();
    if (!link.openClient(host, device.portText()) || !link.startReader() ||
        !device.waitForAccepted(accepted + 1) || link.sendCommand("01*08!") != 6) {
        return -1;
    }
    device.waitForBytes(had + 6);
    if (device.byteCount() < had + 6) return -1;
    const Clock::time_point start = Clock::now();
    end();
    std::unique_lock<std::mutex> g(lock);
    if (!told.wait_for(g, limit, [&] { return lost; }) || reason != expected) return -1;
    return std::chrono::duration<double, std::milli>(lostAt - start).count();
}

}  // namespace

int main() {
    int status = 0;

    LoopbackListener device;
    std::vector<double> runs;
    for (int i = 0; i < kOrderlyRuns; ++i) {
        const double ms = timeLoss(
            device, "127.0.0.1", [&] { device.closeConnections(); }, vex::LinkError::ClosedByDevice,
            std::chrono::seconds(5));
        if (ms < 0) break;
        runs.push_back(ms);
    }
    if (runs.size() == kOrderlyRuns) {
        std::sort(runs.begin(), runs.end());
        const double median = runs[runs.size() / 2];
        std::printf("loss_orderly: median %.3f ms, max %.3f ms of %d\n", median, runs.back(),
                    kOrderlyRuns);
        std::printf("ratio loss_orderly %.4f target 1.0\n", median / kOrderlyTargetMs);
    } else {
        std::fprintf(stderr, "bench_linkloss: the orderly close was not reported\n");
        status = 1;
    }

    IsolatedHost host;
    if (!host.isValid()) {
        std::fprintf(stderr,
                     "bench_linkloss: no isolated host (run as root in scripts/netns-run)\n");
        return 1;
    }
    LoopbackListener silent(LoopbackListener::ListeningSocket{host.listen()});
    const double ms = timeLoss(
        silent, host.address(), [&] { host.cut(); }, vex::LinkError::NoAnswer,
        std::chrono::seconds(30));
    if (ms < 0) {
        std::fprintf(stderr, "bench_linkloss: the silent death was not reported\n");
        return 1;
    }
    std::printf("loss_silent: %.0f ms\n", ms);
    std::printf("ratio loss_silent %.4f target 1.0\n", ms / kSilentTargetMs);
    return status;
}
