// A host settings save (read, change, replace, flushed to disk) with the writers' lock, against
// the same save with the lock skipped, in the same run and the same folder.
// Prints "ratio settings_save_lock VALUE target 1.5" (median locked / median unlocked).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "settings/filereplace.h"
#include "settings/hostsettings.h"
#include "tests/support/tempfolder.h"

namespace {

TempFolder* g_folder = nullptr;

void save(benchmark::State& state) {
    vex::HostSettings settings;
    int round = 0;
    for (auto _ : state) {
        settings.hostPort = std::to_string(1000 + (++round % 1000));
        if (!settings.save(g_folder->iniPath())) state.SkipWithError("save failed");
    }
}

void BM_SaveWithLock(benchmark::State& state) {
    save(state);
}

void BM_SaveWithoutLock(benchmark::State& state) {
    vex::savetesting::setWriterLock(false);
    save(state);
    vex::savetesting::setWriterLock(true);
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

// Medians of many repetitions: each save waits for the disk, and other builds share it.
BENCHMARK(BM_SaveWithoutLock)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.2)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveWithLock)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.2)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // Interleave the repetitions of both, so that drift in the machine's load hits both alike.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    TempFolder folder;
    if (!folder.isValid() ||
        !folder.writeFile("option.ini", "; bench\n[Other]\nA=1\n[HostSet]\nHostIP=10.0.0.1\n")) {
        std::fprintf(stderr, "bench_settings_save: no scratch folder\n");
        return 1;
    }
    g_folder = &folder;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const double bare = recorder.times["BM_SaveWithoutLock"];
    const double ours = recorder.times["BM_SaveWithLock"];
    std::printf("ratio settings_save_lock %.3f target 1.5\n", bare > 0 ? ours / bare : 0.0);
    g_folder = nullptr;
    return 0;
}
