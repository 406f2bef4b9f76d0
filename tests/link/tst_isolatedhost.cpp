// IsolatedHost: a test host in a network namespace of its own, and its cut().

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/link/linktest.h"
#include "tests/support/isolatedhost.h"
#include "tests/support/loopbacklistener.h"

namespace {

// A macro and not a function, because the skip and the assertion must return from the test itself
// and the host must live in the test's scope. Without root an invalid host skips the test; with
// root it is a failure.
#define REQUIRE_ISOLATED_HOST(host)                                                        \
    REQUIRE_NETNS();                                                                       \
    IsolatedHost host;                                                                     \
    if (!host.isValid() && ::geteuid() != 0) GTEST_SKIP() << "needs root for a namespace"; \
    ASSERT_TRUE(host.isValid())

// A client socket connected to address:port; -1 on failure. userTimeoutMs > 0 sets
// TCP_USER_TIMEOUT before connecting.
int connectTo(const std::string& address, std::uint16_t port, unsigned userTimeoutMs = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (userTimeoutMs > 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    // A blocking connect, so use it only where the address accepts or refuses. On success the
    // caller owns the descriptor and closes it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The connection state as the kernel sees it, which tells a silent connection from an ended one
// without sending anything. A failed query gives -1, which is none of the TCP states.
int tcpState(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return -1;
    return info.tcpi_state;
}

// The command goes through the shell, so redirections work in it. The result is empty both when
// the pipe cannot be opened and when the command prints nothing.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(IsolatedHost, ListensInsideAndCarriesBytesBothWays) {
    REQUIRE_ISOLATED_HOST(host);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(host.address().rfind("198.18.", 0), 0u) << host.address();
    std::uint16_t port = 0;
    // On Linux a socket stays in the network namespace it was created in, so a listener running in
    // the test process can serve one that belongs to the host.
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen(0, &port)});
    ASSERT_TRUE(device.isListening());
    EXPECT_EQ(device.port(), port);
    EXPECT_NE(port, 0);
    const int fd = connectTo(host.address(), port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "01*08!", 6, MSG_NOSIGNAL), 6);
    EXPECT_EQ(device.waitForBytes(6), "01*08!");
    ASSERT_TRUE(device.sendToClients("ok"));
    char buffer[8] = {};
    pollfd p{fd, POLLIN, 0};
    // Bounds the wait, so a lost answer fails the test instead of blocking in recv.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(::recv(fd, buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");
    ::close(fd);
}

TEST(IsolatedHost, TheListenerIsNotInOurNamespace) {
    REQUIRE_ISOLATED_HOST(host);
    std::uint16_t port = 0;
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen(0, &port)});
    ASSERT_TRUE(device.isListening());
    // Its loopback is the host's own: our 127.0.0.1 has nothing on that port.
    const int fd = connectTo("127.0.0.1", port);
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(device.acceptedCount(), 0);
}

TEST(IsolatedHost, ProgramsRunInsideThroughNsenter) {
    REQUIRE_ISOLATED_HOST(host);
    const std::string inside =
        commandOutput("nsenter --net=" + host.netnsPath() + " ip -4 -o addr show 2>&1");
    // The prefix length is part of the search text, so a longer address that begins with the same
    // digits does not match.
    EXPECT_NE(inside.find(host.address() + "/24"), std::string::npos) << inside;
    EXPECT_EQ(inside.find(host.localAddress() + "/"), std::string::npos) << inside;
}

