// The simulator's server over loopback, in-process on a thread: splitting and decoding what a
// client sends, every client at once on one device state, and each injected fault on each
// connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/loopbackclient.h"
#include "tools/sim/simserver.h"

namespace vex::sim {
namespace {

using namespace std::chrono_literals;

// A copy of one server event that outlives the callback it came from. The state is stored as JSON
// text taken at that moment, so a test can look at the state as it was after a given command even
// when later ones have changed it.
struct Seen {
    EventKind kind;
    int client;  // the connection's number, 0: none
    int port;    // its peer port
    std::string text;
    ChunkKind chunk;
    std::string bytes;
    Status status;
    std::string meaning;
    std::string stateJson;
};

// Runs a server on its own thread for the length of a test. The callback on that thread appends to
// m_seen, and the test thread reads copies of it; m_lock guards the list on both sides and m_cv
// wakes a waiting test after each new event.
class Running {
public:
    explicit Running(ServerOptions o) : m_server(std::move(o)) {
        std::string error;
        m_opened = m_server.open(error);
        EXPECT_TRUE(m_opened) << error;
        // Without an open server no thread is started, which is why the destructor asks joinable()
        // before it joins.
        if (!m_opened) return;
        m_thread = std::thread([this] {
            m_server.run([this](const Event& e, const SimState& s) {
                // Batch events are not recorded, so they appear neither in the counts nor in the
                // lists that the tests compare.
                if (e.kind == EventKind::Batch) return;
                Seen seen{e.kind,
                          e.client.number,
                          e.client.port,
                          std::string(e.text),
                          e.chunk,
                          std::string(e.bytes),
                          e.decoded.status,
                          e.decoded.entry ? e.decoded.entry->meaning : std::string(),
                          {}};
                // The state is turned into text here, on the server's thread and inside the
                // callback, and before the lock is taken, so the test thread never touches the
                // SimState itself. For other kinds of event the field stays empty.
                if (e.kind == EventKind::Command) seen.stateJson = stateJson(s);
                std::lock_guard<std::mutex> g(m_lock);
                m_seen.push_back(std::move(seen));
                m_cv.notify_all();
            });
        });
    }
    ~Running() {
        // run() has to be told to end before the join, or the join would wait for good. The join
        // must come before the members go, because the callback still uses m_lock, m_cv and
        // m_seen, which are destroyed ahead of m_thread.
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    int port() const { return m_server.port(); }

    // Waits until `n` events of `kind` have been seen (bounded); returns them all.
    std::vector<Seen> waitFor(EventKind kind, std::size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> g(m_lock);
        // The condition is tested before the first wait, so events that came earlier count as
        // well. A timeout is not reported: the list is returned as it stands, and the caller has
        // to check its size.
        m_cv.wait_for(g, limit, [&] { return count(kind) >= n; });
        return m_seen;
    }
    std::size_t countNow(EventKind kind) {
        std::lock_guard<std::mutex> g(m_lock);
        return count(kind);
    }
    std::vector<Seen> commands() {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Seen> out;
        for (const Seen& s : m_seen)
            if (s.kind == EventKind::Command) out.push_back(s);
        return out;
    }

private:
    // The caller must hold m_lock; the wait condition in waitFor() does, since wait_for() takes
    // the lock again before it evaluates it.
    std::size_t count(EventKind kind) const {
        std::size_t n = 0;
        for (const Seen& s : m_seen) n += s.kind == kind;
        return n;
    }
    SimServer m_server;
    bool m_opened = false;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Seen> m_seen;
};

ServerOptions loopback() {
    ServerOptions o;
    // Port 0 lets the system pick a free port, so tests do not collide with each other or with a
    // running simulator. The real number comes from Running::port().
    o.listen = "127.0.0.1:0";
    return o;
}

// A single send() has to take the whole string; a short count is a failure, not a reason to go on.
// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that would
// end the test program. The ASSERT leaves only this helper, and the calling test carries on.
void sendAll(int fd, const std::string& s) {
    ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// Reads until the peer closes or `limit` passes; true when it closed.
bool readUntilClosed(int fd, std::string* got = nullptr, int limitMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buf[512];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // The short poll brings the loop back to its deadline at least every 100 ms or so while
        // nothing arrives. A poll error is treated like a timeout and tried again.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        // A reset counts as closed, because a server that closes with unread bytes in its socket
        // resets the connection instead of ending it in the usual way. The tests with dropAfter
        // send more than is read, so they can meet this.
        if (n < 0) return errno == ECONNRESET;
        if (got) got->append(buf, static_cast<std::size_t>(n));
    }
    return false;
}

TEST(SimServer, SplitsAndDecodesWhatArrivesInPieces) {
    Running r(loopback());
    const int fd = connectLoopback(r.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(r.waitFor(EventKind::Connected, 1).back().kind, EventKind::Connected);
    // The cuts fall inside commands and across their ends: "8!02" finishes the first and starts
    // the second. The pauses make separate reads likely, but the expected result is the same if
    // the pieces arrive together.
    for (const char* piece : {"01*0", "8!02", "*09!100", "*18!", "999*99!", "1*!"}) {
        sendAll(fd, piece);
        std::this_thread::sleep_for(2ms);
    }
    r.waitFor(EventKind::Command, 5);
    ::close(fd);
    r.waitFor(EventKind::Disconnected, 1);
    const auto c = r.commands();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].bytes, "01*08!");
    EXPECT_EQ(c[0].meaning, "OSD menu enter");
    EXPECT_EQ(c[1].meaning, "output resolution 1024×768 / default");
    EXPECT_EQ(c[2].meaning, "PIP horizontal size 100");
    EXPECT_NE(c[2].stateJson.find("\"hsize\":100"), std::string::npos);
    EXPECT_EQ(c[3].status, Status::Unknown);
    EXPECT_EQ(c[4].status, Status::Malformed);
    // The malformed "1*!" is counted in its own state text: 3 known + 1 unknown + 1 malformed = 5
    // commands.
    EXPECT_NE(c[4].stateJson.find("\"commands\":5,\"known\":3,\"unknown\":1,\"malformed\":1"),
              std::string::npos);
}

TEST(SimServer, IncompleteTailIsReportedWhenThePanelGoes) {
    Running r(loopback());
    const int fd = connectLoopback(r.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "01*06!02*0");
    r.waitFor(EventKind::Command, 1);
    ::close(fd);
    r.waitFor(EventKind::Disconnected, 1);
    // The tail "02*0" is recorded as a Command event ahead of the Disconnected one, so after
    // waiting for the disconnection both commands are in the list.
    const auto c = r.commands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].chunk, ChunkKind::Truncated);
    EXPECT_EQ(c[1].bytes, "02*0");
}

