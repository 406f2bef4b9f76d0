// Socket core and link events, against a real TCP listener on loopback.

#include <arpa/inet.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "LinkTestSupport.h"
#include "LoopbackPeer.h"
#include "link/LinkMessages.h"
#include "link/SocketComm.h"
#include "link/SocketManager.h"

namespace {

// Exercises the socket core and the link built on it: text-to-port and text-to-address conversion,
// opening, cancelling, reading, closing, and the texts and posts a message window receives. Link
// tests usually call OpenClient, then StartReader, wait for the peer to accept, exchange bytes and
// finish with CloseLink. Received data and events arrive on a different thread from the test, so
// the recorders are waited on and not read straight away. One test runs this same program again as
// a child process: main stores the program's path in g_self first, and a command-line flag sends
// the child to ChildUnresolvableName instead of the test runner.
std::string g_self;

// ---- Conversions ---------------------------------------------------------------------------

struct PortCase {
    const char* text;
    std::uint16_t port;
};

class ParsePortTable : public ::testing::TestWithParam<PortCase> {};

TEST_P(ParsePortTable, Converts) {
    EXPECT_EQ(CSocketComm::ParsePort(GetParam().text), GetParam().port) << GetParam().text;
}

// Leading digits decide and the rest is ignored, always in decimal: "00023" is 23, not octal 19.
// Text without leading digits is tried as a service name, and 0 means no usable port. "74425"
// matters because 74425 - 65536 = 8889, so a conversion that wrapped to 16 bits would return a
// believable port, while "65536" would wrap to 0 and look correct.
INSTANTIATE_TEST_SUITE_P(Texts, ParsePortTable,
                         ::testing::Values(PortCase{"8889", 8889}, PortCase{"8889abc", 8889},
                                           PortCase{"00023", 23}, PortCase{"65535", 65535},
                                           PortCase{"telnet", 23}, PortCase{"http", 80},
                                           PortCase{"no-such-service", 0}, PortCase{"abc", 0},
                                           PortCase{"65536", 0}, PortCase{"74425", 0},
                                           PortCase{"99999999999999999999", 0}, PortCase{"", 0},
                                           PortCase{"0", 0}, PortCase{" 8889", 0}));

struct HostCase {
    const char* text;
    std::uint32_t address;
    // Rows that set this run only behind REQUIRE_NETNS, since their result depends on the
    // machine's resolver.
    bool needsLookup;
};

class ResolveHostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(ResolveHostTable, Converts) {
    if (GetParam().needsLookup) REQUIRE_NETNS();
    EXPECT_EQ(CSocketComm::ResolveHost(std::string_view(GetParam().text)), GetParam().address)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, ResolveHostTable,
                         ::testing::Values(HostCase{"127.0.0.1", 0x7F000001, false},
                                           HostCase{"10.0.0.9", 0x0A000009, false},
                                           HostCase{"255.255.255.255", 0xFFFFFFFF, false},
                                           HostCase{"", 0xFFFFFFFF, false},
                                           HostCase{"localhost", 0x7F000001, true},
                                           HostCase{"127.1", 0x7F000001, true},
                                           HostCase{"no-such-host.invalid", 0xFFFFFFFF, true}));

// The structure holds address and port in network order, so both are converted back before they
// are compared.
TEST(FillAddress, BuildsTheDestination) {
    sockaddr_in a{};
    EXPECT_TRUE(CSocketComm::FillAddress(std::string_view("10.0.0.9"), "8889abc", a));
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x0A000009u);
    EXPECT_EQ(ntohs(a.sin_port), 8889);
    EXPECT_FALSE(CSocketComm::FillAddress(std::string_view("0.0.0.0"), "0", a));
    EXPECT_TRUE(CSocketComm::FillAddress(std::string_view("0.0.0.0"), "1", a));
}

// ---- Opening -------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::string host;
    std::string port;  // "$P" is the listener's port, "$R" a refused one, "$W" P + 65536
    bool needsLookup;
};

// Makes a failing case print its name instead of a dump of the structure.
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) {
    return os << c.name;
}

class OpenClientRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A refusal must leave no trace: no open socket, no reader, and no connection at the listener. The
// placeholders are replaced here because the listener's port is known only once it is running.
TEST_P(OpenClientRefusals, FailsAndConnectsNowhere) {
    const RefusalCase& c = GetParam();
    if (c.needsLookup) REQUIRE_NETNS();
    LoopbackPeer peer;
    ASSERT_TRUE(peer.Listening());
    std::string port = c.port;
    if (port == "$P") port = peer.PortText();
    if (port == "$R") port = std::to_string(RefusedPort());
    // Truncated to 16 bits this is the listener's own port again: 40000 + 65536 = 105536, which
    // wraps to 40000. A wrapping conversion would thus connect, and the test would notice.
    if (port == "$W") port = std::to_string(peer.Port() + 65536);
    CSocketManager link;
    EXPECT_FALSE(link.OpenClient(c.host, port));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.StartReader());
    // The same link then connects normally, and that is the listener's only connection.
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    ASSERT_TRUE(peer.WaitForAccepted(1));
    // Gives a stray second connection time to be accepted before the count is read.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.Accepted(), 1);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenClientRefusals,
    ::testing::Values(RefusalCase{"RefusedPort", "127.0.0.1", "$R", false},
                      RefusalCase{"LettersOnlyPort", "127.0.0.1", "nosuchservicexyz", false},
                      RefusalCase{"PortAbove65535DoesNotWrap", "127.0.0.1", "$W", false},
                      RefusalCase{"PortZero", "127.0.0.1", "0", false},
                      RefusalCase{"EmptyPort", "127.0.0.1", "", false},
                      RefusalCase{"AnyAddress", "0.0.0.0", "$P", false},
                      RefusalCase{"EmptyHost", "", "$P", false},
                      RefusalCase{"UnresolvableHost", "no-such-host.invalid", "$P", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A second OpenClient is refused both before and after the reader starts. The bytes sent
// afterwards reach the first peer, which shows that the refused calls did not replace the socket.
TEST(OpenClient, RefusedWhileOpenAndTheOpenLinkIsKept) {
    LoopbackPeer first;
    LoopbackPeer second;
    CSocketManager link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", first.PortText()));
    EXPECT_FALSE(link.OpenClient("127.0.0.1", second.PortText()));
    ASSERT_TRUE(link.StartReader());
    EXPECT_FALSE(link.OpenClient("127.0.0.1", second.PortText()));
    EXPECT_EQ(link.SendBytes("ab", 2, CSocketComm::INFINITE), 2);
    EXPECT_EQ(first.WaitForBytes(2), "ab");
    EXPECT_EQ(second.Accepted(), 0);
}

TEST(OpenClient, PortTextWithTrailingLettersConnectsToTheNumber) {
    LoopbackPeer peer;
    CSocketManager link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText() + "abc"));
    EXPECT_TRUE(peer.WaitForAccepted(1));
}

TEST(OpenClient, ServiceNameConnectsToThatPort) {
    LoopbackPeer telnet(23);
    // Port 23 normally needs extra rights to listen on and may already be in use, so a failure to
    // listen skips the test.
    if (!telnet.Listening()) GTEST_SKIP() << "cannot listen on 127.0.0.1:23";
    CSocketManager link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", "telnet"));
    EXPECT_TRUE(telnet.WaitForAccepted(1));
}

TEST(OpenClient, HostNameConnects) {
    REQUIRE_NETNS();
    LoopbackPeer peer;
    CSocketManager link;
    ASSERT_TRUE(link.OpenClient("localhost", peer.PortText()));
    EXPECT_TRUE(peer.WaitForAccepted(1));
}

// A cancel applies to what came before it and is not remembered: calls made while nothing is
// connecting must not spoil a later OpenClient that passes no count.
TEST(OpenClient, CloseLinkWithoutAnAttemptDoesNotCancelTheNext) {
    LoopbackPeer peer;
    CSocketManager link;
    link.CloseLink();
    link.CancelConnect();
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    EXPECT_TRUE(peer.WaitForAccepted(1));
}

