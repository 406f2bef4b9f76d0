// 100 slider positions swept as change notifications on a real Preview page, each becoming a
// value command that SendCommand writes to the device link and a loopback peer reads, next to
// the same 100 strings written with a bare send() on a plain socket to the same peer.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "pages/PageHost.h"
#include "pages/Pages.h"
#include "skin/SliderCtrlEx.h"

namespace {

constexpr int kSlider = 1024;  // H-SIZE: values 1 to 100, the widest strings
constexpr int kPositions = 100;

LoopbackPeer* g_peer = nullptr;
CPageDlg* g_page = nullptr;
std::vector<std::string> g_strings;  // what the sweep sends, for the bare baseline
size_t g_bytes = 0;

void SliderSweep(benchmark::State& state) {
    CSliderCtrlEx* slider = g_page->Slider(kSlider);
    for (auto _ : state) {
        for (int p = 0; p < kPositions; ++p) {
            slider->SetPos(p);
            g_page->OnSliderNotify(kSlider);
        }
        const std::string got = g_peer->Read(g_bytes);
        if (got.size() != g_bytes) state.SkipWithError("the peer did not get every string");
    }
}

// The same sweep through the page logic alone, with positions kept in memory: what the widgets
// add shows as the difference to SliderSweep.
void LogicSweep(benchmark::State& state) {
    vex::SliderPositions positions(vex::kPreviewPage);
    vex::PageLogic logic(vex::kPreviewPage, &positions);
    for (auto _ : state) {
        for (int p = 0; p < kPositions; ++p) {
            positions.SetSliderPos(kSlider, p);
            logic.OnSliderNotify(kSlider);
        }
        const std::string got = g_peer->Read(g_bytes);
        if (got.size() != g_bytes) state.SkipWithError("the peer did not get every string");
    }
}

int g_bareFd = -1;
int g_barePeerFd = -1;

void BareSend(benchmark::State& state) {
    std::string buf(g_bytes, '\0');
    for (auto _ : state) {
        for (const std::string& s : g_strings)
            if (::send(g_bareFd, s.data(), s.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(s.size()))
                state.SkipWithError("send failed");
        size_t got = 0;
        while (got < g_bytes) {
            const ssize_t n = ::recv(g_barePeerFd, buf.data() + got, g_bytes - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got != g_bytes) state.SkipWithError("the peer did not get every string");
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

    LoopbackPeer peer;
    if (!peer.Open()) {
        std::fprintf(stderr, "no loopback link\n");
        return 1;
    }
    g_peer = &peer;
    CPageHost host(&vex::kPreviewPage);
    g_page = host.Page(vex::kPreviewPage);
    host.show();
    host.ShowPage(g_page);
    QCoreApplication::processEvents();

    // One sweep to learn its strings; they are what the baseline writes.
    for (int p = 0; p < kPositions; ++p) {
        g_page->Slider(kSlider)->SetPos(p);
        g_page->OnSliderNotify(kSlider);
    }
    g_strings = peer.Take();
    for (const auto& s : g_strings) g_bytes += s.size();
    if (g_strings.size() != kPositions || g_strings.front() != "01*18!" ||
        g_strings.back() != "100*18!") {
        std::fprintf(stderr, "unexpected sweep: %zu strings\n", g_strings.size());
        return 1;
    }
    g_bareFd = peer.ConnectBare(g_barePeerFd);
    if (g_bareFd < 0) {
        std::fprintf(stderr, "no bare connection\n");
        return 1;
    }

    for (auto* b : {benchmark::RegisterBenchmark("slider_sweep/page", SliderSweep),
                    benchmark::RegisterBenchmark("slider_sweep/logic_only", LogicSweep),
                    benchmark::RegisterBenchmark("slider_sweep/bare_send", BareSend)})
        b->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.2);
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    ::close(g_bareFd);
    ::close(g_barePeerFd);
    peer.Close();

    const double page = reporter.realNs["slider_sweep/page"];
    const double bare = reporter.realNs["slider_sweep/bare_send"];
    if (page <= 0 || bare <= 0) {
        std::fprintf(stderr, "a benchmark did not run\n");
        return 1;
    }
    std::printf("ratio slider_sweep %.3f target 2.0\n", page / bare);
    return 0;
}
