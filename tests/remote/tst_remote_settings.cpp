// The web remote's choice in option.ini ([HostSet] WebRemote, WebRemoteAddress, WebRemotePort):
// a file without the keys means off, writing keeps every other byte, the code is never stored;
// and the dialog that applies the choice through the remote and stores it.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>
#include <QtTest>

#include "remote/webremote.h"
#include "remote/webremotedialog.h"
#include "settings/hostsettings.h"
#include "settings/webremotesettings.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/support/tempfolder.h"

using vex::WebRemoteSettings;

// Qt Test runs each private slot as a test of its own, and valuesRead_data() feeds its rows to
// valuesRead() through the name suffix. Each test makes its own TempFolder, so no settings file
// carries over from one to the next.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void missingFileOrKeysIsOff();
    void valuesRead_data();
    void valuesRead();
    void saveKeepsEveryOtherByte();
    void saveRefusesWhatCannotBeReadBack();
    void unreadableFileLeftAlone();
    void dialogAppliesAndStores();
    void dialogReportsAPortInUse();
    void dialogSaysWhyTheChoiceWasNotStored();
};

// Loads twice: first with no file at all, then with a file that holds the panel's keys but none of
// the remote's. Both must come out as off.
void SettingsTest::missingFileOrKeysIsOff() {
    TempFolder dir;
    QVERIFY(dir.isValid());
    WebRemoteSettings s = WebRemoteSettings::load(dir.iniPath());
    QVERIFY(!s.enabled);
    QCOMPARE(s.address, std::string("127.0.0.1"));
    QCOMPARE(s.port, WebRemoteSettings::kDefaultPort);
    QVERIFY(!QFile::exists(QString::fromStdString(dir.iniPath())));  // never created by reading
    dir.writeIni("10.0.0.5", "8889");
    s = WebRemoteSettings::load(dir.iniPath());
    QVERIFY(!s.enabled);
    // And the panel's own settings read as before.
    QCOMPARE(vex::HostSettings::load(dir.iniPath()).hostIp, std::string("10.0.0.5"));
}

void SettingsTest::valuesRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    // clang-format off
    QTest::newRow("on") << QByteArray("[HostSet]\nWebRemote=1\nWebRemoteAddress=198.18.5.1\nWebRemotePort=9000\n") << true << "198.18.5.1" << 9000;
    QTest::newRow("off") << QByteArray("[HostSet]\nWebRemote=0\n") << false << "127.0.0.1" << 8890;
    QTest::newRow("not a one") << QByteArray("[HostSet]\nWebRemote=yes\n") << false << "127.0.0.1" << 8890;
    // Section and key names match in any letter case, spaces around key and value are dropped,
    // quotes are stripped and CRLF line ends are accepted.
    QTest::newRow("windows rules") << QByteArray("[hostset]\r\n webremote = \"1\" \r\nWEBREMOTEPORT=8891\r\n") << true << "127.0.0.1" << 8891;
    QTest::newRow("port zero") << QByteArray("[HostSet]\nWebRemotePort=0\n") << false << "127.0.0.1" << 8890;
    // 65536 is one past the largest port; cut to 16 bits it would turn into 0.
    QTest::newRow("port too large") << QByteArray("[HostSet]\nWebRemotePort=65536\n") << false << "127.0.0.1" << 8890;
    // The whole value has to be a number: reading just the leading digits would give port 80.
    QTest::newRow("port with text") << QByteArray("[HostSet]\nWebRemotePort=80x\n") << false << "127.0.0.1" << 8890;
    QTest::newRow("other section") << QByteArray("[Other]\nWebRemote=1\n") << false << "127.0.0.1" << 8890;
    // clang-format on
}

void SettingsTest::valuesRead() {
    QFETCH(QByteArray, text);
    QFETCH(bool, enabled);
    QFETCH(QString, address);
    QFETCH(int, port);
    TempFolder dir;
    QVERIFY(dir.writeFile("option.ini", text.toStdString()));
    const WebRemoteSettings s = WebRemoteSettings::load(dir.iniPath());
    QCOMPARE(s.enabled, enabled);
    QCOMPARE(QString::fromStdString(s.address), address);
    QCOMPARE(int(s.port), port);
}

void SettingsTest::saveKeepsEveryOtherByte() {
    TempFolder dir;
    const std::string before =
        "; panel\r\n[HostSet]\r\nHostIP=10.1.2.3\r\nHostPort=8889\r\nAutoReconnect=1\r\n\r\n"
        "[Later]\r\nx=1\r\n";
    QVERIFY(dir.writeFile("option.ini", before));
    WebRemoteSettings s;
    s.enabled = true;
    s.address = "198.18.9.1";
    s.port = 9001;
    QVERIFY(s.save(dir.iniPath()));
    const std::string after = dir.readFile("option.ini");
    // Compares the whole file, so a changed line end or a lost comment fails too. The new keys
    // belong after the last key of [HostSet], before the blank line that parts it from [Later],
    // and take over the file's CRLF.
    QCOMPARE(after, std::string("; panel\r\n[HostSet]\r\nHostIP=10.1.2.3\r\nHostPort=8889\r\n"
                                "AutoReconnect=1\r\nWebRemote=1\r\nWebRemoteAddress=198.18.9.1\r\n"
                                "WebRemotePort=9001\r\n\r\n[Later]\r\nx=1\r\n"));
    const WebRemoteSettings back = WebRemoteSettings::load(dir.iniPath());
    QVERIFY(back.enabled);
    QCOMPARE(back.address, s.address);
    QCOMPARE(back.port, s.port);
    // Turning it off rewrites the value in place.
    s.enabled = false;
    QVERIFY(s.save(dir.iniPath()));
    // Finding the address key straight after WebRemote=0 shows that the old line was changed where
    // it stood, not followed by a second WebRemote line further down.
    QVERIFY(dir.readFile("option.ini").find("WebRemote=0\r\nWebRemoteAddress") !=
            std::string::npos);
    const vex::HostSettings host = vex::HostSettings::load(dir.iniPath());
    QCOMPARE(host.hostIp, std::string("10.1.2.3"));
    QVERIFY(host.autoReconnect);
}

