// The link's supervisor on its own, without any window: the retry pauses and the numbering of
// the attempts, replies of replaced requests, a loss seen before the reply that reported the
// connection, losses of connections closed since, automatic reconnection turned on and off
// while the link is down, connects by hand during a pending retry, and shutdown. The devices
// are loopback listeners and a refused port; the statuses are read as the supervisor emits them.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/linksupervisor.h"
#include "link/devicelink.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"
#include "tests/support/testnetwork.h"

using State = LinkStatus::State;
using vex::LinkError;

namespace {

constexpr int kFirstPauseMs = LinkSupervisor::kRetryPausesMs[0];

// One line per status: "Connecting 1", "Connecting 2 retry", "Connected", "Failed: connection
// refused", "Lost: closed by the device".
QString describe(const LinkStatus& s) {
    switch (s.state) {
        case State::Connecting:
            return QStringLiteral("Connecting %1%2")
                .arg(s.attempt)
                .arg(s.automatic ? QStringLiteral(" retry") : QString());
        case State::Connected:
            return QStringLiteral("Connected");
        case State::Failed:
            return QStringLiteral("Failed: ") + QString::fromUtf8(vex::linkErrorText(s.reason));
        case State::Lost:
            return QStringLiteral("Lost: ") + QString::fromUtf8(vex::linkErrorText(s.reason));
    }
    return QString();
}

// Waits without running the event loop, so that queued replies and losses pile up in the order
// the threads sent them.
bool holdUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A supervisor with a record of every status it emitted, and counts of the replies and losses
// sent to it from the worker's and the reader's threads (counted there, as they are sent).
class Supervised {
public:
    Supervised() {
        QObject::connect(&supervisor, &LinkSupervisor::stateChanged, &supervisor,
                         [this](const LinkStatus& s) { statuses.push_back(s); });
        QObject::connect(
            &supervisor, &LinkSupervisor::workerReplied, &supervisor,
            [this](bool, LinkError) { ++replies; }, Qt::DirectConnection);
        QObject::connect(
            &supervisor, &LinkSupervisor::linkLost, &supervisor,
            [this](LinkError, quint64) { ++losses; }, Qt::DirectConnection);
    }

    QStringList log() const {
        QStringList out;
        for (const LinkStatus& s : statuses) out << describe(s);
        return out;
    }
    // Runs the event loop until the newest status is in `state` (and there are more than `after`
    // statuses).
    bool waitFor(State state, int timeoutMs = 5000) {
        const std::size_t after = statuses.size();
        return QTest::qWaitFor(
            [&] { return statuses.size() > after && statuses.back().state == state; }, timeoutMs);
    }
    const LinkStatus& last() const { return statuses.back(); }

    std::vector<LinkStatus> statuses;
    std::atomic<int> replies{0};
    std::atomic<int> losses{0};
    // Last, so that it is shut down first: the counters outlive every report.
    LinkSupervisor supervisor;
};

}  // namespace

class TestLinkSupervisor : public QObject {
    Q_OBJECT

private slots:
    // After the first failure and each automatic retry: the pause of the next one (1, 2, 4, 8,
    // 16 s, then 30 s again and again), and the numbers of the attempts, the first by hand.
    void retryPausesAndAttemptNumbers_data() {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("first failure") << 0 << 1000;
        QTest::newRow("after retry 1") << 1 << 2000;
        QTest::newRow("after retry 2") << 2 << 4000;
        QTest::newRow("after retry 3") << 3 << 8000;
        QTest::newRow("after retry 4") << 4 << 16000;
        QTest::newRow("after retry 5") << 5 << 30000;
        QTest::newRow("after retry 6: the last pause repeats") << 6 << 30000;
        QTest::newRow("after retry 7: the last pause repeats") << 7 << 30000;
    }
    void retryPausesAndAttemptNumbers() {
        QFETCH(int, retries);
        QFETCH(int, pauseMs);
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", refusedPortText());
        QVERIFY(s.waitFor(State::Failed));
        for (int k = 0; k < retries; ++k) {
            // The pause is not waited for: the retry is made as if it had ended.
            s.supervisor.retryNow();
            QVERIFY(s.waitFor(State::Failed));
        }
        QStringList expected{"Connecting 1", "Failed: connection refused"};
        for (int k = 0; k < retries; ++k)
            expected << QStringLiteral("Connecting %1 retry").arg(k + 2)
                     << "Failed: connection refused";
        QCOMPARE(s.log(), expected);
        QVERIFY(s.supervisor.retryPending());
        QCOMPARE(s.supervisor.retryPauseMs(), pauseMs);
        // The status tells the same pause and when it ends.
        QCOMPARE(s.last().retryPauseMs, pauseMs);
        QCOMPARE(s.supervisor.status().retryPauseMs, pauseMs);
        const qint64 left = s.last().nextRetry.remainingTime();
        QVERIFY2(left > 0 && left <= pauseMs, qPrintable(QString::number(left)));
        QVERIFY(s.supervisor.retryRemainingMs() <= pauseMs);
        for (const LinkStatus& status : s.statuses) {
            QCOMPARE(status.host, std::string("127.0.0.1"));
            QCOMPARE(status.port, refusedPortText());
        }
    }

