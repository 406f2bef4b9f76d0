// The Host Settings dialog: its layout, the address control's typing rules, what its buttons
// and keys write to option.ini, and the reconnection that follows its OK button.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "Dlg_HostSet.h"
#include "IPAddressCtrl.h"
#include "KTVEX640Dlg.h"
#include "app/settings/HostSettings.h"
#include "link/SocketManager.h"
#include "skin/GdipButton.h"

using namespace apptest;

namespace {

// Passed to NavButton() to fetch the main window button whose click opens the dialog.
constexpr int kHostSet = 1006;

// Types into the window's focus widget; '\b' is Backspace, '\t' is Tab. The window's own focus
// widget, not the application's: that one depends on which window the platform activated last.
void Type(QWidget* window, const QString& keys) {
    // The focus widget is looked up again for each character, because a key can move the focus:
    // after a Tab, a dot or a third digit the next key belongs to another field.
    for (QChar c : keys) {
        QWidget* w = window->focusWidget();
        QVERIFY(w);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == QLatin1Char('\t'))
            QTest::keyClick(w, Qt::Key_Tab);
        else
            QTest::keyClicks(w, QString(c));
    }
}

// The click also gives the port field the focus, which callers rely on when they go on with Tab
// from there. Ctrl+A makes the first typed character replace the old text instead of joining it.
// An empty `text` sends no key, so it would leave the old port in place.
void ReplacePort(CDlg_HostSet* dlg, const QString& text) {
    QTest::mouseClick(dlg->PortEdit(), Qt::LeftButton);
    QTest::keyClick(dlg->PortEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dlg->PortEdit(), text);
}

// Opens the dialog with the real Host Settings button; `act` runs on it during its modal run.
void RunHostSettings(CKTVEX640Dlg& panel, std::function<void(CDlg_HostSet*)> act) {
    // Tells a dialog that never opened from one whose checks passed: `act` alone could not report
    // that it was not called.
    bool ran = false;
    // The poll must be set up before the click, since the click does not return until the modal
    // run is over. That is also why capturing locals by reference works here: `act` runs while
    // this function is still on the stack.
    WhenShown<CDlg_HostSet>([&](CDlg_HostSet* d) {
        ran = true;
        act(d);
    });
    QTest::mouseClick(panel.NavButton(kHostSet), Qt::LeftButton);
    QVERIFY(ran);
}

}  // namespace

