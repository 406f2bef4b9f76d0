// The web remote against the window, in one run on loopback:
// - press to wire: a press in headless Chromium (a pointer event on a served button) until its
//   bytes reach the device, against a real mouse press on the window's page until its bytes
//   do; medians over many presses. Prints "ratio remote_press VALUE target 1.0" with VALUE =
//   browser median / (2 x window median + 5 ms).
// - twenty WebSocket clients (on a thread of their own, opened one after another) pressing at
//   once: every command must arrive whole. Prints "ratio remote_clients_lost VALUE target 1.0",
//   VALUE = 1 + lost + cut.
// - the panel's extra memory with the remote on and five clients that loaded the pages and all
//   their images and pressed (a child process). Prints "ratio remote_memory VALUE target 1.0",
//   VALUE = extra MiB / 10.
// Plain C++ with Qt: arguments of the benchmark library (--benchmark_color=...) are ignored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchstats.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "pages/core/pagetable.h"
#include "remote/webremote.h"
#include "skin/skinbutton.h"
#include "tests/pages/pagehost.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/remote/webdriver.h"

namespace {

using vexbench::median;
using vexbench::printRatio;
using vexbench::wallMs;

// kPresses is the sample count for the window and for the browser; a run with fewer samples is
// reported as failed. The swarm's expected total is kClients x kClientPresses, here 2000 commands.
constexpr int kPresses = 200;
constexpr int kClients = 20;
constexpr int kClientPresses = 100;
constexpr int kMemoryClients = 5;

// Takes the resident size from the VmRSS line, which is in kB: 10240 becomes 10.0. The result is 0
// if the file does not open or has no such line.
double residentMiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lf kB", &kib) == 1) break;
    std::fclose(f);
    return kib / 1024;
}

// For looking into the memory figure: VEX_SMAPS=1 writes the mappings before and after.
void dumpSmaps(const char* path) {
    QFile in("/proc/self/smaps"), out(path);
    // The source is opened first, so an unreadable one leaves an existing output file untouched.
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
}

// The device: a loopback listener whose one connection a thread of its own reads, stamping
// each command with the wall clock the moment its bytes arrive.
class Device {
public:
    // Binds to port 0 so that the system picks a free port, then reads the choice back with
    // getsockname. If a step fails, m_port stays 0.
    Device() {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(m_listenFd, 1) == 0 &&
            ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~Device() {
        // The reader looks at the flag at least after each 50 ms poll, so the join is short. It
        // has to come before the close, or run() could still be using the descriptor.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
        ::close(m_listenFd);
    }
    std::string portText() const { return std::to_string(m_port); }
    // Called after the link has connected: the listen backlog holds the finished connection until
    // it is picked up here, for 5 s at most.
    bool accept() {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        m_fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (m_fd < 0) return false;
        // Started only once m_fd is set, which is why run() can read m_fd without the lock.
        m_thread = std::thread([this] { run(); });
        return true;
    }
    struct Arrival {
        double ms;
        std::string command;
    };
    // Everything that arrived since the last take; a trailing part without "!" stays.
    std::vector<Arrival> take() {
        // The lock covers m_arrivals and m_partial, which the reader thread fills while the main
        // thread polls and takes.
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_arrivals, {});
    }
    // Counts without consuming, so the number is relative to the last take(). Each phase therefore
    // empties the device before it waits for a count.
    std::size_t count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_arrivals.size();
    }
    // Text left here after the traffic has ended is a command whose closing "!" never came.
    std::string rest() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_partial;
    }

private:
    void run() {
        char buffer[65536];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Stamped before the lock is requested, so waiting for a take() or count() on the main
            // thread does not add to the latency. All commands completed by one recv share this
            // time.
            const double at = wallMs();
            if (n <= 0) return;
            std::lock_guard<std::mutex> lock(m_lock);
            for (ssize_t i = 0; i < n; ++i) {
                // Commands may be split anywhere between reads. "01*08!10" yields "01*08!" and
                // leaves "10"; a following "0*18!" completes "100*18!", stamped with the later
                // read's time.
                m_partial += buffer[i];
                if (buffer[i] == '!') m_arrivals.push_back({at, std::exchange(m_partial, {})});
            }
        }
    }
    int m_listenFd = -1;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Arrival> m_arrivals;
    std::string m_partial;
};