    // The pause ends by itself: the retry comes once its time is up, not before.
    void retryComesWhenThePauseEnds() {
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", refusedPortText());
        QVERIFY(s.waitFor(State::Failed));
        const QDeadlineTimer due = s.last().nextRetry;
        QVERIFY(!due.isForever());
        QVERIFY(s.waitFor(State::Connecting, kFirstPauseMs + 2000));
        QVERIFY(due.hasExpired());
        QCOMPARE(describe(s.last()), QStringLiteral("Connecting 2 retry"));
        QCOMPARE(s.last().retryPauseMs, 0);
        QVERIFY(s.last().nextRetry.isForever());
    }

    // After a loss the retries are numbered from 1, and a success starts the pauses afresh.
    void lossStartsTheNumberingAfresh() {
        LoopbackListener device;
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", device.portText());
        QVERIFY(s.waitFor(State::Connected));
        QVERIFY(device.waitForAccepted(1));
        for (int round = 0; round < 2; ++round) {
            device.closeConnections();
            QVERIFY(s.waitFor(State::Lost));
            QCOMPARE(s.last().attempt, 0);
            QCOMPARE(s.last().retryPauseMs, kFirstPauseMs);
            s.supervisor.retryNow();
            QVERIFY(s.waitFor(State::Connected));
            QVERIFY(device.waitForAccepted(round + 2));
        }
        QCOMPARE(s.log(),
                 QStringList({"Connecting 1", "Connected", "Lost: closed by the device",
                              "Connecting 1 retry", "Connected", "Lost: closed by the device",
                              "Connecting 1 retry", "Connected"}));
        QVERIFY(!s.supervisor.retryPending());
    }

    // Each retry connects to what the target source gives at that moment, and the status names
    // that target.
    void retryDialsTheSourcesTarget() {
        LoopbackListener device;
        Supervised s;
        int asked = 0;
        s.supervisor.setTargetSource([&] {
            ++asked;
            return LinkTarget{"127.0.0.1", device.portText()};
        });
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", refusedPortText());
        QVERIFY(s.waitFor(State::Failed));
        QCOMPARE(asked, 0);
        s.supervisor.retryNow();
        QCOMPARE(asked, 1);
        QCOMPARE(s.last().port, device.portText());
        QVERIFY(s.waitFor(State::Connected));
        QCOMPARE(s.last().port, device.portText());
        s.supervisor.link()->sendCommand("01*08!");
        QCOMPARE(device.waitForBytes(6), std::string("01*08!"));
        QCOMPARE(device.acceptedCount(), 1);
    }

    // Two connects in one turn of the event loop: only the newest request's answer is shown,
    // under its own target, and the link is connected there.
    void replyOfAReplacedRequestIsIgnored_data() {
        QTest::addColumn<bool>("firstListens");
        QTest::addColumn<bool>("secondListens");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused, then listening") << false << true << "Connected";
        QTest::newRow("listening, then refused") << true << false << "Failed: connection refused";
        QTest::newRow("listening, then another listening") << true << true << "Connected";
    }
    void replyOfAReplacedRequestIsIgnored() {
        QFETCH(bool, firstListens);
        QFETCH(bool, secondListens);
        QFETCH(QString, shown);
        LoopbackListener first;
        LoopbackListener second;
        const std::string firstPort = firstListens ? first.portText() : refusedPortText();
        const std::string secondPort = secondListens ? second.portText() : refusedPortText();
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.connectTo("127.0.0.1", firstPort);
        s.supervisor.connectTo("127.0.0.1", secondPort);
        // Both answers are on their way before either is handled.
        QVERIFY(holdUntil([&] { return s.replies.load() == 2; }));
        QTest::qWait(50);
        QCOMPARE(s.log(), QStringList({"Connecting 1", "Connecting 1", shown}));
        QCOMPARE(s.last().port, secondPort);
        if (secondListens) {
            s.supervisor.link()->sendCommand("05*15!");
            QCOMPARE(second.waitForBytes(6), std::string("05*15!"));
        }
        QCOMPARE(first.bytes(), std::string());
        QTRY_COMPARE(first.openCount(), 0);
    }

