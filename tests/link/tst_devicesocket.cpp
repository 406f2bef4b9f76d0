// The device socket, against real TCP listeners on loopback.

#include <arpa/inet.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "link/devicelink.h"
#include "link/devicesocket.h"
#include "link/namelookup.h"
#include "tests/link/linktest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/nonreadinglistener.h"
#include "tests/support/refusedport.h"

using vex::DeviceLink;
using vex::DeviceSocket;

namespace {

// Path of this test program. main sets it before the tests run, so that a forked child can execute
// the same program again.
std::string g_self;

// ---- Conversions ---------------------------------------------------------------------------

struct PortCase {
    const char* text;
    std::uint16_t port;
};

class ParsePortTable : public ::testing::TestWithParam<PortCase> {};

TEST_P(ParsePortTable, Converts) {
    // Leading digits count and trailing letters are ignored, while a service name gives its port.
    // Everything else gives 0, including numbers above 65535: 74425 minus 65536 is 8889, so a
    // value cut to 16 bits would pass for a real port.
    EXPECT_EQ(DeviceSocket::parsePort(GetParam().text), GetParam().port) << GetParam().text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, ParsePortTable,
    ::testing::Values(
        PortCase{"8889", 8889},
        PortCase{"8889abc", 8889},
        PortCase{"00023", 23},
        PortCase{"65535", 65535},
        PortCase{"telnet", 23},
        PortCase{"http", 80},
        PortCase{"no-such-service", 0},
        PortCase{"abc", 0},
        PortCase{"65536", 0},
        PortCase{"74425", 0},
        PortCase{"99999999999999999999", 0},
        PortCase{"", 0},
        PortCase{"0", 0},
        PortCase{" 8889", 0}));
// clang-format on

struct HostCase {
    const char* text;
    std::uint32_t address;
    bool needsLookup;
};

class ResolveHostTable : public ::testing::TestWithParam<HostCase> {};

TEST_P(ResolveHostTable, Converts) {
    // Only the rows marked for a lookup depend on this requirement; the others are checked
    // regardless.
    if (GetParam().needsLookup) REQUIRE_NETNS();
    EXPECT_EQ(DeviceSocket::resolveHost(GetParam().text), GetParam().address) << GetParam().text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, ResolveHostTable,
    ::testing::Values(
        HostCase{"127.0.0.1", 0x7F000001, false},
        HostCase{"10.0.0.9", 0x0A000009, false},
        HostCase{"255.255.255.255", 0xFFFFFFFF, false},
        HostCase{"", 0xFFFFFFFF, false},
        HostCase{"localhost", 0x7F000001, true},
        HostCase{"127.1", 0x7F000001, true},
        HostCase{"no-such-host.invalid", 0xFFFFFFFF, true}));
// clang-format on

// ---- Opening -------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    // A std::string, unlike a char pointer, can hold an embedded NUL. One row uses that with an
    // explicit length of 10: nine characters of address and the NUL after them.
    std::string host;
    std::string port;  // "$P" is the listener's port, "$R" a refused one, "$W" P + 65536
    bool needsLookup;
};

// Shows a row by its name when GoogleTest prints the parameter.
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) {
    return os << c.name;
}

class OpenClientRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OpenClientRefusals, FailsAndConnectsNowhere) {
    const RefusalCase& c = GetParam();
    if (c.needsLookup) REQUIRE_NETNS();
    LoopbackListener peer;
    ASSERT_TRUE(peer.isListening());
    std::string port = c.port;
    // The placeholders are filled in here because the listener's port is known only once it is
    // listening.
    if (port == "$P") port = peer.portText();
    if (port == "$R") port = std::to_string(refusedPort());
    // Adding 65536 leaves the low 16 bits unchanged. With a listener on 40000 the text is 105536,
    // which would reach that listener if the number were cut to 16 bits.
    if (port == "$W") port = std::to_string(peer.port() + 65536);
    DeviceLink link;
    EXPECT_FALSE(link.openClient(c.host, port));
    EXPECT_FALSE(link.isOpen());
    // A failed open leaves no connection, so there is nothing for a reader to read from.
    EXPECT_FALSE(link.startReader());
    // The same link then connects normally, and that is the listener's only connection.
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    ASSERT_TRUE(peer.waitForAccepted(1));
    // Time for a stray connection from the refused attempt to be counted as well.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.acceptedCount(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenClientRefusals,
    ::testing::Values(
        RefusalCase{"RefusedPort", "127.0.0.1", "$R", false},
        RefusalCase{"LettersOnlyPort", "127.0.0.1", "nosuchservicexyz", false},
        RefusalCase{"PortAbove65535DoesNotWrap", "127.0.0.1", "$W", false},
        RefusalCase{"PortZero", "127.0.0.1", "0", false},
        RefusalCase{"EmptyPort", "127.0.0.1", "", false},
        RefusalCase{"AnyAddress", "0.0.0.0", "$P", false},
        RefusalCase{"EmptyHost", "", "$P", false},
        RefusalCase{"HostWithNul", std::string("127.0.0.1\0", 10), "$P", false},
        RefusalCase{"UnresolvableHost", "no-such-host.invalid", "$P", true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OpenClient, RefusedWhileOpenAndTheOpenLinkIsKept) {
    LoopbackListener first;
    LoopbackListener second;
    DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", first.portText()));
    // Refused while connected without a reader, and again below with one, so being open is enough
    // for the refusal.
    EXPECT_FALSE(link.openClient("127.0.0.1", second.portText()));
    ASSERT_TRUE(link.startReader());
    EXPECT_FALSE(link.openClient("127.0.0.1", second.portText()));
    // The bytes must arrive at the first listener, which shows that the refused calls did not
    // disturb the existing connection.
    EXPECT_EQ(link.sendBytes("ab", 2, DeviceSocket::kNoTimeout), 2);
    EXPECT_EQ(first.waitForBytes(2), "ab");
    EXPECT_EQ(second.acceptedCount(), 0);
}

TEST(OpenClient, PortTextWithTrailingLettersConnectsToTheNumber) {
    LoopbackListener peer;
    DeviceLink link;
    // Only the leading number counts, so the suffix must not turn the text into a service name.
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText() + "abc"));
    EXPECT_TRUE(peer.waitForAccepted(1));
}

TEST(OpenClient, ServiceNameConnectsToThatPort) {
    LoopbackListener telnet(23);
    // Port 23 may be reserved or already in use on the machine, and then the test cannot run.
    if (!telnet.isListening()) GTEST_SKIP() << "cannot listen on 127.0.0.1:23";
    DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", "telnet"));
    EXPECT_TRUE(telnet.waitForAccepted(1));
}

TEST(OpenClient, HostNameConnects) {
    REQUIRE_NETNS();
    LoopbackListener peer;
    DeviceLink link;
    ASSERT_TRUE(link.openClient("localhost", peer.portText()));
    EXPECT_TRUE(peer.waitForAccepted(1));
}

TEST(OpenClient, CloseLinkWithoutAnAttemptDoesNotCancelTheNext) {
    LoopbackListener peer;
    DeviceLink link;
    // With no attempt under way, neither call may leave a cancellation behind for the next
    // openClient to trip over.
    link.closeLink();
    link.cancelConnect();
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    EXPECT_TRUE(peer.waitForAccepted(1));
}

