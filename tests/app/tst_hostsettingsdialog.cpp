// The Host Settings dialog: its layout, the address control's typing rules, what its buttons
// and keys write to option.ini, and the reconnection that follows its OK button.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/hostsettingsdialog.h"
#include "app/ipaddressedit.h"
#include "app/mainwindow.h"
#include "settings/hostsettings.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;
using Outcome = HostSettingsDialog::Outcome;

// QTest keeps every data cell by meta-type, so Outcome needs this before noSaveNoReconnect_data()
// can use it as a column and QFETCH can read it back. The macro has to stay at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(HostSettingsDialog::Outcome)

namespace {

constexpr int kHostSet = 1006;

// Types into the window's focus widget; '\b' is Backspace, '\t' is Tab. The window's own focus
// widget, not the application's: that one depends on which window the platform activated last.
void type(QWidget* window, const QString& keys) {
    for (QChar c : keys) {
        // Looked up again for each character, because a key may move the focus: after the third
        // digit of an address field the next character belongs to the following field.
        QWidget* w = window->focusWidget();
        // A failed QVERIFY returns from this helper only. The calling test runs on, already marked
        // as failed.
        QVERIFY(w);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == QLatin1Char('\t'))
            QTest::keyClick(w, Qt::Key_Tab);
        else
            QTest::keyClicks(w, QString(c));
    }
}

// Opens the dialog with the real Host Settings button; `act` runs on it during its modal run.
void runHostSettings(MainWindow& panel, std::function<void(HostSettingsDialog*)> act) {
    bool ran = false;
    // The hook has to be in place before the click below, since the click runs the dialog's modal
    // loop and comes back only once the dialog has closed. For the same reason `act` must end by
    // closing the dialog, as the callbacks in this file do.
    whenShown<HostSettingsDialog>([&](HostSettingsDialog* d) {
        ran = true;
        act(d);
    });
    QTest::mouseClick(panel.navButton(kHostSet), Qt::LeftButton);
    // Without this check a button that opened nothing would pass unnoticed, because none of the
    // checks inside `act` would have run.
    QVERIFY(ran);
}

}  // namespace