// The local port of a connected socket: the simulator's peer port for it.
int localPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The socket address holds the port in network byte order, while the events carry it as a
    // plain int.
    return ntohs(a.sin_port);
}

std::vector<Seen> ofKind(const std::vector<Seen>& seen, EventKind kind) {
    std::vector<Seen> out;
    for (const Seen& s : seen)
        if (s.kind == kind) out.push_back(s);
    return out;
}

TEST(SimServer, ServesEveryClientAtOnceOnOneState) {
    Running r(loopback());
    // The panel stays connected all along.
    const int panel = connectLoopback(r.port());
    ASSERT_GE(panel, 0);
    r.waitFor(EventKind::Connected, 1);
    sendAll(panel, "01*06!");
    r.waitFor(EventKind::Command, 1);
    // Seven short runs, one after the other, each connecting, sending one command and closing,
    // as vex640ctl does: each is served while the panel is there.
    const char* runs[] = {"02*09!", "07*09!", "03*13!", "84*10!", "21*14!", "10*07!", "01*08!"};
    int ports[7] = {};
    for (int i = 0; i < 7; ++i) {
        // Each run waits for its own disconnection before the next one connects. That fixes the
        // numbering: the panel is client 1, so run i is client i + 2.
        const int fd = connectLoopback(r.port());
        ASSERT_GE(fd, 0);
        // The port has to be read while the socket is still open; it is compared later with the
        // peer port in the event.
        ports[i] = localPort(fd);
        sendAll(fd, runs[i]);
        ::close(fd);
        const auto seen = r.waitFor(EventKind::Disconnected, static_cast<std::size_t>(i + 1), 2s);
        ASSERT_EQ(ofKind(seen, EventKind::Disconnected).size(), static_cast<std::size_t>(i + 1))
            << "run " << i + 1 << " was not served while the panel is connected";
    }
    sendAll(panel, "02*06!");
    r.waitFor(EventKind::Command, 9);
    const auto seen = r.waitFor(EventKind::Command, 9);
    const auto commands = ofKind(seen, EventKind::Command);
    // One command from the panel, seven from the runs, and one more from the panel: 9 in all, over
    // 1 + 7 = 8 connections.
    ASSERT_EQ(commands.size(), 9u);
    EXPECT_EQ(commands[0].bytes, "01*06!");
    EXPECT_EQ(commands[0].client, 1);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(commands[i + 1].bytes, runs[i]);
        EXPECT_EQ(commands[i + 1].client, i + 2);
        EXPECT_EQ(commands[i + 1].port, ports[i]);
    }
    EXPECT_EQ(commands[8].bytes, "02*06!");
    EXPECT_EQ(commands[8].client, 1);
    // One device: the last command's state counts every client's commands and connections.
    EXPECT_NE(commands[8].stateJson.find("\"commands\":9,\"known\":9"), std::string::npos);
    EXPECT_NE(commands[8].stateJson.find("\"connections\":8"), std::string::npos);
    EXPECT_NE(commands[8].stateJson.find("\"takes\":1"), std::string::npos);
    EXPECT_NE(commands[8].stateJson.find("\"resolution\":\"1920×1080\""), std::string::npos);
    const auto connected = ofKind(seen, EventKind::Connected);
    ASSERT_EQ(connected.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(connected[i].client, i + 1);
    // The panel is still connected: no disconnection names client 1.
    for (const Seen& d : ofKind(seen, EventKind::Disconnected)) EXPECT_NE(d.client, 1);
    ::close(panel);
    r.waitFor(EventKind::Disconnected, 8);
    EXPECT_EQ(ofKind(r.waitFor(EventKind::Disconnected, 8), EventKind::Disconnected).back().client,
              1);
}

