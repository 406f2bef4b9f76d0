// Closing the program while a connection attempt hangs ends it without waiting for the attempt.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "Dlg_HostSet.h"
#include "IPAddressCtrl.h"
#include "KTVEX640App.h"
#include "KTVEX640Dlg.h"
#include "link/SocketManager.h"
#include "skin/GdipButton.h"

using namespace apptest;

namespace {

// The bound for "promptly": far below any connect time-out, well above a busy CI machine's
// scheduling noise.
constexpr int kPromptMs = 2000;

QString SilentHost() {
    return QString::fromLocal8Bit(qgetenv("VEX_SILENT_HOST"));
}

}  // namespace

class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (SilentHost().isEmpty()) QSKIP("VEX_SILENT_HOST is not set (run inside netns-run)");
        m_cwd = std::make_unique<TempCwd>();
        QVERIFY(m_cwd->IsValid());
        WriteOptionIni(SilentHost(), 8889);
    }
    void cleanup() { m_cwd.reset(); }

    void closeWhileAttemptHangs_data() {
        QTest::addColumn<bool>("throughApp");
        QTest::newRow("main window") << false;
        QTest::newRow("application run") << true;
    }
    void closeWhileAttemptHangs() {
        QFETCH(bool, throughApp);
        const QString connecting = QStringLiteral("Connecting to host:%1...").arg(SilentHost());
        QElapsedTimer clock;
        if (throughApp) {
            CKTVEX640App app;
            bool stillConnecting = false;
            app.SetMainWindowHook([&](CKTVEX640Dlg& dlg) {
                QTimer::singleShot(300, &dlg, [&] {
                    stillConnecting = dlg.PaneText(0) == connecting;
                    clock.start();
                    dlg.close();
                });
            });
            QCOMPARE(app.Run(), 0);
            QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(stillConnecting);
        } else {
            auto dlg = StartPanel();
            QVERIFY(dlg);
            QTest::qWait(300);
            QCOMPARE(dlg->PaneText(0), connecting);  // the attempt is still hanging
            clock.start();
            dlg->close();
            QTRY_VERIFY(dlg->IsDestroyed());
            dlg.reset();
            QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
        }
        QCOMPARE(g_pDeviceLink, nullptr);
    }

    void hostSettingsDuringHangingAttempt() {
        // A confirmed dialog abandons the hanging attempt and the loopback device is reached.
        Listener device;
        auto dlg = StartPanel();
        QVERIFY(dlg);
        PaneLog log(dlg.get());
        WhenShown<CDlg_HostSet>([&](CDlg_HostSet* d) {
            d->AddressCtrl()->setText(QStringLiteral("127.0.0.1"));
            d->PortEdit()->setText(QString::number(device.Port()));
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dlg->NavButton(1006), Qt::LeftButton);
        QVERIFY(device.Wait());
        QTRY_COMPARE(dlg->PaneText(0), kSuccess);
        // The abandoned first attempt's failure is not shown under the new address.
        QTest::qWait(100);
        QCOMPARE(log.Texts(0), QStringList({kConnecting, kSuccess}));
    }

private:
    std::unique_ptr<TempCwd> m_cwd;
};

QTEST_MAIN(TestShutdown)
#include "tst_app_shutdown.moc"
