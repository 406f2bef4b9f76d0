// Start-up of the whole panel process, from spawn until pane 0 reports the connection to a
// loopback listener and the window has painted, against a bare Qt window of the same size that
// quits after its first paint, both on the offscreen platform, run in alternation.
// Peak memory of each process comes from wait4's rusage.
//
// Prints "ratio startup VALUE target 1.3" (median panel time / median bare time) and
// "ratio startup_peak_memory VALUE target 1.5" (median peak RSS, panel / bare).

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
#include <string>
#include <vector>

#include "tests/support/loopbacklistener.h"

extern char** environ;

namespace {

constexpr int kRuns = 21;  // pairs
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

// Runs one child in a fresh working folder; time from just before the spawn to its stamp.
Sample runChild(const char* path, int port) {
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
    const int rc = ::posix_spawn(&pid, path, &actions, nullptr, argv, environ);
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
Series panelRuns, bareRuns;
// The device stand-in: accepts every connection and drops what it receives.
LoopbackListener* device = nullptr;

Sample run(const char* path) {
    return runChild(path, device->port());
}

// Panel and bare window alternate, each going first every other time, so that a change in the
// machine's load touches both series alike. One pair beforehand warms the caches for both.
void BM_Startup(benchmark::State& state) {
    run(VEX_BARE_CHILD);
    run(VEX_PANEL_CHILD);
    bool bareFirst = true;
    for (auto _ : state) {
        Sample bare, panel;
        if (bareFirst) {
            bare = run(VEX_BARE_CHILD);
            panel = run(VEX_PANEL_CHILD);
        } else {
            panel = run(VEX_PANEL_CHILD);
            bare = run(VEX_BARE_CHILD);
        }
        bareFirst = !bareFirst;
        if (!bare.ok || !panel.ok) {
            state.SkipWithError("child did not become ready");
            break;
        }
        state.SetIterationTime(panel.seconds);
        panelRuns.add(panel);
        bareRuns.add(bare);
    }
}
BENCHMARK(BM_Startup)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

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

}  // namespace

int main(int argc, char** argv) {
    // Both children draw on the offscreen platform: nothing here needs a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    LoopbackListener listener(0, false);
    if (!listener.isListening()) {
        std::perror("listener");
        return 1;
    }
    device = &listener;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bareTime = median(bareRuns.seconds);
    const double bareRss = median(bareRuns.rss);
    if (bareTime <= 0 || bareRss <= 0 || panelRuns.seconds.empty()) {
        std::fprintf(stderr, "bench_startup: no complete runs\n");
        return 1;
    }
    std::printf("startup median: panel %.1f ms, bare window %.1f ms\n",
                median(panelRuns.seconds) * 1e3, bareTime * 1e3);
    std::printf("startup quartiles: panel %.1f to %.1f ms, bare window %.1f to %.1f ms\n",
                quantile(panelRuns.seconds, 0.25) * 1e3, quantile(panelRuns.seconds, 0.75) * 1e3,
                quantile(bareRuns.seconds, 0.25) * 1e3, quantile(bareRuns.seconds, 0.75) * 1e3);
    // The panel decodes and prepares fonts on helper threads: its processor time, not only
    // its wall time, is worth seeing.
    std::printf("process CPU time median (whole run): panel %.1f ms, bare window %.1f ms\n",
                median(panelRuns.cpu) * 1e3, median(bareRuns.cpu) * 1e3);
    std::printf("peak RSS median: panel %.0f KiB, bare window %.0f KiB\n", median(panelRuns.rss),
                bareRss);
    std::printf("ratio startup %.3f target 1.3\n", median(panelRuns.seconds) / bareTime);
    std::printf("ratio startup_peak_memory %.3f target 1.5\n", median(panelRuns.rss) / bareRss);
    return 0;
}
