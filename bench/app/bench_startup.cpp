// Start-up of the whole panel process, from spawn until pane 0 reports the connection to a
// loopback listener and the window has painted, against two Qt windows of the same size: a bare
// one that quits after its first paint, and one with a line of text in a QLabel in a QStatusBar
// that quits after the first paint of the text (it pays for the font system's first use, as the
// panel does and the bare window does not). The three run in turn, each first in its turn, on the
// offscreen platform, then on an X server when VEX_BENCH_X11_DISPLAY names one (scripts/bench
// starts an Xvfb for it). Peak memory of each process comes from wait4's rusage.
//
// Prints "ratio startup VALUE target 1.3" (median panel time / median bare time),
// "ratio startup_text VALUE target 1.05" (median panel time / median text window time) and
// "ratio startup_peak_memory VALUE target 1.5" (median peak RSS, panel / bare); on the X server
// the same time ratios as startup_x11 and startup_text_x11.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loopbacklistener.h"

extern char** environ;

namespace {

constexpr int kRuns = 41;  // rounds of all three
constexpr int kReadyTimeoutMs = 30000;

long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Sample {
    bool ok = false;
    double seconds = 0;
    long maxRssKb = 0;
    double cpuSeconds = 0;  // user + system time of the whole run, all threads, exit included
};

// The environment of a child: ours with the platform's variables replaced.
struct ChildEnvironment {
    std::vector<std::string> strings;
    std::vector<char*> pointers;

