// How soon the panel's status bar tells the truth about the link, and how soon it gets the link
// back: the real main window on the offscreen platform.
//   loss_orderly_status: the device hangs up -> pane 0 says lost (median of 15, target 100 ms).
//   loss_silent_status: the device falls silent, its link cut in a test host of its own -> pane 0
//     says lost (one run, target 15 s; needs root, as inside scripts/netns-run).
//   reconnect_after_return: the simulator, stopped, is started again on the same port during a
//     retry pause -> pane 0 says connected (median of 5, target the pause in progress + 200 ms);
//     reconnect_after_return_remaining measures the same against what was left of the pause.
//   close_during_hanging_connect: the window is closed while its connect to a host that never
//     answers hangs -> shut down and gone (median of 10, target 100 ms).
// Prints "ratio NAME VALUE target 1.0", VALUE = measured / target. Plain C++ with Qt: arguments
// (e.g. --benchmark_color=false from scripts/bench) are ignored.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "app/statustexts.h"
#include "tests/app/apptest.h"
#include "tests/support/isolatedhost.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testnetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOrderlyTargetMs = 100;
constexpr double kSilentTargetMs = 15000;
constexpr double kReturnSlackMs = 200;
constexpr double kCloseTargetMs = 100;
constexpr int kOrderlyRuns = 15;
constexpr int kReturnRuns = 5;
constexpr int kCloseRuns = 10;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void printRatio(const char* name, double value) {
    if (value < 0)
        std::printf("ratio %s FAILED target 1.0\n", name);
    else
        std::printf("ratio %s %.3f target 1.0\n", name, value);
    std::fflush(stdout);
}

// Turns the event loop until `done` holds or timeoutMs passed.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // bounds each wait for events
    tick.start(1);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void spinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// A scratch working folder with the option.ini given.
class Folder {
public:
    explicit Folder(const std::string& ini) { m_folder.writeFile("option.ini", ini); }
    bool isValid() const { return m_folder.isValid() && m_scope.isValid(); }

private:
    TempFolder m_folder;
    WorkingDirectoryScope m_scope{m_folder.path()};
};

std::string iniFor(const std::string& host, const std::string& port, bool autoReconnect) {
    return "[HostSet]\r\nHostIP=" + host + "\r\nHostPort=" + port + "\r\n" +
           (autoReconnect ? "AutoReconnect=1\r\n" : "");
}

// The main window and when pane 0 last showed each text.
class Panel {
public:
    Panel() {
        m_window = std::make_unique<MainWindow>();
        QObject::connect(m_window.get(), &MainWindow::paneTextChanged, m_window.get(),
                         [this](int pane, const QString& text) {
                             // The ticks of a countdown to the next retry are one text, shown
                             // from its first tick on.
                             const QString shown = apptest::withoutCountdown(text);
                             if (pane != 0 || shown == m_text) return;
                             m_text = shown;
                             m_at = Clock::now();
                         });
        m_window->show();
    }
    MainWindow& window() { return *m_window; }
    // Waits until pane 0 shows `text`; false when it did not in time. at: when it was set.
    bool waitFor(const QString& text, int timeoutMs, Clock::time_point* at = nullptr) {
        if (!spinUntil([&] { return m_text == text; }, timeoutMs)) return false;
        if (at != nullptr) *at = m_at;
        return true;
    }
    void close() { m_window.reset(); }

private:
    std::unique_ptr<MainWindow> m_window;
    QString m_text;
    Clock::time_point m_at;
};

