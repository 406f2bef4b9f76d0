// 100 slider positions swept as change notifications on a real Preview page, each becoming a
// value command that the page's sink, the device link, writes to a loopback peer, next to the
// same 100 strings written with a bare send() on a plain socket to the same peer.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "skin/skinslider.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagehost.h"

namespace {

constexpr int kSlider = 1024;  // H-SIZE: values 1 to 100, the widest strings
constexpr int kPositions = 100;

// The timed runs' device side: a loopback listening socket whose connections the benchmark
// thread accepts and reads itself, as a device would. (LoopbackListener reads on a thread of its
// own; its wake-ups per segment would dominate both the sweep and the bare baseline.)
class DirectPeer {
public:
    DirectPeer() {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listenFd < 0 ||
            ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listenFd, 4) != 0 ||
            ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~DirectPeer() {
        for (int fd : {m_listenFd, m_linkFd, m_bareFd, m_barePeerFd})
            if (fd >= 0) ::close(fd);
    }
    DirectPeer(const DirectPeer&) = delete;
    DirectPeer& operator=(const DirectPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string portText() const { return std::to_string(m_port); }
    // The link's connection, once the link has connected.
    bool acceptLink() { return (m_linkFd = accept()) >= 0; }
    // A plain socket of the benchmark's own, connected and accepted.
    bool connectBare() {
        m_bareFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(m_port);
        if (m_bareFd < 0 ||
            ::connect(m_bareFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return false;
        return (m_barePeerFd = accept()) >= 0;
    }
    int bareFd() const { return m_bareFd; }
    // Reads exactly `count` bytes of the link's connection (waiting 5 s at most for each part).
    bool readLink(std::size_t count) {
        char buffer[4096];
        while (count > 0) {
            pollfd ready{m_linkFd, POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1) return false;
            const ssize_t n = ::recv(m_linkFd, buffer, std::min(count, sizeof buffer), 0);
            if (n <= 0) return false;
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // The same of the bare connection, with plain blocking reads.
    bool readBare(std::size_t count) {
        char buffer[4096];
        while (count > 0) {
            const ssize_t n = ::recv(m_barePeerFd, buffer, std::min(count, sizeof buffer), 0);
            if (n <= 0) return false;
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    int accept() {
        pollfd ready{m_listenFd, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) return -1;
        return ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int m_listenFd = -1;
    int m_linkFd = -1;
    int m_bareFd = -1;
    int m_barePeerFd = -1;
    std::uint16_t m_port = 0;
};

DirectPeer* g_devicePeer = nullptr;
vex::DeviceLink* g_link = nullptr;
ControlPage* g_sweptPage = nullptr;
std::vector<std::string> g_strings;  // what the sweep sends, for the bare baseline
std::size_t g_bytes = 0;             // their length in all

void sliderSweep(benchmark::State& state) {
    SkinSlider* slider = g_sweptPage->slider(kSlider);
    for (auto _ : state) {
        for (int p = 0; p < kPositions; ++p) {
            slider->setValue(p);
            g_sweptPage->sliderMoved(kSlider);
        }
        if (!g_devicePeer->readLink(g_bytes))
            state.SkipWithError("the peer did not get every string");
    }
}

// The same sweep through the page logic alone, with positions kept in memory: what the widgets
// add shows as the difference to sliderSweep.
void logicSweep(benchmark::State& state) {
    vex::SliderPositions positions(vex::kPreviewPage);
    vex::PageLogic logic(vex::kPreviewPage, &positions, g_link);
    for (auto _ : state) {
        for (int p = 0; p < kPositions; ++p) {
            positions.setSliderPosition(kSlider, p);
            logic.sliderMoved(kSlider);
        }
        if (!g_devicePeer->readLink(g_bytes))
            state.SkipWithError("the peer did not get every string");
    }
}

void bareSend(benchmark::State& state) {
    const int fd = g_devicePeer->bareFd();
    for (auto _ : state) {
        for (const std::string& s : g_strings)
            if (::send(fd, s.data(), s.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(s.size()))
                state.SkipWithError("send failed");
        if (!g_devicePeer->readBare(g_bytes))
            state.SkipWithError("the peer did not get every string");
    }
}

class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions: one slow repetition on a busy machine does not decide.
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate &&
                r.aggregate_name == "median")
                realNs[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> realNs;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // First to a listener that keeps every byte, to check what one sweep sends.
    LinkCapture capture;
    if (!capture.open()) {
        std::fprintf(stderr, "no loopback link\n");
        return 1;
    }
    vex::DeviceLink& link = capture.link();
    g_link = &link;
    PageHost host(&link, &vex::kPreviewPage);
    g_sweptPage = host.page(vex::kPreviewPage);
    host.show();
    host.showPage(g_sweptPage);
    QCoreApplication::processEvents();

    // One sweep to learn its strings; they are what the baseline writes.
    for (int p = 0; p < kPositions; ++p) {
        g_sweptPage->slider(kSlider)->setValue(p);
        g_sweptPage->sliderMoved(kSlider);
    }
    g_strings = capture.take();
    for (const auto& s : g_strings) g_bytes += s.size();
    if (g_strings.size() != kPositions || g_strings.front() != "01*18!" ||
        g_strings.back() != "100*18!") {
        std::fprintf(stderr, "unexpected sweep: %zu strings\n", g_strings.size());
        return 1;
    }

    // Then the same link, and a bare socket, to a peer that the benchmark thread reads.
    DirectPeer peer;
    g_devicePeer = &peer;
    link.closeLink();
    if (peer.port() == 0 || !link.openClient("127.0.0.1", peer.portText()) || !link.startReader() ||
        !peer.acceptLink()) {
        std::fprintf(stderr, "no loopback link to the peer\n");
        return 1;
    }
    if (!peer.connectBare()) {
        std::fprintf(stderr, "no bare connection\n");
        return 1;
    }

    for (auto* b : {benchmark::RegisterBenchmark("slider_sweep/page", sliderSweep),
                    benchmark::RegisterBenchmark("slider_sweep/logic_only", logicSweep),
                    benchmark::RegisterBenchmark("slider_sweep/bare_send", bareSend)})
        b->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.2);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    link.closeLink();

    const double page = reporter.realNs["slider_sweep/page"];
    const double bare = reporter.realNs["slider_sweep/bare_send"];
    if (page <= 0 || bare <= 0) {
        std::fprintf(stderr, "a benchmark did not run\n");
        return 1;
    }
    std::printf("ratio slider_sweep %.3f target 2.0\n", page / bare);
    return 0;
}