// option.ini is found by relative path, so the tests depend on the working folder that init()
// provides. QTest calls init() and cleanup() around each test function and around each data row,
// so no row sees a file written by another.
class TestHostSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    // Dropping the folder here ends its life before the next init() makes a new one. Assigning
    // over the old pointer would build the new folder while the old one still existed.
    void cleanup() { m_folder.reset(); }

    void layout() {
        // The dialog is never shown in this test, so size and geometry have to be settled by its
        // constructor.
        HostSettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Host Settings"));
        QCOMPARE(dialog.size(), QSize(332, 211));
        QCOMPARE(dialog.addressEdit()->geometry(), QRect(122, 36, 160, 24));
        QCOMPARE(dialog.portEdit()->geometry(), QRect(123, 85, 60, 22));
        QCOMPARE(dialog.cancelButton()->geometry(), QRect(194, 141, 78, 38));
        QCOMPARE(dialog.okButton()->geometry(), QRect(53, 140, 78, 37));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        // QDialog lets an auto-default button answer Enter pressed elsewhere in the dialog. With
        // both flags off on both buttons, the Enter rows of okReconnects_data() cannot be met by
        // that mechanism and test the dialog's own handling.
        for (QPushButton* b : {dialog.okButton(), dialog.cancelButton()}) {
            QVERIFY(!b->isDefault());
            QVERIFY(!b->autoDefault());
        }
        QStringList labels;
        // Direct children only, so a label inside the address control would not be listed. The
        // comparison also fixes the order of the labels, not just their texts.
        for (QLabel* l : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            labels << l->text();
        QCOMPARE(labels, QStringList({QStringLiteral("Host IP:"), QStringLiteral("Host Port:")}));
        QCOMPARE(dialog.outcome(), Outcome::None);
    }

    void defaultsWithoutFileAndOkCreatesIt() {
        // The dialog alone: nothing here connects anywhere.
        HostSettingsDialog dialog;
        whenShown<HostSettingsDialog>([](HostSettingsDialog* d) {
            QCOMPARE(d->addressEdit()->text(), QStringLiteral("192.168.1.1"));
            QCOMPARE(d->portEdit()->text(), QStringLiteral("8889"));
            // Opening the dialog must not create the file. This has to be checked before the
            // click, because OK is what writes it.
            QVERIFY(!QFile::exists(QStringLiteral("option.ini")));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        });
        dialog.exec();
        QCOMPARE(dialog.outcome(), Outcome::Saved);
        const QString text = QString::fromStdString(m_folder->readFile("option.ini"));
        QVERIFY2(text.contains(QStringLiteral("[HostSet]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("HostIP=192.168.1.1")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("HostPort=8889")), qPrintable(text));
    }

    void focusStartsInAddress() {
        m_folder->writeOptionIni("10.0.0.5", 4001);
        HostSettingsDialog dialog;
        whenShown<HostSettingsDialog>([](HostSettingsDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            QCOMPARE(d->focusWidget(), d->addressEdit()->field(0));
            // Tab leaves the address control as a whole.
            type(d, QStringLiteral("\t"));
            // One Tab from the first of the address fields must reach the port; the other address
            // fields are not Tab stops on the way.
            QCOMPARE(d->focusWidget(), d->portEdit());
            QCOMPARE(d->addressEdit()->text(), QStringLiteral("10.0.0.5"));
            QCOMPARE(d->portEdit()->text(), QStringLiteral("4001"));
            // reject() leaves the outcome at None. Cancelled is reported for the Cancel button, as
            // the rows of noSaveNoReconnect_data() show.
            d->reject();
        });
        dialog.exec();
        QCOMPARE(dialog.outcome(), Outcome::None);
    }

    void addressTyping_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("dots move on") << "10.0.0.5"
                                      << "10.0.0.5";
        // Split by the third-digit rule into 192, 168, 001 and 020; text() then reports the
        // numbers without their leading zeros.
        QTest::newRow("third digit moves on") << "192168001020"
                                              << "192.168.1.20";
        // The third digit turns 300 into 255 and moves on, so the dot typed next arrives in an
        // empty field and is ignored. If it moved the focus as well, the 1 would land one field
        // too far.
        QTest::newRow("above 255 is clamped") << "300.1.999.4"
                                              << "255.1.255.4";
        QTest::newRow("letters are refused") << "1a2.b3.4.x5"
                                             << "12.3.4.5";
        QTest::newRow("blank fields report 0") << "10.1"
                                               << "10.1.0.0";
        QTest::newRow("dot in an empty field stays") << "..7"
                                                     << "7.0.0.0";
        // The first Backspace deletes the 2. The second finds its field empty and only steps back,
        // leaving the 1 in place, so the 5 makes it 15.
        QTest::newRow("backspace goes back") << "1.2\b\b5"
                                             << "15.0.0.0";
        QTest::newRow("all blank") << ""
                                   << "";
    }
    void addressTyping() {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        HostSettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        IpAddressEdit* ip = dialog.addressEdit();
        // With no option.ini in the folder the dialog opens on its default address, which would
        // mix with the typed keys if it were not cleared.
        for (int i = 0; i < IpAddressEdit::kFields; ++i) ip->field(i)->clear();
        ip->field(0)->setFocus();
        type(&dialog, keys);
        QCOMPARE(ip->text(), text);
        dialog.reject();
    }

    void addressSetText_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("dotted") << "127.0.0.1"
                                << "127.0.0.1";
        // Each number is clamped by itself: 256 and 1000 both become 255, and the rest of the
        // address is kept.
        QTest::newRow("above 255") << "256.1.1.1000"
                                   << "255.1.1.255";
        // A leading zero does not mean octal: 010 is read as 10, not 8.
        QTest::newRow("leading zeros") << "010.001.0.9"
                                       << "10.1.0.9";
        QTest::newRow("name") << "device.local"
                              << "";
        // setText() takes an address with fields missing and leaves them blank, which text()
        // reports as 0. Pasting is stricter: the typing rows for the address control refuse
        // "10.0.0".
        QTest::newRow("short") << "10.2"
                               << "10.2.0.0";
    }
    void addressSetText() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        IpAddressEdit ip;
        ip.setText(in);
        QCOMPARE(ip.text(), out);
    }

    // The field itself limits neither characters nor length; a port is judged only when it is
    // confirmed, which invalidPortIsRefused() covers.
    void portTakesAnyText() {
        const QString longText(200, QLatin1Char('9'));
        for (const QString& port : {QStringLiteral("telnet"), QStringLiteral("8889x"), longText}) {
            HostSettingsDialog dialog;
            dialog.show();
            replacePort(&dialog, port);
            QCOMPARE(dialog.portEdit()->text(), port);
            dialog.reject();
        }
    }

    // Everything but OK and Enter in a field leaves the file and the connection alone.
    void noSaveNoReconnect_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("Cancel button") << "cancel" << Outcome::Cancelled;
        QTest::newRow("Enter on Cancel") << "enter-cancel" << Outcome::Cancelled;
        QTest::newRow("Escape") << "escape" << Outcome::None;
        QTest::newRow("close box") << "close" << Outcome::None;
    }
    void noSaveNoReconnect() {
        QFETCH(QString, how);
        QFETCH(Outcome, outcome);
        // The panel starts out connected to `first`, and the dialog is given the port of `second`.
        // A save or reconnection that should not happen would therefore show up as a connection on
        // `second`.
        LoopbackListener first, second;
        m_folder->writeOptionIni("127.0.0.1", first.port());
        const std::string fileBefore = m_folder->readFile("option.ini");
        auto panel = startPanel();
        QVERIFY(panel);
        QVERIFY(first.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        // The log is started only after the first connection is reported, so it holds just the
        // pane texts that follow from the dialog.
        PaneLog log(panel.get());

        bool seen = false;
        // Starts as Saved, a value no row expects, so a callback that stopped early cannot match
        // by chance.
        Outcome seenOutcome = Outcome::Saved;
        runHostSettings(*panel, [&](HostSettingsDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            replacePort(d, QString::number(second.port()));
            if (how == "cancel") {
                QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            } else if (how == "enter-cancel") {
                // Counts on replacePort() having left the focus in the port field.
                type(d, QStringLiteral("\t"));  // port -> Cancel
                QCOMPARE(d->focusWidget(), d->cancelButton());
                QTest::keyClick(d->cancelButton(), Qt::Key_Return);
            } else if (how == "escape") {
                QTest::keyClick(d->portEdit(), Qt::Key_Escape);
            } else {
                d->close();
            }
            QVERIFY(!d->isVisible());
            // Reached only if the checks above passed, since a failed QVERIFY or QCOMPARE leaves
            // just the lambda.
            seen = true;
            seenOutcome = d->outcome();
        });
        QVERIFY(seen);
        QCOMPARE(seenOutcome, outcome);
        QTest::qWait(300);  // room for a reconnection that must not happen
        QCOMPARE(m_folder->readFile("option.ini"), fileBefore);
        // The final pane text alone would not reveal a reconnection that had already succeeded
        // again; an empty log does.
        QVERIFY(log.texts(0).isEmpty());
        QCOMPARE(panel->paneText(0), kSuccess);
        QCOMPARE(first.openCount(), 1);
        QCOMPARE(first.endedCount(), 0);
        QCOMPARE(first.acceptedCount(), 1);
        QCOMPARE(second.acceptedCount(), 0);
    }

    // The OK button, however it is pressed, and Enter in a field save and move the connection.
    void okReconnects_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("Enter on OK") << "enter";
        QTest::newRow("Space on OK") << "space";
        QTest::newRow("Enter in address") << "enter-address";
        QTest::newRow("Enter in port") << "enter-port";
    }
    void okReconnects() {
        QFETCH(QString, how);
        LoopbackListener first, second;
        m_folder->writeOptionIni("127.0.0.1", first.port());
        auto panel = startPanel();
        QVERIFY(panel);
        QVERIFY(first.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        PaneLog log(panel.get());

        runHostSettings(*panel, [&](HostSettingsDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            replacePort(d, QString::number(second.port()));
            if (how == "click") {
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            } else if (how == "enter-address") {
                QTest::mouseClick(d->addressEdit()->field(2), Qt::LeftButton);
                QTest::keyClick(d->addressEdit()->field(2), Qt::Key_Return);
            } else if (how == "enter-port") {
                // The keypad's Enter is a different key code from Return, which the address row
                // uses, and both have to save.
                QTest::keyClick(d->portEdit(), Qt::Key_Enter, Qt::KeypadModifier);
            } else {
                type(d, QStringLiteral("\t\t"));  // port -> Cancel -> OK
                QCOMPARE(d->focusWidget(), d->okButton());
                QTest::keyClick(d->okButton(), how == "enter" ? Qt::Key_Return : Qt::Key_Space);
            }
            QCOMPARE(d->outcome(), Outcome::Saved);
        });
        const vex::HostSettings saved = vex::HostSettings::load();
        QCOMPARE(saved.hostIp, std::string("127.0.0.1"));
        QCOMPARE(saved.hostPort, std::to_string(second.port()));
        // Reads the raw file as well, because load() could agree with a save that used a wrong key
        // name.
        QVERIFY(QString::fromStdString(m_folder->readFile("option.ini"))
                    .contains(QStringLiteral("HostPort=%1").arg(second.port())));
        QVERIFY(second.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        QCOMPARE(log.texts(0), QStringList({kConnecting, kSuccess}));
        // The old connection's end reaches the listener through the event loop, so it is waited
        // for rather than compared at once.
        QVERIFY(first.waitForEnded(1));
        QCOMPARE(first.acceptedCount(), 1);
    }

    void confirmingTwiceEndsOnTheLast() {
        LoopbackListener first, second, third;
        m_folder->writeOptionIni("127.0.0.1", first.port());
        auto panel = startPanel();
        QVERIFY(panel);
        QVERIFY(first.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        PaneLog log(panel.get());
        // The second confirmation follows without waiting for `second` to answer, so the first
        // attempt may still be under way when it is replaced. That is why the checks below look at
        // open connections on `second` and not at how many it accepted.
        for (LoopbackListener* target : {&second, &third}) {
            runHostSettings(*panel, [&](HostSettingsDialog* d) {
                replacePort(d, QString::number(target->port()));
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            });
        }
        QVERIFY(third.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        // Gives a late answer from the replaced attempt time to arrive and spoil the pane text.
        QTest::qWait(300);
        QCOMPARE(second.openCount(), 0);
        QCOMPARE(third.openCount(), 1);
        QCOMPARE(first.openCount(), 0);
        QCOMPARE(panel->paneText(0), kSuccess);
        // After the last confirmation only its own answer is shown.
        const QStringList texts = log.texts(0);
        QCOMPARE(texts.count(kConnecting), 2);
        // Compares only from the last kConnecting onwards, so it holds whether or not the first
        // attempt managed to report success in between.
        QCOMPARE(texts.mid(texts.lastIndexOf(kConnecting)), QStringList({kConnecting, kSuccess}));
        QCOMPARE(vex::HostSettings::load().hostPort, std::to_string(third.port()));
    }

    // Only 1 to 65535 is stored: anything else is refused beside the field, nothing is written
    // and the connection stays; a good port then saves and moves it.
    void invalidPortIsRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("service name") << "no-such-service" << false;
        QTest::newRow("trailing letter") << "99999x" << false;
        QTest::newRow("trailing letter, Enter") << "8889x" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("above 65535") << "65536" << false;
        // Refused for its length, although its value, 8889, is in range. Five characters with a
        // leading zero, "08889", are valid in validPorts_data().
        QTest::newRow("six digits") << "008889" << false;
        QTest::newRow("negative") << "-1" << false;
        QTest::newRow("space") << " 8889" << false;
        QTest::newRow("empty") << "" << true;
    }
    void invalidPortIsRefused() {
        QFETCH(QString, port);
        QFETCH(bool, byEnter);
        LoopbackListener first, second;
        m_folder->writeOptionIni("127.0.0.1", first.port());
        const std::string fileBefore = m_folder->readFile("option.ini");
        auto panel = startPanel();
        QVERIFY(panel);
        QVERIFY(first.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        PaneLog log(panel.get());
        runHostSettings(*panel, [&](HostSettingsDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The error label does not exist until a port has been refused.
            QCOMPARE(d->portErrorLabel(), nullptr);
            replacePort(d, port);
            if (port.isEmpty()) QTest::keyClick(d->portEdit(), Qt::Key_Backspace);
            if (byEnter)
                QTest::keyClick(d->portEdit(), Qt::Key_Return);
            else
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            QVERIFY(d->isVisible());
            QCOMPARE(d->outcome(), Outcome::None);
            QVERIFY(d->portErrorLabel() != nullptr && d->portErrorLabel()->isVisible());
            QCOMPARE(d->portErrorLabel()->text(), QStringLiteral("1 to 65535 only"));
            // The refused text stays in the field for the user to correct.
            QCOMPARE(d->portEdit()->text(), port);
            QCOMPARE(m_folder->readFile("option.ini"), fileBefore);
            // Corrected, the same dialog saves.
            replacePort(d, QString::number(second.port()));
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
            QCOMPARE(d->outcome(), Outcome::Saved);
            QVERIFY(!d->portErrorLabel()->isVisible());
        });
        QCOMPARE(vex::HostSettings::load().hostPort, std::to_string(second.port()));
        QVERIFY(second.waitForAccepted(1));
        QTRY_COMPARE(panel->paneText(0), kSuccess);
        // Exactly one connecting and success pair: the refused attempt put nothing in the pane.
        QCOMPARE(log.texts(0), QStringList({kConnecting, kSuccess}));
    }

    void validPorts_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("65535") << "65535" << true;
        QTest::newRow("8889") << "8889" << true;
        QTest::newRow("leading zero") << "08889" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("65536") << "65536" << false;
        // Qt's own number conversion accepts a plus sign, so a successful toInt() is not enough to
        // make a port valid.
        QTest::newRow("plus") << "+80" << false;
        QTest::newRow("telnet") << "telnet" << false;
        // QChar::isDigit() is true for these characters, so the check has to be for the ASCII
        // digits 0 to 9.
        QTest::newRow("full-width digits") << QStringLiteral("\uFF18\uFF18") << false;
    }
    void validPorts() {
        QFETCH(QString, port);
        QFETCH(bool, valid);
        QCOMPARE(HostSettingsDialog::isValidPort(port), valid);
    }

private:
    // Held by pointer because one test object serves all the test functions, while the folder must
    // be made and destroyed around each of them.
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestHostSettingsDialog)
#include "tst_hostsettingsdialog.moc"
