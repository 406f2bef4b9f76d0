// The real panel (main window, pages, link) against the real simulator over loopback: each press
// is a real mouse event on offscreen, and the simulator's JSON state is checked after it.
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/mainwindow.h"
#include "app/statustexts.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/sim/simprocess.h"

namespace {

// An unused code: the simulator reports it as unknown and changes no device state, so it marks
// the end of what one action sent.
constexpr char kMarker[] = "00*04!";

const char* kConnected = "Connect to host:127.0.0.1 Successfully!";
const char* kFailed = "Connect to host:127.0.0.1 failed!";
const char* kLost = "Connection to host:127.0.0.1 lost!";

// Counts timer ticks: proof that the event loop keeps turning.
struct Heartbeat {
    Heartbeat() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            last.store(std::chrono::steady_clock::now().time_since_epoch().count());
        });
        last.store(std::chrono::steady_clock::now().time_since_epoch().count());
        timer.start();
    }
    QTimer timer;
    int ticks = 0;
    std::atomic<long long> last{0};
};

// The main window in a temporary working folder whose option.ini names the simulator (and
// holds `more` lines of [HostSet]); every pane 0 text is logged with the time it was set. Guarded
// buttons send without asking ([Panel] GuardCommands=0): these tests are about what the
// simulator makes of every press.
class Panel {
public:
    explicit Panel(int port, const QString& more = QString()) : m_old(QDir::currentPath()) {
        QFile ini(m_dir.filePath("option.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QString("[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=%1\r\n%2"
                              "[Panel]\r\nGuardCommands=0\r\n")
                          .arg(port)
                          .arg(more)
                          .toLatin1());
        ini.close();
        QDir::setCurrent(m_dir.path());
        m_clock.start();
        m_window = std::make_unique<MainWindow>();
        QObject::connect(m_window.get(), &MainWindow::paneTextChanged, m_window.get(),
                         [this](int pane, const QString& text) {
                             if (pane == 0) m_log.push_back({text, m_clock.elapsed()});
                         });
        m_window->show();
    }
    ~Panel() {
        m_window.reset();
        QDir::setCurrent(m_old);
    }
    MainWindow& window() { return *m_window; }
    // The window's own device link, which its pages send through.
    vex::DeviceLink& link() { return *m_window->link(); }
    bool waitStatus(const QString& text, int ms = 10000) {
        return QTest::qWaitFor([&] { return m_window->paneText(0) == text; }, ms);
    }
    // Shows the page of `def` through its navigation button (a real click).
    ControlPage* show(const vex::PageDef& def) {
        for (const vex::NavButtonDef& n : vex::navButtons())
            if (n.page == &def) {
                SkinButton* nav = m_window->navButton(n.id);
                if (!nav) return nullptr;
                QTest::mouseClick(nav, Qt::LeftButton, {}, nav->rect().center());
                ControlPage* page = m_window->pageForButton(n.id);
                return page && page->isVisible() ? page : nullptr;
            }
        return nullptr;
    }

    // Pane 0's texts so far.
    QStringList texts() const {
        QStringList out;
        for (const auto& e : m_log) out << e.first;
        return out;
    }
    // When pane 0 last showed `text` (ms on the panel's clock); -1: never.
    qint64 lastShown(const QString& text) const {
        for (auto it = m_log.rbegin(); it != m_log.rend(); ++it)
            if (it->first == text) return it->second;
        return -1;
    }
    qint64 now() const { return m_clock.elapsed(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
    QElapsedTimer m_clock;
    std::vector<std::pair<QString, qint64>> m_log;
    std::unique_ptr<MainWindow> m_window;
};

void press(ControlPage* page, int id) {
    SkinButton* b = page->button(id);
    QVERIFY2(b, qPrintable(QString("no button %1").arg(id)));
    QTest::mousePress(b, Qt::LeftButton, {}, b->rect().center());
    QTest::mouseRelease(b, Qt::LeftButton, {}, b->rect().center());
}

// Runs `action`, then sends the marker through the panel's link; returns the command lines the
// simulator printed for the action (everything before the marker).
QList<QJsonObject> act(SimProcess& sim, Panel& panel, const std::function<void()>& action) {
    action();
    panel.link().sendCommand(kMarker);
    QList<QJsonObject> got;
    for (;;) {
        const QJsonObject c = sim.next("command", 5000);
        if (c.isEmpty() || c["string"].toString() == "00*04!") return got;
        got.push_back(c);
    }
}

QJsonObject obj(const QJsonObject& o, const char* a, const char* b = nullptr,
                const char* c = nullptr) {
    QJsonObject r = o[a].toObject();
    if (b) r = r[b].toObject();
    if (c) r = r[c].toObject();
    return r;
}

}  // namespace

class TestSimPanel : public QObject {
    Q_OBJECT
private slots:
    void everyButtonOfEveryPageDecodesOnce();
    void signalSwitchesEveryOutput();
    void pipGeometryFollowsSlidersAndSteps();
    void volumeGoesToTheChosenChannel();
    void dropAfterLeavesThePanelRunning();
    void simulatorReturnsWithAutoReconnect();
    void refusedConnectionShowsFailure();
    void hangupLeavesThePanelRunning();
    void stalledDeviceDoesNotFreezeThePanel();
};

void TestSimPanel::everyButtonOfEveryPageDecodesOnce() {
    SimProcess sim;
    QVERIFY(sim.start());
    Panel panel(sim.port());
    QVERIFY(panel.waitStatus(kConnected));
    QVERIFY(!sim.next("connected").isEmpty());
    QMap<QString, QString> meaningOf;
    int presses = 0;
    for (const vex::PageDef* def : vex::allPages()) {
        ControlPage* page = panel.show(*def);
        QVERIFY2(page, def->name);
        for (const vex::ButtonDef& b : def->buttons) {
            const QString want = QString::fromStdString(page->logic().pressText(b.id));
            const auto got = act(sim, panel, [&] { press(page, b.id); });
            ++presses;
            const QString who = QString("%1/%2").arg(def->name, QString::fromUtf8(b.label));
            if (want.isEmpty()) {
                QVERIFY2(got.isEmpty(), qPrintable(who));
                continue;
            }
            QCOMPARE(got.size(), 1);
            QCOMPARE(got[0]["string"].toString(), want);
            QVERIFY2(got[0]["status"].toString() == "known", qPrintable(who));
            const QString meaning = got[0]["meaning"].toString();
            QVERIFY(!meaning.isEmpty());
            // A string several buttons share has one meaning, whichever button sent it.
            if (meaningOf.contains(want)) QCOMPARE(meaning, meaningOf[want]);
            meaningOf[want] = meaning;
        }
    }
    QVERIFY(presses >= 85);
    QVERIFY(meaningOf.value("08*07!").contains("PIP to enlarge / right picture to enlarge"));
    QVERIFY(meaningOf.value("02*09!").contains(QString::fromUtf8("1024×768 / default")));
    QCOMPARE(panel.window().paneText(0), QString(kConnected));
}

void TestSimPanel::signalSwitchesEveryOutput() {
    SimProcess sim;
    QVERIFY(sim.start());
    Panel panel(sim.port());
    QVERIFY(panel.waitStatus(kConnected));
    ControlPage* page = panel.show(vex::kSignalPage);
    QVERIFY(page);
    QList<const vex::ButtonDef*> modes, outputs, inputs;
    for (const vex::ButtonDef& b : vex::kSignalPage.buttons) {
        const QString g = QString::fromUtf8(b.group);
        if (g == "CONTROL SELECTION") modes << &b;
        if (g == "OUTPUT SOURCE") outputs << &b;
        if (g == "INPUT SOURCE") inputs << &b;
    }
    QCOMPARE(modes.size() * outputs.size() * inputs.size(), 72);
    for (const vex::ButtonDef* mode : modes)
        for (const vex::ButtonDef* output : outputs) {
            QVERIFY(act(sim, panel, [&] {
                        press(page, mode->id);
                        press(page, output->id);
                    }).isEmpty());
            for (const vex::ButtonDef* input : inputs) {
                const auto got = act(sim, panel, [&] { press(page, input->id); });
                QCOMPARE(got.size(), 1);
                const QJsonObject out = obj(got[0], "state", "outputs", output->label);
                const QString in = QString::fromUtf8(input->label);
                const QString how = QString::fromUtf8(mode->label);
                QCOMPARE(out["switched"].toString(), how);
                if (how != "audio") QCOMPARE(out["video"].toString(), in);
                if (how != "video") QCOMPARE(out["audio"].toString(), in);
                QCOMPARE(
                    got[0]["meaning"].toString(),
                    QString("switch %1 to %2, %3").arg(in, QString::fromUtf8(output->label), how));
            }
        }
    int known = 0;
    for (const QJsonObject& c : sim.all("command")) known += c["status"].toString() == "known";
    QCOMPARE(known, 72);
}

void TestSimPanel::pipGeometryFollowsSlidersAndSteps() {
    SimProcess sim;
    QVERIFY(sim.start());
    Panel panel(sim.port());
    QVERIFY(panel.waitStatus(kConnected));
    ControlPage* page = panel.show(vex::kPreviewPage);
    QVERIFY(page);
    const char* keys[] = {"hsize", "vsize", "hpos", "vpos"};
    int row = 0;
    for (const vex::SliderDef& s : vex::kPreviewPage.sliders) {
        const char* key = keys[row++];
        SkinSlider* slider = page->slider(s.id);
        QVERIFY(slider);
        const auto value = [&] { return page->sliderPosition(s.id) + s.valueOffset; };
        const auto check = [&](const QList<QJsonObject>& got, const char* what) {
            QVERIFY2(!got.isEmpty(), what);
            QCOMPARE(obj(got.last(), "state", "pip")[key].toInt(), value());
        };
        // Keyboard moves on the slider itself send value commands.
        check(act(sim, panel, [&] { QTest::keyClick(slider, Qt::Key_End); }), "end");
        QCOMPARE(value(), s.max + s.valueOffset);
        check(act(sim, panel, [&] { QTest::keyClick(slider, Qt::Key_Home); }), "home");
        QCOMPARE(value(), s.min + s.valueOffset);
        check(act(sim, panel, [&] { QTest::keyClick(slider, Qt::Key_Right); }), "right");
        // A drag with the mouse: press on the thumb, move to the far right, release.
        const QPoint from(slider->width() / 50 + 6, slider->height() / 2);
        check(act(sim, panel,
                  [&] {
                      QTest::mousePress(slider, Qt::LeftButton, {}, from);
                      QTest::mouseMove(slider, QPoint(slider->width() / 2, from.y()));
                      QTest::mouseRelease(slider, Qt::LeftButton, {},
                                          QPoint(slider->width() / 2, from.y()));
                  }),
              "drag");
        // The step buttons beside it: the sim steps the same way the panel's slider moves.
        for (const vex::ButtonDef& b : vex::kPreviewPage.buttons) {
            if (b.kind != vex::ButtonKind::Step || b.slot != s.id) continue;
            for (int i = 0; i < 3; ++i) {
                const auto got = act(sim, panel, [&] { press(page, b.id); });
                QCOMPARE(got.size(), 1);
                QCOMPARE(got[0]["string"].toString(), QString(b.text));
                QCOMPARE(obj(got[0], "state", "pip")[key].toInt(), value());
            }
        }
    }
    // The step at the end of the range: the slider stays, the command still goes, both agree.
    SkinSlider* hsize = page->slider(1024);
    act(sim, panel, [&] { QTest::keyClick(hsize, Qt::Key_End); });
    for (const vex::ButtonDef& b : vex::kPreviewPage.buttons)
        if (b.kind == vex::ButtonKind::Step && b.slot == 1024 && b.step > 0) {
            const auto got = act(sim, panel, [&] { press(page, b.id); });
            QCOMPARE(got.size(), 1);
            QCOMPARE(obj(got[0], "state", "pip")["hsize"].toInt(), 100);
        }
}

void TestSimPanel::volumeGoesToTheChosenChannel() {
    SimProcess sim;
    QVERIFY(sim.start());
    Panel panel(sim.port());
    QVERIFY(panel.waitStatus(kConnected));
    ControlPage* page = panel.show(vex::kAudioPage);
    QVERIFY(page);
    const vex::ButtonDef *plus = nullptr, *minus = nullptr, *mute = nullptr, *on = nullptr;
    QList<const vex::ButtonDef*> channels;
    for (const vex::ButtonDef& b : vex::kAudioPage.buttons) {
        const QString l = QString::fromUtf8(b.label);
        if (b.kind == vex::ButtonKind::Selector) channels << &b;
        if (l == "plus") plus = &b;
        if (l == "minus") minus = &b;
        if (l == "mute") mute = &b;
        if (l == "sound on") on = &b;
    }
    QVERIFY(plus && minus && mute && on);
    QCOMPARE(channels.size(), 3);
    int level[3] = {50, 50, 50};
    for (int c = 0; c < 3; ++c) {
        QVERIFY(act(sim, panel, [&] { press(page, channels[c]->id); }).isEmpty());
        const auto audio = [&](const QJsonObject& line, int k) {
            return obj(line, "state", "audio", channels[k]->label);
        };
        struct Step {
            const vex::ButtonDef* button;
            int delta;
            bool muted;
        };
        for (const Step& st : {Step{plus, +1, false}, Step{plus, +1, false}, Step{minus, -1, false},
                               Step{mute, 0, true}, Step{on, 0, false}}) {
            const auto got = act(sim, panel, [&] { press(page, st.button->id); });
            QCOMPARE(got.size(), 1);
            level[c] += st.delta;
            for (int k = 0; k < 3; ++k) {
                QCOMPARE(audio(got[0], k)["volume"].toInt(), level[k]);
                QCOMPARE(audio(got[0], k)["muted"].toBool(), k == c && st.muted);
            }
            QVERIFY(got[0]["meaning"].toString().startsWith(QString::fromUtf8(channels[c]->label) +
                                                            " "));
        }
    }
}

void TestSimPanel::dropAfterLeavesThePanelRunning() {
    SimProcess sim;
    QVERIFY(sim.start({"--drop-after", "3"}));
    Heartbeat beat;
    QStringList reasons;  // outlives the window
    Panel panel(sim.port());
    QObject::connect(&panel.window(), &MainWindow::paneTextChanged, &panel.window(),
                     [&](int pane, const QString& text) {
                         if (pane == 2) reasons << text;
                     });
    QVERIFY(panel.waitStatus(kConnected));
    ControlPage* page = panel.show(vex::kOtherPage);
    QVERIFY(page);
    // The simulator closes the connection after the third command.
    qint64 third = -1;
    int sent = 0;
    for (const vex::ButtonDef& b : vex::kOtherPage.buttons) {
        if (!page->logic().pressText(b.id).empty() && ++sent == 3) third = panel.now();
        press(page, b.id);
        QTest::qWait(20);
    }
    QVERIFY(third >= 0);
    QVERIFY(sim.waitCount("disconnected", 1));
    const int before = beat.ticks;
    QTest::qWait(200);
    QVERIFY(beat.ticks > before + 5);
    QCOMPARE(sim.all("command").size(), 3);
    QCOMPARE(sim.all("connected").size(), 1);
    // The device going away is shown, with its reason, within a second of the last command.
    QVERIFY(panel.waitStatus(kLost, 2000));
    const qint64 took = panel.lastShown(kLost) - third;
    qInfo("the orderly close was shown %lld ms after the last command", took);
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    // Presses made after it may since have said on pane 2 that they were not sent.
    QVERIFY2(reasons.contains(QString("closed by the device")), qPrintable(reasons.join('|')));
    // Without automatic reconnection it stays so: nothing tries again.
    QTest::qWait(MainWindow::kRetryPausesMs[0] + 500);
    QVERIFY(!panel.window().retryPending());
    QCOMPARE(panel.window().paneText(0), QString(kLost));
    QCOMPARE(panel.texts(), QStringList({"Connecting to host:127.0.0.1...", kConnected, kLost}));
    QCOMPARE(sim.all("connected").size(), 1);
}

void TestSimPanel::simulatorReturnsWithAutoReconnect() {
    auto first = std::make_unique<SimProcess>();
    QVERIFY(first->start());
    const int port = first->port();
    Panel panel(port, "AutoReconnect=1\r\n");
    QVERIFY(panel.waitStatus(kConnected));
    QVERIFY(panel.window().autoReconnect());
    QVERIFY(!first->next("connected").isEmpty());
    ControlPage* page = panel.show(vex::kOtherPage);
    QVERIFY(page);
    const vex::ButtonDef* button = nullptr;
    for (const vex::ButtonDef& b : vex::kOtherPage.buttons)
        if (!button && !page->logic().pressText(b.id).empty()) button = &b;
    QVERIFY(button);
    const QString text = QString::fromStdString(page->logic().pressText(button->id));
    press(page, button->id);
    QCOMPARE(first->next("command")["string"].toString(), text);

    // The simulator stops: the loss is shown at once.
    const qint64 stopped = panel.now();
    first->stop();
    // With the seconds to the retry.
    const QString lostRetrying = statusText(StatusText::Countdown, kLost, 1);
    QVERIFY(panel.waitStatus(lostRetrying, 2000));
    const qint64 took = panel.lastShown(lostRetrying) - stopped;
    qInfo("the simulator's end was shown after %lld ms", took);
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QCOMPARE(panel.window().paneText(2), QString("closed by the device"));
    first.reset();
    // The first retry, after a second, finds nobody; presses meanwhile go nowhere, at once.
    const QString failedRetrying = statusText(StatusText::Countdown, kFailed, 2);
    QVERIFY(panel.waitStatus(failedRetrying, 3000));
    QCOMPARE(
        panel.texts().mid(panel.texts().lastIndexOf(lostRetrying)),
        QStringList({lostRetrying, "Connecting to host:127.0.0.1... (attempt 1)", failedRetrying}));
    QCOMPARE(panel.window().paneText(2), QString("connection refused"));
    QCOMPARE(panel.window().retryPauseMs(), MainWindow::kRetryPausesMs[1]);
    QElapsedTimer pressing;
    pressing.start();
    for (int i = 0; i < 10; ++i) press(page, button->id);
    QVERIFY2(pressing.elapsed() < 300, qPrintable(QString::number(pressing.elapsed())));

    // It comes back on the same port: the panel is there by the end of the pause.
    SimProcess second;
    QVERIFY(second.start({"--listen", QString("127.0.0.1:%1").arg(port)}));
    QCOMPARE(second.port(), port);
    const qint64 back = panel.now();
    const int remaining = panel.window().retryRemainingMs();
    QVERIFY(panel.waitStatus(kConnected, remaining + 5000));
    const qint64 reconnected = panel.lastShown(kConnected) - back;
    qInfo("back %lld ms after the simulator returned (%d ms of the pause were left)", reconnected,
          remaining);
    QVERIFY2(reconnected <= remaining + 1000, qPrintable(QString::number(reconnected)));
    QCOMPARE(panel.window().paneText(2), QString());
    QVERIFY(!second.next("connected").isEmpty());
    // The next press arrives there, and only it: the presses while down were dropped.
    const auto got = act(second, panel, [&] { press(page, button->id); });
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0]["string"].toString(), text);
    QCOMPARE(second.all("command").size(), 2);  // and the marker
}