// Waits for at least n commands since the last take(); a surplus also satisfies it, so callers
// that care about extras must inspect what they take.
bool waitForCount(Device& device, std::size_t n, int timeoutMs = 10000) {
    return spinUntil([&] { return device.count() >= n; }, timeoutMs);
}

// Fixed-string buttons that send at once: a guarded one needs a hold in the browser.
std::vector<const vex::ButtonDef*> commandButtons(const vex::PageDef& def) {
    std::vector<const vex::ButtonDef*> out;
    for (const vex::ButtonDef& b : def.buttons)
        if (b.kind == vex::ButtonKind::Command && !b.guarded) out.push_back(&b);
    return out;
}

// ---- the memory child: five clients that load everything and press ----

int runClients(int count, const QUrl& url) {
    QNetworkAccessManager net;
    // The requests go to a loopback address, so a proxy configured on the machine must not be
    // used.
    net.setProxy(QNetworkProxy::NoProxy);
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    int pending = 0;
    // Each reply is read when it finishes (images are only counted), then deleted.
    std::vector<QByteArray> documents;
    // Starts a request and returns at once. The finished signal also comes for a failed request,
    // so pending still falls back to 0. The handlers run on this thread's event loop and need no
    // lock, but they hold references to pending and documents.
    auto get = [&](const QString& path, bool keep) {
        QNetworkRequest request(url.resolved(QUrl(path)));
        ++pending;
        QNetworkReply* r = net.get(request);
        QObject::connect(r, &QNetworkReply::finished, [&pending, &documents, r, keep] {
            --pending;
            const QByteArray body = r->readAll();
            if (keep) documents.push_back(body);
            r->deleteLater();
        });
    };
    for (int c = 0; c < count; ++c) {
        // Emptied for each client so that front() below is this client's own page description.
        documents.clear();
        get("/api/pages", true);
        spinUntil([&] { return pending == 0; }, 10000);
        // Empty only when the reply did not finish in time; a failed request still adds its body,
        // whatever that is.
        if (documents.empty()) {
            std::fprintf(stderr, "no page description\n");
            return 1;
        }
        const QJsonObject o = QJsonDocument::fromJson(documents.front()).object();
        QStringList routes{"/", "/app.js", "/app.css"};
        for (const QJsonValue& p : o["pages"].toArray()) {
            routes << p.toObject()["background"].toString();
            for (const QJsonValue& b : p.toObject()["buttons"].toArray())
                routes << b.toObject()["face"].toString();
        }
        // Pages and buttons can name the same image; each client fetches a route once.
        routes.removeDuplicates();
        for (const QString& r : routes) get(r, false);
        // Without its path the URL has the form of the Origin header a browser would send: scheme,
        // host and port.
        QString origin = url.toString(QUrl::RemovePath);
        auto ws = std::make_unique<QWebSocket>(origin);
        QUrl wsUrl = url;
        wsUrl.setScheme("ws");
        wsUrl.setPath("/ws");
        // Only begins the connection; the wait after the loop covers all sockets and all
        // outstanding images together.
        ws->open(wsUrl);
        sockets.push_back(std::move(ws));
    }
    spinUntil(
        [&] {
            return pending == 0 && std::all_of(sockets.begin(), sockets.end(), [](const auto& s) {
                       return s->state() == QAbstractSocket::ConnectedState;
                   });
        },
        20000);
    for (auto& s : sockets)
        for (int i = 0; i < 10; ++i)
            s->sendTextMessage(R"({"type":"press","page":"other","id":1002})");
    // The condition never holds, so this is a plain 300 ms wait with events running, which lets
    // the queued presses go out before "ready" is announced.
    spinUntil([] { return false; }, 300);
    // The parent looks for this word. Stdout is a pipe there and buffered, so without the flush
    // the parent would wait until its timeout.
    std::printf("ready\n");
    std::fflush(stdout);
    // Until the parent has measured: it closes our stdin.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    bool done = false;
    QObject::connect(&input, &QSocketNotifier::activated, [&done] {
        char c;
        // A read of 0 is end of file, which is what the parent's closing of the channel produces;
        // any byte actually sent is dropped.
        if (::read(STDIN_FILENO, &c, 1) <= 0) done = true;
    });
    // The limit ends the child even if the parent never closes the channel.
    spinUntil([&] { return done; }, 60000);
    return 0;
}

