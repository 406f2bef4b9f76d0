// vex640-sim as a program: its options, its text and JSON lines, and its faults, driven over a
// real loopback connection.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "link/devicelink.h"
#include "tests/sim/simprocess.h"
#include "tools/sim/simviewwidget.h"

// Each test starts its own simulator process, so client numbers and counters begin afresh and the
// tests can run in any order or alone. A slot ending in _data fills the table of rows for the slot
// of the same name, which Qt Test then runs once per row.
class TestSimCli : public QObject {
    Q_OBJECT
private slots:
    void helpNamesEveryOption();
    void badArguments_data();
    void badArguments();
    void malformedReplyIsRefused_data();
    void malformedReplyIsRefused();
    void jsonLinePerCommand();
    void hostileBytesShownEscaped();
    void textLinesAndStateOnEnter();
    void allInterfacesWarns();
    void replyAndDropAfter();
    void viewShowsWhatArrives();
    void panelAndCtlRunsServedAtOnce();
    void textLogNamesEachClient();
    void jsonLinesCarryTheClient();
    void countsInTheRightNumber();
    void viewNeedsADisplay_data();
    void viewNeedsADisplay();
};

namespace {

// The local port of a connected socket: the simulator's peer port for it.
int localPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The port is stored in network byte order; ntohs() makes it comparable with the number the
    // simulator prints.
    return ntohs(a.sin_port);
}

// Text lines of vex640-sim without their time of day ("14:03:27.512  ").
QStringList untimed(const QByteArray& out) {
    QStringList lines;
    // Anchored to the start and including the two spaces, so a time elsewhere in a line would
    // stay. Static, so the pattern is compiled once.
    static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  ");
    for (const QString& line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts)) {
        QString l = line;
        lines << l.remove(stamp);
    }
    return lines;
}

