// How the link tells the truth: each way a connection is lost or a connect fails, against real
// listeners, with the reason reported and the time it took.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "link/connectionworker.h"
#include "link/devicelink.h"
#include "link/linkerror.h"
#include "tests/link/linktest.h"
#include "tests/support/isolatedhost.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"

using vex::ConnectionWorker;
using vex::DeviceLink;
using vex::LinkError;

namespace {

// What a link's lost handler was told, and when.
class LossRecorder {
public:
    // The handler keeps a plain pointer to this recorder and may run on another thread than the
    // test's, so it works only under the lock.
    DeviceLink::LostHandler handler() {
        return [this](LinkError reason) {
            std::lock_guard<std::mutex> g(m_lock);
            m_reasons.push_back(reason);
            // Only the first report sets the time, so an unwanted second one shows up in the list
            // without shifting the measured delay.
            if (m_reasons.size() == 1) m_firstAt = SteadyClock::now();
            m_changed.notify_all();
        };
    }
    // Returns at once if n reports are already in, because the predicate is checked under the lock
    // before sleeping; a report that came before the call is not missed. False means the timeout
    // passed with fewer than n.
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, timeout, [&] { return m_reasons.size() >= n; });
    }
    std::vector<LinkError> reasons() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_reasons;
    }
    // Means something only after waitFor(1) has succeeded, since m_firstAt holds the clock's epoch
    // until then. The cast drops fractions: 100.9 ms counts as 100.
    long long msFrom(SteadyClock::time_point start) {
        std::lock_guard<std::mutex> g(m_lock);
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_firstAt - start).count();
    }

private:
    // Guards both the list and the time, which the handler writes and the test reads.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<LinkError> m_reasons;
    SteadyClock::time_point m_firstAt;
};

// 6, 7 and 6 bytes, so the device must have received exactly 19 once all three are sent.
const std::vector<std::string> kCommands = {"01*08!", "100*18!", "05*15!"};

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

// Packets our end of the host's link sent so far (from /proc/self/net/dev, our namespace).
long long txPackets(const std::string& interface) {
    std::ifstream in("/proc/self/net/dev");
    for (std::string line; std::getline(in, line);) {
        // The two header lines of the table have no colon, which is how they are skipped.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The kernel pads interface names with spaces on the left; reading with >> strips them so
        // the comparison can match.
        std::istringstream name(line.substr(0, colon));
        std::string n;
        name >> n;
        if (n != interface) continue;
        // Starting just behind the colon works whether or not a space separates it from the first
        // counter.
        std::istringstream fields(line.substr(colon + 1));
        long long v[10] = {};
        for (long long& x : v) fields >> x;
        return v[9];  // rx: bytes packets errs drop fifo frame compressed multicast; tx: bytes
                      // packets
    }
    // No such interface. A negative value keeps this apart from an interface that has sent
    // nothing, and callers check for it.
    return -1;
}

// Presses while the link cannot take them return 0 at once.
void expectPressesDroppedAtOnce(DeviceLink& link) {
    // One clock covers all hundred presses, so they may take half a millisecond each on average,
    // and a single press that blocks for 50 ms is enough to fail.
    const auto start = SteadyClock::now();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(link.sendCommand("01*08!"), 0);
    EXPECT_LT(msSince(start), 50) << "a press waited";
}

// ---- Losing an open connection -------------------------------------------------------------

enum class Loss { Orderly, Reset, Cut, CutThenPress };

// One way of losing a connection, with the reason expected and the inclusive range the report's
// delay must fall in.
struct LossCase {
    const char* name;
    Loss loss;
    LinkError reason;
    long long minMs;  // from the device's end to the report
    long long maxMs;
};

// GoogleTest prints a failing parameter through this operator; without it the output would be the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const LossCase& c) {
    return os << c.name;
}

class LinkLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(LinkLoss, ReportsTheReasonOnceAndInTime) {
    const LossCase& c = GetParam();
    // An orderly close and a reset send something to our end, so plain loopback will do. A cut
    // sends nothing, which takes a host whose network link can be taken away.
    const bool silent = c.loss == Loss::Cut || c.loss == Loss::CutThenPress;
    if (silent) REQUIRE_NETNS();
    // Only what the case needs is built. The host is declared before the listener and so is
    // destroyed after it, as the listener may be using a socket the host made.
    std::optional<IsolatedHost> host;
    std::optional<LoopbackListener> device;
    std::string address = "127.0.0.1";
    if (silent) {
        host.emplace();
        // A missing namespace is excused only without root; with root the assertion below turns it
        // into a failure.
        if (!host->isValid() && ::geteuid() != 0) GTEST_SKIP() << "needs root for a namespace";
        ASSERT_TRUE(host->isValid());
        device.emplace(LoopbackListener::ListeningSocket{host->listen()});
        address = host->address();
    } else {
        device.emplace();
    }
    ASSERT_TRUE(device->isListening());

    DeviceLink link;
    LossRecorder lost;
    // Set before the connection opens and the reader starts, so that no loss can come before there
    // is someone to tell.
    link.setLostHandler(lost.handler());
    ASSERT_TRUE(link.openClient(address, device->portText()));
    EXPECT_EQ(link.lastConnectError(), LinkError::None);
    ASSERT_TRUE(link.startReader());
    // The kernel completes a connect before the listener accepts it. Without this wait the device
    // might have no connection yet to close or reset.
    ASSERT_TRUE(device->waitForAccepted(1));
    for (const auto& command : kCommands)
        EXPECT_EQ(link.sendCommand(command), static_cast<int>(command.size()));
    // All 19 bytes must have arrived before the loss is caused. A reset can discard bytes still
    // under way, and the comparison at the end of the test would then fail.
    ASSERT_EQ(device->waitForBytes(joined(kCommands).size()), joined(kCommands));

    // Taken before the device acts, so the measured delay includes the act itself and cannot come
    // out negative.
    const auto start = SteadyClock::now();
    switch (c.loss) {
        case Loss::Orderly:
            device->closeConnections();
            break;
        case Loss::Reset:
            device->resetConnections();
            break;
        case Loss::Cut:
            ASSERT_TRUE(host->cut());
            break;
        case Loss::CutThenPress:
            ASSERT_TRUE(host->cut());
            // Presses before the loss is known go into the socket's buffer, never blocking.
            for (const auto& command : kCommands) {
                const auto pressed = SteadyClock::now();
                EXPECT_EQ(link.sendCommand(command), static_cast<int>(command.size()));
                EXPECT_LT(msSince(pressed), 50);
            }
            break;
    }
    // Waits 5 s longer than the case allows, so a late report still arrives and fails the upper
    // bound below with its real time. For a silent case that is 15000 + 5000 ms, for the others
    // 5.1 s.
    ASSERT_TRUE(lost.waitFor(1, std::chrono::milliseconds(c.maxMs + 5000)));
    const long long took = lost.msFrom(start);
    // Comparing the whole list checks the reason and also that there was just one report.
    EXPECT_EQ(lost.reasons(), std::vector<LinkError>{c.reason});
    // For the silent cases the lower bound matters too: a report before 5 s would mean the link
    // gives up on a host that is merely slow.
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    std::printf("[ timing   ] %s reported %s after %lld ms\n", c.name,
                vex::linkErrorText(lost.reasons().front()), took);

    // Down: presses are dropped at once, the socket waits for our closeLink.
    EXPECT_TRUE(link.isDropped());
    // A lost link is dropped and open at the same time. Only closeLink ends that state, after
    // which presses are still refused, now because nothing is open.
    EXPECT_TRUE(link.isOpen());
    expectPressesDroppedAtOnce(link);
    link.closeLink();
    EXPECT_FALSE(link.isDropped());
    expectPressesDroppedAtOnce(link);
    // Gives a second report, which would be wrong, time to arrive before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(lost.reasons().size(), 1u) << "reported once per connection";
    // Nothing but the commands ever reached the device: no keep-alive byte, nothing after a cut.
    EXPECT_EQ(device->connectionBytes(), std::vector<std::string>{joined(kCommands)});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkLoss,
    ::testing::Values(
        LossCase{"OrderlyClose", Loss::Orderly, LinkError::ClosedByDevice, 0, 100},
        LossCase{"Reset", Loss::Reset, LinkError::Reset, 0, 100},
        LossCase{"SilentDeath", Loss::Cut, LinkError::NoAnswer, 5000, 15000},
        LossCase{"SilentDeathWithPressesAfterTheCut", Loss::CutThenPress, LinkError::NoAnswer, 5000, 15000}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LinkLoss, EachConnectionReportsItsOwnLoss) {
    // One link and one recorder serve three connections. Rounds 1 and 3 end in order and round 2
    // by reset, so a reason left over from an earlier round would show in the list.
    LoopbackListener device;
    DeviceLink link;
    LossRecorder lost;
    link.setLostHandler(lost.handler());
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
        ASSERT_TRUE(link.startReader());
        // The listener counts over its whole life, so the round number is also the total to wait
        // for; the same goes for the recorder's count below.
        ASSERT_TRUE(device.waitForAccepted(round));
        if (round == 2) {
            device.resetConnections();
        } else {
            device.closeConnections();
        }
        ASSERT_TRUE(lost.waitFor(static_cast<std::size_t>(round), 2s));
        // Needed before the next round, because openClient fails on a link that is still open,
        // even one whose connection is lost.
        link.closeLink();
    }
    EXPECT_EQ(lost.reasons(), (std::vector<LinkError>{LinkError::ClosedByDevice, LinkError::Reset,
                                                      LinkError::ClosedByDevice}));
}