// ---- twenty clients at once, on a thread of their own ----

class ClientSwarm : public QObject {
public:
    ClientSwarm(QUrl url, QString origin, std::vector<QByteArray> messages)
        : m_url(std::move(url)), m_origin(std::move(origin)), m_messages(std::move(messages)) {}
    // One after another, as pages are opened: this PC holds at most 16 connections that have
    // not finished their handshake, so twenty opened in one go would be refused in part.
    void start() { openNext(); }
    std::atomic<int> m_connected{0};
    std::atomic<int> m_dropped{0};
    std::atomic<bool> m_sent{false};

private:
    void openNext() {
        auto* ws = new QWebSocket(m_origin, QWebSocketProtocol::VersionLatest, this);
        connect(ws, &QWebSocket::connected, this, [this] {
            if (++m_connected == kClients)
                pressAll();
            else
                openNext();
        });
        connect(ws, &QWebSocket::disconnected, this, [this] { ++m_dropped; });
        m_sockets.push_back(ws);
        ws->open(m_url);
    }
    void pressAll() {
        // Round-robin over the clients, so that all of them are sending at the same time.
        for (int i = 0; i < kClientPresses; ++i)
            for (int c = 0; c < kClients; ++c)
                m_sockets[c]->sendTextMessage(QString::fromLatin1(m_messages[c]));
        for (QWebSocket* ws : m_sockets) ws->flush();
        m_sent = true;
    }
    QUrl m_url;
    QString m_origin;
    std::vector<QByteArray> m_messages;
    std::vector<QWebSocket*> m_sockets;
};

}  // namespace

