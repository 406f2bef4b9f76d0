// A scene's recall against the bare link: 30 strings of two scenes through SceneRecall onto a
// real loopback listener, from the call to the last byte received, over the same 30 strings sent
// straight to the link with the same pauses between them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/benchstats.h"
#include "link/devicelink.h"
#include "model/scene.h"
#include "model/scenerecall.h"
#include "tests/support/loopbacklistener.h"

namespace {

using vexbench::median;

using Clock = std::chrono::steady_clock;
using vex::model::RecallStep;
// Both passes use this one gap, the recall as its argument to run and the bare loop as its sleep.
// Giving either side another value would make the ratio compare pauses instead of sending cost.
constexpr std::chrono::milliseconds kGap{2};
constexpr std::size_t kStrings = 30;

// Joins the recall plans of two scenes, in order, and cuts the result to kStrings. The scenes list
// 20 and 13 values, but recallPlan decides how many strings come of them, so after editing a value
// the joined plan must still reach 30 or the benchmark skips itself.
std::vector<RecallStep> thePlan() {
    using Values = std::vector<std::pair<std::string, std::string>>;
    const Values every = {{"display", "single screen"},
                          {"preview", "CV 1"},
                          {"main", "DVI"},
                          {"main-mode", "video"},
                          {"main-audio", "VGA"},
                          {"pip", "YPbPr 2"},
                          {"pip-mode", "audio"},
                          {"enlarge", "left picture to enlarge"},
                          {"pip-h-size", "100"},
                          {"pip-v-size", "1"},
                          {"pip-h-pos", "0"},
                          {"pip-v-pos", "99"},
                          {"border", "on"},
                          {"border-colour", "grey"},
                          {"resolution", "default"},
                          {"effect", "Fade-in Fade-out"},
                          {"speed", "1"},
                          {"mute-main", "on"},
                          {"mute-source", "off"},
                          {"mute-mic", "on"}};
    const Values more = {{"display", "PIP"},
                         {"preview", "DVI"},
                         {"main", "CV 2"},
                         {"main-mode", "video"},
                         {"main-audio", "Y/C 1"},
                         {"pip", "VGA"},
                         {"pip-h-size", "50"},
                         {"pip-v-size", "50"},
                         {"border", "off"},
                         {"resolution", "1920x1080"},
                         {"effect", "Zoom-in from Center"},
                         {"speed", "60"},
                         {"mute-mic", "off"}};
    std::vector<RecallStep> plan = vex::model::recallPlan(vex::model::readScene(every).scene);
    for (RecallStep& s : vex::model::recallPlan(vex::model::readScene(more).scene))
        plan.push_back(std::move(s));
    // The min lets resize only shorten. A plan that is too short keeps its real length, which the
    // caller's size check then catches, instead of being padded with empty steps.
    plan.resize(std::min(plan.size(), kStrings));
    return plan;
}

std::vector<double> ratios;

void BM_SceneRecallAgainstBareSends(benchmark::State& state) {
    const std::vector<RecallStep> plan = thePlan();
    if (plan.size() != kStrings) {
        state.SkipWithError("the plan is not 30 strings");
        return;
    }
    std::size_t bytes = 0;
    for (const RecallStep& s : plan) bytes += s.text.size();
    LoopbackListener peer{0, false};
    vex::DeviceLink link;
    if (!link.openClient("127.0.0.1", peer.portText()) || !link.startReader()) {
        state.SkipWithError("no loopback link");
        return;
    }
    // Running total over all passes, since the listener's byte count keeps growing on the one
    // connection. If a pass were 180 bytes, the first would wait for 180, the second for 360;
    // waiting for 180 again would return at once.
    std::size_t received = 0;
    const auto untilLastByte = [&](Clock::time_point start) {
        received += bytes;
        peer.waitForBytes(received);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto recall = [&] {
        const auto start = Clock::now();
        // Built after the clock starts, so the cost of setting up the recall counts against it.
        vex::model::SceneRecall r(plan, &link);
        r.run(kGap);
        return untilLastByte(start);
    };
    const auto bare = [&] {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < plan.size(); ++i) {
            // No pause before the first string: 30 strings make 29 pauses, so at least 58 ms of a
            // bare pass is sleep.
            if (i > 0) std::this_thread::sleep_for(kGap);
            link.sendCommand(plan[i].text);
        }
        return untilLastByte(start);
    };
    bool recallFirst = true;
    for (auto _ : state) {
        // a is whichever pass ran first and b the second; the two lines after the calls sort them
        // back into recall and bare.
        const double a = recallFirst ? recall() : bare();
        const double b = recallFirst ? bare() : recall();
        const double ours = recallFirst ? a : b;
        const double theirs = recallFirst ? b : a;
        recallFirst = !recallFirst;
        ratios.push_back(ours / theirs);
        // Manual time is given in seconds and covers both passes, so the time the library reports
        // is that of a pair, not of one recall.
        state.SetIterationTime(a + b);
    }
    link.closeLink();
}

}  // namespace

// An odd count gives the median a true middle, the 11th of 21 sorted ratios.
BENCHMARK(BM_SceneRecallAgainstBareSends)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays empty when the benchmark skipped itself before its loop or a command-line filter left
    // it out; median would then give 0, which would read as a perfect ratio.
    if (ratios.empty()) {
        std::printf("bench_scene_recall: a run was incomplete\n");
        return 1;
    }
    // Ratio: a 30-string recall, call to last byte at the listener, over 30 bare sends with the
    // same 2 ms pauses (median of paired runs; lower is better). The plan and the sender add
    // next to nothing to the pauses.
    std::printf("ratio scene_recall %.3f target 1.2\n", median(ratios));
    return 0;
}