// A single loss must reach both the link's own record in RecordingLink and the handler installed
// from outside, with the same reason.
TEST(LinkLoss, TheOverrideHearsTheReasonToo) {
    LoopbackListener device;
    RecordingLink link;
    LossRecorder lost;
    link.setLostHandler(lost.handler());
    ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
    ASSERT_TRUE(link.startReader());
    ASSERT_TRUE(device.waitForAccepted(1));
    device.resetConnections();
    ASSERT_TRUE(link.waitForLinkLost(1));
    EXPECT_EQ(link.lostReasons(), std::vector<LinkError>{LinkError::Reset});
    // Waited for separately, so the test does not depend on which of the two is told first.
    ASSERT_TRUE(lost.waitFor(1, 1s));
    EXPECT_EQ(lost.reasons(), std::vector<LinkError>{LinkError::Reset});
}

TEST(LinkLoss, OurOwnCloseIsNeverALoss) {
    LoopbackListener device;
    // Declared outside the block so that it outlives the link and can still be checked after the
    // link's destructor has run.
    LossRecorder lost;
    {
        DeviceLink link;
        link.setLostHandler(lost.handler());
        // Repeated because closing races with the reader that has just started; one lucky round
        // would prove little.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
            ASSERT_TRUE(link.startReader());
            EXPECT_EQ(link.sendCommand("01*08!"), 6);
            link.closeLink();
            EXPECT_FALSE(link.isDropped());
        }
        // The device hangs up after our close: no one is told.
        device.closeConnections();
        ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
        ASSERT_TRUE(link.startReader());
        // Five connections from the loop and this last one make six.
        ASSERT_TRUE(device.waitForAccepted(6));
    }  // the destructor closes the open one
    // The device has now seen all six connections end, including the one closed by the destructor,
    // so a false report would already be due. The pause that follows catches a late one.
    ASSERT_TRUE(device.waitForEnded(6));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(lost.reasons().empty());
}

TEST(LinkLoss, OurOwnCloseOfASilentConnectionIsNoLoss) {
    REQUIRE_NETNS();
    IsolatedHost host;
    if (!host.isValid() && ::geteuid() != 0) GTEST_SKIP() << "needs root for a namespace";
    ASSERT_TRUE(host.isValid());
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen()});
    DeviceLink link;
    LossRecorder lost;
    link.setLostHandler(lost.handler());
    ASSERT_TRUE(link.openClient(host.address(), device.portText()));
    ASSERT_TRUE(link.startReader());
    ASSERT_TRUE(device.waitForAccepted(1));
    // Cut before the press, so the byte count checked at the end must stay at zero.
    ASSERT_TRUE(host.cut());
    EXPECT_EQ(link.sendCommand("01*08!"), 6);  // unacknowledged from here on
    const auto start = SteadyClock::now();
    link.closeLink();
    // Closing may take about a second at most, although the peer can no longer acknowledge the
    // bytes still in the socket's buffer.
    EXPECT_LT(msSince(start), 1100);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(lost.reasons().empty());
    // Shows that the cut really held the press back; otherwise this would only have been a close
    // of a healthy connection.
    EXPECT_EQ(device.bytes(), "");
}

