// Start-up of the whole panel process, from spawn until pane 0 reports the connection to a
// loopback listener and the window has painted, against a bare Qt window of the same size that
// quits after its first paint, both on the offscreen platform, run in alternation.
// Peak memory of each process comes from wait4's rusage.
//
// Prints "ratio startup VALUE target 1.3" (median panel time / median bare time) and
// "ratio startup_peak_memory VALUE target 1.5" (median peak RSS, panel / bare).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 21;  // pairs
constexpr int kReadyTimeoutMs = 30000;

long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The device stand-in: a loopback listener whose connections are accepted and dropped.
class Listener {
public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("listener");
            std::exit(1);
        }
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    int Port() const { return m_port; }
    void DropPending() {
        for (int c; (c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(c);
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct Sample {
    bool ok = false;
    double seconds = 0;
    long maxRssKb = 0;
    double cpuSeconds = 0;  // user + system time of the whole run, all threads, exit included
};

// Runs one child in a fresh working folder; time from just before the spawn to its stamp.
Sample RunChild(const char* path, int port) {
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
    const long long start = NowNs();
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
    void Add(const Sample& s) {
        seconds.push_back(s.seconds);
        rss.push_back(static_cast<double>(s.maxRssKb));
        cpu.push_back(s.cpuSeconds);
    }
};
Series g_panel, g_bare;
Listener* g_listener = nullptr;

Sample Run(const char* path) {
    const Sample s = RunChild(path, g_listener->Port());
    g_listener->DropPending();
    return s;
}

// Panel and bare window alternate, each going first every other time, so that a change in the
// machine's load touches both series alike. One pair beforehand warms the caches for both.
void BM_Startup(benchmark::State& state) {
    Run(VEX_BARE_CHILD);
    Run(VEX_PANEL_CHILD);
    bool bareFirst = true;
    for (auto _ : state) {
        Sample bare, panel;
        if (bareFirst) {
            bare = Run(VEX_BARE_CHILD);
            panel = Run(VEX_PANEL_CHILD);
        } else {
            panel = Run(VEX_PANEL_CHILD);
            bare = Run(VEX_BARE_CHILD);
        }
        bareFirst = !bareFirst;
        if (!bare.ok || !panel.ok) {
            state.SkipWithError("child did not become ready");
            break;
        }
        state.SetIterationTime(panel.seconds);
        g_panel.Add(panel);
        g_bare.Add(bare);
    }
}
BENCHMARK(BM_Startup)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest-rank quantile, for the spread.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    // Both children draw on the offscreen platform: nothing here needs a display.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Listener listener;
    g_listener = &listener;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bareTime = Median(g_bare.seconds);
    const double bareRss = Median(g_bare.rss);
    if (bareTime <= 0 || bareRss <= 0 || g_panel.seconds.empty()) {
        std::fprintf(stderr, "bench_startup: no complete runs\n");
        return 1;
    }
    std::printf("startup median: panel %.1f ms, bare window %.1f ms\n",
                Median(g_panel.seconds) * 1e3, bareTime * 1e3);
    std::printf("startup quartiles: panel %.1f to %.1f ms, bare window %.1f to %.1f ms\n",
                Quantile(g_panel.seconds, 0.25) * 1e3, Quantile(g_panel.seconds, 0.75) * 1e3,
                Quantile(g_bare.seconds, 0.25) * 1e3, Quantile(g_bare.seconds, 0.75) * 1e3);
    // The panel decodes and prepares fonts on helper threads: its processor time, not only
    // its wall time, is worth seeing.
    std::printf("process CPU time median (whole run): panel %.1f ms, bare window %.1f ms\n",
                Median(g_panel.cpu) * 1e3, Median(g_bare.cpu) * 1e3);
    std::printf("peak RSS median: panel %.0f KiB, bare window %.0f KiB\n", Median(g_panel.rss),
                bareRss);
    std::printf("ratio startup %.3f target 1.3\n", Median(g_panel.seconds) / bareTime);
    std::printf("ratio startup_peak_memory %.3f target 1.5\n", Median(g_panel.rss) / bareRss);
    return 0;
}