void SettingsTest::saveRefusesWhatCannotBeReadBack() {
    TempFolder dir;
    dir.writeIni("10.0.0.5", "8889");
    const std::string before = dir.readFile("option.ini");
    WebRemoteSettings s;
    s.address = "1.2.3.4\nWebRemote=1";
    QVERIFY(!s.save(dir.iniPath()));
    QCOMPARE(dir.readFile("option.ini"), before);
}

void SettingsTest::unreadableFileLeftAlone() {
    TempFolder dir;
    // A folder where the file should be: neither read nor replaced.
    QVERIFY(QDir().mkdir(QString::fromStdString(dir.iniPath())));
    WebRemoteSettings s;
    s.enabled = true;
    QVERIFY(!s.save(dir.iniPath()));
    QVERIFY(!WebRemoteSettings::load(dir.iniPath()).enabled);
}

void SettingsTest::dialogAppliesAndStores() {
    TempFolder dir;
    dir.writeIni("10.0.0.5", "8889");
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    WebRemote remote;
    WebRemoteDialog dialog(&remote, dir.iniPath());
    QVERIFY(!dialog.enabledBox()->isChecked());
    QCOMPARE(dialog.addressBox()->itemText(0), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog.addressBox()->currentText(), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog.portBox()->value(), int(WebRemoteSettings::kDefaultPort));
    QVERIFY(dialog.codeField()->isReadOnly());
    QVERIFY(dialog.codeField()->text().isEmpty());

    dialog.enabledBox()->setChecked(true);
    dialog.portBox()->setValue(port);
    QVERIFY2(dialog.apply(), qPrintable(dialog.stateText()));
    QVERIFY(remote.isRunning());
    QCOMPARE(remote.serverPort(), port);
    QCOMPARE(dialog.urlField()->text(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    const QString code = remote.accessCode();
    QCOMPARE(dialog.codeField()->text(), vex::AccessGuard::grouped(code));  // shown in groups
    const std::string ini = dir.readFile("option.ini");
    QVERIFY(ini.find("WebRemote=1\n") != std::string::npos);
    QVERIFY(ini.find("WebRemoteAddress=127.0.0.1\n") != std::string::npos);
    QVERIFY(ini.find("WebRemotePort=" + std::to_string(port) + "\n") != std::string::npos);
    QVERIFY(ini.find(code.toStdString()) == std::string::npos);  // the code is never stored
    QCOMPARE(rawRequest(QHostAddress::LocalHost, port,
                        getRequest("/", "127.0.0.1:" + QByteArray::number(port)))
                 .status,
             200);
    // Applying the same again keeps the server and its code.
    QVERIFY(dialog.apply());
    QCOMPARE(remote.accessCode(), code);

    // A second dialog shows the running remote.
    WebRemoteDialog again(&remote, dir.iniPath());
    QVERIFY(again.enabledBox()->isChecked());
    QCOMPARE(again.codeField()->text(), vex::AccessGuard::grouped(code));
    again.enabledBox()->setChecked(false);
    QVERIFY(again.apply());
    QVERIFY(!remote.isRunning());
    QVERIFY(again.codeField()->text().isEmpty());
    QVERIFY(dir.readFile("option.ini").find("WebRemote=0\n") != std::string::npos);
    QVERIFY(!WebRemoteSettings::load(dir.iniPath()).enabled);
}

// The socket stays open until the test ends, so the remote cannot listen on that port. apply()
// must then return false, start nothing, name the port and show no code.
void SettingsTest::dialogReportsAPortInUse() {
    TempFolder dir;
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    WebRemote remote;
    WebRemoteDialog dialog(&remote, dir.iniPath());
    dialog.enabledBox()->setChecked(true);
    dialog.portBox()->setValue(taken.serverPort());
    QVERIFY(!dialog.apply());
    QVERIFY(!remote.isRunning());
    QVERIFY(dialog.stateText().contains(QString::number(taken.serverPort())));
    QVERIFY(dialog.codeField()->text().isEmpty());
}

// A folder at the ini path makes storing fail. The box is unchecked, so no server is asked for and
// the failure comes from the storing alone.
void SettingsTest::dialogSaysWhyTheChoiceWasNotStored() {
    TempFolder dir;
    QVERIFY(QDir().mkdir(QString::fromStdString(dir.iniPath())));
    WebRemote remote;
    WebRemoteDialog dialog(&remote, dir.iniPath());
    dialog.enabledBox()->setChecked(false);
    QVERIFY(!dialog.apply());
    QVERIFY2(dialog.stateText().startsWith(QStringLiteral("The choice could not be stored: ")),
             qPrintable(dialog.stateText()));
    // Start and end are checked apart because the text between them can hold the temporary
    // folder's path, which differs from run to run.
    QVERIFY2(dialog.stateText().endsWith(QStringLiteral("option.ini is not a regular file")),
             qPrintable(dialog.stateText()));
}

// QTEST_MAIN sets up a QApplication here, which the dialog's widgets need before they can be
// created.
QTEST_MAIN(SettingsTest)
#include "tst_remote_settings.moc"