    // A loss of the newest connection is shown after the reply that reported it connected,
    // whichever of the two reaches the supervisor first.
    void lossIsShownAfterTheConnection_data() {
        QTest::addColumn<bool>("lossFirst");
        QTest::newRow("the reply arrives first") << false;
        QTest::newRow("the loss arrives first") << true;
    }
    void lossIsShownAfterTheConnection() {
        QFETCH(bool, lossFirst);
        Supervised s;
        QVERIFY(s.supervisor.start());
        if (!lossFirst) {
            // A device that hangs up at once; both reports wait for the event loop.
            LoopbackListener device;
            s.supervisor.connectTo("127.0.0.1", device.portText());
            QVERIFY(holdUntil([&] { return s.replies.load() == 1; }));
            QVERIFY(device.waitForAccepted(1));
            device.closeConnections();
            QVERIFY(holdUntil([&] { return s.losses.load() == 1; }));
            QVERIFY(s.statuses.size() == 1);
            QTest::qWait(50);
        } else {
            // The threads give this order only by chance (a device hanging up before the
            // worker's reply is sent): the two reports are sent here in that order, while the
            // attempt they stand for hangs on the silent host.
            const std::string silent = silentHost();
            if (silent.empty()) QSKIP("needs the silent host of scripts/netns-run");
            s.supervisor.connectTo(silent, "8889");
            emit s.supervisor.linkLost(LinkError::ClosedByDevice, s.supervisor.generation());
            emit s.supervisor.workerReplied(true, LinkError::None);
            QTest::qWait(50);
        }
        QCOMPARE(s.log(), QStringList({"Connecting 1", "Connected", "Lost: closed by the device"}));
        QVERIFY(!s.supervisor.retryPending());
    }

    // A loss reported before our own close of that connection is handled after it: ignored,
    // and the new connection's answer is the one shown.
    void lossOfAConnectionClosedSinceIsIgnored_data() {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("reconnect to the same device") << false;
        QTest::newRow("connect to another device") << true;
    }
    void lossOfAConnectionClosedSinceIsIgnored() {
        QFETCH(bool, elsewhere);
        LoopbackListener device;
        LoopbackListener other;
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", device.portText());
        QVERIFY(s.waitFor(State::Connected));
        QVERIFY(device.waitForAccepted(1));
        device.closeConnections();
        QVERIFY(holdUntil([&] { return s.losses.load() == 1; }));
        if (elsewhere)
            s.supervisor.connectTo("127.0.0.1", other.portText());
        else
            s.supervisor.reconnect();
        QVERIFY(s.waitFor(State::Connected));
        QTest::qWait(100);
        QCOMPARE(s.log(), QStringList({"Connecting 1", "Connected", "Connecting 1", "Connected"}));
        QVERIFY(!s.supervisor.retryPending());
        QVERIFY((elsewhere ? other : device).waitForAccepted(elsewhere ? 1 : 2));
    }

    // Automatic reconnection is off unless asked for; turned on while the link is down it
    // schedules a retry, turned off it cancels the pending one. Neither is a change of state.
    void autoReconnectWhileDown_data() {
        QTest::addColumn<bool>("onAtStart");
        QTest::addColumn<int>("turnTo");  // -1: left alone
        QTest::addColumn<bool>("retries");
        QTest::newRow("off by default") << false << -1 << false;
        QTest::newRow("turned on while down") << false << 1 << true;
        QTest::newRow("turned off while a retry waits") << true << 0 << false;
        QTest::newRow("on from the start") << true << -1 << true;
    }
    void autoReconnectWhileDown() {
        QFETCH(bool, onAtStart);
        QFETCH(int, turnTo);
        QFETCH(bool, retries);
        Supervised s;
        QVERIFY(!s.supervisor.autoReconnect());
        QVERIFY(s.supervisor.start());
        if (onAtStart) s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", refusedPortText());
        QVERIFY(s.waitFor(State::Failed));
        QCOMPARE(s.supervisor.retryPending(), onAtStart);
        if (turnTo >= 0) s.supervisor.setAutoReconnect(turnTo == 1);
        QCOMPARE(s.supervisor.retryPending(), retries);
        QCOMPARE(s.supervisor.retryPauseMs(), retries ? kFirstPauseMs : 0);
        QCOMPARE(s.supervisor.status().retryPauseMs, retries ? kFirstPauseMs : 0);
        QCOMPARE(s.supervisor.status().nextRetry.isForever(), !retries);
        QCOMPARE(s.statuses.size(), std::size_t(2));
        QTest::qWait(kFirstPauseMs + 300);
        if (retries) {
            QTRY_COMPARE(s.log(),
                         QStringList({"Connecting 1", "Failed: connection refused",
                                      "Connecting 2 retry", "Failed: connection refused"}));
        } else {
            QCOMPARE(s.log(), QStringList({"Connecting 1", "Failed: connection refused"}));
        }
    }