void TestSimPanel::refusedConnectionShowsFailure() {
    SimProcess sim;
    QVERIFY(sim.start({"--refuse"}));
    QCOMPARE(sim.all("refusing").size(), 1);
    Heartbeat beat;
    Panel panel(sim.port());
    QVERIFY(panel.waitStatus(kFailed));
    ControlPage* page = panel.show(vex::kOutputPage);
    QVERIFY(page);
    for (const vex::ButtonDef& b : vex::kOutputPage.buttons) press(page, b.id);
    const int before = beat.ticks;
    QTest::qWait(200);
    QVERIFY(beat.ticks > before + 5);
    QVERIFY(sim.all("command").isEmpty());
    QCOMPARE(panel.window().paneText(0), QString(kFailed));
}

void TestSimPanel::hangupLeavesThePanelRunning() {
    SimProcess sim;
    QVERIFY(sim.start({"--hangup"}));
    Heartbeat beat;
    Panel panel(sim.port());
    // Connected, and lost at once: both are shown, in that order.
    QVERIFY(panel.waitStatus(kLost));
    QCOMPARE(panel.texts(), QStringList({"Connecting to host:127.0.0.1...", kConnected, kLost}));
    QCOMPARE(panel.window().paneText(2), QString("closed by the device"));
    QVERIFY(sim.waitCount("hungup", 1));
    ControlPage* page = panel.show(vex::kSwitchPage);
    QVERIFY(page);
    for (int round = 0; round < 3; ++round)
        for (const vex::ButtonDef& b : vex::kSwitchPage.buttons) press(page, b.id);
    QTest::keyClick(page->slider(1023), Qt::Key_End);
    const int before = beat.ticks;
    QTest::qWait(200);
    QVERIFY(beat.ticks > before + 5);
    QVERIFY(sim.all("command").isEmpty());
    QCOMPARE(panel.window().paneText(0), QString(kLost));
    QCOMPARE(sim.all("hungup").size(), 1);  // nothing tried again
}