// The keep-alive probes of an idle link go out (and are answered) without a byte reaching the
// device and without any loss being reported.
TEST(LinkLoss, IdleLinkIsProbedWithoutAByteOnTheStream) {
    REQUIRE_NETNS();
    IsolatedHost host;
    if (!host.isValid() && ::geteuid() != 0) GTEST_SKIP() << "needs root for a namespace";
    ASSERT_TRUE(host.isValid());
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen()});
    DeviceLink link;
    LossRecorder lost;
    link.setLostHandler(lost.handler());
    ASSERT_TRUE(link.openClient(host.address(), device.portText()));
    ASSERT_TRUE(link.startReader());
    EXPECT_EQ(link.sendCommand("01*08!"), 6);
    ASSERT_EQ(device.waitForBytes(6), "01*08!");
    // Lets the acknowledgements of the command settle, so that they are not counted as probes.
    std::this_thread::sleep_for(100ms);
    const long long before = txPackets(host.localInterface());
    ASSERT_GE(before, 0);
    // Twice the idle time plus one second, long enough for two probes to be due with some margin.
    std::this_thread::sleep_for(std::chrono::seconds(vex::kKeepAliveIdleSeconds * 2 + 1));
    const long long probes = txPackets(host.localInterface()) - before;
    EXPECT_GE(probes, 2) << "no keep-alive probes went out";
    // The upper bound leaves room for a stray packet or two but catches probing that is much more
    // frequent than the idle time.
    EXPECT_LE(probes, 4);
    EXPECT_TRUE(lost.reasons().empty());
    EXPECT_EQ(link.sendCommand("02*08!"), 6);
    // The listener's bytes add up, so 12 means both commands. The second one shows that the idle
    // link still works.
    EXPECT_EQ(device.waitForBytes(12), "01*08!02*08!");
    EXPECT_EQ(device.connectionBytes(), std::vector<std::string>{"01*08!02*08!"});
}

// ---- Failing to connect --------------------------------------------------------------------

struct ConnectCase {
    const char* name;
    std::string host;  // "$S": the silent host
    std::string port;  // "$R": a refused port
    LinkError reason;
    // Set for the cases whose outcome depends on the network around the test: the name look-up,
    // the missing route and the silent host.
    bool needsNetns;
    long long minMs;
    long long maxMs;
};

std::ostream& operator<<(std::ostream& os, const ConnectCase& c) {
    return os << c.name;
}

