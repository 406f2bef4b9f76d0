// The model of what commands told the device: its apply rate over the whole vocabulary, and a
// press through the panel's sink (link plus model) against the bare link to the same peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bench/benchstats.h"
#include "link/devicelink.h"
#include "model/devicemodel.h"
#include "model/sentmodelsink.h"
#include "pages/core/vocabulary.h"
#include "tests/support/loopbacklistener.h"

namespace {

using vexbench::median;

using Clock = std::chrono::steady_clock;

// Every string the pages send, in vocabulary order, repeated to about a million commands.
const std::vector<std::string>& theCommands() {
    static const std::vector<std::string> commands = [] {
        std::vector<std::string> one;
        for (const vex::VocabularyItem& item : vex::vocabulary()) one.push_back(item.command);
        std::vector<std::string> all;
        while (all.size() < 1000000) all.insert(all.end(), one.begin(), one.end());
        return all;
    }();
    return commands;
}

double bestApply = std::numeric_limits<double>::max();  // seconds for theCommands() once

void BM_ModelApply(benchmark::State& state) {
    const auto& commands = theCommands();
    std::vector<std::string_view> views(commands.begin(), commands.end());
    std::size_t known = 0;
    for (auto _ : state) {
        vex::model::DeviceModel model;
        std::size_t k = 0;
        const auto start = Clock::now();
        for (std::string_view c : views) k += model.apply(c) ? 1 : 0;
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(model);
        if (k == views.size()) bestApply = std::min(bestApply, t);
        known += k;
        state.SetIterationTime(t);
    }
    state.counters["commands_per_second"] =
        benchmark::Counter(static_cast<double>(known), benchmark::Counter::kIsRate);
}

// The sink on the press path: the same commands through DeviceLink::sendCommand and through
// SentModelSink::sendCommand in front of the same link, back to back, the order turning every
// iteration; the ratio is the median of the iterations' own ratios.
constexpr int kPresses = 10000;
std::vector<double> sinkRatios;

void BM_SinkAgainstLink(benchmark::State& state) {
    LoopbackListener peer{0, false};
    vex::DeviceLink link;
    if (!link.openClient("127.0.0.1", peer.portText()) || !link.startReader()) {
        state.SkipWithError("no loopback link");
        return;
    }
    vex::model::SentModelSink sink(&link);
    const auto& commands = theCommands();
    const auto sendAll = [&](vex::CommandSink& to) {
        const auto start = Clock::now();
        for (int i = 0; i < kPresses; ++i) to.sendCommand(commands[static_cast<std::size_t>(i)]);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    bool linkFirst = true;
    for (auto _ : state) {
        const double first = sendAll(linkFirst ? static_cast<vex::CommandSink&>(link) : sink);
        const double second = sendAll(linkFirst ? static_cast<vex::CommandSink&>(sink) : link);
        const double bare = linkFirst ? first : second;
        const double ours = linkFirst ? second : first;
        linkFirst = !linkFirst;
        sinkRatios.push_back(ours / bare);
        state.SetIterationTime(bare + ours);
    }
    benchmark::DoNotOptimize(sink.model());
    link.closeLink();
}

}  // namespace

BENCHMARK(BM_ModelApply)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SinkAgainstLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);

int main(int argc, char** argv) {
    theCommands();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestApply == std::numeric_limits<double>::max() || sinkRatios.empty()) {
        std::printf("bench_model_apply: a run was incomplete\n");
        return 1;
    }
    const double rate = static_cast<double>(theCommands().size()) / bestApply;
    std::printf("rate model_apply_commands_per_second %.0f target 10000000\n", rate);
    // Ratio: 10,000,000 commands per second over the measured apply rate (best run; lower is
    // better). At or under 1.0 the model applies at least ten million commands a second.
    std::printf("ratio model_apply_rate %.3f target 1.0\n", 1e7 / rate);
    // Ratio: a press through the panel's sink over the same press straight to the link (median
    // of paired runs; lower is better). The model adds no allocation and no lock: within noise.
    std::printf("ratio model_sink_sendcommand %.3f target 1.1\n", median(sinkRatios));
    return 0;
}
