// The connection worker, with option.ini in a temporary folder and loopback listeners.

#include <atomic>
#include <thread>

#include "LinkTestSupport.h"
#include "LoopbackPeer.h"
#include "link/LinkMessages.h"
#include "link/MyThread.h"
#include "link/SendCommand.h"
#include "settings/HostSettings.h"

namespace {

// Drives the connection worker through its message queue: a test writes option.ini, starts
// CMyThread, posts WM_CONNECT_HOST and compares the answers. The worker reports through the sink
// from its own thread, so this class stores the answers in order under a lock and lets the test
// wait for a given number. The sink keeps a pointer to its Replies object, which must therefore
// outlive the worker; the tests declare it first for that reason. Tests that call SendCommand also
// set g_pDeviceLink and clear it again before the link is destroyed.
class Replies {
public:
    CMyThread::ReplySink Sink() {
        return [this](int message) {
            std::lock_guard<std::mutex> g(m_lock);
            m_replies.push_back(message);
            m_changed.notify_all();
        };
    }
    std::vector<int> WaitFor(std::size_t n, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> g(m_lock);
        // On a time-out the answers received so far are returned, so a missing reply fails the
        // comparison instead of hanging the test. More than n may come back if extra replies
        // arrived.
        m_changed.wait_for(g, timeout, [&] { return m_replies.size() >= n; });
        return m_replies;
    }
    std::vector<int> Now() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_replies;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_replies;
};

constexpr int C = WM_HOST_CONNECTED;
constexpr int F = WM_HOST_FAILED;

// Polls for up to about two seconds. It suits only a host that never answers, since a quick
// loopback connect could start and finish between two looks.
bool WaitForAttempt(const CSocketComm& link) {
    for (int i = 0; i < 2000 && !link.ConnectInProgress(); ++i) std::this_thread::sleep_for(1ms);
    return link.ConnectInProgress();
}

TEST(Worker, MessageNumbers) {
    EXPECT_EQ(WM_CONNECT_HOST, 0x0401);
    EXPECT_EQ(WM_HOST_CONNECTED, 0x0402);
    EXPECT_EQ(WM_HOST_FAILED, 0x0403);
    EXPECT_EQ(WM_LINK_EVENT, 0x9234);
}

// The request is posted without waiting for the thread to be up, so it must not get lost during
// start-up. A second Start on a running worker is refused.
TEST(Worker, FirstRequestRightAfterStartConnects) {
    TempFolder folder;
    LoopbackPeer peer;
    folder.WriteIni("127.0.0.1", peer.PortText());
    RecordingLink link;
    Replies replies;
    CMyThread worker(replies.Sink(), folder.Ini(), &link);
    ASSERT_TRUE(worker.Start());
    worker.PostThreadMessage(WM_CONNECT_HOST);
    EXPECT_EQ(replies.WaitFor(1), std::vector<int>{C});
    EXPECT_TRUE(peer.WaitForAccepted(1));
    EXPECT_TRUE(link.HasReader());
    EXPECT_FALSE(worker.Start());
    worker.Shutdown();
}

TEST(Worker, RepliesInOrderAndReadsTheFileAfreshEachTime) {
    TempFolder folder;
    LoopbackPeer first;
    LoopbackPeer second;
    folder.WriteIni("127.0.0.1", first.PortText());
    RecordingLink link;
    g_pDeviceLink = &link;
    Replies replies;
    CMyThread worker(replies.Sink(), folder.Ini(), &link);
    ASSERT_TRUE(worker.Start());
    // Three at once: the first opens the link, the others find it open.
    worker.PostThreadMessage(WM_CONNECT_HOST);
    worker.PostThreadMessage(WM_CONNECT_HOST);
    worker.PostThreadMessage(WM_CONNECT_HOST);
    // The outer parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ(replies.WaitFor(3), (std::vector<int>{C, F, F}));
    // New settings, as the Host Settings dialog stores them, then close and ask again.
    SaveHostSettings("127.0.0.1", std::to_string(RefusedPort()), folder.Ini());
    // The link must be closed between requests, because an open link makes the next one fail
    // whatever the file says. Waiting for the earlier replies first ensures that no older request
    // picks up the new settings.
    link.CloseLink();
    worker.PostThreadMessage(WM_CONNECT_HOST);
    EXPECT_EQ(replies.WaitFor(4), (std::vector<int>{C, F, F, F}));
    SaveHostSettings("127.0.0.1", second.PortText(), folder.Ini());
    link.CloseLink();
    worker.PostThreadMessage(WM_CONNECT_HOST);
    EXPECT_EQ(replies.WaitFor(5), (std::vector<int>{C, F, F, F, C}));
    SendCommand(u"01*08!");
    EXPECT_EQ(second.WaitForBytes(6), "01*08!");
    EXPECT_EQ(first.Accepted(), 1);
    EXPECT_EQ(first.Bytes(), "");
    worker.Shutdown();
    g_pDeviceLink = nullptr;
}

// What counts is when a request was posted, not when the worker gets to it. The close comes after
// the post, so the request fails without connecting, even though the worker starts only later. A
// request posted after the close works normally.
TEST(Worker, RequestQueuedBeforeACloseIsAbandoned) {
    TempFolder folder;
    LoopbackPeer peer;
    folder.WriteIni("127.0.0.1", peer.PortText());
    RecordingLink link;
    Replies replies;
    CMyThread worker(replies.Sink(), folder.Ini(), &link);
    worker.PostThreadMessage(WM_CONNECT_HOST);  // queued before the worker runs
    link.CloseLink();
    ASSERT_TRUE(worker.Start());
    EXPECT_EQ(replies.WaitFor(1), std::vector<int>{F});
    EXPECT_EQ(peer.Accepted(), 0);
    worker.PostThreadMessage(WM_CONNECT_HOST);
    EXPECT_EQ(replies.WaitFor(2), (std::vector<int>{F, C}));
    EXPECT_TRUE(peer.WaitForAccepted(1));
}

TEST(Worker, NewSettingsDuringASlowAttemptEndConnectedToTheNewAddress) {
    REQUIRE_SILENT_HOST(silent);
    TempFolder folder;
    LoopbackPeer peer;
    folder.WriteIni(silent, "8889");
    RecordingLink link;
    g_pDeviceLink = &link;
    Replies replies;
    CMyThread worker(replies.Sink(), folder.Ini(), &link);
    ASSERT_TRUE(worker.Start());
    worker.PostThreadMessage(WM_CONNECT_HOST);
    ASSERT_TRUE(WaitForAttempt(link));
    // The operator confirms new settings: save, close, ask again.
    SaveHostSettings("127.0.0.1", peer.PortText(), folder.Ini());
    link.CloseLink();
    // Posting comes last on purpose: a request posted before the close would be abandoned with the
    // hanging one. The replies are therefore F for the aborted attempt and C for the new address.
    worker.PostThreadMessage(WM_CONNECT_HOST);
    EXPECT_EQ(replies.WaitFor(2), (std::vector<int>{F, C}));
    EXPECT_TRUE(peer.WaitForAccepted(1));
    SendCommand(u"05*15!");
    EXPECT_EQ(peer.WaitForBytes(6), "05*15!");
    worker.Shutdown();
    g_pDeviceLink = nullptr;
}

// One request hangs in its connect and a second waits behind it. Shutdown must abort the first and
// drop the second, with no reply for either, and later posts must be ignored.
TEST(Worker, ShutdownDuringAHangingAttemptReturnsPromptly) {
    REQUIRE_SILENT_HOST(silent);
    TempFolder folder;
    folder.WriteIni(silent, "8889");
    RecordingLink link;
    Replies replies;
    CMyThread worker(replies.Sink(), folder.Ini(), &link);
    ASSERT_TRUE(worker.Start());
    worker.PostThreadMessage(WM_CONNECT_HOST);
    worker.PostThreadMessage(WM_CONNECT_HOST);
    ASSERT_TRUE(WaitForAttempt(link));
    const auto start = SteadyClock::now();
    worker.Shutdown();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_FALSE(link.ConnectInProgress());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(replies.Now().empty()) << "no reply once shutting down";
    worker.PostThreadMessage(WM_CONNECT_HOST);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(replies.Now().empty());
}

// Without a link object a request is still answered, with a failure, so the requester is not left
// waiting. A message that is no request gets no answer, and the short pause gives a wrong second
// reply time to appear.
TEST(Worker, NoLinkObjectRepliesFailed) {
    TempFolder folder;
    Replies replies;
    CMyThread worker(replies.Sink(), folder.Ini(), nullptr);
    ASSERT_TRUE(worker.Start());
    worker.PostThreadMessage(WM_CONNECT_HOST);
    worker.PostThreadMessage(WM_HOST_CONNECTED);  // not a request
    EXPECT_EQ(replies.WaitFor(1), std::vector<int>{F});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(replies.Now(), std::vector<int>{F});
}

// The inner block destroys the worker without a call to Shutdown while the link and the reply
// store still exist. The test would hang if the destructor could not end a thread waiting for
// messages.
TEST(Worker, DestructorEndsAnIdleWorker) {
    TempFolder folder;
    RecordingLink link;
    Replies replies;
    {
        CMyThread worker(replies.Sink(), folder.Ini(), &link);
        ASSERT_TRUE(worker.Start());
    }
    EXPECT_TRUE(replies.Now().empty());
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