    ChildEnvironment(const std::string& platform, const std::string& display) {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("DISPLAY=")) continue;
            strings.emplace_back(entry);
        }
        strings.push_back("QT_QPA_PLATFORM=" + platform);
        if (!display.empty()) strings.push_back("DISPLAY=" + display);
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

// Runs one child in a fresh working folder; time from just before the spawn to its stamp.
Sample runChild(const char* path, int port, char** envp) {
    Sample s;
    char dir[] = "/tmp/vex-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return s;
    const std::string ini = std::string(dir) + "/option.ini";
    if (FILE* f = std::fopen(ini.c_str(), "w")) {
        std::fprintf(f, "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=%d\r\n", port);
        std::fclose(f);
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return s;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir);
    char* argv[] = {const_cast<char*>(path), nullptr};

    pid_t pid = -1;
    const long long start = nowNs();
    const int rc = ::posix_spawn(&pid, path, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    long long ready = 0;
    if (rc == 0) {
        std::string text;
        pollfd p{out[0], POLLIN, 0};
        while (text.find('\n') == std::string::npos && ::poll(&p, 1, kReadyTimeoutMs) > 0) {
            char buf[128];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        long long stamp = 0;
        if (std::sscanf(text.c_str(), "ready %lld", &stamp) == 1) ready = stamp;
        if (ready == 0) ::kill(pid, SIGKILL);
        int status = 0;
        rusage ru{};
        ::wait4(pid, &status, 0, &ru);
        s.maxRssKb = ru.ru_maxrss;
        s.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        s.ok = ready > start && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        s.seconds = static_cast<double>(ready - start) / 1e9;
    }
    ::close(out[0]);
    ::unlink(ini.c_str());
    ::rmdir(dir);
    return s;
}

struct Series {
    std::vector<double> seconds;
    std::vector<double> rss;
    std::vector<double> cpu;
    void add(const Sample& s) {
        seconds.push_back(s.seconds);
        rss.push_back(static_cast<double>(s.maxRssKb));
        cpu.push_back(s.cpuSeconds);
    }
};
// The device stand-in: accepts every connection and drops what it receives.
LoopbackListener* device = nullptr;

enum Child { Bare, Text, Panel, kChildren };
constexpr const char* kChildPaths[kChildren] = {VEX_BARE_CHILD, VEX_TEXT_CHILD, VEX_PANEL_CHILD};

// One platform's runs of the three children.
struct PlatformRuns {
    ChildEnvironment environment;
    Series series[kChildren];

    Sample run(Child child) {
        return runChild(kChildPaths[child], device->port(), environment.pointers.data());
    }
};

// The three take turns, each going first in every third round, so that a change in the
// machine's load touches every series alike. One round beforehand warms the caches for all.
void runRounds(benchmark::State& state, PlatformRuns& runs) {
    for (int c = 0; c < kChildren; ++c) runs.run(static_cast<Child>(c));
    int first = 0;
    for (auto _ : state) {
        Sample samples[kChildren];
        for (int i = 0; i < kChildren; ++i) {
            const auto child = static_cast<Child>((first + i) % kChildren);
            samples[child] = runs.run(child);
        }
        first = (first + 1) % kChildren;
        if (!samples[Bare].ok || !samples[Text].ok || !samples[Panel].ok) {
            state.SkipWithError("child did not become ready");
            break;
        }
        state.SetIterationTime(samples[Panel].seconds);
        for (int c = 0; c < kChildren; ++c) runs.series[c].add(samples[c]);
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest-rank quantile, for the spread.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The medians of one platform and its ratio lines; false without complete runs.
bool report(const PlatformRuns& runs, const char* platform, const char* suffix, bool withMemory) {
    const Series& bare = runs.series[Bare];
    const Series& text = runs.series[Text];
    const Series& panel = runs.series[Panel];
    const double bareTime = median(bare.seconds);
    const double textTime = median(text.seconds);
    const double bareRss = median(bare.rss);
    if (bareTime <= 0 || textTime <= 0 || bareRss <= 0 || panel.seconds.empty()) {
        std::fprintf(stderr, "bench_startup: no complete runs on %s\n", platform);
        return false;
    }
    std::printf("%s startup median: panel %.1f ms, text window %.1f ms, bare window %.1f ms\n",
                platform, median(panel.seconds) * 1e3, textTime * 1e3, bareTime * 1e3);
    std::printf(
        "%s startup quartiles: panel %.1f to %.1f ms, text window %.1f to %.1f ms, bare "
        "window %.1f to %.1f ms\n",
        platform, quantile(panel.seconds, 0.25) * 1e3, quantile(panel.seconds, 0.75) * 1e3,
        quantile(text.seconds, 0.25) * 1e3, quantile(text.seconds, 0.75) * 1e3,
        quantile(bare.seconds, 0.25) * 1e3, quantile(bare.seconds, 0.75) * 1e3);
    // The panel decodes and prepares fonts on helper threads: its processor time, not only
    // its wall time, is worth seeing.
    std::printf(
        "%s process CPU time median (whole run): panel %.1f ms, text window %.1f ms, bare "
        "window %.1f ms\n",
        platform, median(panel.cpu) * 1e3, median(text.cpu) * 1e3, median(bare.cpu) * 1e3);
    std::printf("%s peak RSS median: panel %.0f KiB, text window %.0f KiB, bare window %.0f KiB\n",
                platform, median(panel.rss), median(text.rss), bareRss);
    std::printf("ratio startup%s %.3f target 1.3\n", suffix, median(panel.seconds) / bareTime);
    std::printf("ratio startup_text%s %.3f target 1.05\n", suffix,
                median(panel.seconds) / textTime);
    if (withMemory)
        std::printf("ratio startup_peak_memory%s %.3f target 1.5\n", suffix,
                    median(panel.rss) / bareRss);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    LoopbackListener listener(0, false);
    if (!listener.isListening()) {
        std::perror("listener");
        return 1;
    }
    device = &listener;
    PlatformRuns offscreen{ChildEnvironment("offscreen", ""), {}};
    benchmark::RegisterBenchmark("BM_Startup",
                                 [&](benchmark::State& s) { runRounds(s, offscreen); })
        ->UseManualTime()
        ->Iterations(kRuns)
        ->Unit(benchmark::kMillisecond);
    // A real window system: the X server's round trips and the window's mapping count as well.
    const char* display = std::getenv("VEX_BENCH_X11_DISPLAY");
    std::unique_ptr<PlatformRuns> x11;
    if (display != nullptr && *display != '\0') {
        x11 = std::make_unique<PlatformRuns>(PlatformRuns{ChildEnvironment("xcb", display), {}});
        benchmark::RegisterBenchmark("BM_StartupX11",
                                     [&](benchmark::State& s) { runRounds(s, *x11); })
            ->UseManualTime()
            ->Iterations(kRuns)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool ok = report(offscreen, "offscreen", "", true);
    if (x11)
        ok = report(*x11, "x11", "_x11", false) && ok;
    else
        std::printf("x11: not run (VEX_BENCH_X11_DISPLAY names no X server)\n");
    return ok ? 0 : 1;
}
