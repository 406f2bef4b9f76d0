// One whole session, as an operator might have it: start, every page and every button, twenty
// reconnections through the Host Settings dialog, close. Run under AddressSanitizer it must end
// without a leak; every byte the device receives must be a well-formed command string.

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "AppTestSupport.h"
#include "Dlg_HostSet.h"
#include "KTVEX640App.h"
#include "KTVEX640Dlg.h"
#include "link/CommandString.h"
#include "link/SocketManager.h"
#include "pages/PageDlg.h"
#include "pages/core/NavTable.h"
#include "skin/GdipButton.h"
#include "skin/SliderCtrlEx.h"

using namespace apptest;

namespace {

constexpr int kReconnects = 20;

// Splits the received stream at each "!" and checks every piece.
int CountCommands(const QByteArray& stream, QStringList& bad) {
    int n = 0;
    QByteArray current;
    for (char c : stream) {
        current += c;
        if (c != '!') continue;
        if (!IsWellFormedCommand(std::string_view(current.constData(), current.size())))
            bad << QString::fromLatin1(current);
        current.clear();
        ++n;
    }
    if (!current.isEmpty()) bad << QString::fromLatin1(current);
    return n;
}

}  // namespace

class TestFullRun : public QObject {
    Q_OBJECT

private slots:
    void wholeSession() {
        TempCwd cwd;
        QVERIFY(cwd.IsValid());
        Listener a, b;
        WriteOptionIni(QStringLiteral("127.0.0.1"), a.Port());
        QByteArray received;
        int presses = 0;

        CKTVEX640App app;
        bool done = false;
        app.SetMainWindowHook([&](CKTVEX640Dlg& dlg) {
            // Acts from inside the modal run, the way the program runs.
            QTimer::singleShot(0, &dlg, [&] {
                QTRY_COMPARE(dlg.PaneText(0), kSuccess);
                QTcpSocket* device = a.Wait();
                QVERIFY(device);

                for (const vex::NavButtonDef& nav : vex::NavButtons()) {
                    if (nav.page == nullptr) continue;
                    QTest::mouseClick(dlg.NavButton(nav.id), Qt::LeftButton);
                    CPageDlg* page = dlg.PageForButton(nav.id);
                    QVERIFY(page->isVisible());
                    for (const vex::ButtonDef& def : page->Def().buttons) {
                        if (!page->Logic().PressText(def.id).empty()) ++presses;
                        QTest::mouseClick(page->Button(def.id), Qt::LeftButton);
                    }
                    for (const vex::SliderDef& def : page->Def().sliders) {
                        CSliderCtrlEx* s = page->Slider(def.id);
                        s->setFocus();
                        QTest::keyClick(s, Qt::Key_Right);
                        QTest::keyClick(s, Qt::Key_Left);
                    }
                }
                QTRY_VERIFY(device->bytesAvailable() > 0);

                for (int i = 0; i < kReconnects; ++i) {
                    Listener& target = i % 2 == 0 ? b : a;
                    WhenShown<CDlg_HostSet>([&](CDlg_HostSet* d) {
                        d->PortEdit()->setText(QString::number(target.Port()));
                        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
                    });
                    QTest::mouseClick(dlg.NavButton(vex::kHostSettingsButtonId), Qt::LeftButton);
                    QVERIFY(target.Wait());
                    QTRY_COMPARE(dlg.PaneText(0), kSuccess);
                }
                // A last round of presses on the final connection.
                QTest::mouseClick(dlg.NavButton(1000), Qt::LeftButton);
                QTest::mouseClick(
                    dlg.PageForButton(1000)->Button(dlg.PageForButton(1000)->Def().buttons[0].id),
                    Qt::LeftButton);
                QTest::qWait(100);
                received = a.ReadAll() + b.ReadAll();
                done = true;
                dlg.close();
            });
            // Ends the run even when a check above failed.
            QTimer::singleShot(120000, &dlg, [&dlg] { dlg.reject(); });
        });
        QCOMPARE(app.Run(), 0);
        QVERIFY(done);
        QCOMPARE(g_pDeviceLink, nullptr);

        QStringList bad;
        const int commands = CountCommands(received, bad);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char(' '))));
        QVERIFY(presses > 0);
        QVERIFY2(commands >= presses,
                 qPrintable(QStringLiteral("%1 < %2").arg(commands).arg(presses)));
        QTRY_COMPARE(a.ConnectedCount() + b.ConnectedCount(), 0);
    }
};

QTEST_MAIN(TestFullRun)
#include "tst_app_fullrun.moc"
