// Repainting the real control pages against one block copy of a 560 x 480 page background: the
// whole page as it is (a new page shown, a window uncovered), and the page after one button's
// face changed (the pointer entering or leaving it), which repaints that button's rectangle.
// Every page is measured from its picture, and once more without it (setCached(false)) for
// comparison; each ratio is the slowest page's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPointingDevice>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/controlpage.h"
#include "pages/core/pagetable.h"
#include "skin/skinbutton.h"

namespace {

constexpr QSize kPageSize(560, 480);

// A page on a window of its own, at the background's size, its artwork loaded and painted once.
struct PreparedPage {
    PreparedPage(const vex::PageDef& def, bool cached)
        : page(new ControlPage(def, nullptr, &host)) {
        host.resize(kPageSize);
        page->setGeometry(QRect(QPoint(0, 0), kPageSize));
        page->setCached(cached);
        page->show();
        host.show();
        // The largest face: the costliest one to change.
        for (const vex::ButtonDef& b : def.buttons) {
            SkinButton* candidate = page->button(b.id);
            const auto area = [](const QWidget* w) { return w->width() * w->height(); };
            if (!face || area(candidate) > area(face)) face = candidate;
        }
    }
    // The pointer enters the face or leaves it again.
    void toggleHover() {
        if (face->isHovering()) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(face, &leave);
        } else {
            const QPointF at(face->width() / 2.0, face->height() / 2.0);
            QEnterEvent enter(at, at, face->mapToGlobal(at),
                              QPointingDevice::primaryPointingDevice());
            QApplication::sendEvent(face, &enter);
        }
    }

    QWidget host;
    ControlPage* page;
    SkinButton* face = nullptr;
};

std::vector<std::unique_ptr<PreparedPage>> s_pages;  // per page: cached, then uncached
QImage* s_target = nullptr;
QImage s_background;

void BM_FullRepaint(benchmark::State& state, PreparedPage* p) {
    for (auto _ : state) {
        p->page->render(s_target);
        benchmark::DoNotOptimize(s_target->constBits());
    }
}

void BM_OneFace(benchmark::State& state, PreparedPage* p) {
    const QRect r = p->face->geometry();
    for (auto _ : state) {
        p->toggleHover();
        p->page->render(s_target, r.topLeft(), QRegion(r));
        benchmark::DoNotOptimize(s_target->constBits());
    }
}

void BM_BlitPage(benchmark::State& state) {
    for (auto _ : state) {
        QPainter painter(s_target);
        painter.drawImage(0, 0, s_background);
        painter.end();
        benchmark::DoNotOptimize(s_target->constBits());
    }
}

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// Short repetitions of all, interleaved (see main), compared by their fastest run: on a busy
// machine interference only ever adds time.
void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)
        ->MinTime(0.02)
        ->Repetitions(15)
        ->ComputeStatistics("min", fastest);
}

class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                // "BM_OneFace/signal/min_time:..." -> "BM_OneFace/signal"
                const std::string& name = run.run_name.function_name;
                times[name.substr(0, name.find("/min_time"))] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    QImage target(kPageSize, QImage::Format_ARGB32_Premultiplied);
    s_target = &target;
    std::vector<std::string> names;
    for (const vex::PageDef* def : vex::allPages()) {
        names.push_back(def->name);
        for (const bool cached : {true, false}) {
            s_pages.push_back(std::make_unique<PreparedPage>(*def, cached));
            PreparedPage* p = s_pages.back().get();
            const std::string suffix = std::string(def->name) + (cached ? "" : "_uncached");
            benchmark::RegisterBenchmark(("BM_FullRepaint/" + suffix).c_str(), BM_FullRepaint, p)
                ->Apply(configure);
            benchmark::RegisterBenchmark(("BM_OneFace/" + suffix).c_str(), BM_OneFace, p)
                ->Apply(configure);
        }
    }
    benchmark::RegisterBenchmark("BM_BlitPage", BM_BlitPage)->Apply(configure);
    QApplication::processEvents();
    // First paints and the first hover face outside the measurement.
    for (auto& p : s_pages) {
        p->page->render(&target);
        p->toggleHover();
        p->page->render(&target);
        p->toggleHover();
    }
    s_background = s_pages.front()->page->background();

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    s_pages.clear();  // the widgets go before the application

    const double blit = recorder.times["BM_BlitPage"];
    double full = 0, oneFace = 0;
    for (const std::string& name : names) {
        const double f = recorder.times["BM_FullRepaint/" + name];
        const double o = recorder.times["BM_OneFace/" + name];
        const double fu = recorder.times["BM_FullRepaint/" + name + "_uncached"];
        const double ou = recorder.times["BM_OneFace/" + name + "_uncached"];
        if (f <= 0 || o <= 0 || fu <= 0 || ou <= 0 || blit <= 0) {
            std::fprintf(stderr, "bench_skin_repaint: missing measurements\n");
            return 1;
        }
        std::printf("page %s: full %.1f us (uncached %.1f), one face %.1f us (uncached %.1f)\n",
                    name.c_str(), f, fu, o, ou);
        full = std::max(full, f);
        oneFace = std::max(oneFace, o);
    }
    std::printf("ratio skin_repaint %.3f target 1.5\n", full / blit);
    std::printf("ratio skin_repaint_one_face %.3f target 0.5\n", oneFace / blit);
    return 0;
}
