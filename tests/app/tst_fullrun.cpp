// One whole session, as an operator might have it: start, every page and every button, twenty
// reconnections through the Host Settings dialog, close. Run under AddressSanitizer it must end
// without a leak; every byte the device receives must be a well-formed command string.

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/hostsettingsdialog.h"
#include "app/mainwindow.h"
#include "app/panellauncher.h"
#include "link/commandstring.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "pages/guardconfirmation.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;

namespace {

constexpr int kReconnects = 20;

// Splits the received stream at each "!" and checks every piece.
int countCommands(const std::string& stream, QStringList& bad) {
    int n = 0;
    std::string current;
    for (char c : stream) {
        current += c;
        if (c != '!') continue;
        if (!vex::isWellFormedCommand(current)) bad << QString::fromStdString(current);
        current.clear();
        ++n;
    }
    if (!current.empty()) bad << QString::fromStdString(current);
    return n;
}

}  // namespace

class TestFullRun : public QObject {
    Q_OBJECT

private slots:
    void wholeSession() {
        ScratchWorkingFolder folder;
        QVERIFY(folder.isValid());
        LoopbackListener a, b;
        folder.writeOptionIni("127.0.0.1", a.port());
        std::string received;
        int presses = 0;

        PanelLauncher launcher;
        bool done = false;
        launcher.setMainWindowHook([&](MainWindow& window) {
            // Acts from inside the modal run, the way the program runs.
            QTimer::singleShot(0, &window, [&] {
                QTRY_COMPARE(window.paneText(0), kSuccess);
                QVERIFY(a.waitForAccepted(1));

                for (const vex::NavButtonDef& nav : vex::navButtons()) {
                    if (nav.page == nullptr) continue;
                    QTest::mouseClick(window.navButton(nav.id), Qt::LeftButton);
                    ControlPage* page = window.pageForButton(nav.id);
                    QVERIFY(page->isVisible());
                    for (const vex::ButtonDef& def : page->def().buttons) {
                        if (!page->logic().pressText(def.id).empty()) ++presses;
                        // A guarded button asks first; OK lets the press through.
                        bool answered = !def.guarded;
                        if (def.guarded)
                            whenShown<GuardConfirmation>([&answered](GuardConfirmation* box) {
                                QTest::mouseClick(box->okButton(), Qt::LeftButton);
                                answered = true;
                            });
                        QTest::mouseClick(page->button(def.id), Qt::LeftButton);
                        QTRY_VERIFY(answered);
                    }
                    for (const vex::SliderDef& def : page->def().sliders) {
                        SkinSlider* s = page->slider(def.id);
                        s->setFocus();
                        QTest::keyClick(s, Qt::Key_Right);
                        QTest::keyClick(s, Qt::Key_Left);
                    }
                }
                QTRY_VERIFY(a.byteCount() > 0);

                for (int i = 0; i < kReconnects; ++i) {
                    LoopbackListener& target = i % 2 == 0 ? b : a;
                    const int accepted = target.acceptedCount();
                    whenShown<HostSettingsDialog>([&](HostSettingsDialog* d) {
                        d->portEdit()->setText(QString::number(target.port()));
                        QTest::mouseClick(d->okButton(), Qt::LeftButton);
                    });
                    QTest::mouseClick(window.navButton(vex::kHostSettingsButtonId), Qt::LeftButton);
                    QVERIFY(target.waitForAccepted(accepted + 1));
                    QTRY_COMPARE(window.paneText(0), kSuccess);
                }
                // A last round of presses on the final connection.
                QTest::mouseClick(window.navButton(1000), Qt::LeftButton);
                QTest::mouseClick(window.pageForButton(1000)->button(
                                      window.pageForButton(1000)->def().buttons[0].id),
                                  Qt::LeftButton);
                QTest::qWait(100);
                // Connection by connection, as each one received it.
                for (LoopbackListener* device : {&a, &b}) {
                    for (const std::string& bytes : device->connectionBytes()) received += bytes;
                }
                done = true;
                window.close();
            });
            // Ends the run even when a check above failed.
            QTimer::singleShot(120000, &window, [&window] { window.reject(); });
        });
        QCOMPARE(launcher.run(), 0);
        QVERIFY(done);
        QCOMPARE(launcher.mainWindow(), nullptr);

        QStringList bad;
        const int commands = countCommands(received, bad);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char(' '))));
        QVERIFY(presses > 0);
        QVERIFY2(commands >= presses,
                 qPrintable(QStringLiteral("%1 < %2").arg(commands).arg(presses)));
        // Every connection ended with the window, its link gone.
        QTRY_COMPARE(a.openCount() + b.openCount(), 0);
    }
};

QTEST_MAIN(TestFullRun)
#include "tst_fullrun.moc"