TEST(OpenClient, RequestFromBeforeACloseNeverConnects) {
    LoopbackListener peer;
    DeviceLink link;
    // The count taken here stands for the moment a request was made. Closing the link outdates it,
    // so an open that passes the old count must fail, while one with the current count goes
    // through.
    const std::uint64_t before = link.cancelCount();
    link.closeLink();
    EXPECT_FALSE(link.openClient("127.0.0.1", peer.portText(), before));
    EXPECT_TRUE(link.openClient("127.0.0.1", peer.portText(), link.cancelCount()));
    ASSERT_TRUE(peer.waitForAccepted(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.acceptedCount(), 1);
}

TEST(OpenClient, ReopensAfterCloseLink) {
    LoopbackListener first;
    LoopbackListener second;
    RecordingLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", first.portText()));
    ASSERT_TRUE(link.startReader());
    link.closeLink();
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.hasReader());
    // This works only if closeLink has cleared both the connection and the reader; otherwise the
    // open or the new reader would be refused.
    ASSERT_TRUE(link.openClient("127.0.0.1", second.portText()));
    ASSERT_TRUE(link.startReader());
    EXPECT_EQ(link.sendBytes("xyz", 3, 1000), 3);
    EXPECT_EQ(second.waitForBytes(3), "xyz");
    EXPECT_EQ(first.bytes(), "");
    // Closing the link ourselves must not be reported as a loss.
    EXPECT_EQ(link.linkLostCount(), 0);
}

struct CancelCase {
    const char* name;
    bool byCloseLink;
};

class CancelAttempt : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelAttempt, AbortsAHangingConnectAtOnce) {
    REQUIRE_SILENT_HOST(silent);
    DeviceLink link;
    // Starts as true, so the false expected later can only come from openClient.
    std::atomic<bool> result{true};
    std::atomic<long long> returnedAt{0};
    const auto start = SteadyClock::now();
    std::thread attempt([&] {
        // The attempting thread records its own return time, so the time spent in closeLink or in
        // the join is not counted.
        result = link.openClient(silent, "80");
        returnedAt =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start)
                .count();
    });
    for (int i = 0; i < 500 && !link.connectInProgress(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(link.connectInProgress());
    // The attempt must still be hanging after this pause. Had the host answered or refused, there
    // would be nothing left to cancel.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(link.connectInProgress()) << "the silent host answered";
    const long long cancelledAt = msSince(start);
    if (GetParam().byCloseLink) {
        link.closeLink();
    } else {
        link.cancelConnect();
    }
    attempt.join();
    EXPECT_FALSE(result.load());
    // Both times are measured from the same start, so the difference is the delay between the
    // cancellation and the return of openClient.
    EXPECT_LT(returnedAt.load() - cancelledAt, 100);
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.connectInProgress());
}

