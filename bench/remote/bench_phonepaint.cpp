// A phone opening the web remote, on loopback: from the start of the navigation (the page's time
// origin) until the first frame that draws the touch layout's controls with the panel's WebSocket
// up, in headless Chromium at 390x844 with its CPU slowed down 4x (DevTools'
// Emulation.setCPUThrottlingRate) and its cache off. Median over kLoads loads. Prints
// "ratio phone_first_paint VALUE target 1.0" with VALUE = median ms / 300.
// Plain C++ with Qt: arguments of the benchmark library (--benchmark_color=...) are ignored.
#include <QApplication>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/benchstats.h"
#include "remote/webremote.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagehost.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/remote/webdriver.h"

namespace {

using vexbench::median;
using vexbench::printRatio;

constexpr int kLoads = 15;
constexpr double kTargetMs = 300;

// Runs in every new document before its own scripts: each animation frame checks whether the
// page is usable (a touch page shown with its buttons, the WebSocket open); the first such frame
// is the one that paints it.
constexpr const char* kWatchScript =
    "(() => {"
    "  const check = t => {"
    "    const b = document.body;"
    "    if (b && b.dataset.connected === '1' && "
    "        document.querySelector('.page.touch:not([hidden]) .btn')) {"
    "      window.__usable = t;"
    "      return;"
    "    }"
    "    requestAnimationFrame(check);"
    "  };"
    "  requestAnimationFrame(check);"
    "})();";

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!WebDriver::available()) {
        std::fprintf(stderr, "needs the Debian packages chromium and chromium-driver\n");
        printRatio("phone_first_paint", 0, false);
        return 1;
    }
    LinkCapture device;
    if (!device.open()) {
        std::fprintf(stderr, "no loopback device\n");
        printRatio("phone_first_paint", 0, false);
        return 1;
    }
    PageHost window(&device.link(), static_cast<const vex::PageDef*>(nullptr));
    WebRemote remote;
    remote.setPages(window.pages());
    remote.setLinkLook(RemoteSurface::LinkLook::Connected);
    remote.setStatusText(QStringLiteral("Connected to 127.0.0.1"));
    if (!remote.start(QHostAddress(QHostAddress::LocalHost), 0)) {
        std::fprintf(stderr, "the remote did not start: %s\n", qPrintable(remote.errorString()));
        printRatio("phone_first_paint", 0, false);
        return 1;
    }

    WebDriver browser;
    bool ok = browser.startDriver() && browser.newSession(QSize(390, 844), true) &&
              browser.navigate("about:blank");
    ok = ok && !browser.devTools("Network.enable", {}).isUndefined() &&
         !browser.devTools("Network.setCacheDisabled", {{"cacheDisabled", true}}).isUndefined() &&
         !browser
              .devTools("Page.addScriptToEvaluateOnNewDocument",
                        {{"source", QString::fromLatin1(kWatchScript)}})
              .isUndefined() &&
         !browser.devTools("Emulation.setCPUThrottlingRate", {{"rate", 4}}).isUndefined();
    if (!ok) std::fprintf(stderr, "browser: %s\n", qPrintable(browser.error()));

    std::vector<double> loads;
    for (int i = 0; ok && i < kLoads; ++i) {
        ok = browser.navigate("about:blank") &&
             browser.navigate(remote.url().toString() + "#signal") &&
             browser.waitFor("window.__usable !== undefined", 30000);
        if (!ok) {
            std::fprintf(stderr, "load %d: %s\n", i, qPrintable(browser.error()));
            break;
        }
        loads.push_back(browser.execute("return window.__usable;").toDouble());
    }
    ok = ok && loads.size() == std::size_t(kLoads);
    const double m = median(loads);
    std::printf(
        "phone page, navigation to the first frame with its controls: median %.1f ms, fastest "
        "%.1f ms, slowest %.1f ms (%zu loads, CPU 4x slower)\n",
        m, loads.empty() ? 0 : *std::min_element(loads.begin(), loads.end()),
        loads.empty() ? 0 : *std::max_element(loads.begin(), loads.end()), loads.size());
    printRatio("phone_first_paint", m / kTargetMs, ok);
    browser.endSession();
    remote.stop();
    return ok ? 0 : 1;
}
