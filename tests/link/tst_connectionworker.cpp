// The connection worker, given its targets, against loopback listeners and a refused port.

#include <atomic>
#include <thread>

#include "link/connectionworker.h"
#include "link/devicelink.h"
#include "tests/link/linktest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"

using vex::ConnectionWorker;

namespace {

using Result = ConnectionWorker::Result;
constexpr Result C = Result::Connected;
constexpr Result F = Result::Failed;

// Gathers the worker's replies in arrival order. The handler captures this object, so each test
// declares it before the worker, which is then destroyed first. Readers get a copy made under the
// lock, so a late reply cannot change a list being compared.
class Replies {
public:
    ConnectionWorker::ReplyHandler handler() {
        return [this](Result result) {
            std::lock_guard<std::mutex> g(m_lock);
            m_replies.push_back(result);
            m_changed.notify_all();
        };
    }
    // A timeout is not reported separately: the caller gets whatever has arrived, and a missing
    // reply shows up as a mismatch in the comparison. Surplus replies already present are returned
    // too.
    std::vector<Result> waitFor(std::size_t n, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait_for(g, timeout, [&] { return m_replies.size() >= n; });
        return m_replies;
    }
    std::vector<Result> now() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_replies;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Result> m_replies;
};

// Polls in 1 ms steps, giving up after 2000 of them. The state is read once more at the end, so an
// attempt that has already finished yields false.
bool waitForAttempt(const vex::DeviceSocket& link) {
    for (int i = 0; i < 2000 && !link.connectInProgress(); ++i) std::this_thread::sleep_for(1ms);
    return link.connectInProgress();
}

TEST(Worker, FirstRequestRightAfterStartConnects) {
    LoopbackListener peer;
    RecordingLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    worker.requestConnection("127.0.0.1", peer.portText());
    EXPECT_EQ(replies.waitFor(1), std::vector<Result>{C});
    EXPECT_TRUE(peer.waitForAccepted(1));
    EXPECT_TRUE(link.hasReader());
    // The worker is still running here, so a second start must be refused.
    EXPECT_FALSE(worker.start());
    worker.shutdown();
}

TEST(Worker, RepliesInOrderAndDialsEachRequestsOwnTarget) {
    LoopbackListener first;
    LoopbackListener second;
    RecordingLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    // Three at once: the first opens the link, the others find it open.
    worker.requestConnection("127.0.0.1", first.portText());
    worker.requestConnection("127.0.0.1", first.portText());
    worker.requestConnection("127.0.0.1", first.portText());
    // Comparing the whole list checks the order as well as the number of replies.
    EXPECT_EQ(replies.waitFor(3), (std::vector<Result>{C, F, F}));
    // A new target, as after Host Settings OK: close and ask again.
    link.closeLink();
    // The link was closed just before, so this failure comes from the refused port and not from a
    // link that is still open.
    worker.requestConnection("127.0.0.1", refusedPortText());
    EXPECT_EQ(replies.waitFor(4), (std::vector<Result>{C, F, F, F}));
    link.closeLink();
    worker.requestConnection("127.0.0.1", second.portText());
    EXPECT_EQ(replies.waitFor(5), (std::vector<Result>{C, F, F, F, C}));
    // A command shows where the link really leads: its bytes must reach the second listener, while
    // the first keeps its single connection and receives nothing.
    link.sendCommand("01*08!");
    EXPECT_EQ(second.waitForBytes(6), "01*08!");
    EXPECT_EQ(first.acceptedCount(), 1);
    EXPECT_EQ(first.bytes(), "");
    worker.shutdown();
}

TEST(Worker, RequestQueuedBeforeACloseIsAbandoned) {
    LoopbackListener peer;
    RecordingLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    worker.requestConnection("127.0.0.1", peer.portText());  // queued before the worker runs
    // The close falls between the request and the start, so the request is already outdated when
    // the worker first sees it.
    link.closeLink();
    ASSERT_TRUE(worker.start());
    EXPECT_EQ(replies.waitFor(1), std::vector<Result>{F});
    EXPECT_EQ(peer.acceptedCount(), 0);
    // The same target with no close after it must connect, so only the older request is given up.
    worker.requestConnection("127.0.0.1", peer.portText());
    EXPECT_EQ(replies.waitFor(2), (std::vector<Result>{F, C}));
    EXPECT_TRUE(peer.waitForAccepted(1));
}

TEST(Worker, NewTargetDuringASlowAttemptEndsConnectedToTheNewAddress) {
    REQUIRE_SILENT_HOST(silent);
    LoopbackListener peer;
    RecordingLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    worker.requestConnection(silent, "8889");
    // Without this wait the close could overtake the request, and the test would cover a queued
    // request instead of a running attempt.
    ASSERT_TRUE(waitForAttempt(link));
    // The operator confirms new settings: close, ask again with the new target.
    link.closeLink();
    worker.requestConnection("127.0.0.1", peer.portText());
    EXPECT_EQ(replies.waitFor(2), (std::vector<Result>{F, C}));
    EXPECT_TRUE(peer.waitForAccepted(1));
    link.sendCommand("05*15!");
    EXPECT_EQ(peer.waitForBytes(6), "05*15!");
    worker.shutdown();
}

TEST(Worker, ShutdownDuringAHangingAttemptReturnsPromptly) {
    REQUIRE_SILENT_HOST(silent);
    RecordingLink link;
    Replies replies;
    ConnectionWorker worker(link, replies.handler());
    ASSERT_TRUE(worker.start());
    worker.requestConnection(silent, "8889");
    // This one waits behind the hanging attempt, so shutdown meets both a running and a queued
    // request.
    worker.requestConnection(silent, "8889");
    ASSERT_TRUE(waitForAttempt(link));
    const auto start = SteadyClock::now();
    worker.shutdown();
    EXPECT_LT(msSince(start), 1000);
    EXPECT_FALSE(link.connectInProgress());
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(replies.now().empty()) << "no reply once shutting down";
    worker.requestConnection(silent, "8889");
    // Gives a wrongly sent reply time to arrive before the list is checked again.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(replies.now().empty());
}

TEST(Worker, DestructorEndsAnIdleWorker) {
    RecordingLink link;
    Replies replies;
    {
        // The inner scope ends the worker without a shutdown call, leaving the work to the
        // destructor, while the link and the replies stay readable.
        ConnectionWorker worker(link, replies.handler());
        ASSERT_TRUE(worker.start());
    }
    EXPECT_TRUE(replies.now().empty());
    EXPECT_FALSE(link.isOpen());
}

}  // namespace
