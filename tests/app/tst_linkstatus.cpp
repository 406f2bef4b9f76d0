// The status bar tells the truth about the link, and the panel gets the link back: a device
// that closes or resets the connection, a refused connect, a connect that hangs, the window
// menu's Reconnect and Reconnect automatically, the retry pauses, and closing the window while a
// retry waits or hangs. Real windows, real menus and keys, loopback listeners as the device.

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "app/hostsettingsdialog.h"
#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "app/statustexts.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"
#include "tests/support/testnetwork.h"

using namespace apptest;

namespace {

constexpr int kOutputButton = 1003;
constexpr int kHostSetButton = 1006;
// The bound the tests give "promptly" and "at once".
constexpr int kPromptMs = 1000;

QString attemptText(int n) {
    return QStringLiteral("Connecting to host:127.0.0.1... (attempt %1)").arg(n);
}

// Every pane text the window sets, with the time it was set.
class TimedPaneLog {
public:
    explicit TimedPaneLog(MainWindow* window) {
        m_clock.start();
        m_connection = QObject::connect(
            window, &MainWindow::paneTextChanged, window, [this](int pane, const QString& text) {
                // A countdown's tick is not a new text of pane 0.
                const bool tick = pane == 0 && withoutCountdown(text) != text &&
                                  withoutCountdown(m_last0) == withoutCountdown(text);
                if (pane == 0) m_last0 = text;
                m_entries.push_back({pane, text, m_clock.elapsed(), tick});
            });
    }
    QStringList texts(int pane) const {
        QStringList out;
        for (const Entry& e : m_entries) {
            if (e.pane == pane) out << e.text;
        }
        return out;
    }
    // When pane 0 first showed `text` (a countdown's ticks taken as its text) from the n-th time
    // on (0-based); -1: not (yet).
    qint64 when(const QString& text, int n = 0) const {
        for (const Entry& e : m_entries) {
            if (e.pane == 0 && !e.tick && withoutCountdown(e.text) == text && n-- == 0) return e.at;
        }
        return -1;
    }
    qint64 now() const { return m_clock.elapsed(); }
    ~TimedPaneLog() { QObject::disconnect(m_connection); }
    TimedPaneLog(const TimedPaneLog&) = delete;
    TimedPaneLog& operator=(const TimedPaneLog&) = delete;

private:
    struct Entry {
        int pane;
        QString text;
        qint64 at;
        bool tick;
    };
    QMetaObject::Connection m_connection;
    QString m_last0;
    QElapsedTimer m_clock;
    std::vector<Entry> m_entries;
};

// The ways to the window menu.
enum class MenuWay { RightClick, MenuKey, ShiftF10, AltSpace };

// Opens the window menu the way the operator would and picks the entry by its mnemonic.
bool chooseFromWindowMenu(MainWindow& window, MenuWay way, Qt::Key mnemonic) {
    bool seen = false;

    whenShown<QMenu>([&](QMenu* menu) {
        seen = true;
        QTest::keyClick(menu, mnemonic);
    });
    QApplication::setActiveWindow(&window);
    switch (way) {
        case MenuWay::RightClick:
            QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(400, 200));
            break;
        case MenuWay::MenuKey:
            window.navButton(1000)->setFocus();
            QTest::keyClick(window.windowHandle(), Qt::Key_Menu);
            break;
        case MenuWay::ShiftF10:
            window.navButton(1000)->setFocus();
            QTest::keyClick(window.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
            break;
        case MenuWay::AltSpace:
            window.navButton(1000)->setFocus();
            QTest::keyClick(window.windowHandle(), Qt::Key_Space, Qt::AltModifier);
            break;
    }
    // The entry acts once the menu has closed.
    return QTest::qWaitFor([&] { return seen; }, 5000) && (QTest::qWait(20), true);
}

// Presses every button of the Output page; all of them together must take almost no time.
qint64 pressOutputButtons(MainWindow& window) {
    QTest::mouseClick(window.navButton(kOutputButton), Qt::LeftButton);
    ControlPage* page = window.pageForButton(kOutputButton);
    QElapsedTimer clock;
    clock.start();
    for (const vex::ButtonDef& b : page->def().buttons) {
        SkinButton* button = page->button(b.id);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    return clock.elapsed();
}

// The command the Output page's first button with one sends.
QByteArray firstOutputCommand(MainWindow& window, int* id) {
    ControlPage* page = window.pageForButton(kOutputButton);
    for (const vex::ButtonDef& b : page->def().buttons) {
        const std::string text = page->logic().pressText(b.id);
        if (!text.empty()) {
            *id = b.id;
            return QByteArray::fromStdString(text);
        }
    }
    return {};
}

void pressButton(MainWindow& window, int id) {
    QTest::mouseClick(window.navButton(kOutputButton), Qt::LeftButton);
    SkinButton* button = window.pageForButton(kOutputButton)->button(id);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

}  // namespace

Q_DECLARE_METATYPE(MenuWay)

class TestLinkStatus : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    void statusTextTable() {
        const QString host = QStringLiteral("127.0.0.1");
        QCOMPARE(statusText(StatusText::Connecting, host), kConnecting);
        QCOMPARE(statusText(StatusText::Retrying, host, 3),
                 QStringLiteral("Connecting to host:127.0.0.1... (attempt 3)"));
        QCOMPARE(statusText(StatusText::Connected, host), kSuccess);
        QCOMPARE(statusText(StatusText::Failed, host), kFailed);
        QCOMPARE(statusText(StatusText::Lost, host), kLost);
        QCOMPARE(statusText(StatusText::LocalAddress, QStringLiteral("10.1.2.3")),
                 QStringLiteral("Local IP:10.1.2.3"));
        QCOMPARE(statusText(StatusText::LocalAddress, QString()), QStringLiteral("Local IP:"));
        // An address is shown as it is stored, place-holder look-alikes included.
        QCOMPARE(statusText(StatusText::Retrying, QStringLiteral("a%2b%1"), 7),
                 QStringLiteral("Connecting to host:a%2b%1... (attempt 7)"));
        QCOMPARE(statusText(StatusText::Lost, QStringLiteral("dev%1")),
                 QStringLiteral("Connection to host:dev%1 lost!"));
        // The pauses between automatic retries.
        QCOMPARE(std::vector<int>(std::begin(MainWindow::kRetryPausesMs),
                                  std::end(MainWindow::kRetryPausesMs)),
                 std::vector<int>({1000, 2000, 4000, 8000, 16000, 30000}));
    }

    void longestTextsFitTheirPanes() {
        MainWindow window(nullptr, MainWindow::StartMode::Offline);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel* pane0 = window.statusBar()->pane(0);
        const int room = pane0->contentsRect().width() - pane0->indent();
        const auto fits = [&](const QString& text) {
            const int width = pane0->fontMetrics().horizontalAdvance(text);
            qInfo("%d px of %d: %s", width, room, qPrintable(text));
            return width <= room;
        };
        // The fixed texts with the longest dotted address.
        const QString longest = QStringLiteral("255.255.255.255");
        for (StatusText which :
             {StatusText::Connecting, StatusText::Connected, StatusText::Failed, StatusText::Lost})
            QVERIFY(fits(statusText(which, longest)));
        // The numbered form up to attempt 999, the longest address included.
        QVERIFY(fits(statusText(StatusText::Retrying, QStringLiteral("192.168.1.1"), 99)));
        QVERIFY(fits(statusText(StatusText::Retrying, QStringLiteral("127.0.0.1"), 999)));
        QVERIFY(fits(statusText(StatusText::Retrying, longest, 999)));
    }

    // The device ends the connection: the loss is on pane 0 within a second, with its reason,
    // presses go nowhere without waiting, and without automatic reconnection it stays so.
    void lossIsShown_data() {
        QTest::addColumn<bool>("reset");
        QTest::newRow("orderly close") << false;
        QTest::newRow("reset") << true;
    }
    void lossIsShown() {
        QFETCH(bool, reset);
        LoopbackListener device;
        m_folder->writeOptionIni("127.0.0.1", device.port());
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(device.waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QVERIFY(!window->autoReconnect());
        TimedPaneLog log(window.get());
        const qint64 start = log.now();
        if (reset)
            device.resetConnections();
        else
            device.closeConnections();
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0), kLost, 5000);
        const qint64 took = log.when(kLost) - start;
        qInfo("loss shown after %lld ms", took);
        QVERIFY2(took < kPromptMs, qPrintable(QString::number(took)));
        QCOMPARE(window->paneText(2), reset ? QStringLiteral("connection reset by the device")
                                            : QStringLiteral("closed by the device"));
        QCOMPARE(log.texts(0), QStringList({kLost}));

        // Down: presses send nothing and never block.
        const std::size_t before = device.byteCount();
        const qint64 pressing = pressOutputButtons(*window);
        QVERIFY2(pressing < 300, qPrintable(QString::number(pressing)));
        // Longer than the first retry pause: nothing tries again without being asked.
        QTest::qWait(MainWindow::kRetryPausesMs[0] + 500);
        QVERIFY(!window->retryPending());
        QCOMPARE(device.acceptedCount(), 1);
        QCOMPARE(device.byteCount(), before);
        QCOMPARE(window->paneText(0), kLost);
        QCOMPARE(log.texts(0), QStringList({kLost}));
    }