// vex640-sim on 127.0.0.1:port; ready once it said it listens.
class Simulator {
public:
    bool start(int port) {
        m_proc.start(QStringLiteral(VEX_SIM_BINARY),
                     {QStringLiteral("--json"), QStringLiteral("--listen"),
                      QStringLiteral("127.0.0.1:%1").arg(port)});
        if (!m_proc.waitForStarted(5000)) return false;
        QByteArray line;
        while (!line.contains('\n')) {
            if (!m_proc.waitForReadyRead(5000)) return false;
            line += m_proc.readAllStandardOutput();
        }
        m_readyAt = Clock::now();
        m_port = QJsonDocument::fromJson(line.left(line.indexOf('\n')))
                     .object()
                     .value(QStringLiteral("port"))
                     .toInt();
        return m_port > 0;
    }
    int port() const { return m_port; }
    Clock::time_point readyAt() const { return m_readyAt; }
    void stop() {
        if (m_proc.state() == QProcess::NotRunning) return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
    ~Simulator() { stop(); }

private:
    QProcess m_proc;
    int m_port = 0;
    Clock::time_point m_readyAt;
};

const QString kHost = QStringLiteral("127.0.0.1");

double orderlyLoss() {
    LoopbackListener device;
    Folder folder(iniFor("127.0.0.1", device.portText(), false));
    if (!device.isListening() || !folder.isValid()) return -1;
    Panel panel;
    const QString connected = statusText(StatusText::Connected, kHost);
    const QString lost = statusText(StatusText::Lost, kHost);
    if (!panel.waitFor(connected, 5000) || !device.waitForAccepted(1)) return -1;
    std::vector<double> times;
    for (int run = 0; run < kOrderlyRuns; ++run) {
        const Clock::time_point start = Clock::now();
        device.closeConnections();
        Clock::time_point at;
        if (!panel.waitFor(lost, 5000, &at)) return -1;
        times.push_back(msBetween(start, at));
        panel.window().reconnect();
        if (!panel.waitFor(connected, 5000) || !device.waitForAccepted(run + 2)) return -1;
    }
    std::printf("loss_orderly_status: median %.1f ms, max %.1f ms\n", median(times),
                *std::max_element(times.begin(), times.end()));
    return median(times) / kOrderlyTargetMs;
}

double silentLoss() {
    IsolatedHost host;
    if (!host.isValid()) return -1;
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen()});
    Folder folder(iniFor(host.address(), device.portText(), false));
    if (!device.isListening() || !folder.isValid()) return -1;
    const QString address = QString::fromStdString(host.address());
    Panel panel;
    if (!panel.waitFor(statusText(StatusText::Connected, address), 5000)) return -1;
    const Clock::time_point start = Clock::now();
    if (!host.cut()) return -1;
    Clock::time_point at;
    if (!panel.waitFor(statusText(StatusText::Lost, address), 30000, &at)) return -1;
    const double ms = msBetween(start, at);
    std::printf("loss_silent_status: %.0f ms\n", ms);
    return ms / kSilentTargetMs;
}

// Both ratios: against the pause in progress, and against what was left of it.
std::pair<double, double> reconnectAfterReturn() {
    auto sim = std::make_unique<Simulator>();
    if (!sim->start(0)) return {-1, -1};
    const int port = sim->port();
    Folder folder(iniFor("127.0.0.1", std::to_string(port), true));
    if (!folder.isValid()) return {-1, -1};
    Panel panel;
    const QString connected = statusText(StatusText::Connected, kHost);
    const QString failed = statusText(StatusText::Failed, kHost);
    if (!panel.waitFor(connected, 5000)) return {-1, -1};
    std::vector<double> ratios, strict, times;
    for (int run = 0; run < kReturnRuns; ++run) {
        sim->stop();
        sim.reset();
        // The first retry finds nobody; the next pause runs.
        if (!panel.waitFor(failed, 5000)) return {-1, -1};
        // Back at a different moment of the pause each run.
        spinFor(100 + run * 1500 / kReturnRuns);
        sim = std::make_unique<Simulator>();
        if (!sim->start(port)) return {-1, -1};
        const Clock::time_point back = sim->readyAt();
        const double pause = panel.window().retryPauseMs();
        // What was left of the pause when the simulator was back.
        const double left = panel.window().retryRemainingMs() + msBetween(back, Clock::now());
        Clock::time_point at;
        if (pause <= 0 || !panel.waitFor(connected, 40000, &at)) return {-1, -1};
        const double ms = msBetween(back, at);
        times.push_back(ms);
        ratios.push_back(ms / (pause + kReturnSlackMs));
        strict.push_back(ms / (left + kReturnSlackMs));
        std::printf("reconnect_after_return: back after %.0f ms (pause %.0f ms, %.0f ms left)\n",
                    ms, pause, left);
    }
    return {median(ratios), median(strict)};
}

double closeDuringHangingConnect() {
    const std::string silent = silentHost();
    if (silent.empty()) return -1;
    Folder folder(iniFor(silent, "8889", true));
    if (!folder.isValid()) return -1;
    std::vector<double> times;
    for (int run = 0; run < kCloseRuns; ++run) {
        Panel panel;
        if (!panel.waitFor(statusText(StatusText::Connecting, QString::fromStdString(silent)),
                           5000))
            return -1;
        spinFor(200);
        const Clock::time_point start = Clock::now();
        panel.window().close();
        if (!spinUntil([&] { return panel.window().isShutDown(); }, 5000)) return -1;
        panel.close();
        times.push_back(msBetween(start, Clock::now()));
    }
    std::printf("close_during_hanging_connect: median %.1f ms, max %.1f ms\n", median(times),
                *std::max_element(times.begin(), times.end()));
    return median(times) / kCloseTargetMs;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    (void)argc;
    if (!insidePrivateNetwork())
        std::printf("bench_linktruth: not inside scripts/netns-run: the silent runs fail\n");
    const double orderly = orderlyLoss();
    const double silent = silentLoss();
    const auto [back, backStrict] = reconnectAfterReturn();
    const double close = closeDuringHangingConnect();
    printRatio("loss_orderly_status", orderly);
    printRatio("loss_silent_status", silent);
    printRatio("reconnect_after_return", back);
    printRatio("reconnect_after_return_remaining", backStrict);
    printRatio("close_during_hanging_connect", close);
    return orderly < 0 || silent < 0 || back < 0 || close < 0 ? 1 : 0;
}