// Every test, and every data row, runs between its own init() and cleanup(), so each starts in an
// empty working folder and has to write the option.ini it wants. Tests that need only the dialog
// build it directly; those about the connection start the whole panel against loopback listeners
// and open the dialog through its button.
class TestHostSettings : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_cwd = std::make_unique<TempCwd>();
        QVERIFY(m_cwd->IsValid());
    }
    void cleanup() {
        // Destroying the TempCwd switches back to the previous working folder first and removes
        // the temporary one after that.
        m_cwd.reset();
        // The test's locals are gone by now, the panel included, so a pointer that is still set
        // would mean a link outlived its window.
        QCOMPARE(g_pDeviceLink, nullptr);
    }

    void layout() {
        CDlg_HostSet dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Host Settings"));
        QCOMPARE(dlg.size(), QSize(332, 211));
        QCOMPARE(dlg.AddressCtrl()->geometry(), QRect(122, 36, 160, 24));
        QCOMPARE(dlg.PortEdit()->geometry(), QRect(123, 85, 60, 22));
        QCOMPARE(dlg.CancelButton()->geometry(), QRect(194, 141, 78, 38));
        QCOMPARE(dlg.OkButton()->geometry(), QRect(53, 140, 78, 37));
        QCOMPARE(dlg.CancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dlg.OkButton()->text(), QStringLiteral("OK"));
        // With a default or auto-default button, Enter in a text field would press that button;
        // the "Enter in address" and "Enter in port" rows below expect it to press neither.
        for (QPushButton* b : {dlg.OkButton(), dlg.CancelButton()}) {
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
        QStringList labels;
        // Direct children only, so a label nested inside one of the controls would not be counted.
        // The list follows the order in which the labels were added to the dialog.
        for (QLabel* l : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) labels << l->text();
        QCOMPARE(labels, QStringList({QStringLiteral("Host IP:"), QStringLiteral("Host Port:")}));
        // -1 means that neither button has been pressed; the tests below expect 0 after Cancel and
        // 1 after OK.
        QCOMPARE(dlg.ResultFlag(), -1);
    }

    void defaultsWithoutFileAndOkCreatesIt() {
        // The dialog alone: nothing here connects anywhere.
        CDlg_HostSet dlg;
        WhenShown<CDlg_HostSet>([](CDlg_HostSet* d) {
            QCOMPARE(d->AddressCtrl()->text(), QStringLiteral("192.168.1.1"));
            QCOMPARE(d->PortEdit()->text(), QStringLiteral("8889"));
            // Checked while the dialog is open, so showing the defaults must not write them; the
            // file may appear only with the OK click that follows.
            QVERIFY(!QFile::exists(QStringLiteral("option.ini")));
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        dlg.exec();
        QCOMPARE(dlg.ResultFlag(), 1);
        const QString text = QString::fromUtf8(ReadFile(QStringLiteral("option.ini")));
        QVERIFY2(text.contains(QStringLiteral("[HostSet]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("HostIP=192.168.1.1")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("HostPort=8889")), qPrintable(text));
    }

    void focusStartsInAddress() {
        WriteOptionIni(QStringLiteral("10.0.0.5"), 4001);
        CDlg_HostSet dlg;
        WhenShown<CDlg_HostSet>([](CDlg_HostSet* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            QCOMPARE(d->focusWidget(), d->AddressCtrl()->Field(0));
            // Tab leaves the address control as a whole.
            Type(d, QStringLiteral("\t"));
            QCOMPARE(d->focusWidget(), d->PortEdit());
            QCOMPARE(d->AddressCtrl()->text(), QStringLiteral("10.0.0.5"));
            QCOMPARE(d->PortEdit()->text(), QStringLiteral("4001"));
            d->reject();
        });
        dlg.exec();
        QCOMPARE(dlg.ResultFlag(), -1);
    }

    void addressTyping_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("dots move on") << "10.0.0.5"
                                      << "10.0.0.5";
        // Split by length alone: 192, 168, 001, 020. Leading zeros drop out of the reported text.
        QTest::newRow("third digit moves on") << "192168001020"
                                              << "192.168.1.20";
        // 300 becomes 255 and its third digit already moves on, so the dot after it lands in an
        // empty field and must not skip one. The same happens with 999 and its dot, which leaves 4
        // for the last field.
        QTest::newRow("above 255 is clamped") << "300.1.999.4"
                                              << "255.1.255.4";
        QTest::newRow("letters are refused") << "1a2.b3.4.x5"
                                             << "12.3.4.5";
        QTest::newRow("blank fields report 0") << "10.1"
                                               << "10.1.0.0";
        QTest::newRow("dot in an empty field stays") << "..7"
                                                     << "7.0.0.0";
        // The first Backspace removes the 2, the second finds its field empty and returns to the
        // first field without deleting there, so 5 joins the 1 to give 15.
        QTest::newRow("backspace goes back") << "1.2\b\b5"
                                             << "15.0.0.0";
        QTest::newRow("all blank") << ""
                                   << "";
    }
    void addressTyping() {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        CDlg_HostSet dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        CIPAddressCtrl* ip = dlg.AddressCtrl();
        // The dialog opens with an address already filled in, and its digits would mix with the
        // typed ones.
        for (int i = 0; i < CIPAddressCtrl::kFields; ++i) ip->Field(i)->clear();
        ip->Field(0)->setFocus();
        Type(&dlg, keys);
        QCOMPARE(ip->text(), text);
        dlg.reject();
    }

    void addressSetText_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("dotted") << "127.0.0.1"
                                << "127.0.0.1";
        // setText() takes each part whole: 1000 is clamped to 255, whereas typing would have left
        // the field after its third digit.
        QTest::newRow("above 255") << "256.1.1.1000"
                                   << "255.1.1.255";
        // The parts are read as decimal, so 010 is 10 and not octal 8.
        QTest::newRow("leading zeros") << "010.001.0.9"
                                       << "10.1.0.9";
        QTest::newRow("name") << "device.local"
                              << "";
        QTest::newRow("short") << "10.2"
                               << "10.2.0.0";
    }
    void addressSetText() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        CIPAddressCtrl ip;
        ip.setText(in);
        QCOMPARE(ip.text(), out);
    }

    void portTakesAnyText() {
        const QString longText(200, QLatin1Char('9'));
        for (const QString& port : {QStringLiteral("telnet"), QStringLiteral("8889x"), longText}) {
            CDlg_HostSet dlg;
            dlg.show();
            ReplacePort(&dlg, port);
            QCOMPARE(dlg.PortEdit()->text(), port);
            dlg.reject();
        }
    }

    // Everything but the OK button leaves the file and the connection alone.
    void noSaveNoReconnect_data() {
        // `how` picks the branch in the test body, with "close" falling to the last else. `flag`
        // is the expected result: 0 for the Cancel button by mouse or key, -1 for every way out
        // that presses no button.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("flag");
        QTest::newRow("Cancel button") << "cancel" << 0;
        QTest::newRow("Enter on Cancel") << "enter-cancel" << 0;
        QTest::newRow("Escape") << "escape" << -1;
        QTest::newRow("Enter in address") << "enter-address" << -1;
        QTest::newRow("Enter in port") << "enter-port" << -1;
        QTest::newRow("close box") << "close" << -1;
    }
    void noSaveNoReconnect() {
        QFETCH(QString, how);
        QFETCH(int, flag);
        Listener first, second;
        WriteOptionIni(QStringLiteral("127.0.0.1"), first.Port());
        const QByteArray fileBefore = ReadFile(QStringLiteral("option.ini"));
        auto panel = StartPanel();
        QVERIFY(panel);
        // Takes the panel's first connection out of the queue, so the Collect() calls at the end
        // count only connections made after the dialog was used.
        QTcpSocket* device = first.Wait();
        QVERIFY(device);
        QTRY_COMPARE(panel->PaneText(0), kSuccess);
        // Started only after the success text has appeared, so the log begins empty and any later
        // entry means a new connection attempt.
        PaneLog log(panel.get());

        // A value no row expects, so the comparison fails if the actions below stop before the
        // flag is read.
        int seenFlag = 99;
        RunHostSettings(*panel, [&](CDlg_HostSet* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The edited port makes a mistake visible: a save would change the file, and a
            // reconnection would arrive at `second`.
            ReplacePort(d, QString::number(second.Port()));
            if (how == "cancel") {
                QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
            } else if (how == "enter-cancel") {
                Type(d, QStringLiteral("\t"));  // port -> Cancel
                QCOMPARE(d->focusWidget(), d->CancelButton());
                QTest::keyClick(d->CancelButton(), Qt::Key_Return);
            } else if (how == "escape") {
                QTest::keyClick(d->PortEdit(), Qt::Key_Escape);
            } else if (how == "enter-address") {
                QTest::mouseClick(d->AddressCtrl()->Field(2), Qt::LeftButton);
                QTest::keyClick(d->AddressCtrl()->Field(2), Qt::Key_Return);
            } else if (how == "enter-port") {
                QTest::keyClick(d->PortEdit(), Qt::Key_Enter, Qt::KeypadModifier);
            } else {
                d->close();
            }
            // Must be checked here, because WhenShown() rejects a dialog that is still open
            // afterwards and would hide a key that failed to close it.
            QVERIFY(!d->isVisible());
            seenFlag = d->ResultFlag();
        });
        QCOMPARE(seenFlag, flag);
        QTest::qWait(300);  // room for a reconnection that must not happen
        QCOMPARE(ReadFile(QStringLiteral("option.ini")), fileBefore);
        QVERIFY(log.Texts(0).isEmpty());
        QCOMPARE(panel->PaneText(0), kSuccess);
        QCOMPARE(device->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(first.Collect(), 0);
        QCOMPARE(second.Collect(), 0);
    }

    // The OK button, however it is pressed, saves and moves the connection.
    void okReconnects_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("Enter on OK") << "enter";
        QTest::newRow("Space on OK") << "space";
    }
    void okReconnects() {
        QFETCH(QString, how);
        Listener first, second;
        WriteOptionIni(QStringLiteral("127.0.0.1"), first.Port());
        auto panel = StartPanel();
        QVERIFY(panel);
        QTcpSocket* old = first.Wait();
        QVERIFY(old);
        QTRY_COMPARE(panel->PaneText(0), kSuccess);
        PaneLog log(panel.get());

        RunHostSettings(*panel, [&](CDlg_HostSet* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            ReplacePort(d, QString::number(second.Port()));
            if (how == "click") {
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            } else {
                Type(d, QStringLiteral("\t\t"));  // port -> Cancel -> OK
                QCOMPARE(d->focusWidget(), d->OkButton());
                QTest::keyClick(d->OkButton(), how == "enter" ? Qt::Key_Return : Qt::Key_Space);
            }
            QCOMPARE(d->ResultFlag(), 1);
        });
        // Read back twice: through the program's own loader, then as raw bytes, so the saved form
        // is checked too.
        const HostSettingsValues saved = LoadHostSettings();
        QCOMPARE(saved.hostIP, std::string("127.0.0.1"));
        QCOMPARE(saved.hostPort, std::to_string(second.Port()));
        QVERIFY(ReadFile(QStringLiteral("option.ini"))
                    .contains(QStringLiteral("HostPort=%1").arg(second.Port()).toUtf8()));
        QVERIFY(second.Wait());
        QTRY_COMPARE(panel->PaneText(0), kSuccess);
        // The pane shows the success text before and after the move, so only the log proves that
        // there was one new attempt with one answer.
        QCOMPARE(log.Texts(0), QStringList({kConnecting, kSuccess}));
        QTRY_VERIFY(old->state() == QAbstractSocket::UnconnectedState);
        QCOMPARE(first.Collect(), 0);
    }

    void confirmingTwiceEndsOnTheLast() {
        Listener first, second, third;
        WriteOptionIni(QStringLiteral("127.0.0.1"), first.Port());
        auto panel = StartPanel();
        QVERIFY(panel);
        QVERIFY(first.Wait());
        QTRY_COMPARE(panel->PaneText(0), kSuccess);
        PaneLog log(panel.get());
        // The second round starts without waiting for the first one's connection, so that attempt
        // may still be under way when `third` is confirmed.
        for (Listener* target : {&second, &third}) {
            RunHostSettings(*panel, [&](CDlg_HostSet* d) {
                ReplacePort(d, QString::number(target->Port()));
                QTest::mouseClick(d->OkButton(), Qt::LeftButton);
            });
        }
        QVERIFY(third.Wait());
        QTRY_COMPARE(panel->PaneText(0), kSuccess);
        QTest::qWait(300);
        // ConnectedCount() sees only collected sockets. A connection that reached `second` has to
        // be taken first, and must then turn out to be closed.
        second.Collect();
        QCOMPARE(second.ConnectedCount(), 0);
        QCOMPARE(third.ConnectedCount(), 1);
        QCOMPARE(first.ConnectedCount(), 0);
        QCOMPARE(panel->PaneText(0), kSuccess);
        // After the last confirmation only its own answer is shown.
        const QStringList texts = log.Texts(0);
        QCOMPARE(texts.count(kConnecting), 2);
        // Whether `second` was answered in time is left open: connecting, connecting, success
        // passes, and so does connecting, success, connecting, success. A late answer for `second`
        // after the last connecting text would add an entry and fail.
        QCOMPARE(texts.mid(texts.lastIndexOf(kConnecting)), QStringList({kConnecting, kSuccess}));
        QCOMPARE(LoadHostSettings().hostPort, std::to_string(third.Port()));
    }

    void invalidPortIsSavedAndFails() {
        Listener first;
        WriteOptionIni(QStringLiteral("127.0.0.1"), first.Port());
        auto panel = StartPanel();
        QVERIFY(panel);
        QVERIFY(first.Wait());
        QTRY_COMPARE(panel->PaneText(0), kSuccess);
        RunHostSettings(*panel, [&](CDlg_HostSet* d) {
            ReplacePort(d, QStringLiteral("no-such-service"));
            QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        });
        // The port is saved as typed, with no check that it names a usable port; the error shows
        // up only when connecting.
        QCOMPARE(LoadHostSettings().hostPort, std::string("no-such-service"));
        QTRY_COMPARE(panel->PaneText(0), kFailed);
        // The old connection is given up even though the new one fails, so the panel does not fall
        // back to `first`.
        QCOMPARE(first.ConnectedCount(), 0);
    }

private:
    // Held by pointer so that init() and cleanup() can create and destroy the folder around each
    // test, while the test object itself lives for the whole run.
    std::unique_ptr<TempCwd> m_cwd;
};

QTEST_MAIN(TestHostSettings)
#include "tst_app_hostset.moc"