    // Reconnect from the window menu, however it is opened: closes and connects again to the
    // stored address, clears the reason, and the next press goes to the new connection.
    void reconnectFromTheMenu_data() {
        QTest::addColumn<MenuWay>("way");
        QTest::newRow("right mouse button") << MenuWay::RightClick;
        QTest::newRow("menu key") << MenuWay::MenuKey;
        QTest::newRow("shift F10") << MenuWay::ShiftF10;
        QTest::newRow("alt space") << MenuWay::AltSpace;
    }
    void reconnectFromTheMenu() {
        QFETCH(MenuWay, way);
        LoopbackListener device;
        m_folder->writeOptionIni("127.0.0.1", device.port());
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        // Connected is shown once the connect returned, maybe before the listener took it.
        QVERIFY(device.waitForAccepted(1));
        device.closeConnections();
        QTRY_COMPARE(window->paneText(0), kLost);
        PaneLog log(window.get());
        QVERIFY(chooseFromWindowMenu(*window, way, Qt::Key_R));
        QVERIFY(device.waitForAccepted(2));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QCOMPARE(log.texts(0), QStringList({kConnecting, kSuccess}));
        QCOMPARE(
            log.texts(2),
            QStringList({statusText(StatusText::LastReason, QStringLiteral("closed by the device")),
                         QString()}));
        QCOMPARE(window->paneText(2), QString());
        int id = 0;
        const QByteArray command = firstOutputCommand(*window, &id);
        QVERIFY(!command.isEmpty());
        pressButton(*window, id);
        device.waitForBytes(command.size());
        const std::vector<std::string> bytes = device.connectionBytes();
        QCOMPARE(bytes.size(), std::size_t(2));
        QCOMPARE(QByteArray::fromStdString(bytes[0]), QByteArray());
        QCOMPARE(QByteArray::fromStdString(bytes[1]), command);

        // Reconnect while connected moves the connection too. (A second right click on the same
        // offscreen window opens no menu: Qt's test input keeps the first click's state.)
        QVERIFY(chooseFromWindowMenu(*window, way == MenuWay::RightClick ? MenuWay::MenuKey : way,
                                     Qt::Key_R));
        QVERIFY(device.waitForAccepted(3));
        QVERIFY(device.waitForEnded(2));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QCOMPARE(device.openCount(), 1);
    }