INSTANTIATE_TEST_SUITE_P(By, CancelAttempt,
                         ::testing::Values(CancelCase{"closeLink", true},
                                           CancelCase{"cancelConnect", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Reading and closing -------------------------------------------------------------------

TEST(Reader, BurstArrivesInOrderInBlocksOfAtMost260) {
    LoopbackListener peer;
    RecordingLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    ASSERT_TRUE(link.startReader());
    ASSERT_TRUE(peer.waitForAccepted(1));
    std::string burst(1000, '\0');
    // The product alone repeats every 256 bytes, so the quotient shifts each run by one: index 0
    // gives 0 and index 256 gives 1793, which is 1 as a byte. A run that is swapped or repeated is
    // therefore noticed.
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<char>(i * 7 + i / 256);
    ASSERT_TRUE(peer.sendToClients(burst));
    ASSERT_TRUE(link.waitForBytes(burst.size()));
    const auto blocks = link.blocks();
    std::string joined;
    for (const auto& b : blocks) {
        EXPECT_GE(b.size(), 1u);
        EXPECT_LE(b.size(), 260u);
        joined += b;
    }
    // Three blocks of 260 hold only 780 bytes, so 1000 bytes need at least four.
    EXPECT_GE(blocks.size(), 4u);
    // Comparing inside EXPECT_TRUE keeps 1000 raw bytes out of the failure message.
    EXPECT_TRUE(joined == burst);
    EXPECT_EQ(link.linkLostCount(), 0);
}

TEST(Reader, DeviceCloseReportsTheLinkLostOnceAndSendsSurvive) {
    LoopbackListener peer;
    RecordingLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    ASSERT_TRUE(link.startReader());
    ASSERT_TRUE(peer.waitForAccepted(1));
    peer.closeConnections();
    ASSERT_TRUE(link.waitForLinkLost(1));
    EXPECT_EQ(link.linkLostCount(), 1);
    // Dropped: the socket stays until closeLink, and nothing reopens it.
    EXPECT_TRUE(link.isOpen());
    EXPECT_TRUE(link.hasReader());
    // After the loss the reader still counts as present, so a new reader and a new connection are
    // both refused until closeLink.
    EXPECT_FALSE(link.startReader());
    EXPECT_FALSE(link.openClient("127.0.0.1", peer.portText()));
    // Writes to the dead connection fail, without SIGPIPE killing the process.
    bool failed = false;
    // The first writes can still succeed, because the kernel accepts them before it learns that
    // the peer is gone. The loop allows up to 200 tries with 5 ms between them.
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = link.sendBytes("01*08!", 6, DeviceSocket::kNoTimeout) < 0;
        if (!failed) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(failed);
    // Once broken, the connection keeps failing with a negative result. After closeLink the result
    // is 0 instead, so the two states can be told apart.
    EXPECT_LT(link.sendBytes("01*08!", 6, DeviceSocket::kNoTimeout), 0);
    link.closeLink();
    EXPECT_EQ(link.linkLostCount(), 1);
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.hasReader());
    EXPECT_EQ(link.sendBytes("01*08!", 6, DeviceSocket::kNoTimeout), 0);
}

TEST(CloseLink, WithAReaderPausesAtLeast100msAndEndsWellBefore1100ms) {
    LoopbackListener peer;
    RecordingLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    ASSERT_TRUE(link.startReader());
    ASSERT_TRUE(peer.waitForAccepted(1));
    const auto start = SteadyClock::now();
    link.closeLink();
    const long long took = msSince(start);
    // With a reader running, closing takes at least 100 ms, which a caller must be able to afford.
    // The tests without a reader expect it to return sooner.
    EXPECT_GE(took, 100);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(link.linkLostCount(), 0) << "our own close is no loss of the link";
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.hasReader());
}

TEST(CloseLink, ReturnsAtOnceWithoutAReader) {
    LoopbackListener peer;
    DeviceLink link;
    auto start = SteadyClock::now();
    // Covers a link that was never opened; the second close covers one that is connected but has
    // no reader.
    link.closeLink();
    EXPECT_LT(msSince(start), 100);
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    start = SteadyClock::now();
    link.closeLink();  // connected, no reader
    EXPECT_LT(msSince(start), 100);
    EXPECT_FALSE(link.isOpen());
}

TEST(CloseLink, WakesASendBlockedOnAFullConnection) {
    // The peer never reads, so the send buffer fills up and a send without time-out blocks.
    NonReadingListener listener;
    ASSERT_TRUE(listener.isListening());
    DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", listener.portText()));
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const std::string chunk(65536, 'x');
        // Lack of room does not end a send without a timeout, so on this healthy connection the
        // loop stops only when the link is closed.
        while (link.sendBytes(chunk.data(), chunk.size(), DeviceSocket::kNoTimeout) > 0) {
        }
        done = true;
    });
    std::this_thread::sleep_for(200ms);
    // The sender must still be blocked here, or the close would have nothing to wake. If the close
    // failed to wake it, the join below would hang.
    EXPECT_FALSE(done.load());
    link.closeLink();
    sender.join();
    EXPECT_TRUE(done.load());
}

TEST(SendReceive, ClosedLinkAndEmptyBuffers) {
    DeviceLink link;
    char buffer[8] = {};
    const auto start = SteadyClock::now();
    EXPECT_EQ(link.sendBytes("01*08!", 6, DeviceSocket::kNoTimeout), 0);
    // A null buffer gives 0 in spite of its length of 6.
    EXPECT_EQ(link.sendBytes(nullptr, 6, 0), 0);
    EXPECT_EQ(link.receiveBytes(buffer, 0), 0);
    EXPECT_EQ(link.receiveBytes(nullptr, 8), 0);
    // A usable buffer on a closed link gives -1, whereas an empty or null one gives 0.
    EXPECT_EQ(link.receiveBytes(buffer, sizeof buffer), -1);
    // Even the send without a timeout must return at once when there is no connection to wait for.
    EXPECT_LT(msSince(start), 100);

    LoopbackListener peer;
    ASSERT_TRUE(link.openClient("127.0.0.1", peer.portText()));
    EXPECT_EQ(link.receiveBytes(buffer, 0), 0);
    // Room is available, so a zero timeout still sends the whole command.
    EXPECT_EQ(link.sendBytes("01*08!", 6, 0), 6);
    EXPECT_EQ(peer.waitForBytes(6), "01*08!");
}

