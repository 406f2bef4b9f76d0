// vex640-sim as a program: its options, its text and JSON lines, and its faults, driven over a
// real loopback connection.
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tests/sim/simprocess.h"
#include "tools/sim/simviewwidget.h"

class TestSimCli : public QObject {
    Q_OBJECT
private slots:
    void helpNamesEveryOption();
    void badArguments_data();
    void badArguments();
    void jsonLinePerCommand();
    void hostileBytesShownEscaped();
    void textLinesAndStateOnEnter();
    void allInterfacesWarns();
    void replyAndDropAfter();
    void viewShowsWhatArrives();
};

void TestSimCli::helpNamesEveryOption() {
    QProcess p;
    p.start(VEX_SIM_BINARY, {"--help"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* opt :
         {"--listen ADDRESS:PORT", "127.0.0.1:8889", "--port-file", "--state", "--json", "--view",
          "--drop-after", "--refuse", "--hangup", "--reply", "--stall", "--rcvbuf", "--help"})
        QVERIFY2(out.contains(opt), opt);
}

void TestSimCli::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << QStringList{"--bogus"} << "unknown option --bogus";
    QTest::newRow("no address") << QStringList{"--listen"} << "--listen needs";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << "bad listen address";
    QTest::newRow("count") << QStringList{"--drop-after", "x"} << "--drop-after needs a count";
    QTest::newRow("negative") << QStringList{"--drop-after=-1"} << "--drop-after needs a count";
    QTest::newRow("two faults") << QStringList{"--refuse", "--stall"} << "exclude each other";
    // Options are written out in full, one per argument; flags take no value; no operands.
    QTest::newRow("abbreviated") << QStringList{"--lis", "127.0.0.1:0"} << "unknown option --lis";
    QTest::newRow("flag value") << QStringList{"--refuse=1"} << "unknown option --refuse=1";
    QTest::newRow("grouped") << QStringList{"-hx"} << "unknown option -hx";
    QTest::newRow("operand") << QStringList{"extra"} << "unknown option extra";
    QTest::newRow("double dash") << QStringList{"--", "--state"} << "unknown option --";
    QTest::newRow("no size") << QStringList{"--rcvbuf"} << "--rcvbuf needs a size in bytes";
}

void TestSimCli::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    p.start(VEX_SIM_BINARY, args);
    QVERIFY(p.waitForFinished(5000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains(message), qPrintable(message));
}

