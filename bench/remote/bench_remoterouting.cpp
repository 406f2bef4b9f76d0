// The routing line, end to end on loopback: a real mouse press on an input button of the window's
// Signal page, through the pages' sink as the main window has it (a SentModelSink in front of the
// device link, whose change callback gives the remote the new routing line), the remote's
// WebSocket and headless Chromium, until the browser's routing line shows the new text (the first
// animation frame after the text changed). Median over kPresses presses. Prints
// "ratio remote_routing_line VALUE target 1.0" with VALUE = median ms / 50.
// Plain C++ with Qt: arguments of the benchmark library (--benchmark_color=...) are ignored.

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/benchstats.h"
#include "model/routingline.h"
#include "model/sentmodelsink.h"
#include "pages/controlpage.h"
#include "pages/core/pagetable.h"
#include "remote/webremote.h"
#include "skin/skinbutton.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagehost.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/remote/webdriver.h"

namespace {

using vexbench::median;
using vexbench::printRatio;
using vexbench::wallMs;

constexpr int kPresses = 50;
constexpr double kTargetMs = 50;

// What the window does with the routing line: the sink's callback hands the new text on.
struct RoutingFeed {
    vex::model::SentModelSink* sink;
    WebRemote* remote;
    static void changed(void* self) {
        auto* feed = static_cast<RoutingFeed*>(self);
        feed->remote->setRoutingText(
            QString::fromStdString(vex::model::routingLine(feed->sink->model())));
    }
};

// Keeps, in the page, each text the routing line shows: when the text changed and when the
// next frame was drawn with it.
constexpr const char* kWatchScript =
    "window.__shown = [];"
    "const e = document.getElementById('routing');"
    "new MutationObserver(() => {"
    "  const entry = {text: e.textContent, changed: performance.timeOrigin + performance.now()};"
    "  window.__shown.push(entry);"
    "  requestAnimationFrame(() => { entry.frame = performance.timeOrigin + performance.now(); });"
    "}).observe(e, {childList: true, characterData: true, subtree: true});"
    "return true;";

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!WebDriver::available()) {
        std::fprintf(stderr, "needs the Debian packages chromium and chromium-driver\n");
        printRatio("remote_routing_line", 0, false);
        return 1;
    }

    LinkCapture device;
    if (!device.open()) {
        std::fprintf(stderr, "no loopback device\n");
        printRatio("remote_routing_line", 0, false);
        return 1;
    }
    vex::model::SentModelSink sink(&device.link());
    WebRemote remote;
    RoutingFeed feed{&sink, &remote};
    sink.setChangedCallback(&RoutingFeed::changed, &feed);

    PageHost window(&sink, static_cast<const vex::PageDef*>(nullptr));
    window.show();
    ControlPage* signal = window.page(vex::kSignalPage);
    window.showPage(signal);
    QCoreApplication::processEvents();
    remote.setPages(window.pages());
    remote.setLinkLook(RemoteSurface::LinkLook::Connected);
    remote.setRoutingText(QString::fromStdString(vex::model::routingLine(sink.model())));
    if (!remote.start(QHostAddress(QHostAddress::LocalHost), 0)) {
        std::fprintf(stderr, "the remote did not start: %s\n", qPrintable(remote.errorString()));
        printRatio("remote_routing_line", 0, false);
        return 1;
    }

    WebDriver browser;
    if (!browser.startDriver() || !browser.newSession(QSize(1024, 768), false) ||
        !browser.navigate(remote.url().toString() + "#signal") ||
        !browser.waitFor("document.body.dataset.connected === '1' && "
                         "document.getElementById('routing').textContent.startsWith('sent:')") ||
        !browser.execute(QString::fromLatin1(kWatchScript)).toBool()) {
        std::fprintf(stderr, "browser: %s\n", qPrintable(browser.error()));
        printRatio("remote_routing_line", 0, false);
        return 1;
    }

    // Video to MAIN; then each press switches another input there, so the line changes each time.
    std::vector<const vex::ButtonDef*> inputs;
    for (const vex::ButtonDef& b : vex::kSignalPage.buttons)
        if (b.kind == vex::ButtonKind::StateDependent) inputs.push_back(&b);
    for (int id : {1018, 1022}) {
        QWidget* face = signal->button(id);
        const QPoint at = face->mapTo(face->window(), face->rect().center());
        QTest::mouseClick(face->window()->windowHandle(), Qt::LeftButton, {}, at);
    }

    std::vector<double> pressedAt;
    std::vector<QString> expected;
    bool ok = !inputs.empty();
    for (int i = 0; ok && i < kPresses; ++i) {
        QWidget* face = signal->button(inputs[i % inputs.size()]->id);
        const QPoint at = face->mapTo(face->window(), face->rect().center());
        const QString before = remote.routingText();
        const double t0 = wallMs();
        QTest::mousePress(face->window()->windowHandle(), Qt::LeftButton, {}, at);
        pressedAt.push_back(t0);
        QTest::mouseRelease(face->window()->windowHandle(), Qt::LeftButton, {}, at);
        expected.push_back(remote.routingText());
        if (expected.back() == before) {
            std::fprintf(stderr, "press %d: the routing line did not change\n", i);
            ok = false;
            break;
        }
        // Shown and drawn before the next press.
        ok = browser.waitFor(QStringLiteral("window.__shown.length > %1 && "
                                            "window.__shown[%1].frame !== undefined")
                                 .arg(i));
        if (!ok) std::fprintf(stderr, "press %d: %s\n", i, qPrintable(browser.error()));
    }
    const QJsonArray shown = browser.execute("return window.__shown;").toArray();
    std::vector<double> frameMs, changedMs;
    for (qsizetype i = 0; ok && i < qsizetype(pressedAt.size()); ++i) {
        const QJsonObject entry = shown.at(i).toObject();
        if (entry["text"].toString() != expected[i]) {
            std::fprintf(stderr, "press %lld: \"%s\" shown, \"%s\" expected\n", (long long)i,
                         qPrintable(entry["text"].toString()), qPrintable(expected[i]));
            ok = false;
            break;
        }
        changedMs.push_back(entry["changed"].toDouble() - pressedAt[i]);
        frameMs.push_back(entry["frame"].toDouble() - pressedAt[i]);
    }
    ok = ok && frameMs.size() == std::size_t(kPresses) && shown.size() == kPresses;
    const double m = median(frameMs);
    std::printf(
        "press to routing line: median %.3f ms to the frame that shows it, %.3f ms to the text "
        "(%zu presses)\n",
        m, median(changedMs), frameMs.size());
    printRatio("remote_routing_line", m / kTargetMs, ok);
    browser.endSession();
    remote.stop();
    return ok ? 0 : 1;
}
