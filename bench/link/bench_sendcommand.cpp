// 10,000 command strings through DeviceLink::sendCommand to a loopback peer that reads them,
// against the same bytes written with a bare send on a second connection to the same peer.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchstats.h"
#include "link/devicelink.h"
#include "tests/support/loopbacklistener.h"

namespace {

using vexbench::median;

constexpr int kCommands = 10000;

struct Fixture {
    LoopbackListener peer{0, false};
    vex::DeviceLink link;
    int bare = -1;
    std::vector<std::string> commands;

    Fixture() {
        const char* table[] = {"01*08!", "100*18!", "05*15!", "84*11!", "37*14!",
                               "21*03!", "09*07!",  "33*14!", "99*16!", "00*20!"};
        for (int i = 0; i < kCommands; ++i) {
            commands.emplace_back(table[i % 10]);
        }
        if (!link.openClient("127.0.0.1", peer.portText()) || !link.startReader()) return;
        bare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(peer.port());
        if (::connect(bare, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(bare);
            bare = -1;
        }
    }
    ~Fixture() {
        if (bare >= 0) ::close(bare);
        link.closeLink();
    }
};

Fixture* g_fixture = nullptr;

struct Samples {
    std::vector<double> bare;
    std::vector<double> ours;
    std::vector<double> ratio;
};
Samples g_samples;

double sendAll(bool bare) {
    const auto start = std::chrono::steady_clock::now();
    if (bare) {
        for (const auto& c : g_fixture->commands) {
            benchmark::DoNotOptimize(::send(g_fixture->bare, c.data(), c.size(), MSG_NOSIGNAL));
        }
    } else {
        for (const auto& c : g_fixture->commands) g_fixture->link.sendCommand(c);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One iteration sends the commands once each way, back to back, the order turning every
// iteration; the ratio is the median of the iterations' own ratios. The load of other work on
// the machine and the changing pace of loopback TCP (how often a small send goes out at once
// rather than waiting behind the last one's acknowledgement) then hit both alike.
void BM_SendCommandAgainstBareSend(benchmark::State& state) {
    g_samples = {};
    bool bareFirst = true;
    for (auto _ : state) {
        const double first = sendAll(bareFirst);
        const double second = sendAll(!bareFirst);
        const double bare = bareFirst ? first : second;
        const double ours = bareFirst ? second : first;
        bareFirst = !bareFirst;
        g_samples.bare.push_back(bare);
        g_samples.ours.push_back(ours);
        g_samples.ratio.push_back(ours / bare);
        state.SetIterationTime((bare + ours) / 1000.0);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kCommands);
    state.counters["bare_ms"] = median(g_samples.bare);
    state.counters["sendcommand_ms"] = median(g_samples.ours);
}

}  // namespace

// A fixed count of short iterations rather than a few long repetitions: medians of many pairs,
// as other builds share the machine.
BENCHMARK(BM_SendCommandAgainstBareSend)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(61);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    if (fixture.bare < 0 || !fixture.link.isOpen()) {
        std::fprintf(stderr, "bench_sendcommand: no loopback peer\n");
        return 1;
    }
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    const double ratio = median(g_samples.ratio);
    std::printf("bare send %.2f ms, sendCommand %.2f ms per %d commands (medians of %zu pairs)\n",
                median(g_samples.bare), median(g_samples.ours), kCommands, g_samples.ratio.size());
    std::printf("ratio sendcommand %.3f target 1.5\n", ratio);
    g_fixture = nullptr;
    return 0;
}