TEST(SimServer, EachConnectionHasAParserOfItsOwn) {
    Running r(loopback());
    const int a = connectLoopback(r.port());
    const int b = connectLoopback(r.port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    r.waitFor(EventKind::Connected, 2);
    // Half a command from A, a whole one from B, the rest of A's; then A leaves a tail.
    sendAll(a, "01*0");
    // Half a command raises no event that could be waited for, so a pause gives the server time to
    // read it before B's bytes arrive. With one shared parser, "01*0" and "02*09!" would run
    // together.
    std::this_thread::sleep_for(20ms);
    sendAll(b, "02*09!");
    r.waitFor(EventKind::Command, 1);
    sendAll(b, "84*");
    std::this_thread::sleep_for(20ms);
    sendAll(a, "8!85*1");
    // "8!" completes A's first command and "85*1" stays pending. Closing A then reports that tail
    // as the third command, while B's "84*" must survive until "10!" makes it the fourth.
    r.waitFor(EventKind::Command, 2);
    ::close(a);
    r.waitFor(EventKind::Disconnected, 1);
    sendAll(b, "10!");
    r.waitFor(EventKind::Command, 4);
    ::close(b);
    const auto seen = r.waitFor(EventKind::Disconnected, 2);
    const auto c = ofKind(seen, EventKind::Command);
    ASSERT_EQ(c.size(), 4u);
    struct Want {
        int client;
        const char* bytes;
        ChunkKind chunk;
        Status status;
    };
    const Want want[] = {
        {2, "02*09!", ChunkKind::Complete, Status::Known},
        {1, "01*08!", ChunkKind::Complete, Status::Known},
        {1, "85*1", ChunkKind::Truncated, Status::Malformed},
        {2, "84*10!", ChunkKind::Complete, Status::Known},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].client, want[i].client);
        EXPECT_EQ(c[i].bytes, want[i].bytes);
        EXPECT_EQ(c[i].chunk, want[i].chunk);
        // The status is compared only for complete chunks; the truncated one is checked by its
        // client, bytes and kind.
        if (c[i].chunk == ChunkKind::Complete) {
            EXPECT_EQ(c[i].status, want[i].status);
        }
    }
}