    // A connect by hand while a retry waits cancels it at once; the numbering starts again.
    void connectByHandCancelsThePendingRetry_data() {
        QTest::addColumn<bool>("newTarget");
        QTest::newRow("reconnect") << false;
        QTest::newRow("connect to a new target") << true;
    }
    void connectByHandCancelsThePendingRetry() {
        QFETCH(bool, newTarget);
        LoopbackListener device;
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", refusedPortText());
        QVERIFY(s.waitFor(State::Failed));
        s.supervisor.retryNow();
        QVERIFY(s.waitFor(State::Failed));
        QCOMPARE(s.supervisor.retryPauseMs(), LinkSupervisor::kRetryPausesMs[1]);
        if (newTarget)
            s.supervisor.connectTo("127.0.0.1", device.portText());
        else
            s.supervisor.reconnect();
        QVERIFY(!s.supervisor.retryPending());
        QCOMPARE(describe(s.last()), QStringLiteral("Connecting 1"));
        QVERIFY(s.waitFor(newTarget ? State::Connected : State::Failed));
        // A failure after the connect by hand waits the first pause again.
        QCOMPARE(s.supervisor.retryPauseMs(), newTarget ? 0 : kFirstPauseMs);
        QCOMPARE(s.statuses.size(), std::size_t(6));
    }

    // Without a worker (never started) nothing is ever connected: the link stays Connecting.
    void withoutAWorkerTheLinkStaysConnecting() {
        LoopbackListener device;
        Supervised s;
        s.supervisor.setAutoReconnect(true);
        s.supervisor.connectTo("127.0.0.1", device.portText());
        QTest::qWait(200);
        QCOMPARE(s.log(), QStringList({"Connecting 1"}));
        QCOMPARE(device.acceptedCount(), 0);
        QVERIFY(!s.supervisor.retryPending());
    }

    // After shutDown nothing changes any more: no retry, no reply, no loss, no connect; the
    // link is closed and gone.
    void shutDownEndsEveryChange_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("a retry waits") << "retry";
        QTest::newRow("a reply is on its way") << "reply";
        QTest::newRow("connected") << "connected";
        QTest::newRow("an attempt hangs") << "hanging";
    }
    void shutDownEndsEveryChange() {
        QFETCH(QString, when);
        LoopbackListener device;
        Supervised s;
        QVERIFY(s.supervisor.start());
        s.supervisor.setAutoReconnect(true);
        if (when == "retry") {
            s.supervisor.connectTo("127.0.0.1", refusedPortText());
            QVERIFY(s.waitFor(State::Failed));
            QVERIFY(s.supervisor.retryPending());
        } else if (when == "reply") {
            s.supervisor.connectTo("127.0.0.1", device.portText());
            QVERIFY(holdUntil([&] { return s.replies.load() == 1; }));
        } else if (when == "connected") {
            s.supervisor.connectTo("127.0.0.1", device.portText());
            QVERIFY(s.waitFor(State::Connected));
        } else {
            const std::string silent = silentHost();
            if (silent.empty()) QSKIP("needs the silent host of scripts/netns-run");
            s.supervisor.connectTo(silent, "8889");
            QVERIFY(QTest::qWaitFor([&] { return s.supervisor.link()->connectInProgress(); }));
        }
        const std::size_t before = s.statuses.size();
        QElapsedTimer clock;
        clock.start();
        s.supervisor.shutDown();
        qInfo("shutDown took %lld ms", clock.elapsed());
        QVERIFY(s.supervisor.isShutDown());
        QCOMPARE(s.supervisor.link(), nullptr);
        QVERIFY(!s.supervisor.retryPending());
        // Asking for more changes nothing either.
        s.supervisor.connectTo("127.0.0.1", device.portText());
        s.supervisor.reconnect();
        s.supervisor.setAutoReconnect(true);
        s.supervisor.retryNow();
        QVERIFY(!s.supervisor.retryPending());
        QTest::qWait(kFirstPauseMs + 300);
        QCOMPARE(s.statuses.size(), before);
        QVERIFY(device.waitForEnded(device.acceptedCount()));
        QCOMPARE(device.openCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkSupervisor)
#include "tst_linksupervisor.moc"