// CancelCount works as a ticket. The count taken before CloseLink is out of date afterwards, so an
// OpenClient carrying it is refused, while one carrying the current count connects. This lets a
// request that waited in a queue notice that the link was closed in the meantime.
TEST(OpenClient, RequestFromBeforeACloseNeverConnects) {
    LoopbackPeer peer;
    CSocketManager link;
    const std::uint64_t before = link.CancelCount();
    link.CloseLink();
    EXPECT_FALSE(link.OpenClient("127.0.0.1", peer.PortText(), before));
    EXPECT_TRUE(link.OpenClient("127.0.0.1", peer.PortText(), link.CancelCount()));
    ASSERT_TRUE(peer.WaitForAccepted(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.Accepted(), 1);
}

// After CloseLink the same object must be fully reusable, reader included. The first peer must see
// none of the later bytes, and closing from our side must raise no event.
TEST(OpenClient, ReopensAfterCloseLink) {
    LoopbackPeer first;
    LoopbackPeer second;
    RecordingLink link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", first.PortText()));
    ASSERT_TRUE(link.StartReader());
    link.CloseLink();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.HasReader());
    ASSERT_TRUE(link.OpenClient("127.0.0.1", second.PortText()));
    ASSERT_TRUE(link.StartReader());
    EXPECT_EQ(link.SendBytes("xyz", 3, 1000), 3);
    EXPECT_EQ(second.WaitForBytes(3), "xyz");
    EXPECT_EQ(first.Bytes(), "");
    EXPECT_TRUE(link.Events().empty());
}

struct CancelCase {
    const char* name;
    bool byCloseLink;
};

class CancelAttempt : public ::testing::TestWithParam<CancelCase> {};