// One flood of overlong bytes on one connection, a good command on another: the discarded count
// is the server's, over every connection.
TEST(SimServer, DiscardedBytesCountOverEveryConnection) {
    Running r(loopback());
    const int a = connectLoopback(r.port());
    const int b = connectLoopback(r.port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    sendAll(a, std::string(70, 'Z') + "!");
    r.waitFor(EventKind::Command, 1);
    // The Overlong chunk is reported at the 64th byte, so its event can be seen before the rest of
    // the run has been counted. The pause lets the last six bytes and the bang go in before B
    // sends.
    std::this_thread::sleep_for(20ms);
    sendAll(b, std::string(64, 'Y') + "!01*06!");
    const auto seen = r.waitFor(EventKind::Command, 3);
    const auto c = ofKind(seen, EventKind::Command);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[2].bytes, "01*06!");
    // A's 70 + 1 bytes and B's 64 + 1 bytes, each with its closing bang, make 71 + 65 = 136. The
    // text comes from B's command, so the sum must include A's parser.
    EXPECT_NE(c[2].stateJson.find("\"discardedBytes\":136"), std::string::npos) << c[2].stateJson;
    ::close(a);
    ::close(b);
}

TEST(SimServer, DropAfterClosesAfterThatManyCommands) {
    ServerOptions o = loopback();
    o.dropAfter = 3;
    Running r(o);
    const int fd = connectLoopback(r.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "01*06!02*06!03*06!01*09!02*09!");
    EXPECT_TRUE(readUntilClosed(fd));
    ::close(fd);
    // The client can notice the close before the server's thread has delivered its last events, so
    // the count is taken only after the disconnection is recorded.
    r.waitFor(EventKind::Disconnected, 1);
    EXPECT_EQ(r.commands().size(), 3u);
    // The next connection gets its own three.
    const int again = connectLoopback(r.port());
    ASSERT_GE(again, 0);
    sendAll(again, "01*13!02*13!03*13!04*13!");
    EXPECT_TRUE(readUntilClosed(again));
    ::close(again);
    r.waitFor(EventKind::Disconnected, 2);
    // The second connection sends four commands and three are taken, so 3 + 3 = 6. A limit counted
    // over the whole server would have dropped it earlier.
    EXPECT_EQ(r.commands().size(), 6u);
}

// --drop-after and --reply count and answer per connection, with two clients at once.
struct PerConnectionRow {
    const char* name;
    // -1 in the table stands for no limit; that row ends with the client closing.
    long long dropAfter;
    // Sent back after each command to the connection it came from; with an empty string the client
    // receives nothing.
    const char* reply;
    const char* sendsA;
    const char* sendsB;
    std::size_t commandsA, commandsB;
    const char* repliesA;
    const char* repliesB;
    // The expected text of the Disconnected event, which tells a drop by the server from a close
    // by the client.
    const char* reasonA;
    const char* reasonB;
};