    // The menu's choice goes into option.ini as AutoReconnect and nothing else changes: the
    // file read back byte for byte; a new window starts with the stored choice.
    void autoReconnectChoiceIsStored() {
        LoopbackListener device;
        const std::string original =
            "; device of studio 2\r\n[HostSet]\r\nHostIP=127.0.0.1\r\n"
            "HostPort=" +
            device.portText() + "\r\n\r\n[Other]\r\nKey = value with  spaces \r\n";
        QVERIFY(m_folder->writeFile("option.ini", original));
        QCOMPARE(m_folder->readFile("option.ini"), original);

        std::string withOn;
        {
            auto window = startPanel();
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTRY_COMPARE(window->paneText(0), kSuccess);
            QVERIFY(!window->autoReconnectAction()->isChecked());
            QVERIFY(chooseFromWindowMenu(*window, MenuWay::RightClick, Qt::Key_U));
            QVERIFY(window->autoReconnect());
            QVERIFY(window->autoReconnectAction()->isChecked());
            withOn = m_folder->readFile("option.ini");
            QVERIFY(vex::HostSettings::load().autoReconnect);
            // The key's line is all that was added.
            const std::string line = "AutoReconnect=1\r\n";
            const std::size_t at = withOn.find(line);
            QVERIFY2(at != std::string::npos, withOn.c_str());
            QCOMPARE(withOn.find("AutoReconnect", at + 1), std::string::npos);
            QCOMPARE(std::string(withOn).erase(at, line.size()), original);
            // Inside [HostSet].
            QVERIFY(at > withOn.find("[HostSet]") && at < withOn.find("[Other]"));
            // The connection stays as it was.
            QCOMPARE(window->paneText(0), kSuccess);
            QCOMPARE(device.acceptedCount(), 1);
        }
        {
            // Read at start-up; off again from the keyboard's way to the menu.
            auto window = startPanel();
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QVERIFY(window->autoReconnect());
            QVERIFY(window->autoReconnectAction()->isChecked());
            QTRY_COMPARE(window->paneText(0), kSuccess);
            QVERIFY(chooseFromWindowMenu(*window, MenuWay::MenuKey, Qt::Key_U));
            QVERIFY(!window->autoReconnect());
            const std::string withOff = m_folder->readFile("option.ini");
            std::string expected = withOn;
            expected.replace(expected.find("AutoReconnect=1"), 15, "AutoReconnect=0");
            QCOMPARE(withOff, expected);
            QVERIFY(!vex::HostSettings::load().autoReconnect);
            // On once more: the very bytes of the first time.
            QVERIFY(chooseFromWindowMenu(*window, MenuWay::ShiftF10, Qt::Key_U));
            QCOMPARE(m_folder->readFile("option.ini"), withOn);
        }
        {
            auto window = startPanel();
            QVERIFY(window);
            QVERIFY(window->autoReconnectAction()->isChecked());
            QTRY_COMPARE(window->paneText(0), kSuccess);
        }
        // Host Settings OK writes only the address and the port: the choice stays.
        vex::HostSettings address;
        address.hostIp = "127.0.0.1";
        address.hostPort = device.portText();
        QVERIFY(address.save());
        QVERIFY(vex::HostSettings::load().autoReconnect);
    }

