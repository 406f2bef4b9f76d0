// vex640-sim under a flood of loopback clients: its memory stays bounded while it prints, comes
// back near the idle figure once they have gone, and every command still gets its line, in the
// order each client sent them, also when its stdout is a pipe read late.
#include <QtTest>

#include "tests/sim/simflood.h"

class TestSimFlood : public QObject {
    Q_OBJECT
private slots:
    void memoryBoundedAndEveryLinePrinted_data();
    void memoryBoundedAndEveryLinePrinted();
};

namespace {

constexpr long kPeakLimitKb = 64L * 1024;
constexpr long kAfterAboveIdleKb = 8L * 1024;

}  // namespace

void TestSimFlood::memoryBoundedAndEveryLinePrinted_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("bytesPerClient");
    QTest::addColumn<int>("readerPauseMs");
    QTest::addColumn<int>("linesPerCommand");
    // 16 KB each: some 270 000 lines of about 1.1 KB, enough to take the memory of a simulator
    // that held a turn's output several times past the limit, and printed in a few seconds.
    QTest::newRow("json, stdout read at once")
        << QStringList{"--json"} << 100 << 16 * 1024 << 0 << 1;
    QTest::newRow("json, stdout unread for 300 ms")
        << QStringList{"--json"} << 100 << 8 * 1024 << 300 << 1;
    // A command line and the five lines of the state.
    QTest::newRow("text with the state") << QStringList{"--state"} << 100 << 8 * 1024 << 0 << 6;
}

void TestSimFlood::memoryBoundedAndEveryLinePrinted() {
    QFETCH(QStringList, options);
    QFETCH(int, clients);
    QFETCH(int, bytesPerClient);
    QFETCH(int, readerPauseMs);
    QFETCH(int, linesPerCommand);
    FloodOptions o;
    o.binary = VEX_SIM_BINARY;
    o.extra.clear();
    for (const QString& s : options) o.extra.push_back(s.toStdString());
    o.clients = clients;
    o.bytesPerClient = static_cast<std::size_t>(bytesPerClient);
    o.readerPauseMs = readerPauseMs;
    o.linesPerCommand = linesPerCommand;
    const FloodResult r = runFlood(o);
    qInfo("%llu commands: idle %ld kB, peak %ld kB, after %ld kB, %.2f s",
          static_cast<unsigned long long>(r.commandsSent), r.idleRssKb, r.peakRssKb, r.afterRssKb,
          r.seconds);
    QVERIFY2(r.error.empty(), r.error.c_str());
    QVERIFY(r.commandsSent > 0);
    QCOMPARE(r.connected, static_cast<std::uint64_t>(clients));
    QCOMPARE(r.disconnected, static_cast<std::uint64_t>(clients));
    QCOMPARE(r.commandLines, r.commandsSent);
    QVERIFY2(r.outOfOrder.empty(), r.outOfOrder.c_str());
    // The listening line, each client's connected and disconnected lines, and the commands.
    QCOMPARE(r.lines, 1 + 2 * static_cast<std::uint64_t>(clients) +
                          r.commandsSent * static_cast<std::uint64_t>(linesPerCommand));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.idleRssKb > 0);
    QVERIFY2(r.peakRssKb < kPeakLimitKb, qPrintable(QString::number(r.peakRssKb) + " kB"));
    QVERIFY2(r.afterRssKb < r.idleRssKb + kAfterAboveIdleKb,
             qPrintable(QString::number(r.afterRssKb) + " kB"));
}

QTEST_APPLESS_MAIN(TestSimFlood)
#include "tst_sim_flood.moc"
