// Closing the program while a connection attempt hangs ends it without waiting for the attempt.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/hostsettingsdialog.h"
#include "app/ipaddressedit.h"
#include "app/mainwindow.h"
#include "app/panellauncher.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;

namespace {

// The bound for "promptly": far below any connect time-out, well above a busy CI machine's
// scheduling noise.
constexpr int kPromptMs = 2000;

QString silentHost() {
    return QString::fromLocal8Bit(qgetenv("VEX_SILENT_HOST"));
}

}  // namespace

class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (silentHost().isEmpty()) QSKIP("VEX_SILENT_HOST is not set (run inside netns-run)");
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
        m_folder->writeOptionIni(silentHost().toStdString(), 8889);
    }
    void cleanup() { m_folder.reset(); }

    void closeWhileAttemptHangs_data() {
        QTest::addColumn<bool>("throughApp");
        QTest::newRow("main window") << false;
        QTest::newRow("application run") << true;
    }
    void closeWhileAttemptHangs() {
        QFETCH(bool, throughApp);
        const QString connecting = QStringLiteral("Connecting to host:%1...").arg(silentHost());
        QElapsedTimer clock;
        if (throughApp) {
            PanelLauncher launcher;
            bool stillConnecting = false;
            launcher.setMainWindowHook([&](MainWindow& window) {
                QTimer::singleShot(300, &window, [&] {
                    stillConnecting = window.paneText(0) == connecting;
                    clock.start();
                    window.close();
                });
            });
            QCOMPARE(launcher.run(), 0);
            QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(stillConnecting);
            // The window, and the link it owned, are gone with the run.
            QCOMPARE(launcher.mainWindow(), nullptr);
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY(qobject_cast<MainWindow*>(w) == nullptr);
        } else {
            auto window = startPanel();
            QVERIFY(window);
            QTest::qWait(300);
            QCOMPARE(window->paneText(0), connecting);  // the attempt is still hanging
            clock.start();
            window->close();
            QTRY_VERIFY(window->isShutDown());
            QCOMPARE(window->link(), nullptr);
            window.reset();
            QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
        }
    }

    void hostSettingsDuringHangingAttempt() {
        // A confirmed dialog abandons the hanging attempt and the loopback device is reached.
        LoopbackListener device;
        auto window = startPanel();
        QVERIFY(window);
        PaneLog log(window.get());
        whenShown<HostSettingsDialog>([&](HostSettingsDialog* d) {
            d->addressEdit()->setText(QStringLiteral("127.0.0.1"));
            d->portEdit()->setText(QString::number(device.port()));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(window->navButton(1006), Qt::LeftButton);
        QVERIFY(device.waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        // The abandoned first attempt's failure is not shown under the new address.
        QTest::qWait(100);
        QCOMPARE(log.texts(0), QStringList({kConnecting, kSuccess}));
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