class SimServerPerConnection : public testing::TestWithParam<PerConnectionRow> {};

TEST_P(SimServerPerConnection, FaultsActOnEachConnectionOnItsOwn) {
    const PerConnectionRow& row = GetParam();
    ServerOptions o = loopback();
    o.dropAfter = row.dropAfter;
    o.reply = row.reply;
    Running r(o);
    const int a = connectLoopback(r.port());
    const int b = connectLoopback(r.port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    r.waitFor(EventKind::Connected, 2);
    sendAll(a, row.sendsA);
    sendAll(b, row.sendsB);
    // Both clients have sent before either is read. Shutting down only the writing side lets the
    // server see the end of the stream while its replies can still come back; without it, a row
    // that is not dropped would keep readUntilClosed() waiting until its limit.
    std::string gotA, gotB;
    ::shutdown(a, SHUT_WR);
    ::shutdown(b, SHUT_WR);
    EXPECT_TRUE(readUntilClosed(a, &gotA));
    EXPECT_TRUE(readUntilClosed(b, &gotB));
    ::close(a);
    ::close(b);
    const auto seen = r.waitFor(EventKind::Disconnected, 2);
    std::size_t commandsA = 0, commandsB = 0;
    std::string reasonA, reasonB;
    for (const Seen& e : seen) {
        // The conditional picks the variable that is changed. A connected first and so is client
        // 1; whatever is not client 1 belongs to B, as there are just two connections.
        if (e.kind == EventKind::Command) (e.client == 1 ? commandsA : commandsB) += 1;
        if (e.kind == EventKind::Disconnected) (e.client == 1 ? reasonA : reasonB) = e.text;
    }
    EXPECT_EQ(commandsA, row.commandsA);
    EXPECT_EQ(commandsB, row.commandsB);
    EXPECT_EQ(gotA, row.repliesA);
    EXPECT_EQ(gotB, row.repliesB);
    EXPECT_EQ(reasonA, row.reasonA);
    EXPECT_EQ(reasonB, row.reasonB);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Faults, SimServerPerConnection,
    testing::Values(
        PerConnectionRow{"DropAfterTwo", 2, "", "01*06!02*06!03*06!", "01*09!02*09!03*09!", 2, 2, "", "", "dropped after 2 commands", "dropped after 2 commands"},
        PerConnectionRow{"DropAfterOne", 1, "", "01*06!02*06!", "01*09!", 1, 1, "", "", "dropped after 1 command", "dropped after 1 command"},
        PerConnectionRow{"DropAfterThreeOneShort", 3, "+", "01*06!02*06!03*06!", "01*09!", 3, 1, "+++", "+", "dropped after 3 commands", "client closed the connection"},
        PerConnectionRow{"ReplyToTheSender", -1, "ok\n", "01*06!", "01*09!02*09!", 1, 2, "ok\n", "ok\nok\n", "client closed the connection", "client closed the connection"}),
    [](const testing::TestParamInfo<PerConnectionRow>& i) { return std::string(i.param.name); });
// clang-format on

TEST(SimServer, HangupClosesEachConnectionAndNumbersIt) {
    ServerOptions o = loopback();
    o.hangup = true;
    Running r(o);
    const int a = connectLoopback(r.port());
    const int b = connectLoopback(r.port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const int portA = localPort(a), portB = localPort(b);
    EXPECT_TRUE(readUntilClosed(a));
    EXPECT_TRUE(readUntilClosed(b));
    ::close(a);
    ::close(b);
    // The events carry the numbers 1 and 2 although neither connection is ever reported as
    // Connected: with hangup set, HungUp takes the place of that event.
    const auto hung = ofKind(r.waitFor(EventKind::HungUp, 2), EventKind::HungUp);
    ASSERT_EQ(hung.size(), 2u);
    EXPECT_EQ(hung[0].client, 1);
    EXPECT_EQ(hung[0].port, portA);
    EXPECT_EQ(hung[1].client, 2);
    EXPECT_EQ(hung[1].port, portB);
    EXPECT_EQ(r.countNow(EventKind::Connected), 0u);
}

TEST(SimServer, StallHoldsEachConnectionAndStillTakesTheNext) {
    ServerOptions o = loopback();
    o.stall = true;
    Running r(o);
    const int a = connectLoopback(r.port());
    ASSERT_GE(a, 0);
    r.waitFor(EventKind::Stalling, 1);
    // The send succeeds although the server does not read, because the system's buffers take the
    // bytes.
    sendAll(a, "01*06!");
    // A stalled connection does not keep the next one waiting.
    const int b = connectLoopback(r.port());
    ASSERT_GE(b, 0);
    sendAll(b, "02*06!");
    const auto stalling = ofKind(r.waitFor(EventKind::Stalling, 2), EventKind::Stalling);
    ASSERT_EQ(stalling.size(), 2u);
    EXPECT_EQ(stalling[0].client, 1);
    EXPECT_EQ(stalling[1].client, 2);
    // That something does not happen cannot be waited for, so the server gets 50 ms in which it
    // could wrongly read one of the two commands.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r.commands().size(), 0u) << "a stalled connection was read";
    // Linger switched on with a time of zero makes close() reset the connection at once, which the
    // server can notice without reading the bytes still queued.
    const linger reset{1, 0};
    for (int fd : {a, b}) {
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
    EXPECT_EQ(ofKind(r.waitFor(EventKind::Disconnected, 2), EventKind::Disconnected).size(), 2u);
}

TEST(SimServer, DropAfterZeroClosesRightAway) {
    ServerOptions o = loopback();
    // Zero is a real limit, unlike -1: the connection is closed before any command is sent, and
    // the Disconnected event is the last one recorded.
    o.dropAfter = 0;
    Running r(o);
    const int fd = connectLoopback(r.port());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(readUntilClosed(fd));
    ::close(fd);
    EXPECT_EQ(r.waitFor(EventKind::Disconnected, 1).back().kind, EventKind::Disconnected);
}

TEST(SimServer, RefuseHoldsThePortButEveryConnectFails) {
    ServerOptions o = loopback();
    o.refuse = true;
    Running r(o);
    // The server opens normally and has a real port number, so the failures below come from
    // refused connections and not from a missing address.
    ASSERT_GT(r.port(), 0);
    for (int i = 0; i < 3; ++i) {
        int error = 0;
        EXPECT_EQ(connectLoopback(r.port(), &error), -1);
        EXPECT_EQ(error, ECONNREFUSED);
    }
    EXPECT_EQ(r.countNow(EventKind::Connected), 0u);
}

TEST(SimServer, HangupAcceptsAndClosesAtOnce) {
    ServerOptions o = loopback();
    o.hangup = true;
    Running r(o);
    for (int i = 0; i < 2; ++i) {
        const int fd = connectLoopback(r.port());
        // The connect itself must succeed here, and only then does the server close; that is the
        // difference from refuse, where connectLoopback() returns -1.
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(readUntilClosed(fd));
        ::close(fd);
    }
    r.waitFor(EventKind::HungUp, 2);
    EXPECT_EQ(r.countNow(EventKind::HungUp), 2u);
    EXPECT_EQ(r.countNow(EventKind::Connected), 0u);
}

TEST(SimServer, ReplyFollowsEachCommand) {
    ServerOptions o = loopback();
    // The explicit length of 5 keeps the final NUL in the reply; built from the literal alone, the
    // string would end after the line feed.
    o.reply = std::string("OK\r\n\0", 5);
    Running r(o);
    const int fd = connectLoopback(r.port());
    ASSERT_GE(fd, 0);
    // "junk!" is no valid code but still a chunk, and it is answered like the others: 3 * 5 = 15
    // bytes are expected.
    sendAll(fd, "01*06!02*06!junk!");
    r.waitFor(EventKind::Command, 3);
    ::shutdown(fd, SHUT_WR);
    std::string got;
    EXPECT_TRUE(readUntilClosed(fd, &got));
    ::close(fd);
    std::string want;
    for (int i = 0; i < 3; ++i) want += o.reply;
    EXPECT_EQ(got, want);
}

TEST(SimServer, StallNeverReadsAndTheSenderRunsOutOfRoom) {
    ServerOptions o = loopback();
    o.stall = true;
    // A small receive buffer makes the sender run out of room sooner.
    o.receiveBuffer = 4096;
    Running r(o);
    const int fd = connectLoopback(r.port());
    ASSERT_GE(fd, 0);
    r.waitFor(EventKind::Stalling, 1);
    // A non-blocking sender fills both buffers and then gets EAGAIN; a blocking one would wait.
    std::size_t sent = 0;
    const std::string cmd = "84*10!";
    // The loop is bounded so that a server which does read cannot keep the test running for good.
    // If no send() ever fails, sent reaches 6 * 2000000 = 12000000 and the check below it fails.
    for (int i = 0; i < 2000000; ++i) {
        const ssize_t n = ::send(fd, cmd.data(), cmd.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
            break;
        }
        // Near the end a send() may take only part of a command, so the bytes really accepted are
        // added up, not 6 per round.
        sent += static_cast<std::size_t>(n);
    }
    EXPECT_LT(sent, 6u * 2000000u) << "the stalled side never ran out of room";
    EXPECT_EQ(r.commands().size(), 0u);
    std::printf("stalled: the sender fitted %zu bytes (%zu commands) before EAGAIN\n", sent,
                sent / 6);
    // A hang-up with data still queued sends its FIN behind that data, which a peer that never
    // reads never gets; a reset is noticed at once, and the next panel is taken.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    r.waitFor(EventKind::Disconnected, 1);
    const int next = connectLoopback(r.port());
    ASSERT_GE(next, 0);
    EXPECT_EQ(r.waitFor(EventKind::Connected, 2).size() > 0, true);
    // With stall set, a connection is still reported as Connected, so the count is two: the one
    // that was reset and the one that followed it.
    EXPECT_EQ(r.countNow(EventKind::Connected), 2u);
    ::close(next);
}

TEST(SimServer, ListenAddresses) {
    struct Row {
        const char* listen;
        bool ok;
        bool warns;
    };
    const Row rows[] = {
        {"127.0.0.1:0", true, false}, {"127.0.0.7:0", true, false},
        {"0.0.0.0:0", true, true},    {"localhost:0", true, false},
        {"127.0.0.1", false, false},  {"127.0.0.1:70000", false, false},
        {":8889", false, false},      {"127.0.0.1:88a", false, false},
        {"[::1", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.listen);
        ServerOptions o;
        o.listen = row.listen;
        // Only open() is called, with no run() and no thread, since the address is parsed and
        // bound there.
        SimServer s(o);
        std::string error;
        EXPECT_EQ(s.open(error), row.ok) << error;
        EXPECT_EQ(!s.warnings().empty(), row.warns);
        if (row.ok) {
            EXPECT_GT(s.port(), 0);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(SimServer, PortFileHoldsTheBoundPort) {
    // mkdtemp() writes the generated name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char dir[] = "/tmp/vexsimXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ServerOptions o = loopback();
    o.portFile = std::string(dir) + "/port";
    SimServer s(o);
    std::string error;
    ASSERT_TRUE(s.open(error)) << error;
    // The file is read straight after open(), without run(), so it must be complete by the time
    // open() returns.
    FILE* f = std::fopen(o.portFile.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int port = 0;
    EXPECT_EQ(std::fscanf(f, "%d", &port), 1);
    std::fclose(f);
    EXPECT_EQ(port, s.port());
    // The file goes first, because rmdir() removes only an empty directory.
    std::remove(o.portFile.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace vex::sim