    // With automatic reconnection a failing connect is retried after 1, 2, 4 ... s, each
    // attempt numbered, until the device is there; the reason stays until the success.
    void retriesWithGrowingPauses() {
        const std::uint16_t port = refusedPort();
        m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" +
                                              std::to_string(port) + "\r\nAutoReconnect=1\r\n");
        auto window = std::make_unique<MainWindow>();
        TimedPaneLog log(window.get());
        window->show();
        QVERIFY(window->autoReconnect());
        QVERIFY(QTest::qWaitFor([&] { return log.when(attemptText(4)) >= 0; }, 15000));
        QTRY_COMPARE(withoutCountdown(window->paneText(0)), kFailed);
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[3]);
        QCOMPARE(withoutCountdown(log.texts(0)),
                 QStringList({kConnecting, kFailed, attemptText(2), kFailed, attemptText(3),
                              kFailed, attemptText(4), kFailed}));
        QCOMPARE(window->paneText(2), QStringLiteral("connection refused"));
        for (int k = 0; k < 3; ++k) {
            const qint64 pause = log.when(attemptText(k + 2)) - log.when(kFailed, k);
            qInfo("pause %d: %lld ms", k + 1, pause);
            QVERIFY2(pause >= MainWindow::kRetryPausesMs[k] - 20 &&
                         pause < MainWindow::kRetryPausesMs[k] + 500,
                     qPrintable(QString::number(pause)));
        }
    }

    // A reset with automatic reconnection: the device listens on, the panel is back after the
    // first pause, and the next press reaches the new connection.
    void resetComesBackByItself() {
        LoopbackListener device;
        m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" +
                                              device.portText() + "\r\nAutoReconnect=1\r\n");
        auto window = startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), kSuccess);
        int id = 0;
        const QByteArray command = firstOutputCommand(*window, &id);
        pressButton(*window, id);
        QCOMPARE(QByteArray::fromStdString(device.waitForBytes(command.size())), command);
        TimedPaneLog log(window.get());
        device.resetConnections();
        QTRY_COMPARE(withoutCountdown(window->paneText(0)), kLost);
        QVERIFY(log.when(kLost) < kPromptMs);
        QCOMPARE(window->paneText(2), QStringLiteral("connection reset by the device"));
        QVERIFY(window->retryPending());
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[0]);
        QTRY_COMPARE_WITH_TIMEOUT(device.acceptedCount(), 2, 5000);
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QCOMPARE(withoutCountdown(log.texts(0)), QStringList({kLost, attemptText(1), kSuccess}));
        QCOMPARE(window->paneText(2), QString());
        const qint64 back = log.when(kSuccess) - log.when(kLost);
        QVERIFY2(back >= MainWindow::kRetryPausesMs[0] - 20 &&
                     back < MainWindow::kRetryPausesMs[0] + 500,
                 qPrintable(QString::number(back)));
        pressButton(*window, id);
        device.waitForBytes(2 * command.size());
        const std::vector<std::string> bytes = device.connectionBytes();
        QCOMPARE(bytes.size(), std::size_t(2));
        QCOMPARE(QByteArray::fromStdString(bytes[0]), command);
        QCOMPARE(QByteArray::fromStdString(bytes[1]), command);
        // A success starts the pauses afresh.
        device.closeConnections();
        QTRY_COMPARE(withoutCountdown(window->paneText(0)), kLost);
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[0]);
        QTRY_COMPARE_WITH_TIMEOUT(device.acceptedCount(), 3, 5000);
        QTRY_COMPARE(window->paneText(0), kSuccess);
    }

    // Turning the choice on while the link is down starts the retries; off cancels them.
    void turningTheChoiceOnAndOff() {
        m_folder->writeOptionIni("127.0.0.1", refusedPort());
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE(window->paneText(0), kFailed);
        QVERIFY(!window->retryPending());
        QVERIFY(chooseFromWindowMenu(*window, MenuWay::RightClick, Qt::Key_U));
        QVERIFY(window->retryPending());
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[0]);
        {
            PaneLog log(window.get());
            QTRY_COMPARE_WITH_TIMEOUT(withoutCountdown(log.texts(0)),
                                      QStringList({attemptText(2), kFailed}), 3000);
        }
        QVERIFY(window->retryPending());
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[1]);
        QVERIFY(chooseFromWindowMenu(*window, MenuWay::ShiftF10, Qt::Key_U));
        QVERIFY(!window->autoReconnect());
        QVERIFY(!window->retryPending());
        PaneLog log(window.get());
        QTest::qWait(MainWindow::kRetryPausesMs[1] + 300);
        QVERIFY(log.texts(0).isEmpty());
    }

    // A Host Settings OK or a Reconnect cancels a pending retry at once; the new attempt's
    // answer is the one shown.
    void manualConnectCancelsTheRetry_data() {
        QTest::addColumn<bool>("hostSettings");
        QTest::newRow("Host Settings OK") << true;
        QTest::newRow("Reconnect") << false;
    }
    void manualConnectCancelsTheRetry() {
        QFETCH(bool, hostSettings);
        LoopbackListener device;
        m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" +
                                              std::to_string(refusedPort()) +
                                              "\r\nAutoReconnect=1\r\n");
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE(withoutCountdown(window->paneText(0)), kFailed);
        QVERIFY(window->retryPending());
        PaneLog log(window.get());
        if (hostSettings) {
            whenShown<HostSettingsDialog>([&](HostSettingsDialog* d) {
                d->portEdit()->setText(QString::number(device.port()));
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            });
            QTest::mouseClick(window->navButton(kHostSetButton), Qt::LeftButton);
            QVERIFY(!window->retryPending());
        } else {
            m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" +
                                                  device.portText() + "\r\nAutoReconnect=1\r\n");
            QVERIFY(chooseFromWindowMenu(*window, MenuWay::RightClick, Qt::Key_R));
            QVERIFY(!window->retryPending());
        }
        QVERIFY(device.waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QTest::qWait(MainWindow::kRetryPausesMs[0] + 300);
        QCOMPARE(log.texts(0), QStringList({kConnecting, kSuccess}));
        QCOMPARE(device.acceptedCount(), 1);
        QVERIFY(!window->retryPending());
        QCOMPARE(window->paneText(2), QString());
        QVERIFY(vex::HostSettings::load().autoReconnect);
    }

    // Closing while a retry waits for its pause ends at once.
    void closeDuringRetryPause_data() {
        QTest::addColumn<bool>("afterLoss");
        QTest::newRow("after a failed connect") << false;
        QTest::newRow("after a loss") << true;
    }
    void closeDuringRetryPause() {
        QFETCH(bool, afterLoss);
        std::optional<LoopbackListener> device;
        if (afterLoss) device.emplace();
        const std::string port = afterLoss ? device->portText() : std::to_string(refusedPort());
        m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" + port +
                                              "\r\nAutoReconnect=1\r\n");
        auto window = startPanel();
        QVERIFY(window);
        if (afterLoss) {
            QTRY_COMPARE(window->paneText(0), kSuccess);
            QVERIFY(device->waitForAccepted(1));
            device->closeConnections();
            QTRY_COMPARE(withoutCountdown(window->paneText(0)), kLost);
        } else {
            QTRY_COMPARE(withoutCountdown(window->paneText(0)), kFailed);
        }
        QVERIFY(window->retryPending());
        QElapsedTimer clock;
        clock.start();
        window->close();
        QTRY_VERIFY(window->isShutDown());
        window.reset();
        QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
        if (afterLoss) QCOMPARE(device->acceptedCount(), 1);
    }

    // Closing while a connect hangs ends at once, also when the hanging connect is a retry;
    // the attempt is abandoned, not waited for.
    void closeDuringHangingConnect_data() {
        QTest::addColumn<bool>("retry");
        QTest::newRow("first attempt") << false;
        QTest::newRow("automatic retry") << true;
    }
    void closeDuringHangingConnect() {
        QFETCH(bool, retry);
        const QString silent = QString::fromStdString(silentHost());
        if (silent.isEmpty()) QSKIP("needs the silent host of scripts/netns-run");
        const auto iniFor = [](const std::string& host, const std::string& port) {
            return "[HostSet]\r\nHostIP=" + host + "\r\nHostPort=" + port +
                   "\r\nAutoReconnect=1\r\n";
        };
        const std::string silentIni = iniFor(silentHost(), "8889");
        m_folder->writeFile("option.ini",
                            retry ? iniFor("127.0.0.1", std::to_string(refusedPort())) : silentIni);
        auto window = startPanel();
        QVERIFY(window);
        if (retry) {
            QTRY_COMPARE(withoutCountdown(window->paneText(0)), kFailed);
            // The retry reads the file afresh: it goes to the silent host and hangs.
            m_folder->writeFile("option.ini", silentIni);
            QTRY_COMPARE_WITH_TIMEOUT(
                window->paneText(0),
                QStringLiteral("Connecting to host:%1... (attempt 2)").arg(silent), 3000);
        }
        QTest::qWait(300);
        QVERIFY(window->link()->connectInProgress());
        QVERIFY(window->paneText(0).startsWith(QStringLiteral("Connecting to host:") + silent));
        // Presses during the hanging connect send nothing and never wait.
        const qint64 pressing = pressOutputButtons(*window);
        QVERIFY2(pressing < 300, qPrintable(QString::number(pressing)));
        QElapsedTimer clock;
        clock.start();
        window->close();
        QTRY_VERIFY(window->isShutDown());
        window.reset();
        QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
    }

    // Reconnect abandons a hanging connect; its failure is never shown.
    void reconnectAbandonsAHangingConnect() {
        const std::string silent = silentHost();
        if (silent.empty()) QSKIP("needs the silent host of scripts/netns-run");
        LoopbackListener device;
        m_folder->writeOptionIni(silent, 8889);
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        PaneLog log(window.get());
        QTest::qWait(200);
        m_folder->writeOptionIni("127.0.0.1", device.port());
        QVERIFY(chooseFromWindowMenu(*window, MenuWay::RightClick, Qt::Key_R));
        QVERIFY(device.waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QTest::qWait(100);
        QCOMPARE(log.texts(0), QStringList({kConnecting, kSuccess}));
        QVERIFY(log.texts(2).isEmpty());
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestLinkStatus)
#include "tst_linkstatus.moc"