class ConnectFailure : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectFailure, ReportsTheReasonInTime) {
    const ConnectCase& c = GetParam();
    if (c.needsNetns) REQUIRE_NETNS();
    std::string host = c.host;
    // The placeholders are filled in here because the case values are built before any test runs,
    // when neither the silent host nor the refused port has been asked for.
    if (host == "$S") {
        REQUIRE_SILENT_HOST(silent);
        // Copied out because the name the macro introduces ends with this block.
        host = silent;
    }
    const std::string port = c.port == "$R" ? refusedPortText() : c.port;
    DeviceLink link;
    LossRecorder lost;
    link.setLostHandler(lost.handler());
    const auto start = SteadyClock::now();
    // Cleared so that an errno left by earlier calls cannot pass for the one openClient is
    // expected to leave.
    errno = 0;
    LinkError reason = LinkError::None;
    // The count is read as part of the call, so no earlier cancel can make this attempt fail. The
    // reason comes back twice, through the parameter and through lastConnectError, and both must
    // agree.
    EXPECT_FALSE(link.openClient(host, port, link.cancelCount(), reason));
    // Saved right after the call, since the checks and the printing below may change errno.
    const int error = errno;
    const long long took = msSince(start);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(link.lastConnectError(), c.reason);
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    // Only a timeout and a refusal have a fixed errno to check; for the other reasons the
    // LinkError alone counts.
    if (c.reason == LinkError::NoAnswer) {
        EXPECT_EQ(error, ETIMEDOUT);
    }
    if (c.reason == LinkError::Refused) {
        EXPECT_EQ(error, ECONNREFUSED);
    }
    std::printf("[ timing   ] %s: %s after %lld ms\n", c.name, vex::linkErrorText(reason), took);
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.connectInProgress());
    expectPressesDroppedAtOnce(link);
    EXPECT_TRUE(lost.reasons().empty()) << "a failed connect is no lost connection";
    // The next connect clears the reason.
    LoopbackListener device;
    ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
    EXPECT_EQ(link.lastConnectError(), LinkError::None);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectFailure,
    ::testing::Values(
        ConnectCase{"Refused", "127.0.0.1", "$R", LinkError::Refused, false, 0, 100},
        ConnectCase{"UnresolvableName", "no-such-host.invalid", "80", LinkError::Unresolved, true, 0, 5000},
        ConnectCase{"EmptyHost", "", "80", LinkError::Unresolved, false, 0, 100},
        ConnectCase{"NoRouteToTheNetwork", "198.19.255.254", "80", LinkError::Unreachable, true, 0, 100},
        ConnectCase{"PortZero", "127.0.0.1", "0", LinkError::Failed, false, 0, 100},
        ConnectCase{"UnknownService", "127.0.0.1", "nosuchservicexyz", LinkError::Failed, false, 0, 100},
        ConnectCase{"AnyAddress", "0.0.0.0", "80", LinkError::Failed, false, 0, 100},
        ConnectCase{"NobodyAnswers", "$S", "8889", LinkError::NoAnswer, true, 19000, 25000}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ConnectFailure, HostThatNeverAnswersArpIsUnreachable) {
    REQUIRE_SILENT_HOST(silent);
    // 198.18.0.3 sits on the silent host's link without a neighbour entry: ARP fails.
    DeviceLink link;
    const auto start = SteadyClock::now();
    EXPECT_FALSE(link.openClient("198.18.0.3", "8889"));
    EXPECT_EQ(link.lastConnectError(), LinkError::Unreachable);
    // 19 s is the least that the case of the silent host may take, so the failed ARP must be
    // noticed before the connect's own timeout could end the attempt.
    EXPECT_LT(msSince(start), 19000);
}

struct CancelCase {
    const char* name;
    bool byCloseLink;
};

class AbandonedConnect : public ::testing::TestWithParam<CancelCase> {};