// OpenClient blocks on a host that never answers, so it runs on its own thread while the test
// cancels it from outside.
TEST_P(CancelAttempt, AbortsAHangingConnectAtOnce) {
    REQUIRE_SILENT_HOST(silent);
    CSocketManager link;
    // Starts as true so that only a real refusal by OpenClient can satisfy the check below.
    std::atomic<bool> result{true};
    // Counted in milliseconds from the same start as cancelledAt, so the difference is the time
    // OpenClient needed to return after the cancel.
    std::atomic<long long> returnedAt{0};
    const auto start = SteadyClock::now();
    std::thread attempt([&] {
        result = link.OpenClient(silent, "80");
        returnedAt =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
                .count();
    });
    // Polls for up to about half a second, because the thread may not have reached the connect yet
    // and a cancel before that point would test something else.
    for (int i = 0; i < 500 && !link.ConnectInProgress(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(link.ConnectInProgress());
    // Still connecting 50 ms later means that the host neither answered nor refused, so it is the
    // cancel that ends the attempt.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(link.ConnectInProgress()) << "the silent host answered";
    const long long cancelledAt = MsSince(start);
    if (GetParam().byCloseLink) {
        link.CloseLink();
    } else {
        link.CancelConnect();
    }
    // The thread writes result and returnedAt, so it has to end before they are read.
    attempt.join();
    EXPECT_FALSE(result.load());
    EXPECT_LT(returnedAt.load() - cancelledAt, 100);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.ConnectInProgress());
}

INSTANTIATE_TEST_SUITE_P(By, CancelAttempt,
                         ::testing::Values(CancelCase{"CloseLink", true},
                                           CancelCase{"CancelConnect", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Reading and closing -------------------------------------------------------------------

TEST(Reader, BurstArrivesInOrderInBlocksOfAtMost260) {
    LoopbackPeer peer;
    RecordingLink link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    ASSERT_TRUE(link.StartReader());
    ASSERT_TRUE(peer.WaitForAccepted(1));
    std::string burst(1000, '\0');
    // The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 1792 + 1 = 1793, which is 1 modulo 256. Lost or swapped stretches of that length
    // therefore show up.
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i * 7 + i / 256);
    ASSERT_TRUE(peer.SendToClients(burst));
    ASSERT_TRUE(link.WaitForBytes(burst.size()));
    const auto blocks = link.Blocks();
    std::string joined;
    for (const auto& b : blocks) {
        EXPECT_GE(b.size(), 1u);
        EXPECT_LE(b.size(), 260u);
        joined += b;
    }
    // 1000 bytes at no more than 260 a block need at least four blocks, as three hold only 780.
    EXPECT_GE(blocks.size(), 4u);
    // Compared as a plain truth value so that a mismatch does not print 1000 binary bytes.
    EXPECT_TRUE(joined == burst);
    EXPECT_TRUE(link.Events().empty());
}

// After the device closes, the link is dropped but not closed: socket and reader still count as
// present, so both StartReader and OpenClient are refused until CloseLink is called.
TEST(Reader, DeviceCloseGivesAbandonedOnceAndSendsSurvive) {
    LoopbackPeer peer;
    RecordingLink link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    ASSERT_TRUE(link.StartReader());
    ASSERT_TRUE(peer.WaitForAccepted(1));
    peer.CloseConnections();
    ASSERT_TRUE(link.WaitForEvents(1));
    EXPECT_EQ(link.Events(), std::vector<int>{CSocketComm::LINK_ABANDONED});
    // Dropped: the socket stays until CloseLink, and nothing reopens it.
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(link.HasReader());
    EXPECT_FALSE(link.StartReader());
    EXPECT_FALSE(link.OpenClient("127.0.0.1", peer.PortText()));
    // Writes to the dead connection fail, without SIGPIPE killing the process.
    bool failed = false;
    // The first sends can still succeed, since TCP accepts them locally before the peer's reset
    // comes back. The loop therefore retries up to 200 times, 5 ms apart, which is about a second.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = link.SendBytes("01*08!", 6, CSocketComm::INFINITE) < 0;
        if (!failed) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(failed);
    EXPECT_LT(link.SendBytes("01*08!", 6, CSocketComm::INFINITE), 0);
    link.CloseLink();
    // CloseLink must not report the lost connection a second time.
    EXPECT_EQ(link.Events(), std::vector<int>{CSocketComm::LINK_ABANDONED});
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.HasReader());
    // A closed link returns 0, whereas the dead but still open one above returned a negative
    // value. Callers can tell the two states apart by this.
    EXPECT_EQ(link.SendBytes("01*08!", 6, CSocketComm::INFINITE), 0);
}

// With a reader running, CloseLink must take from 100 to 999 ms, so callers should expect a
// noticeable pause.
TEST(CloseLink, WithAReaderPausesAtLeast100msAndEndsWellBefore1100ms) {
    LoopbackPeer peer;
    RecordingLink link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    ASSERT_TRUE(link.StartReader());
    ASSERT_TRUE(peer.WaitForAccepted(1));
    const auto start = SteadyClock::now();
    link.CloseLink();
    const long long took = MsSince(start);
    EXPECT_GE(took, 100);
    EXPECT_LT(took, 1000);
    EXPECT_TRUE(link.Events().empty()) << "our own close is no abandonment";
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.HasReader());
}

// Covers both ways of having no reader: a link that was never opened and one that is connected but
// not reading. Neither may incur the 100 ms pause.
TEST(CloseLink, ReturnsAtOnceWithoutAReader) {
    LoopbackPeer peer;
    CSocketManager link;
    auto start = SteadyClock::now();
    link.CloseLink();
    EXPECT_LT(MsSince(start), 100);
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    start = SteadyClock::now();
    link.CloseLink();  // connected, no reader
    EXPECT_LT(MsSince(start), 100);
    EXPECT_FALSE(link.IsOpen());
}

TEST(CloseLink, WakesASendBlockedOnAFullConnection) {
    // The peer never reads, so the send buffer fills up and a send without time-out blocks.
    NonReadingListener listener;
    ASSERT_TRUE(listener.Listening());
    CSocketManager link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", listener.PortText()));
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const std::string chunk(65536, 'x');
        // Ends only when SendBytes returns 0 or less, which with no time-out takes a CloseLink
        // from the other thread.
        while (link.SendBytes(chunk.data(), chunk.size(), CSocketComm::INFINITE) > 0) {
        }
        done = true;
    });
    // Leaves time for the buffers on both sides to fill, so that the sender is stuck inside
    // SendBytes when the link closes.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(done.load());
    link.CloseLink();
    // Would hang here if CloseLink failed to wake the sender.
    sender.join();
    EXPECT_TRUE(done.load());
}

// Fixes the return values at the edges. On a closed link SendBytes gives 0 even with an infinite
// time-out and must not wait. ReceiveBytes gives 0 for a null or zero-length buffer, and -1 for a
// usable buffer on a closed link.
TEST(SendReceive, ClosedLinkAndEmptyBuffers) {
    CSocketManager link;
    char buffer[8] = {};
    const auto start = SteadyClock::now();
    EXPECT_EQ(link.SendBytes("01*08!", 6, CSocketComm::INFINITE), 0);
    EXPECT_EQ(link.SendBytes(nullptr, 6, 0), 0);
    EXPECT_EQ(link.ReceiveBytes(buffer, 0), 0);
    EXPECT_EQ(link.ReceiveBytes(nullptr, 8), 0);
    EXPECT_EQ(link.ReceiveBytes(buffer, sizeof buffer), -1);
    EXPECT_LT(MsSince(start), 100);

    LoopbackPeer peer;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    EXPECT_EQ(link.ReceiveBytes(buffer, 0), 0);
    // A time-out of 0 still sends everything when the connection has room.
    EXPECT_EQ(link.SendBytes("01*08!", 6, 0), 6);
    EXPECT_EQ(peer.WaitForBytes(6), "01*08!");
}

