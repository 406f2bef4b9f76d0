// SIGTERM and SIGINT end the panel the way its close box does: whatever is open on top of the
// window is dismissed, the window closes, the link is closed in order (the device sees a clean
// end, no reset), and the program returns normally.

#include <signal.h>
#include <unistd.h>

#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/hostsettingsdialog.h"
#include "app/mainwindow.h"
#include "app/panellauncher.h"
#include "pages/core/navtable.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;

namespace {

enum class OnTop { Nothing, HostSettings, WindowMenu };

// The handler the process has for the signal (the test framework installs its own).
void* disposition(int signalNumber) {
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(current.sa_sigaction)
                                                : reinterpret_cast<void*>(current.sa_handler);
}

}  // namespace

Q_DECLARE_METATYPE(OnTop)

class TestTermination : public QObject {
    Q_OBJECT

private slots:
    void signalClosesLikeCloseBox_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<OnTop>("onTop");
        QTest::newRow("SIGTERM") << SIGTERM << OnTop::Nothing;
        QTest::newRow("SIGINT") << SIGINT << OnTop::Nothing;
        QTest::newRow("SIGTERM over Host Settings") << SIGTERM << OnTop::HostSettings;
        QTest::newRow("SIGINT over the window menu") << SIGINT << OnTop::WindowMenu;
    }
    void signalClosesLikeCloseBox() {
        QFETCH(int, signalNumber);
        QFETCH(OnTop, onTop);
        ScratchWorkingFolder folder;
        QVERIFY(folder.isValid());
        LoopbackListener device;
        folder.writeOptionIni("127.0.0.1", device.port());
        const std::string before = folder.readFile("option.ini");
        void* const termBefore = disposition(SIGTERM);
        void* const intBefore = disposition(SIGINT);

        PanelLauncher launcher;
        bool connected = false;
        bool shutDownAfterRun = false;
        MainWindow* seen = nullptr;
        launcher.setMainWindowHook([&](MainWindow& window) {
            seen = &window;
            QTimer::singleShot(0, &window, [&] {
                QTRY_COMPARE(window.paneText(0), kSuccess);
                connected = device.waitForAccepted(1);
                if (onTop == OnTop::HostSettings) {
                    // The signal arrives while the dialog's own modal run is on top.
                    whenShown<HostSettingsDialog>(
                        [&](HostSettingsDialog*) { ::raise(signalNumber); });
                    QTest::mouseClick(window.navButton(vex::kHostSettingsButtonId), Qt::LeftButton);
                } else if (onTop == OnTop::WindowMenu) {
                    QTimer::singleShot(50, [signalNumber] { ::raise(signalNumber); });
                    window.createWindowMenu()->exec(window.mapToGlobal(QPoint(10, 10)));
                } else {
                    ::raise(signalNumber);
                }
            });
        });
        const int code = launcher.run();
        shutDownAfterRun = seen != nullptr && launcher.mainWindow() == nullptr;
        QVERIFY(connected);
        QCOMPARE(code, 0);
        QVERIFY(shutDownAfterRun);
        // The link was closed in order, not left to the process's end.
        QVERIFY(device.waitForEnded(1));
        QCOMPARE(device.closedByClientCount(), 1);
        // Host Settings was dismissed as Escape would: nothing stored.
        QCOMPARE(folder.readFile("option.ini"), before);
        // The signals act as they did before the run.
        QCOMPARE(disposition(SIGTERM), termBefore);
        QCOMPARE(disposition(SIGINT), intBefore);
    }

    // The real program, ended by a signal from outside.
    void programEndsNormallyOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void programEndsNormallyOnSignal() {
        QFETCH(int, signalNumber);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        LoopbackListener device;
        QFile ini(dir.filePath(QStringLiteral("option.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" + QByteArray::number(device.port()) +
                  "\r\n");
        ini.close();

        QProcess panel;
        panel.setWorkingDirectory(dir.path());
        panel.setProcessChannelMode(QProcess::ForwardedChannels);
        panel.start(QStringLiteral(VEX_PANEL_BINARY), {});
        QVERIFY(panel.waitForStarted(5000));
        QVERIFY(device.waitForAccepted(1, std::chrono::seconds(20)));
        QVERIFY(::kill(static_cast<pid_t>(panel.processId()), signalNumber) == 0);
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.exitCode(), 0);
        QVERIFY(device.waitForEnded(1));
        QCOMPARE(device.closedByClientCount(), 1);
    }
};

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
