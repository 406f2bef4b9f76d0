// 10,000 command strings through DeviceLink::sendCommand to a loopback peer that reads them,
// against the same bytes written with a bare send on a second connection to the same peer.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/devicelink.h"
#include "tests/support/loopbacklistener.h"

namespace {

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

void BM_SendCommand(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& c : g_fixture->commands) g_fixture->link.sendCommand(c);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}

void BM_BareSend(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& c : g_fixture->commands) {
            benchmark::DoNotOptimize(::send(g_fixture->bare, c.data(), c.size(), MSG_NOSIGNAL));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}

class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.aggregate_name == "median") {
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

// Medians of a few repetitions, as other builds share the machine.
BENCHMARK(BM_BareSend)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SendCommand)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // Interleave the repetitions of both, so that drift in the machine's load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Fixture fixture;
    if (fixture.bare < 0 || !fixture.link.isOpen()) {
        std::fprintf(stderr, "bench_sendcommand: no loopback peer\n");
        return 1;
    }
    g_fixture = &fixture;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const double bare = recorder.times["BM_BareSend"];
    const double ours = recorder.times["BM_SendCommand"];
    std::printf("ratio sendcommand %.3f target 1.5\n", bare > 0 ? ours / bare : 0.0);
    g_fixture = nullptr;
    return 0;
}
