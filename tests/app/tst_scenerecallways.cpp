// One scene recalled three ways gives the same bytes: from the window (its Scenes dialog), from a
// browser (a scene button of the web remote in headless Chromium, driven over WebDriver on
// loopback) and from vex640ctl (the real binary, run in the same folder, reading the same
// option.ini and scenes.ini). Each way sends to a loopback listener of its own: the window is
// pointed at the next one through option.ini and Reconnect between the ways.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include "app/mainwindow.h"
#include "remote/remotesurface.h"
#include "tests/app/apptest.h"
#include "tests/app/scenetest.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/remote/webdriver.h"
#include "tests/support/loopbacklistener.h"

namespace {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

class TestSceneRecallWays : public QObject {
    Q_OBJECT

private slots:
    void windowBrowserAndCtlSendTheSame() {
        if (!WebDriver::available())
            QSKIP("needs the Debian packages chromium and chromium-driver");
        apptest::ScratchWorkingFolder folder;
        QVERIFY(folder.isValid());
        LoopbackListener fromWindow, fromBrowser, fromCtl;
        QVERIFY(fromWindow.isListening() && fromBrowser.isListening() && fromCtl.isListening());
        const quint16 webPort = freeLoopbackPort();
        QVERIFY(webPort != 0);
        const auto writeIni = [&](const LoopbackListener& device) {
            return folder.writeFile(
                "option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" + device.portText() +
                                  "\r\nWebRemote=1\r\nWebRemoteAddress=127.0.0.1"
                                  "\r\nWebRemotePort=" +
                                  std::to_string(webPort) + "\r\n[Panel]\r\nRecallGapMs=5\r\n");
        };
        QVERIFY(folder.writeFile("scenes.ini", scenetest::kScenesIni));
        const std::string want = scenetest::bytesOf(scenetest::planOf("Morning"));
        QVERIFY(!want.empty());

        // The window.
        QVERIFY(writeIni(fromWindow));
        auto window = apptest::startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), apptest::kSuccess);
        QVERIFY(window->webRemote() && window->webRemote()->isRunning());
        QVERIFY(scenetest::withScenesDialog(window.get(), [&](ScenesDialog* d) {
            QVERIFY(scenetest::clickScene(d, "Morning"));
            QTest::mouseClick(d->recallButton(), Qt::LeftButton);
            QTRY_COMPARE(window->paneText(StatusPane::Reason),
                         QStringLiteral("scene \"Morning\" recalled"));
        }));

        // The browser, the window now on the next device.
        QVERIFY(writeIni(fromBrowser));
        window->reconnect();
        QTRY_COMPARE(window->paneText(0), apptest::kSuccess);
        QVERIFY(fromBrowser.waitForAccepted(1));
        WebDriver browser;
        QVERIFY2(browser.startDriver(), qPrintable(browser.error()));
        QVERIFY2(browser.newSession(QSize(1024, 768), false), qPrintable(browser.error()));
        QVERIFY(browser.navigate(QStringLiteral("http://127.0.0.1:%1/").arg(webPort)));
        QVERIFY(
            browser.waitFor("document.body.dataset.connected === '1' && "
                            "document.querySelectorAll('#scenes button.scene').length === 3"));
        // For a look at the row over the pages (screens/ beside the test).
        const QString screens = QCoreApplication::applicationDirPath() + "/screens";
        QDir().mkpath(screens);
        QFile shot(screens + "/scenes-row.png");
        QVERIFY(shot.open(QIODevice::WriteOnly));
        QVERIFY(shot.write(browser.screenshot()) > 0);
        shot.close();
        const QString button = browser.findElement("#scenes button.scene[data-name=\"Morning\"]");
        QVERIFY(!button.isEmpty());
        QVERIFY(browser.click(button));
        QTRY_COMPARE_WITH_TIMEOUT(fromBrowser.bytes().size(), want.size(), 10000);
        browser.endSession();

        // vex640ctl, in the same folder, on the third device.
        QVERIFY(writeIni(fromCtl));
        QProcess ctl;
        ctl.setWorkingDirectory(QString::fromStdString(folder.path()));
        ctl.start(QStringLiteral(VEX640CTL_PATH), {"scene", "recall", "Morning"});
        QVERIFY(ctl.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return ctl.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QVERIFY2(ctl.exitCode() == 0, ctl.readAllStandardError().constData());
        QVERIFY(fromCtl.waitForEnded(1));

        QCOMPARE(fromWindow.bytes(), want);
        QCOMPARE(fromBrowser.bytes(), want);
        QCOMPARE(fromCtl.bytes(), want);
        QCOMPARE(fromWindow.acceptedCount(), 1);
        QCOMPARE(fromCtl.acceptedCount(), 1);
        window.reset();
    }
};

QTEST_MAIN(TestSceneRecallWays)
#include "tst_scenerecallways.moc"
