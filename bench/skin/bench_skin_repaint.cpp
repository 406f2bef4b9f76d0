// Repainting a page of image buttons against one block copy of the page background.
// The page paints the way the control pages do: its background image in its own paint event,
// then each button draws its face over the page's pixels.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin/skinbutton.h"

namespace {

// Opaque and 560 x 480 like the page and the target in main, so drawing it at 0, 0 covers them
// without scaling.
QImage pageBackground() {
    QImage image(560, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(116 - y / 5, 190 - y / 3, 255 - y / 3 + (x & 7)));
        }
    }
    return image;
}

// A pill-shaped translucent face like the panel's, 98 x 44.
QImage pillFace() {
    QImage image(98, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(255, 255, 255, 80));
    // The radius 19 is half the height 38, so the ends are full semicircles. The 2-wide pen adds 1
    // on each side: 1.5 to 95.5 across and 1.5 to 41.5 down, inside the image.
    painter.drawRoundedRect(QRectF(2.5, 2.5, 92, 38), 19, 19);
    painter.end();
    return image;
}

class Page : public QWidget {
public:
    Page() {
        // Qt may skip erasing the widget first; this holds only because paintEvent covers every
        // pixel.
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(560, 480);
        m_background = pageBackground();
        const QImage face = pillFace();
        for (int i = 0; i < 20; ++i) {
            auto* button = new SkinButton(this);
            // Four columns by five rows. The last button, i = 19, starts at 400, 370 and ends at
            // 496, 411, inside the page; the 120 and 80 steps keep neighbours from overlapping.
            button->setGeometry(40 + (i % 4) * 120, 50 + (i / 4) * 80, 96, 41);
            button->setFaceImage(face);
        }
    }
    const QImage& background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, m_background);
    }

private:
    QImage m_background;
};

Page* s_page = nullptr;
QImage* s_target = nullptr;

void BM_SkinRepaint(benchmark::State& state) {
    for (auto _ : state) {
        // Paints the page and its child buttons synchronously, so the whole repaint falls inside
        // the iteration.
        s_page->render(s_target);
        benchmark::DoNotOptimize(s_target->constBits());
    }
}

void BM_BlitPage(benchmark::State& state) {
    const QImage& background = s_page->background();
    for (auto _ : state) {
        // Opened and ended in each iteration, so the painter's set-up counts as part of the copy.
        QPainter painter(s_target);
        painter.drawImage(0, 0, background);
        painter.end();
        benchmark::DoNotOptimize(s_target->constBits());
    }
}

double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// Short repetitions of both, interleaved (see main), compared by their fastest run: on a busy
// machine interference only ever adds time.
BENCHMARK(BM_SkinRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.04)
    ->Repetitions(25)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_BlitPage)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.04)
    ->Repetitions(25)
    ->ComputeStatistics("min", fastest);

// Prints like the console reporter and also keeps each benchmark's "min" aggregate, from which
// main forms the ratio.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                // Keyed by the bare function name, without the suffixes for minimum time and
                // repetitions, so main can look it up. Both benchmarks use microseconds, so the
                // units cancel in the ratio.
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed; a
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, so a flag given by the user is parsed later and can
    // override it.
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    auto page = std::make_unique<Page>();
    page->show();
    QApplication::processEvents();
    QImage target(560, 480, QImage::Format_ARGB32_Premultiplied);
    page->render(&target);  // first paint outside the measurement
    s_page = page.get();
    s_target = &target;

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    // A benchmark that did not run, for example because of a filter, reads as 0 here and is caught
    // below before the division.
    const double repaint = recorder.times["BM_SkinRepaint"];
    const double blit = recorder.times["BM_BlitPage"];
    if (repaint <= 0 || blit <= 0) {
        std::fprintf(stderr, "bench_skin_repaint: missing measurements\n");
        return 1;
    }
    std::printf("ratio skin_repaint %.3f target 2.0\n", repaint / blit);
    return 0;
}