void TestSimPanel::stalledDeviceDoesNotFreezeThePanel() {
    SimProcess sim;
    QVERIFY(sim.start({"--stall", "--rcvbuf", "4096"}));
    Heartbeat beat;
    Panel panel(sim.port());
    QVERIFY(panel.waitStatus(kConnected));
    QVERIFY(sim.waitCount("stalling", 1));
    ControlPage* page = panel.show(vex::kAudioPage);
    QVERIFY(page);
    // A watchdog: if the event loop stops for 3 s, the panel is frozen in a send. It then kills
    // the simulator, which resets the connection and so releases the panel, and the test fails.
    std::atomic<bool> frozen{false}, done{false};
    const qint64 pid = sim.pid();
    std::thread watchdog([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            if (now - beat.last.load() >
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::seconds(3))
                    .count()) {
                frozen.store(true);
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                return;
            }
        }
    });
    // The stalled device never reads: the socket buffers fill after a few MB. Fill them through
    // the panel's own send path until a command finds no room, then press real buttons.
    const auto start = std::chrono::steady_clock::now();
    long sends = 0;
    bool full = false;
    for (int i = 0; i < 2000 && !full && !frozen.load(); ++i) {
        for (int k = 0; k < 1000; ++k, ++sends) {
            if (panel.link().sendCommand("84*10!") <= 0) {
                full = true;
                break;
            }
        }
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
    }
    qInfo("the device's buffers took %ld commands", sends);
    QVERIFY(full);
    // Each press on the full link waits a bounded moment and is dropped; the event loop turns.
    for (const vex::ButtonDef& b : vex::kAudioPage.buttons) {
        press(page, b.id);
        QCoreApplication::processEvents();
    }
    const int before = beat.ticks;
    QTest::qWait(300);
    done.store(true);
    watchdog.join();
    QVERIFY2(!frozen.load(),
             "the panel's user-interface thread blocked in a send to the stalled device for 3 s "
             "(the event loop stopped)");
    QVERIFY(beat.ticks > before + 5);
    QCOMPARE(panel.window().paneText(0), QString(kConnected));
}

QTEST_MAIN(TestSimPanel)
#include "tst_sim_panel.moc"