void TestSimCli::jsonLinePerCommand() {
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.stderrText()));
    const int fd = connectLoopback(sim.port());
    QVERIFY(fd >= 0);
    QVERIFY(!sim.next("connected").isEmpty());
    // Split across sends at awkward places.
    for (const char* piece : {"02*0", "9!18*03", "!100*18!08", "*07!85*12!"}) {
        QVERIFY(sendBytes(fd, piece));
        QTest::qWait(5);
    }
    struct Want {
        const char* string;
        const char* meaning;
    };
    const Want want[] = {{"02*09!", "output resolution 1024×768 / default"},
                         {"18*03!", "switch DVI to PIP, video"},
                         {"100*18!", "PIP horizontal size 100"},
                         {"08*07!", "PIP window PIP to enlarge / right picture to enlarge"},
                         {"85*12!", "MIC volume down"}};
    for (const Want& w : want) {
        const QJsonObject c = sim.next("command");
        QCOMPARE(c.value("string").toString(), QString(w.string));
        QCOMPARE(c.value("status").toString(), QString("known"));
        QCOMPARE(c.value("meaning").toString(), QString::fromUtf8(w.meaning));
        QVERIFY(c.value("time").toString().contains(
            QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")));
        QVERIFY(c.value("state").isObject());
    }
    const QJsonObject c = sim.all("command").at(3);
    QCOMPARE(c.value("buttons").toArray().size(), 2);
    QCOMPARE(c.value("page").toString(), QString("output"));
    const QJsonObject s = sim.lastState();
    QCOMPARE(s["pip"].toObject()["hsize"].toInt(), 100);
    QCOMPARE(s["pip"].toObject()["enlarge"].toString(), QString("PIP to enlarge"));
    QCOMPARE(s["outputs"].toObject()["PIP"].toObject()["video"].toString(), QString("DVI"));
    QVERIFY(s["outputs"].toObject()["PIP"].toObject()["audio"].isNull());
    QCOMPARE(s["audio"].toObject()["MIC"].toObject()["volume"].toInt(), 49);
    QCOMPARE(s["resolution"].toString(), QString::fromUtf8("1024×768"));
    ::close(fd);
    QCOMPARE(sim.next("disconnected").value("reason").toString().left(27),
             QString("panel closed the connection"));
    QVERIFY(sim.all("unparsable").isEmpty());
    // SIGTERM stops it cleanly (and, in sanitizer builds, without a report).
    QCOMPARE(sim.stop(), 0);
    QVERIFY2(!sim.stderrText().contains("Sanitizer"), qPrintable(sim.stderrText()));
}

void TestSimCli::hostileBytesShownEscaped() {
    SimProcess sim;
    QVERIFY(sim.start());
    const int fd = connectLoopback(sim.port());
    QVERIFY(fd >= 0);
    QByteArray junk("\x00\xff\"\\\n!", 6);
    junk += "999*99!1*!";
    junk += QByteArray(100, 'Z') + "!" + "01*06!";
    QVERIFY(sendBytes(fd, junk));
    QVERIFY(sim.waitCount("command", 5));
    const auto c = sim.all("command");
    QCOMPARE(c[0]["string"].toString(), QString("\\x00\\xff\"\\\\\\x0a!"));
    QCOMPARE(c[0]["status"].toString(), QString("malformed"));
    QCOMPARE(c[1]["status"].toString(), QString("unknown"));
    QCOMPARE(c[2]["string"].toString(), QString("1*!"));
    QCOMPARE(c[2]["status"].toString(), QString("malformed"));
    QCOMPARE(c[3]["string"].toString(), QString(64, 'Z'));
    QVERIFY(c[3]["meaning"].toString().contains("64 bytes without"));
    QCOMPARE(c[4]["string"].toString(), QString("01*06!"));
    const QJsonObject counters = sim.lastState()["counters"].toObject();
    QCOMPARE(counters["malformed"].toInt(), 3);
    QCOMPARE(counters["unknown"].toInt(), 1);
    QCOMPARE(counters["discardedBytes"].toInt(), 101);
    QVERIFY(sim.all("unparsable").isEmpty());
    ::close(fd);
}

void TestSimCli::textLinesAndStateOnEnter() {
    QTemporaryDir dir;
    QProcess p;
    p.start(VEX_SIM_BINARY,
            {"--state", "--listen", "127.0.0.1:0", "--port-file", dir.filePath("port")});
    QVERIFY(p.waitForStarted(5000));
    QByteArray out;
    const auto waitFor = [&](const QByteArray& text) {
        QDeadlineTimer d(5000);
        while (!out.contains(text) && !d.hasExpired()) {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
        }
        return out.contains(text);
    };
    QVERIFY(waitFor("-- listening on 127.0.0.1:"));
    QFile f(dir.filePath("port"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const int fd = connectLoopback(f.readAll().trimmed().toInt());
    QVERIFY(fd >= 0);
    QVERIFY(sendBytes(fd, "84*11!86*11!"));
    QVERIFY(waitFor("86*11!    SOURCE mute\n"));
    const QString text = QString::fromUtf8(out);
    QVERIFY(text.contains(
        QRegularExpression("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  84\\*11!    SOURCE volume up\n")));
    QVERIFY(text.contains("SOURCE 51 muted"));
    p.write("\n");
    QVERIFY(waitFor("-- state\n"));
    ::close(fd);
    QVERIFY(waitFor("-- disconnected: panel closed the connection"));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
}

void TestSimCli::allInterfacesWarns() {
    QProcess p;
    p.start(VEX_SIM_BINARY, {"--listen", "0.0.0.0:0"});
    QVERIFY(p.waitForStarted(5000));
    QDeadlineTimer d(5000);
    QString err;
    while (!err.contains("ALL interfaces") && !d.hasExpired()) {
        p.waitForReadyRead(50);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    QVERIFY2(err.contains("WARNING") && err.contains("ALL interfaces"), qPrintable(err));
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
}

void TestSimCli::replyAndDropAfter() {
    SimProcess sim;
    QVERIFY(sim.start({"--reply", "ack\\r\\n", "--drop-after", "2"}));
    const int fd = connectLoopback(sim.port());
    QVERIFY(fd >= 0);
    QVERIFY(sendBytes(fd, "01*06!02*06!03*06!"));
    QByteArray got;
    char buf[64];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, int(n));
    QCOMPARE(got, QByteArray("ack\r\nack\r\n"));
    QCOMPARE(sim.next("disconnected").value("reason").toString().left(22),
             QString("dropped after 2 comman"));
    QCOMPARE(sim.all("command").size(), 2);
    ::close(fd);
}

void TestSimCli::viewShowsWhatArrives() {
    QTemporaryDir dir;
    const QString png = dir.filePath("view.png");
    SimProcess sim;
    QVERIFY(sim.start({"--view", "--snapshot", png}));
    const int fd = connectLoopback(sim.port());
    QVERIFY(fd >= 0);
    QVERIFY(sendBytes(fd, "05*02!08*03!40*18!30*19!00*16!00*17!34*14!86*12!"));
    QVERIFY(sim.waitCount("command", 8));
    ::close(fd);
    QVERIFY(!sim.next("disconnected").isEmpty());
    QCOMPARE(sim.stop(), 0);
    QImage img(png);
    QVERIFY2(!img.isNull(), qPrintable(sim.stderrText()));
    // The PIP window in the top left corner of MAIN, 40 % x 30 %, with a black border.
    vex::sim::SimState s;
    for (const char* c : {"40*18!", "30*19!", "00*16!", "00*17!"})
        s.apply(vex::sim::SimDecoder::instance().decode(c));
    const QRect pic = vex::sim::SimViewWidget::mainPictureRect(img.size());
    const QRect win = vex::sim::SimViewWidget::pipRect(pic, s);
    QCOMPARE(win.topLeft(), pic.topLeft());
    QCOMPARE(QColor(img.pixel(win.center().x(), win.top() + 1)).rgb(), QColor(Qt::black).rgb());
    QCOMPARE(QColor(img.pixel(win.left() + 1, win.center().y())).rgb(), QColor(Qt::black).rgb());
    QVERIFY(QColor(img.pixel(win.right() + 6, win.center().y())).rgb() != QColor(Qt::black).rgb());
}

QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_sim_cli.moc"
