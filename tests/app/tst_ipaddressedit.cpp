// The Host IP control as a user types into it: real key presses on the focused field of the real
// Host Settings dialog, starting from a blank address and from an address already stored, the
// text the control reports and what the dialog's OK button writes to option.ini; pastes from the
// clipboard and, with the middle button, from the X11 selection. Nothing here connects anywhere.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <string>

#include "app/hostsettingsdialog.h"
#include "app/ipaddressedit.h"
#include "tests/support/tempfolder.h"

namespace {

const QString kOld = QStringLiteral("192.168.1.1");

// Presses `keys` one at a time on whatever widget of `window` has the focus at that moment.
// Characters are typed as they are; <name> is a key: bs, del, left, right, home, end, tab,
// paste (Ctrl+V), shiftins (Shift+Insert), kpdot (the keypad's ".").
void type(QWidget* window, const QString& keys) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget* w = window->focusWidget();
        QVERIFY(w);
        if (keys[i] != QLatin1Char('<')) {
            QTest::keyClicks(w, QString(keys[i]));
            continue;
        }
        const qsizetype close = keys.indexOf(QLatin1Char('>'), i);
        QVERIFY(close > i);
        const QString name = keys.mid(i + 1, close - i - 1);
        i = close;
        if (name == QLatin1String("bs"))
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (name == QLatin1String("del"))
            QTest::keyClick(w, Qt::Key_Delete);
        else if (name == QLatin1String("left"))
            QTest::keyClick(w, Qt::Key_Left);
        else if (name == QLatin1String("right"))
            QTest::keyClick(w, Qt::Key_Right);
        else if (name == QLatin1String("home"))
            QTest::keyClick(w, Qt::Key_Home);
        else if (name == QLatin1String("end"))
            QTest::keyClick(w, Qt::Key_End);
        else if (name == QLatin1String("tab"))
            QTest::keyClick(w, Qt::Key_Tab);
        else if (name == QLatin1String("paste"))
            QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        else if (name == QLatin1String("shiftins"))
            QTest::keyClick(w, Qt::Key_Insert, Qt::ShiftModifier);
        else if (name == QLatin1String("kpdot"))
            QTest::keyClick(w, Qt::Key_Period, Qt::KeypadModifier);
        else
            QFAIL(qPrintable(QStringLiteral("no key <%1>").arg(name)));
    }
}

// The four fields as they show, joined by dots (a blank field shows nothing).
QString shownFields(const IpAddressEdit* ip) {
    QStringList parts;
    for (int i = 0; i < IpAddressEdit::kFields; ++i) parts << ip->field(i)->text();
    return parts.join(QLatin1Char('.'));
}

// The value of the HostIP line in option.ini's bytes; "<none>" without such a line.
std::string hostIpValue(const std::string& ini) {
    const std::string key = "HostIP=";
    std::size_t at = 0;
    while (at < ini.size()) {
        const std::size_t end = ini.find_first_of("\r\n", at);
        const std::string line = ini.substr(at, end == std::string::npos ? end : end - at);
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "<none>";
}

// One key sequence, typed from a blank control and from kOld: the text the control reports and
// the fields it shows after each. With `saved`, OK must write exactly that text as HostIP.
void addRows(const char* name, const QString& keys, const QString& clipboard,
             const QString& blankText, const QString& blankShown, const QString& oldText,
             const QString& oldShown, bool saved = false) {
    QTest::addRow("%s, from blank", name)
        << QString() << keys << clipboard << blankText << blankShown << saved;
    QTest::addRow("%s, over %s", name, qPrintable(kOld))
        << kOld << keys << clipboard << oldText << oldShown << saved;
}

// The control with a selection of its own, for the platforms (offscreen among them) that have no
// X11 selection.
class SelectionEdit : public IpAddressEdit {
public:
    QString selection;

protected:
    QString selectionText() const override { return selection; }
};

}  // namespace