// The phases depend on their order. Memory comes first, since its baseline needs the pages shown
// but no remote; the timed presses follow with no other client connected; the swarm is last. A
// phase that fails sets status and the later ones still run.
int main(int argc, char** argv) {
    // The memory phase starts this same executable with these arguments. Branching before the
    // QApplication and the pages exist keeps the child to a client without widgets.
    if (argc >= 4 && std::string(argv[1]) == "--clients") {
        QCoreApplication app(argc, argv);
        return runClients(std::atoi(argv[2]), QUrl(QString::fromLocal8Bit(argv[3])));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Device device;
    vex::DeviceLink link;
    if (!link.openClient("127.0.0.1", device.portText()) || !link.startReader() ||
        !device.accept()) {
        std::fprintf(stderr, "no loopback device\n");
        return 1;
    }
    // The window's pages, shown, with their artwork: the panel as it runs.
    PageHost window(&link, static_cast<const vex::PageDef*>(nullptr));
    window.show();
    // Each page is shown once so that whatever it creates on first showing is already in the
    // baseline, not charged to the remote.
    for (ControlPage* p : window.pages()) {
        window.showPage(p);
        QCoreApplication::processEvents();
    }
    ControlPage* other = window.page(vex::kOtherPage);
    window.showPage(other);
    QCoreApplication::processEvents();
    const auto buttons = commandButtons(vex::kOtherPage);
    int status = 0;

    // ---- memory: before the remote exists, then with it on and five clients ----
    spinUntil([] { return false; }, 200);
    const double before = residentMiB();
    if (qEnvironmentVariableIsSet("VEX_SMAPS")) dumpSmaps("/tmp/smaps.before");
    WebRemote remote;
    remote.setPages(window.pages());
    // Port 0 again lets the system choose; every client below learns the port from remote.url().
    if (!remote.start(QHostAddress(QHostAddress::LocalHost), 0)) {
        std::fprintf(stderr, "the remote did not start: %s\n", qPrintable(remote.errorString()));
        return 1;
    }
    spinUntil([] { return false; }, 100);
    const double started = residentMiB();
    {
        QProcess clients;
        // The child's errors go straight to our stderr, while its stdout stays readable here for
        // the "ready" search.
        clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        clients.start(QCoreApplication::applicationFilePath(),
                      {"--clients", QString::number(kMemoryClients), remote.url().toString()});
        QByteArray out;
        const bool ready = spinUntil(
            [&] {
                // Collected across calls, because the word may arrive in pieces.
                out += clients.readAllStandardOutput();
                return out.contains("ready");
            },
            30000);
        spinUntil([] { return false; }, 200);
        // Measured while the child still holds its connections, as it stays until its stdin
        // closes. With 80 MiB before and 86 now, extra is 6 and the printed ratio 0.600.
        const double extra = residentMiB() - before;
        if (qEnvironmentVariableIsSet("VEX_SMAPS")) dumpSmaps("/tmp/smaps.after");
        std::printf(
            "remote memory: %.2f MiB before, %.2f MiB extra when started, %.2f MiB extra "
            "with %d clients (%d connected)\n",
            before, started - before, extra, kMemoryClients, remote.clientCount());
        printRatio("remote_memory", extra / 10.0, ready && remote.clientCount() == kMemoryClients);
        if (!ready) status = 1;
        clients.closeWriteChannel();
        spinUntil([&] { return clients.state() == QProcess::NotRunning; }, 10000);
        // The process being gone does not mean the remote has noticed; waiting for zero clients
        // keeps these five out of the timed phases.
        spinUntil([&] { return remote.clientCount() == 0; }, 5000);
    }
    // Drops the memory clients' presses, which would otherwise be taken for the first window
    // press.
    device.take();

    // ---- press to wire: the window ----
    std::vector<double> windowMs;
    for (int i = 0; i < kPresses; ++i) {
        const vex::ButtonDef* b = buttons[i % buttons.size()];
        QWidget* face = other->button(b->id);
        // The press is given to the top-level window, so the button's centre is mapped to that
        // window's coordinates.
        const QPoint at = face->mapTo(face->window(), face->rect().center());
        const double t0 = wallMs();
        QTest::mousePress(face->window()->windowHandle(), Qt::LeftButton, {}, at);
        // Relies on the device being empty before each press. On a timeout the loop ends with
        // fewer than kPresses samples, and that fails the ratio.
        if (!waitForCount(device, 1)) break;
        const auto arrived = device.take();
        windowMs.push_back(arrived.front().ms - t0);
        // Released after the arrival is recorded, so the release is outside the measured time.
        QTest::mouseRelease(face->window()->windowHandle(), Qt::LeftButton, {}, at);
    }

    // ---- press to wire: the browser ----
    std::vector<double> browserMs;
    if (WebDriver::available()) {
        WebDriver browser;
        if (browser.startDriver() && browser.newSession(QSize(1024, 768), false) &&
            browser.navigate(remote.url().toString() + "#other") &&
            browser.waitFor("document.body.dataset.connected === '1'")) {
            // Same order as buttons, so press i in the script and buttons[i % size] below are the
            // same button.
            QJsonArray ids;
            for (const vex::ButtonDef* b : buttons) ids.append(b->id);
            device.take();
            // The script gets one argument more than the array holds: the callback that ends a
            // WebDriver async script. It notes each time just before dispatching the press and
            // leaves 15 ms between presses, so 200 presses take about 3 s or longer.
            QNetworkReply* run = browser.startAsync(
                "const [n, ids, gap, done] = arguments; const times = []; let i = 0;"
                "const buttons = ids.map(id => document.querySelector(`#page-other "
                ".btn[data-id=\"${id}\"]`));"
                "function one() {"
                "  const b = buttons[i % buttons.length];"
                "  times.push(performance.timeOrigin + performance.now());"
                "  b.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, pointerType: "
                "'touch', isPrimary: true, button: 0}));"
                "  b.dispatchEvent(new PointerEvent('pointerup', {bubbles: true, pointerType: "
                "'touch'}));"
                "  if (++i < n) setTimeout(one, gap); else done(times);"
                "}"
                "one();",
                QJsonArray{kPresses, ids, 15});
            QEventLoop loop;
            QObject::connect(run, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            // A reply that has already finished will not signal again, and entering the loop would
            // then last until the 60 s timer.
            if (!run->isFinished()) loop.exec();
            // An error or an unfinished reply gives no array here, so times is empty, no samples
            // are added and the phase is reported as failed.
            const QJsonArray times =
                QJsonDocument::fromJson(run->readAll()).object()["value"].toArray();
            run->deleteLater();
            waitForCount(device, times.size());
            const auto arrived = device.take();
            for (qsizetype i = 0; i < times.size() && i < qsizetype(arrived.size()); ++i) {
                const std::string& want = buttons[i % buttons.size()]->text;
                // Times and arrivals are paired by position alone, so one missing or foreign
                // command shifts every later pair. Dropping all samples makes the count check
                // below fail instead of giving a median of wrong pairs.
                if (arrived[i].command != want) {
                    std::fprintf(stderr, "press %lld: %s arrived, %s expected\n", (long long)i,
                                 arrived[i].command.c_str(), want.c_str());
                    browserMs.clear();
                    break;
                }
                browserMs.push_back(arrived[i].ms - times[i].toDouble());
            }
        } else {
            std::fprintf(stderr, "browser: %s\n", qPrintable(browser.error()));
        }
    } else {
        std::fprintf(stderr, "needs chromium and chromium-driver for the browser press\n");
    }
    const double windowMedian = median(windowMs);
    const double browserMedian = median(browserMs);
    std::printf(
        "press to wire: window median %.3f ms (%zu presses), browser median %.3f ms "
        "(%zu presses)\n",
        windowMedian, windowMs.size(), browserMedian, browserMs.size());
    const bool pressOk = windowMs.size() == kPresses && browserMs.size() == kPresses;
    // A window median of 1.0 ms allows the browser 2 x 1.0 + 5 = 7 ms; a browser median of 3.5 ms
    // then prints 0.500.
    printRatio("remote_press", browserMedian / (2 * windowMedian + 5.0), pressOk);
    if (!pressOk) status = 1;

    // ---- twenty clients at once ----
    device.take();
    std::vector<QByteArray> messages;
    std::map<std::string, int> expected;
    for (int c = 0; c < kClients; ++c) {
        const vex::ButtonDef* b = buttons[c % buttons.size()];
        messages.push_back(
            QStringLiteral(R"({"type":"press","page":"other","id":%1})").arg(b->id).toLatin1());
        // Added up, not assigned, because clients share a button when there are fewer than 20.
        // With 8 buttons, clients 0, 8 and 16 press the same one and its text is expected 300
        // times.
        expected[b->text] += kClientPresses;
    }
    QUrl wsUrl = remote.url();
    wsUrl.setScheme("ws");
    wsUrl.setPath("/ws");
    QThread thread;
    auto* swarm = new ClientSwarm(wsUrl, remote.url().toString(QUrl::RemovePath), messages);
    swarm->moveToThread(&thread);
    // The swarm and its sockets are deleted on their own thread as it finishes, not from the main
    // thread.
    QObject::connect(&thread, &QThread::finished, swarm, &QObject::deleteLater);
    thread.start();
    const double t0 = wallMs();
    // The swarm lives on another thread, so the call is queued there and returns at once.
    QMetaObject::invokeMethod(swarm, [swarm] { swarm->start(); });
    const std::size_t total = std::size_t(kClients) * kClientPresses;
    waitForCount(device, total, 30000);
    spinUntil([] { return false; }, 200);  // anything extra would show now
    const double seconds = (wallMs() - t0) / 1000;
    // Read before quit(), since the swarm is deleted when the thread ends.
    const int connected = swarm->m_connected;
    thread.quit();
    thread.wait();
    std::map<std::string, int> received;
    int cut = 0;
    for (const Device::Arrival& a : device.take()) {
        // Two commands run together, such as "01*001*08!", count once here as unknown, and the two
        // that were expected also count as lost.
        if (!expected.count(a.command)) ++cut;
        ++received[a.command];
    }
    if (!device.rest().empty()) ++cut;
    int lost = 0;
    // Clamped per command so that a surplus of one cannot hide the loss of another: 101 and 99
    // arrived of 100 each is one lost. A text that never arrived reads as 0.
    for (const auto& [text, count] : expected) lost += std::max(0, count - received[text]);
    std::printf("%d clients (%d connected) x %d presses in %.2f s: %d lost, %d cut or unknown\n",
                kClients, connected, kClientPresses, seconds, lost, cut);
    // Exactly 1.0 only when nothing was lost or cut; 3 lost and 1 cut print 5.000.
    printRatio("remote_clients_lost", 1.0 + lost + cut, connected == kClients);
    if (connected != kClients || lost || cut) status = 1;

    // The remote stops before the link closes, so no served press can still be on its way to a
    // closed link.
    remote.stop();
    link.closeLink();
    return status;
}