// The two flags behave differently. Datagram mode makes SendBytes return -1 on an open link and is
// cleared by CloseLink. Server mode lets OpenClient succeed but makes StartReader refuse, and it
// survives CloseLink.
TEST(Modes, DatagramFormsAreNotBuilt) {
    LoopbackPeer peer;
    CSocketManager link;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    link.m_datagramMode = true;
    EXPECT_EQ(link.SendBytes("ab", 2, 0), -1);
    link.CloseLink();
    EXPECT_FALSE(link.m_datagramMode.load());
    link.m_serverMode = true;
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    EXPECT_FALSE(link.StartReader());
    link.CloseLink();
    EXPECT_TRUE(link.m_serverMode.load());
}

// ---- Local address -------------------------------------------------------------------------

bool IsDottedQuad(const std::string& s) {
    in_addr a{};
    return ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// Whether the machine's own name resolves depends on its setup, so both outcomes are accepted. On
// failure the output string must keep its old content.
TEST(LocalAddress, TextIsDottedIPv4) {
    REQUIRE_NETNS();
    CSocketManager link;
    std::string text = "unchanged";
    if (link.LocalAddressText(text)) {
        EXPECT_TRUE(IsDottedQuad(text)) << text;
    } else {
        EXPECT_EQ(text, "unchanged");
    }
    std::string name;
    EXPECT_TRUE(link.LocalHostName(name));
    EXPECT_FALSE(name.empty());
}

// The host name has to be changed for this, so it happens in a child process. Running the program
// afresh after the fork gives the child a clean process without locks or state copied from the
// test runner. Exit code 77 means the child could not be set up and skips the test, 0 is success,
// and anything else fails.
TEST(LocalAddress, UnresolvableHostNameLeavesOutputAlone) {
    REQUIRE_NETNS();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(g_self.c_str(), g_self.c_str(), "--child-unresolvable-name",
                static_cast<char*>(nullptr));
        ::_exit(77);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private UTS namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

int ChildUnresolvableName() {
    static const char kName[] = "vex-no-such-host.invalid";
    // The order matters: sethostname runs only if unshare succeeded, since otherwise it would
    // rename the whole machine. The length leaves out the terminating zero byte.
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(kName, sizeof kName - 1) != 0) return 77;
    CSocketManager link;
    std::string text = "unchanged";
    const bool ok = link.LocalAddressText(text);
    if (ok || text != "unchanged") {
        std::fprintf(stderr, "LocalAddressText gave %d, '%s'\n", ok, text.c_str());
        return 1;
    }
    return 0;
}

// ---- Link events and received data ---------------------------------------------------------

class FakeWindow : public IMessageWindow {
public:
    // Appending text takes three steps: ask for the length, put the caret there, replace the empty
    // selection. The lock is needed because the link's reader thread makes these calls while the
    // test thread waits on the same fields.
    bool GetTextLength(std::size_t& length) override {
        std::lock_guard<std::mutex> g(lock);
        ++calls;
        length = text.size();
        // The length is filled in even when failure is reported, so a caller has to look at the
        // return value.
        return !failLength;
    }
    bool SetSelection(std::size_t start, std::size_t end) override {
        std::lock_guard<std::mutex> g(lock);
        ++calls;
        caret = start;
        // Only an empty selection, a bare caret, counts as success, because appending must not
        // overwrite existing text.
        return start == end;
    }
    bool ReplaceSelection(const std::string& t) override {
        std::lock_guard<std::mutex> g(lock);
        ++calls;
        // Counted in bytes, like GetTextLength. The text only grows, so a caret taken from an
        // earlier length is still inside it.
        text.insert(caret, t);
        changed.notify_all();
        return true;
    }
    // Read without the lock, so hasParent must be set before a reader runs.
    bool HasParent() const override { return hasParent; }
    void PostToParent(int message, int code, CSocketManager* link) override {
        std::lock_guard<std::mutex> g(lock);
        posts.push_back({message, code, link});
        changed.notify_all();
    }

    struct Post {
        int message;
        int code;
        CSocketManager* link;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::string text;
    std::size_t caret = 0;
    int calls = 0;
    bool failLength = false;
    bool hasParent = true;
    std::vector<Post> posts;
};

// The texts are compared exactly, including the spelling "Abandonned" and the closing CR LF.
TEST(SocketManager, EventTextsByteForByte) {
    EXPECT_STREQ(CSocketManager::kEventTexts[CSocketComm::LINK_ESTABLISHED],
                 "Connection Established\r\n");
    EXPECT_STREQ(CSocketManager::kEventTexts[CSocketComm::LINK_FAILED], "Connection Failed\r\n");
    EXPECT_STREQ(CSocketManager::kEventTexts[CSocketComm::LINK_ABANDONED],
                 "Connection Abandonned\r\n");
    EXPECT_STREQ(CSocketManager::kEventTexts[CSocketComm::LINK_ZERO_LENGTH],
                 "Zero Length Message\r\n");
}

TEST(SocketManager, WithAWindowDataAndAbandonmentAreShown) {
    LoopbackPeer peer;
    // Declared before the link so that it is destroyed after it, as the link keeps a pointer to
    // it.
    FakeWindow window;
    CSocketManager link;
    link.SetMessageWindow(&window);
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    ASSERT_TRUE(link.StartReader());
    ASSERT_TRUE(peer.WaitForAccepted(1));
    ASSERT_TRUE(peer.SendToClients("OK\xE9"));
    {
        std::unique_lock<std::mutex> g(window.lock);
        // Three bytes are sent but four are awaited: 0xE9 is shown as the two UTF-8 bytes C3 A9.
        ASSERT_TRUE(window.changed.wait_for(g, 5s, [&] { return window.text.size() >= 4; }));
    }
    peer.CloseConnections();
    {
        std::unique_lock<std::mutex> g(window.lock);
        // Waits for the post and then checks the text as well, which relies on the event text
        // being appended before the parent is told.
        ASSERT_TRUE(window.changed.wait_for(g, 5s, [&] { return !window.posts.empty(); }));
        EXPECT_EQ(window.text,
                  "OK\xC3\xA9"
                  "Connection Abandonned\r\n");
        ASSERT_EQ(window.posts.size(), 1u);
        EXPECT_EQ(window.posts[0].message, WM_LINK_EVENT);
        EXPECT_EQ(window.posts[0].code, CSocketComm::LINK_ABANDONED);
        EXPECT_EQ(window.posts[0].link, &link);
    }
    link.CloseLink();
}

TEST(SocketManager, FormatReceivedPrefixAndStopAtFirstFailure) {
    FakeWindow window;
    CSocketManager link;
    link.SetMessageWindow(&window);
    sockaddr_in sender{};
    sender.sin_addr.s_addr = htonl(0x0A000005);
    sender.sin_port = htons(8889);
    const std::uint8_t bytes[] = {'h', 'i'};
    link.FormatReceived(bytes, 2, sender);
    EXPECT_EQ(window.text, "10.0.0.5 (8889)>hi");
    window.failLength = true;
    window.calls = 0;
    link.AppendToMessageWindow("more");
    // Only the length query ran: once it fails, the caret is not moved and nothing is inserted.
    EXPECT_EQ(window.calls, 1);
    EXPECT_EQ(window.text, "10.0.0.5 (8889)>hi");
}

TEST(SocketManager, WithoutAWindowEverythingIsDropped) {
    LoopbackPeer peer;
    RecordingLink link;  // records, then hands on to CSocketManager, which has no window
    ASSERT_TRUE(link.OpenClient("127.0.0.1", peer.PortText()));
    ASSERT_TRUE(link.StartReader());
    ASSERT_TRUE(peer.WaitForAccepted(1));
    ASSERT_TRUE(peer.SendToClients("status"));
    ASSERT_TRUE(link.WaitForBytes(6));
    peer.CloseConnections();
    ASSERT_TRUE(link.WaitForEvents(1));
    link.CloseLink();
    EXPECT_EQ(link.Events(), std::vector<int>{CSocketComm::LINK_ABANDONED});
}

}  // namespace

int main(int argc, char** argv) {
    // The resolved path works for execl whatever the current folder or the way the program was
    // started.
    g_self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Checked before the test framework starts, so the child runs this one function and its return
    // value becomes the exit code the parent reads.
    if (argc == 2 && std::string(argv[1]) == "--child-unresolvable-name") {
        return ChildUnresolvableName();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