class TestIpAddressEdit : public QObject {
    Q_OBJECT

private slots:
    void typing_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("saved");
        const QString none;
        // clang-format off
        addRows("198.18.0.2", "198.18.0.2", none, "198.18.0.2", "198.18.0.2", "198.18.0.2", "198.18.0.2", true);
        addRows("172.16.5.4", "172.16.5.4", none, "172.16.5.4", "172.16.5.4", "172.16.5.4", "172.16.5.4", true);
        addRows("127.0.0.1", "127.0.0.1", none, "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", true);
        addRows("three digits then dots", "192.168.100.200", none, "192.168.100.200", "192.168.100.200", "192.168.100.200", "192.168.100.200", true);
        addRows("full at two digits then dots", "10.20.30.40", none, "10.20.30.40", "10.20.30.40", "10.20.30.40", "10.20.30.40", true);
        addRows("third digit moves on", "2552552550", none, "255.255.255.0", "255.255.255.0", "255.255.255.0", "255.255.255.0");
        addRows("leading zeros", "192168001020", none, "192.168.1.20", "192.168.001.020", "192.168.1.20", "192.168.001.020");
        addRows("a third digit above 255 is clamped", "2641", none, "255.1.0.0", "255.1..", "255.1.1.1", "255.1.1.1");
        addRows("300 is clamped", "300.1", none, "255.1.0.0", "255.1..", "255.1.1.1", "255.1.1.1");
        addRows("256 clamped", "256.1.2.3", none, "255.1.2.3", "255.1.2.3", "255.1.2.3", "255.1.2.3", true);
        addRows("clamped in two fields", "256.1.259.4", none, "255.1.255.4", "255.1.255.4", "255.1.255.4", "255.1.255.4");
        addRows("left over a selection", "192<left><left><bs>5", none, "152.0.0.0", "152...", "192.255.1.1", "192.255.1.1");
        addRows("right over a selection", "<right><right><del>5", none, "0.0.5.0", "..5.", "192.255.1.1", "192.255.1.1");
        addRows("259 clamped in the last field", "1.2.3.2599", none, "1.2.3.255", "1.2.3.255", "1.2.3.255", "1.2.3.255");
        addRows("clamped mid-field stays", "<end><bs><bs>4<home><del>3", none, "3.4.0.0", "3.4..", "255.168.14.0", "255.168.14.");
        addRows("second dot moves on", "192..5", none, "192.5.0.0", "192.5..", "192.168.5.1", "192.168.5.1");
        addRows("dot in a blank field", "..7", none, "7.0.0.0", "7...", "192.168.7.1", "192.168.7.1");
        addRows("keypad dot", "10<kpdot>1", none, "10.1.0.0", "10.1..", "10.1.1.1", "10.1.1.1");
        addRows("selection replaced", "5", none, "5.0.0.0", "5...", "5.168.1.1", "5.168.1.1");
        addRows("selection replaced after dot", "7.8", none, "7.8.0.0", "7.8..", "7.8.1.1", "7.8.1.1");
        addRows("letters refused", "1a2.b3", none, "12.3.0.0", "12.3..", "12.3.1.1", "12.3.1.1");
        addRows("backspace across fields", "1.2<bs><bs>5", none, "15.0.0.0", "15...", "15.0.1.1", "15..1.1");
        addRows("backspace deletes on back", "12.24<bs><bs><bs><bs>9", none, "19.0.0.0", "19...", "19.0.1.1", "19..1.1");
        addRows("backspace back across a field", "12.34<bs><bs><bs><bs>9", none, "19.0.0.0", "19...", "19.0.1.1", "19..1.1");
        addRows("backspace moves without deleting", "192<bs><bs>8", none, "198.0.0.0", "198...", "192.0.1.1", "192..1.1");
        addRows("backspace over a selection", "<bs><bs>", none, "", "...", "0.168.1.1", ".168.1.1", true);
        addRows("delete within a field", "12<left><left><del><del><del>3", none, "3.0.0.0", "3...", "3.168.1.1", "3.168.1.1");
        addRows("delete at home and end", "<home><del><del><end><del>7", none, "0.0.0.7", "...7", "2.168.1.17", "2.168.1.17");
        addRows("home and end", "<end>9<home>8", none, "8.0.0.9", "8...9", "192.168.1.19", "192.168.1.19");
        addRows("left goes back", "1.2<left><left>3", none, "13.2.0.0", "13.2..", "13.2.1.1", "13.2.1.1");
        addRows("right goes on", "12<right>3<right><right>4", none, "12.3.0.4", "12.3..4", "12.168.1.1", "12.168.1.1");
        addRows("paste address", "<paste>", "10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1", true);
        addRows("paste address then type", "<paste>5", "10.0.0.1", "10.0.0.15", "10.0.0.15", "10.0.0.15", "10.0.0.15");
        addRows("shift+insert address", "1.2.<shiftins>", " 10.0.0.1\n", "10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1");
        addRows("paste number", "<paste>", "42", "42.0.0.0", "42...", "42.168.1.1", "42.168.1.1", true);
        addRows("paste number in second field", "1.<paste>", "42", "1.42.0.0", "1.42..", "1.42.1.1", "1.42.1.1");
        addRows("paste number clamped", "2<paste>", "99", "255.0.0.0", "255...", "255.168.1.1", "255.168.1.1");
        addRows("paste name refused", "<paste>", "device.local", "", "...", "192.168.1.1", "192.168.1.1");
        addRows("paste part refused", "<paste>", "10.0.0", "", "...", "192.168.1.1", "192.168.1.1");
        // clang-format on
    }
    void typing() {
        QFETCH(QString, old);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(bool, saved);
        TempFolder folder;
        QVERIFY(folder.isValid());
        WorkingDirectoryScope scope(folder.path());
        QVERIFY(scope.isValid());
        folder.writeIni(old.toStdString(), "8889");
        QGuiApplication::clipboard()->setText(clipboard);

        HostSettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        IpAddressEdit* ip = dialog.addressEdit();
        // As the dialog opens: the stored address, the focus in the first field, its text selected.
        QCOMPARE(ip->text(), old);
        QCOMPARE(dialog.focusWidget(), ip->field(0));
        QCOMPARE(ip->field(0)->selectedText(), old.section(QLatin1Char('.'), 0, 0));

        type(&dialog, keys);
        QCOMPARE(ip->text(), text);
        QCOMPARE(shownFields(ip), shown);
        if (!saved) return;
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.outcome(), HostSettingsDialog::Outcome::Saved);
        QVERIFY(!dialog.isVisible());
        const std::string ini = folder.readFile("option.ini");
        QCOMPARE(hostIpValue(ini), text.toStdString());
        QCOMPARE(hostIpValue(ini), ip->text().toStdString());
    }

    // The middle button pastes the X11 selection, never the clipboard: where the platform has no
    // selection (offscreen), a middle click leaves the address alone.
    void middleClickInDialog() {
        TempFolder folder;
        QVERIFY(folder.isValid());
        WorkingDirectoryScope scope(folder.path());
        QVERIFY(scope.isValid());
        folder.writeIni(kOld.toStdString(), "8889");
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("10.0.0.1"));
        if (clipboard->supportsSelection())
            clipboard->setText(QStringLiteral("172.16.5.4"), QClipboard::Selection);

        HostSettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        IpAddressEdit* ip = dialog.addressEdit();
        QTest::mouseClick(ip->field(2), Qt::MiddleButton);
        QCOMPARE(dialog.focusWidget(), ip->field(2));
        QCOMPARE(ip->text(), clipboard->supportsSelection() ? QStringLiteral("172.16.5.4") : kOld);
    }

    void middleClickPastesSelection_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("address over old") << kOld << "10.0.0.1" << 2 << "" << "10.0.0.1" << "10.0.0.1";
        QTest::newRow("address into blank, then type") << QString() << "10.0.0.1" << 0 << "5" << "10.0.0.15" << "10.0.0.15";
        QTest::newRow("number into blank field") << QString() << "42" << 1 << "" << "0.42.0.0" << ".42..";
        QTest::newRow("number after a field's text") << kOld << "7" << 3 << "" << "192.168.1.17" << "192.168.1.17";
        QTest::newRow("number clamped") << kOld << "999" << 3 << "" << "192.168.1.255" << "192.168.1.255";
        QTest::newRow("name refused") << kOld << "device.local" << 1 << "" << kOld << kOld;
        QTest::newRow("empty selection") << kOld << "" << 1 << "" << kOld << kOld;
        // clang-format on
    }
    void middleClickPastesSelection() {
        QFETCH(QString, old);
        QFETCH(QString, selection);
        QFETCH(int, field);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The clipboard holds something else: a middle click must not take it.
        QGuiApplication::clipboard()->setText(QStringLiteral("1.2.3.4"));
        SelectionEdit edit;
        edit.selection = selection;
        edit.setText(old);
        edit.resize(160, 24);
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QLineEdit* f = edit.field(field);
        // Right of the field's text: the cursor goes to its end.
        QTest::mouseClick(f, Qt::MiddleButton, {}, QPoint(f->width() - 2, f->height() / 2));
        type(&edit, keys);
        QCOMPARE(edit.text(), text);
        QCOMPARE(shownFields(&edit), shown);
    }
};

QTEST_MAIN(TestIpAddressEdit)
#include "tst_ipaddressedit.moc"