// vex640-sim in text mode on a free loopback port, its output gathered as it comes.
class TextSim {
public:
    // Returns without waiting for the child; port() is the call that waits until it listens, so
    // tests make it first.
    explicit TextSim(const QStringList& extra = {}) {
        m_proc.start(
            VEX_SIM_BINARY,
            QStringList{"--listen", "127.0.0.1:0", "--port-file", m_dir.filePath("port")} + extra);
    }
    ~TextSim() {
        m_proc.terminate();
        // SIGTERM first, SIGKILL if that has not worked within five seconds. The last wait
        // collects a killed child before m_proc is destroyed.
        if (!m_proc.waitForFinished(5000)) m_proc.kill();
        m_proc.waitForFinished(3000);
    }
    // Waits (at most 5 s) until the output holds `text`.
    bool waitFor(const QByteArray& text) {
        QDeadlineTimer d(5000);
        // m_out is never cleared, so text that arrived before the call also counts. To wait for a
        // repeated event the caller must pass text that differs from the earlier one, such as a
        // line with a new client number.
        while (!m_out.contains(text) && !d.hasExpired()) {
            m_proc.waitForReadyRead(20);
            m_out += m_proc.readAllStandardOutput();
        }
        return m_out.contains(text);
    }
    int port() {
        // The port file is opened after the listening line has been seen, since before that it may
        // not exist yet. 0 stands for failure in either step, and callers check for it.
        if (!waitFor("-- listening on ")) return 0;
        QFile f(m_dir.filePath("port"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }
    QByteArray out() const { return m_out; }

private:
    // Declared before m_proc and so destroyed after it: the directory outlives the process that
    // was given a path in it.
    QTemporaryDir m_dir;
    QProcess m_proc;
    QByteArray m_out;
};

// A status of -1 means that the run crashed, did not start or was killed for taking too long; in
// the last case both texts stay empty.
struct CtlRun {
    int status = -1;
    QString out, err;
};

// One vex640ctl run against the simulator, bounded.
CtlRun runCtl(int port, const QStringList& args) {
    QProcess p;
    p.start(VEX640CTL_BINARY,
            QStringList{"--host", "127.0.0.1", "--port", QString::number(port), "--timeout", "3"} +
                args);
    CtlRun r;
    // Backstop behind the tool's own --timeout: a run that hangs is killed and collected here, and
    // the caller's comparison of the status with 0 then fails instead of the whole test blocking.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

void TestSimCli::helpNamesEveryOption() {
    QProcess p;
    p.start(VEX_SIM_BINARY, {"--help"});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Plain substrings, so the first entry also pins the wording of the placeholder and the second
    // the default address. The list is kept by hand: a new option is not covered until it is added
    // here. The second argument of QVERIFY2 names the entry that was not found.
    for (const char* opt :
         {"--listen ADDRESS:PORT", "127.0.0.1:8889", "--port-file", "--state", "--json", "--view",
          "--drop-after", "--refuse", "--hangup", "--reply", "--stall", "--rcvbuf", "--help"})
        QVERIFY2(out.contains(opt), opt);
}

void TestSimCli::badArguments_data() {
    // Each row is a command line and a fragment that stderr must contain; badArguments() ignores
    // the rest of the message, so its wording can change around the fragment.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << QStringList{"--bogus"} << "unknown option --bogus";
    QTest::newRow("no address") << QStringList{"--listen"} << "--listen needs";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << "bad listen address";
    QTest::newRow("count") << QStringList{"--drop-after", "x"} << "--drop-after needs a count";
    // Written with \"=\" so that the value is part of the same argument and cannot be taken for
    // another option.
    QTest::newRow("negative") << QStringList{"--drop-after=-1"} << "--drop-after needs a count";
    QTest::newRow("two faults") << QStringList{"--refuse", "--stall"} << "exclude each other";
    // Options are written out in full, one per argument; flags take no value; no operands.
    QTest::newRow("abbreviated") << QStringList{"--lis", "127.0.0.1:0"} << "unknown option --lis";
    QTest::newRow("flag value") << QStringList{"--refuse=1"} << "unknown option --refuse=1";
    QTest::newRow("grouped") << QStringList{"-hx"} << "unknown option -hx";
    QTest::newRow("operand") << QStringList{"extra"} << "unknown option extra";
    // \"--\" is not accepted as an end-of-options mark: the message names it, and not the --state
    // behind it.
    QTest::newRow("double dash") << QStringList{"--", "--state"} << "unknown option --";
    QTest::newRow("no size") << QStringList{"--rcvbuf"} << "--rcvbuf needs a size in bytes";
}

// A --reply text with a malformed escape is refused before anything listens, never sent as
// written.
void TestSimCli::malformedReplyIsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The C++ literal doubles the backslash, so the program receives the four characters \xZZ and
    // must quote those same four back.
    QTest::newRow("reply bad hex")
        << QStringList{"--reply", "\\xZZ"} << "vex640-sim: --reply: malformed escape \"\\xZZ\"";
    // Uses the \"=\" form, so both ways of passing a value go through the escape check. One hex
    // digit is too few: \x4 is refused and not read as the byte 4.
    QTest::newRow("reply one hex digit")
        << QStringList{"--reply=\\x4"} << "vex640-sim: --reply: malformed escape \"\\x4\"";
    QTest::newRow("reply unknown")
        << QStringList{"--reply", "\\q"} << "vex640-sim: --reply: unknown escape \"\\q\"";
    QTest::newRow("reply backslash at the end")
        << QStringList{"--reply", "abc\\"} << "vex640-sim: --reply: \"\\\" at the end";
}

void TestSimCli::malformedReplyIsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    p.start(VEX_SIM_BINARY, args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    // No output at all means that no listening line was printed before the refusal.
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Compared from the first character, so nothing may come before the message, but more text may
    // follow it.
    QVERIFY2(err.startsWith(message), qPrintable(err));
}

void TestSimCli::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QProcess p;
    p.start(VEX_SIM_BINARY, args);
    QVERIFY(p.waitForFinished(5000));
    // Looser than malformedReplyIsRefused(): any non-zero code passes here, while that test
    // requires exactly 2.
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
        // Gives the simulator time to read one piece before the next is sent. TCP may still join
        // pieces, and the expectations below hold either way.
        QTest::qWait(5);
    }
    struct Want {
        const char* string;
        const char* meaning;
    };
    // The four pieces join up to these five commands in this order. The second piece, for example,
    // ends in 18*03 and the \"!\" that completes it opens the third.
    const Want want[] = {{"02*09!", "output resolution 1024×768 / default"},
                         {"18*03!", "switch DVI to PIP, video"},
                         {"100*18!", "PIP horizontal size 100"},
                         {"08*07!", "PIP window PIP to enlarge / right picture to enlarge"},
                         {"85*12!", "MIC volume down"}};
    for (const Want& w : want) {
        // next() goes forward through the output, so this loop checks the order of the commands as
        // well as their content.
        const QJsonObject c = sim.next("command");
        QCOMPARE(c.value("string").toString(), QString(w.string));
        QCOMPARE(c.value("status").toString(), QString("known"));
        QCOMPARE(c.value("meaning").toString(), QString::fromUtf8(w.meaning));
        QVERIFY(c.value("time").toString().contains(
            QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")));
        QVERIFY(c.value("state").isObject());
    }
    // Index 3 is the fourth command, 08*07!. Its meaning has two parts, and it must list two
    // buttons.
    const QJsonObject c = sim.all("command").at(3);
    QCOMPARE(c.value("buttons").toArray().size(), 2);
    QCOMPARE(c.value("page").toString(), QString("output"));
    const QJsonObject s = sim.lastState();
    QCOMPARE(s["pip"].toObject()["hsize"].toInt(), 100);
    QCOMPARE(s["pip"].toObject()["enlarge"].toString(), QString("PIP to enlarge"));
    QCOMPARE(s["outputs"].toObject()["PIP"].toObject()["video"].toString(), QString("DVI"));
    // 18*03! switched the video alone, so PIP has a video source but its audio is still null.
    QVERIFY(s["outputs"].toObject()["PIP"].toObject()["audio"].isNull());
    QCOMPARE(s["audio"].toObject()["MIC"].toObject()["volume"].toInt(), 49);
    QCOMPARE(s["resolution"].toString(), QString::fromUtf8("1024×768"));
    ::close(fd);
    // The first 28 characters are exactly the expected text; the peer's address and port follow,
    // and the port differs from run to run.
    QCOMPARE(sim.next("disconnected").value("reason").toString().left(28),
             QString("client closed the connection"));
    QVERIFY(sim.all("unparsable").isEmpty());
    // SIGTERM stops it cleanly (and, in sanitizer builds, without a report).
    QCOMPARE(sim.stop(), 0);
    // Has to come after stop(), which gathers what was written to stderr during the shutdown, when
    // a sanitizer may report.
    QVERIFY2(!sim.stderrText().contains("Sanitizer"), qPrintable(sim.stderrText()));
}

void TestSimCli::hostileBytesShownEscaped() {
    SimProcess sim;
    QVERIFY(sim.start());
    const int fd = connectLoopback(sim.port());
    QVERIFY(fd >= 0);
    // The explicit length is needed because the first byte is zero: without it the array would be
    // built as a C string and come out empty.
    QByteArray junk("\x00\xff\"\\\n!", 6);
    junk += "999*99!1*!";
    junk += QByteArray(100, 'Z') + "!" + "01*06!";
    QVERIFY(sendBytes(fd, junk));
    // Five commands from one send: the junk up to its \"!\", 999*99!, 1*!, the run of Z and
    // 01*06!. The last one shows that decoding recovers after the overlong run.
    QVERIFY(sim.waitCount("command", 5));
    const auto c = sim.all("command");
    // This is the text after JSON parsing, so the escapes are the simulator's own. A zero byte,
    // 0xff and a newline become \x escapes and a backslash is doubled, while the quote stays as it
    // is.
    QCOMPARE(c[0]["string"].toString(), QString("\\x00\\xff\"\\\\\\x0a!"));
    QCOMPARE(c[0]["status"].toString(), QString("malformed"));
    QCOMPARE(c[1]["status"].toString(), QString("unknown"));
    QCOMPARE(c[2]["string"].toString(), QString("1*!"));
    QCOMPARE(c[2]["status"].toString(), QString("malformed"));
    // Of the 100 Z only the first 64 are shown, and the other 36 do not make a second malformed
    // line.
    QCOMPARE(c[3]["string"].toString(), QString(64, 'Z'));
    QVERIFY(c[3]["meaning"].toString().contains("64 bytes without"));
    QCOMPARE(c[4]["string"].toString(), QString("01*06!"));
    const QJsonObject counters = sim.lastState()["counters"].toObject();
    QCOMPARE(counters["malformed"].toInt(), 3);
    QCOMPARE(counters["unknown"].toInt(), 1);
    // The 100 Z and the \"!\" that ends them make 101. The two short malformed strings, the junk
    // and 1*!, add to the malformed count but not to this one.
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
    // The port file is read after this line has appeared, so that it is there to be opened.
    QVERIFY(waitFor("-- listening on 127.0.0.1:"));
    QFile f(dir.filePath("port"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const int fd = connectLoopback(f.readAll().trimmed().toInt());
    QVERIFY(fd >= 0);
    QVERIFY(sendBytes(fd, "84*11!86*11!"));
    // The lines come in the order sent, so once the second command is shown the first is in the
    // gathered output too.
    QVERIFY(waitFor("86*11!    SOURCE mute\n"));
    const QString text = QString::fromUtf8(out);
    QVERIFY(text.contains(QRegularExpression(
        "\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  client 1  84\\*11!    SOURCE volume up\n")));
    QVERIFY(text.contains("SOURCE 51 muted"));
    // An empty line on stdin is what pressing Enter sends; it asks for the state without any
    // command from a client.
    p.write("\n");
    QVERIFY(waitFor("-- state\n"));
    ::close(fd);
    // Begins with the space after the client's label, so the match does not depend on the client's
    // port.
    QVERIFY(waitFor(" disconnected: client closed the connection"));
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
        // waitForReadyRead() watches stdout, the current read channel, and the warning goes to
        // stderr. The 50 ms limit is what turns this loop into a poll of stderr.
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
    // Three commands against a limit of two: the third must get no reply and leave no command
    // line.
    QVERIFY(sendBytes(fd, "01*06!02*06!03*06!"));
    QByteArray got;
    char buf[64];
    // Reads until recv() returns 0 or an error, which is how the client sees the drop. By then
    // every reply that reached it is in got.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, int(n));
    QCOMPARE(got, QByteArray("ack\r\nack\r\n"));
    // 22 characters reach past the count and stop before the end of the word and the peer's
    // address.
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
    // The picture is loaded after the process has ended, so it cannot be caught half written.
    QCOMPARE(sim.stop(), 0);
    QImage img(png);
    QVERIFY2(!img.isNull(), qPrintable(sim.stderrText()));
    // The PIP window in the top left corner of MAIN, 40 % x 30 %, with a black border.
    vex::sim::SimState s;
    // Rebuilds the window's geometry with the simulator's own decoder and state instead of fixed
    // pixel numbers: 40*18! and 30*19! give the size in per cent, and the two zero commands the
    // position. The other commands sent above do not matter to the rectangle.
    for (const char* c : {"40*18!", "30*19!", "00*16!", "00*17!"})
        s.apply(vex::sim::SimDecoder::instance().decode(c));
    const QRect pic = vex::sim::SimViewWidget::mainPictureRect(img.size());
    const QRect win = vex::sim::SimViewWidget::pipRect(pic, s);
    QCOMPARE(win.topLeft(), pic.topLeft());
    // One pixel inside the edge, at the middle of the top and then of the left side, lies on the
    // border and must be black.
    QCOMPARE(QColor(img.pixel(win.center().x(), win.top() + 1)).rgb(), QColor(Qt::black).rgb());
    QCOMPARE(QColor(img.pixel(win.left() + 1, win.center().y())).rgb(), QColor(Qt::black).rgb());
    // QRect::right() is the last column inside the window, so this pixel is six columns past it.
    // It must differ from black, or the two checks above would also pass on a black picture.
    QVERIFY(QColor(img.pixel(win.right() + 6, win.center().y())).rgb() != QColor(Qt::black).rgb());
}

// The fault a user met: with the panel connected, vex640ctl runs printed their strings and the
// simulator showed nothing until the panel went. Now each run is served while the panel stays.
void TestSimCli::panelAndCtlRunsServedAtOnce() {
    SimProcess sim;
    QVERIFY(sim.start());
    vex::DeviceLink panel;  // the panel's own link code
    QVERIFY(panel.openClient("127.0.0.1", std::to_string(sim.port())));
    // The panel takes number 1 and keeps it, which is why the runs below are counted from 2.
    QCOMPARE(sim.next("connected").value("client").toInt(), 1);
    QCOMPARE(panel.sendCommand("01*06!"), 6);
    QCOMPARE(sim.next("command").value("client").toInt(), 1);
    // What follows the connection options on the tool's command line, and the string that must
    // reach the simulator. The tool prints the same string on stdout.
    struct Run {
        QStringList args;
        const char* sent;
    };
    // The order matters to the checks at the end: 07*09! comes after 02*09! and so decides the
    // final resolution, and 10*07! is the single take.
    const Run runs[] = {
        {{"send", "02*09!"}, "02*09!"},
        {{"press", "output", "1920x1080"}, "07*09!"},
        {{"press", "other", "erase memory"}, "03*13!"},
        {{"volume", "plus"}, "84*10!"},
        {{"press", "switch", "Fade-in Fade-out"}, "21*14!"},
        // The two that used to time out.
        {{"press", "output", "take"}, "10*07!"},
        {{"send", "01*08!"}, "01*08!"},
    };
    int client = 1;
    for (const Run& run : runs) {
        ++client;
        const CtlRun r = runCtl(sim.port(), run.args);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QString(run.sent) + "\n");
        QCOMPARE(r.err, QString());
        // Shown at once, not when the panel goes.
        const QJsonObject c = sim.next("command", 2000);
        QCOMPARE(c.value("string").toString(), QString(run.sent));
        QCOMPARE(c.value("client").toInt(), client);
        // Consumes the run's disconnection before the next run starts, so a late line cannot be
        // mistaken for that of the following client.
        const QJsonObject d = sim.next("disconnected", 2000);
        QCOMPARE(d.value("client").toInt(), client);
        QVERIFY2(
            d.value("reason").toString().startsWith("client closed the connection (127.0.0.1:"),
            qPrintable(d.value("reason").toString()));
    }
    // The panel is still there and drives the same device.
    QCOMPARE(panel.sendCommand("02*06!"), 6);
    const QJsonObject last = sim.next("command");
    QCOMPARE(last.value("client").toInt(), 1);
    const QJsonObject counters = last.value("state").toObject().value("counters").toObject();
    // Nine commands are one from the panel, seven from the runs and one more from the panel; eight
    // connections are the panel and the seven runs.
    QCOMPARE(counters.value("commands").toInt(), 9);
    QCOMPARE(counters.value("connections").toInt(), 8);
    QCOMPARE(counters.value("takes").toInt(), 1);
    // Set by the second run, client 3, and reported on a line of client 1: the clients share one
    // device state.
    QCOMPARE(last.value("state").toObject().value("resolution").toString(),
             QString::fromUtf8("1920×1080"));
    // One for each run and none for the panel, whose link has stayed open throughout.
    QCOMPARE(sim.all("disconnected").size(), 7);
    panel.closeLink();
    QCOMPARE(sim.next("disconnected").value("client").toInt(), 1);
}

void TestSimCli::textLogNamesEachClient() {
    TextSim sim;
    const int port = sim.port();
    QVERIFY(port > 0);
    const int a = connectLoopback(port);
    QVERIFY(a >= 0);
    const QByteArray portA = QByteArray::number(localPort(a));
    // Waiting here before the second connect fixes the numbering: this socket is client 1 and the
    // next one client 2.
    QVERIFY(sim.waitFor("-- client 1 (port " + portA + ") connected from 127.0.0.1\n"));
    const int b = connectLoopback(port);
    QVERIFY(b >= 0);
    const QByteArray portB = QByteArray::number(localPort(b));
    QVERIFY(sim.waitFor("-- client 2 (port " + portB + ") connected from 127.0.0.1\n"));
    // Half a command from client 1 does not join client 2's bytes.
    QVERIFY(sendBytes(a, "01*0"));
    // Lets the half command be read before the other client sends. With a shared buffer the
    // simulator would then see 01*002*09! instead of 02*09!.
    QTest::qWait(20);
    QVERIFY(sendBytes(b, "02*09!"));
    QVERIFY(sim.waitFor("02*09!"));
    QVERIFY(sendBytes(a, "8!"));
    QVERIFY(sim.waitFor("01*08!"));
    ::close(a);
    // Waited for before the second socket is closed, so that the two disconnections are logged in
    // a known order.
    QVERIFY(sim.waitFor("client 1 (port " + portA + ") disconnected"));
    ::close(b);
    QVERIFY(sim.waitFor("client 2 (port " + portB + ") disconnected"));
    // The complete log, so an extra line fails the test as well. Client 2's command comes first
    // because it was completed first, although client 1 had begun earlier.
    const QStringList want = {
        "-- listening on 127.0.0.1:" + QString::number(port),
        "-- client 1 (port " + portA + ") connected from 127.0.0.1",
        "-- client 2 (port " + portB + ") connected from 127.0.0.1",
        QString::fromUtf8("client 2  02*09!    output resolution 1024×768 / default"),
        "client 1  01*08!    OSD menu enter",
        "-- client 1 (port " + portA + ") disconnected: client closed the connection",
        "-- client 2 (port " + portB + ") disconnected: client closed the connection",
    };
    QCOMPARE(untimed(sim.out()), want);
}

void TestSimCli::jsonLinesCarryTheClient() {
    SimProcess sim;
    // A limit of one makes the simulator end the connection itself, and makes the reason use the
    // singular \"command\".
    QVERIFY(sim.start({"--drop-after", "1"}));
    const int a = connectLoopback(sim.port());
    QVERIFY(a >= 0);
    const QString peer = "127.0.0.1:" + QString::number(localPort(a));
    QVERIFY(sendBytes(a, "01*06!"));
    // Takes out the time, which differs on each run, and the bulky state. What remains is compared
    // as a whole object, so an added or missing key fails the test.
    const auto withoutTime = [](QJsonObject o) {
        o.remove("time");
        o.remove("state");
        return o;
    };
    QCOMPARE(withoutTime(sim.next("connected")),
             (QJsonObject{{"event", "connected"}, {"client", 1}, {"peer", peer}}));
    QCOMPARE(withoutTime(sim.next("command")), (QJsonObject{{"event", "command"},
                                                            {"client", 1},
                                                            {"string", "01*06!"},
                                                            {"status", "known"},
                                                            {"meaning", "display mode PIP"},
                                                            {"page", "output"},
                                                            {"buttons", QJsonArray{"PIP"}}}));
    QCOMPARE(withoutTime(sim.next("disconnected")),
             (QJsonObject{{"event", "disconnected"},
                          {"client", 1},
                          {"reason", "dropped after 1 command (" + peer + ")"}}));
    // Lines about no connection carry no client.
    QVERIFY(!sim.all("listening").first().contains("client"));
    ::close(a);
}

void TestSimCli::countsInTheRightNumber() {
    TextSim sim({"--state"});
    const int port = sim.port();
    QVERIFY(port > 0);
    const int fd = connectLoopback(port);
    QVERIFY(fd >= 0);
    QVERIFY(sendBytes(fd, "10*07!"));
    // These words end the counters line, so the whole line has arrived when the check below looks
    // for it.
    QVERIFY(sim.waitFor("status requests\n"));
    QVERIFY2(sim.out().contains("  counters: 1 command (1 known, 0 unknown, 0 malformed), 1 "
                                "connection, 1 take, 0 PIP switches, 0 erase memory, 0 status "
                                "requests\n"),
             sim.out().constData());
    // Four more commands make five. The second 10*07! brings the takes to two, 01*08! is the OSD
    // key checked last, and the remaining two account for the PIP switch and the status request.
    QVERIFY(sendBytes(fd, "01*08!10*07!01*07!07*13!"));
    // Counters lines printed after the earlier commands show smaller totals, so this text can
    // match only once the last command has been handled.
    QVERIFY(
        sim.waitFor("  counters: 5 commands (5 known, 0 unknown, 0 malformed), 1 connection, "
                    "2 takes, 1 PIP switch, 0 erase memory, 1 status request\n"));
    QVERIFY(sim.out().contains("OSD last key enter (1 key);"));
    ::close(fd);
}

void TestSimCli::viewNeedsADisplay_data() {
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; "-": unset
    QTest::addColumn<QString>("display");   // DISPLAY; "-": unset
    QTest::addColumn<QString>("wayland");   // WAYLAND_DISPLAY; "-": unset
    // Unset and empty are different rows: \"-\" removes the variable from the child's environment,
    // while an empty string leaves it set with no value.
    QTest::newRow("nothing set") << "-"
                                 << "-"
                                 << "-";
    QTest::newRow("empty values") << ""
                                  << ""
                                  << "";
    // The other system's variable is set here, and likewise in the next row, to show that it does
    // not help when the platform is named explicitly.
    QTest::newRow("xcb without DISPLAY") << "xcb"
                                         << "-"
                                         << "wayland-0";
    QTest::newRow("wayland without WAYLAND_DISPLAY") << "wayland"
                                                     << ":0"
                                                     << "-";
    QTest::newRow("fall-backs that all need one") << "wayland;xcb"
                                                  << "-"
                                                  << "-";
}

// Without a display Qt aborts inside QApplication; the simulator says what to do and exits 2
// before it opens the port.
void TestSimCli::viewNeedsADisplay() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto put = [&env](const char* name, const QString& value) {
        // Removed first in every case, so a display inherited from the desktop or build machine
        // running the tests cannot reach the child.
        env.remove(name);
        if (value != "-") env.insert(name, value);
    };
    put("QT_QPA_PLATFORM", platform);
    put("DISPLAY", display);
    put("WAYLAND_DISPLAY", wayland);
    QTemporaryDir dir;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VEX_SIM_BINARY, {"--view", "--listen", "127.0.0.1:0", "--port-file",
                             dir.filePath("port"), "--snapshot", dir.filePath("view.png")});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    // The full text is compared, including the hint about offscreen, so a change of wording in the
    // program has to be made here too.
    QCOMPARE(
        QString::fromUtf8(p.readAllStandardError()),
        QString("vex640-sim: --view needs a display (set DISPLAY, or QT_QPA_PLATFORM=offscreen "
                "for --snapshot)\nTry 'vex640-sim --help'.\n"));
    QCOMPARE(p.readAllStandardOutput(), QByteArray());
    // A missing port file, together with the empty stdout, shows that the program ended before it
    // began to listen.
    QVERIFY(!QFile::exists(dir.filePath("port")));
}

// Creates a QCoreApplication: enough for the event loop that SimProcess turns, and it needs no
// display. QImage and the static rectangle functions work under it, but a test that creates a
// widget in this process would not.
QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_sim_cli.moc"