TEST_P(AbandonedConnect, IsFailed) {
    REQUIRE_SILENT_HOST(silent);
    DeviceLink link;
    // Starts as true, so the check below passes only if openClient really returned false.
    std::atomic<bool> result{true};
    std::thread attempt([&] { result = link.openClient(silent, "8889"); });
    // Waits up to about half a second for the attempt to get going, and the 50 ms after it let the
    // attempt settle into waiting. The point is to abandon a connect that is under way, not one
    // that has yet to start.
    for (int i = 0; i < 500 && !link.connectInProgress(); ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    if (GetParam().byCloseLink) {
        link.closeLink();
    } else {
        link.cancelConnect();
    }
    // Joined before the result and the reason are read, so both are final.
    attempt.join();
    EXPECT_FALSE(result.load());
    // Giving up on our side reports Failed and not NoAnswer, since the host's silence did not end
    // the attempt.
    EXPECT_EQ(link.lastConnectError(), LinkError::Failed);
}

INSTANTIATE_TEST_SUITE_P(By, AbandonedConnect,
                         ::testing::Values(CancelCase{"closeLink", true},
                                           CancelCase{"cancelConnect", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectFailure, RefusedCallsAreFailed) {
    LoopbackListener device;
    DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
    EXPECT_FALSE(link.openClient("127.0.0.1", device.portText()));  // already open
    EXPECT_EQ(link.lastConnectError(), LinkError::Failed);
    link.closeLink();
    // The cancel on the next line makes this count outdated. An openClient given the old count
    // must then fail even though the device is listening, which lets a cancel also stop an attempt
    // that has not begun.
    const std::uint64_t stale = link.cancelCount();
    link.cancelConnect();
    EXPECT_FALSE(link.openClient("127.0.0.1", device.portText(), stale));
    EXPECT_EQ(link.lastConnectError(), LinkError::Failed);
}

TEST(ConnectFailure, PressesDuringAHangingConnectReturnAtOnce) {
    REQUIRE_SILENT_HOST(silent);
    DeviceLink link;
    std::thread attempt([&] { link.openClient(silent, "8889"); });
    for (int i = 0; i < 500 && !link.connectInProgress(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(link.connectInProgress());
    expectPressesDroppedAtOnce(link);
    // Ends the hanging attempt; without it the join would last until the connect times out, some
    // 19 s or more.
    link.closeLink();
    attempt.join();
}

// ---- The worker's reasons ------------------------------------------------------------------

class Replies {
public:
    // Replies are added in the order they come, which the tests compare as a list.
    ConnectionWorker::ReasonReplyHandler handler() {
        return [this](ConnectionWorker::Result result, LinkError reason) {
            std::lock_guard<std::mutex> g(m_lock);
            m_replies.emplace_back(result, reason);
            m_changed.notify_all();
        };
    }
    // Returns whatever has arrived, even fewer than n after a timeout, so the caller's comparison
    // fails and prints the replies that did come. The copy is made under the lock.
    std::vector<std::pair<ConnectionWorker::Result, LinkError>> waitFor(
        std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait_for(g, timeout, [&] { return m_replies.size() >= n; });
        return m_replies;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<ConnectionWorker::Result, LinkError>> m_replies;
};

using Reply = std::pair<ConnectionWorker::Result, LinkError>;
constexpr auto kConnected = ConnectionWorker::Result::Connected;
constexpr auto kFailed = ConnectionWorker::Result::Failed;

TEST(WorkerReasons, EachReplyCarriesItsReason) {
    LoopbackListener device;
    DeviceLink link;
    Replies replies;
    // Declared after the link and the replies, so it is destroyed before both of the objects it
    // uses.
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    worker.requestConnection("127.0.0.1", refusedPortText());
    EXPECT_EQ(replies.waitFor(1, 5s), (std::vector<Reply>{{kFailed, LinkError::Refused}}));
    worker.requestConnection("127.0.0.1", device.portText());
    // Asked for without waiting for the first answer. The requests are handled in order, so this
    // one meets the link just opened and must be answered with Failed.
    worker.requestConnection("127.0.0.1", device.portText());  // finds the link open
    // The list still holds the refused reply from before, hence three.
    EXPECT_EQ(replies.waitFor(3, 5s), (std::vector<Reply>{{kFailed, LinkError::Refused},
                                                          {kConnected, LinkError::None},
                                                          {kFailed, LinkError::Failed}}));
    worker.shutdown();
}

TEST(WorkerReasons, UnresolvableNameInTheTarget) {
    REQUIRE_NETNS();
    DeviceLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    worker.requestConnection("no-such-host.invalid", "8889");
    // The same name as in the direct test, to show that the worker passes the link's reason on
    // unchanged.
    EXPECT_EQ(replies.waitFor(1, 10s), (std::vector<Reply>{{kFailed, LinkError::Unresolved}}));
}

TEST(WorkerReasons, HostThatNeverAnswersFailsWithNoAnswerInTime) {
    REQUIRE_SILENT_HOST(silent);
    DeviceLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    const auto start = SteadyClock::now();
    worker.requestConnection(silent, "8889");
    // The wait is longer than the 25 s allowed below, so a slow reply fails with its measured time
    // and not as a missing one.
    EXPECT_EQ(replies.waitFor(1, 30s), (std::vector<Reply>{{kFailed, LinkError::NoAnswer}}));
    const long long took = msSince(start);
    EXPECT_GE(took, 19000);
    EXPECT_LE(took, 25000);
}

// ---- Texts ---------------------------------------------------------------------------------

TEST(LinkErrorText, ShortReasons) {
    // clang-format off
    EXPECT_STREQ(vex::linkErrorText(LinkError::None), "");
    EXPECT_STREQ(vex::linkErrorText(LinkError::Refused), "connection refused");
    EXPECT_STREQ(vex::linkErrorText(LinkError::NoAnswer), "no answer from host");
    EXPECT_STREQ(vex::linkErrorText(LinkError::Unresolved), "cannot resolve name");
    EXPECT_STREQ(vex::linkErrorText(LinkError::Unreachable), "host unreachable");
    EXPECT_STREQ(vex::linkErrorText(LinkError::ClosedByDevice), "closed by the device");
    EXPECT_STREQ(vex::linkErrorText(LinkError::Reset), "connection reset by the device");
    // Also the text for attempts we abandoned and calls that were refused, so it names no cause.
    EXPECT_STREQ(vex::linkErrorText(LinkError::Failed), "connection failed");
    // clang-format on
}

}  // namespace