struct FullSocketCase {
    const char* name;
    std::uint32_t timeoutMs;
};

class FullSocket : public ::testing::TestWithParam<FullSocketCase> {};

TEST_P(FullSocket, SendWaitsItsTimeOutForRoomThenSendsNothing) {
    NonReadingListener listener;
    ASSERT_TRUE(listener.isListening());
    DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", listener.portText()));
    const std::string chunk(65536, 'x');
    // Fills the buffers first, so that the timed send below finds no room.
    int rounds = 0;
    while (link.sendBytes(chunk.data(), chunk.size(), 0) > 0 && rounds < 10000) ++rounds;
    ASSERT_LT(rounds, 10000) << "the buffers never filled";
    // Widened to a signed type for the subtraction below: with a timeout of 0 the lower bound is
    // -10, while in the unsigned 32-bit type it would wrap to 4294967286.
    const long long timeout = GetParam().timeoutMs;
    const auto start = SteadyClock::now();
    EXPECT_EQ(link.sendBytes("01*08!", 6, GetParam().timeoutMs), 0);
    const long long waited = msSince(start);
    EXPECT_GE(waited, timeout - 10);
    EXPECT_LT(waited, timeout + 500);
    link.closeLink();
}

INSTANTIATE_TEST_SUITE_P(TimeOut, FullSocket,
                         ::testing::Values(FullSocketCase{"Zero", 0}, FullSocketCase{"Of50ms", 50},
                                           FullSocketCase{"Of300ms", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Local address -------------------------------------------------------------------------

bool isDottedQuad(const std::string& s) {
    in_addr a{};
    // inet_pton accepts only the full form with four decimal parts, so a short form such as 127.1
    // does not pass.
    return ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

TEST(LocalAddress, TextIsDottedIPv4) {
    REQUIRE_NETNS();
    std::string text = "unchanged";
    // Whether the machine's own name resolves depends on its setup, so both outcomes are accepted.
    // On failure the output must be untouched.
    if (DeviceSocket::localAddressText(text)) {
        EXPECT_TRUE(isDottedQuad(text)) << text;
    } else {
        EXPECT_EQ(text, "unchanged");
    }
}

TEST(LocalAddress, UnresolvableHostNameLeavesOutputAlone) {
    REQUIRE_NETNS();
    // The host name is changed in a separate process, so the test program keeps its own. Between
    // fork and exec the child runs nothing else, and _exit skips the cleanup inherited from the
    // parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(g_self.c_str(), g_self.c_str(), "--child-unresolvable-name",
                static_cast<char*>(nullptr));
        ::_exit(77);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit, so a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    // The child gives 77 when it cannot be executed or cannot change its host name; neither says
    // anything about the address lookup.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private UTS namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

int childUnresolvableName() {
    static const char kName[] = "vex-no-such-host.invalid";
    // The order matters: the private namespace comes first, so the new name stays invisible to the
    // rest of the machine. If that step fails, sethostname is not called at all. The length leaves
    // out the terminating NUL.
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(kName, sizeof kName - 1) != 0) return 77;
    std::string text = "unchanged";
    const bool ok = DeviceSocket::localAddressText(text);
    // Success and a changed text are both errors, since this host name must not resolve.
    if (ok || text != "unchanged") {
        std::fprintf(stderr, "localAddressText gave %d, '%s'\n", ok, text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The link gives the program's absolute path, whatever argv[0] or the working directory is.
    g_self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Checked before GoogleTest starts, so the child runs this single check and not the whole
    // suite again.
    if (argc == 2 && std::string(argv[1]) == "--child-unresolvable-name") {
        return childUnresolvableName();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