TEST(IsolatedHost, TwoHostsAtOnceHaveAddressesOfTheirOwn) {
    REQUIRE_ISOLATED_HOST(first);
    // Not created through the macro: with the first host valid, a second one that is not valid is
    // a failure and no reason to skip.
    IsolatedHost second;
    ASSERT_TRUE(second.isValid());
    EXPECT_NE(first.address(), second.address());
    std::uint16_t port1 = 0;
    std::uint16_t port2 = 0;
    LoopbackListener one(LoopbackListener::ListeningSocket{first.listen(0, &port1)});
    LoopbackListener two(LoopbackListener::ListeningSocket{second.listen(0, &port2)});
    const int a = connectTo(first.address(), port1);
    const int b = connectTo(second.address(), port2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::send(a, "a", 1, MSG_NOSIGNAL);
    ::send(b, "b", 1, MSG_NOSIGNAL);
    EXPECT_EQ(one.waitForBytes(1), "a");
    EXPECT_EQ(two.waitForBytes(1), "b");
    second.cut();
    ::send(a, "c", 1, MSG_NOSIGNAL);
    // The listener keeps all its bytes, so the c sent after the cut follows the earlier a.
    EXPECT_EQ(one.waitForBytes(2), "ac") << "cutting one host leaves the other alone";
    ::close(a);
    ::close(b);
}

TEST(IsolatedHost, ASlotIsFreeAgainAfterTheHostEnds) {
    REQUIRE_NETNS();
    // The optional lets the test end the host early and then build another in the same variable.
    std::optional<IsolatedHost> host(std::in_place);
    if (!host->isValid() && ::geteuid() != 0) GTEST_SKIP() << "needs root for a namespace";
    ASSERT_TRUE(host->isValid());
    const std::string address = host->address();
    const int fd = host->listen();  // outlives the host: the pair must still go with it
    ASSERT_GE(fd, 0);
    host.reset();
    host.emplace();
    ASSERT_TRUE(host->isValid());
    // Getting the same address again shows that the first host gave its slot back, even though one
    // of its sockets is still open.
    EXPECT_EQ(host->address(), address);
    std::uint16_t port = 0;
    LoopbackListener device(LoopbackListener::ListeningSocket{host->listen(0, &port)});
    const int client = connectTo(host->address(), port);
    EXPECT_GE(client, 0);
    EXPECT_TRUE(device.waitForAccepted(1));
    if (client >= 0) ::close(client);
    ::close(fd);
}

// After cut() the host is silent: our send succeeds, nothing comes back (no FIN, no RST), the
// connection stays established until our own time-out ends it, and no byte reaches the host.
TEST(IsolatedHost, CutLeavesTheClientWithoutAnyAnswer) {
    REQUIRE_ISOLATED_HOST(host);
    std::uint16_t port = 0;
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen(0, &port)});
    // The 3000 ms limit ends the connection soon after the cut. Without it the kernel would go on
    // retransmitting for many minutes.
    const int fd = connectTo(host.address(), port, 3000);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "01*08!", 6, MSG_NOSIGNAL), 6);
    ASSERT_EQ(device.waitForBytes(6), "01*08!");
    ASSERT_TRUE(host.cut());
    EXPECT_TRUE(host.isCut());
    const auto cutAt = SteadyClock::now();
    // The device even tries to answer and to hang up: nothing of it arrives.
    device.sendToClients("late");
    device.closeConnections();
    // A successful send only means that the kernel took the bytes into its buffer, so it says
    // nothing about delivery.
    EXPECT_EQ(::send(fd, "02*08!", 6, MSG_NOSIGNAL), 6);
    pollfd p{fd, POLLIN, 0};
    // 1500 ms is well inside the 3000 ms limit, so silence is the only correct result here. A FIN
    // or an RST would make the socket readable.
    EXPECT_EQ(::poll(&p, 1, 1500), 0) << "something answered after the cut";
    EXPECT_EQ(tcpState(fd), TCP_ESTABLISHED);
    EXPECT_EQ(::send(fd, "03*08!", 6, MSG_NOSIGNAL), 6);
    // Only the user time-out ends it, with ETIMEDOUT.
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char buffer[16];
    EXPECT_EQ(::recv(fd, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    const long long took = msSince(cutAt);
    // The limit takes effect around the retransmission timers, so the end is not exact. The bounds
    // leave room on both sides of 3000 ms.
    EXPECT_GE(took, 2500);
    EXPECT_LT(took, 8000);
    EXPECT_EQ(device.bytes(), "01*08!") << "bytes sent after the cut reached the host";
    ::close(fd);
}

TEST(IsolatedHost, CutHostAnswersNoNewConnection) {
    REQUIRE_ISOLATED_HOST(host);
    std::uint16_t port = 0;
    LoopbackListener device(LoopbackListener::ListeningSocket{host.listen(0, &port)});
    ASSERT_TRUE(host.cut());
    // Non-blocking, because an ordinary connect to a silent host would hold the test through all
    // the repeated SYNs.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.address().c_str(), &a.sin_addr);
    ASSERT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The attempt is under way and has not been refused locally.
    EXPECT_EQ(errno, EINPROGRESS);
    pollfd p{fd, POLLOUT, 0};
    // The socket would become writable on success and report an error on refusal, so a result of 0
    // rules out both.
    EXPECT_EQ(::poll(&p, 1, 1500), 0) << "the cut host answered a connect";
    // Still waiting for the first answer to its SYN, so nothing has come back from the host.
    EXPECT_EQ(tcpState(fd), TCP_SYN_SENT);
    EXPECT_EQ(device.acceptedCount(), 0);
    ::close(fd);
}

}  // namespace
