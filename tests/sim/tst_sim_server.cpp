// The simulator's server over loopback, in-process on a thread: splitting and decoding what a
// client sends, one panel at a time, and each injected fault.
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

#include "tools/sim/simserver.h"

namespace vex::sim {
namespace {

using namespace std::chrono_literals;

struct Seen {
    EventKind kind;
    std::string text;
    ChunkKind chunk;
    std::string bytes;
    Status status;
    std::string meaning;
    std::string stateJson;
};

class Running {
public:
    explicit Running(ServerOptions o) : m_server(std::move(o)) {
        std::string error;
        m_opened = m_server.open(error);
        EXPECT_TRUE(m_opened) << error;
        if (!m_opened) return;
        m_thread = std::thread([this] {
            m_server.run([this](const Event& e, const SimState& s) {
                if (e.kind == EventKind::Batch) return;
                Seen seen{e.kind,
                          std::string(e.text),
                          e.chunk,
                          std::string(e.bytes),
                          e.decoded.status,
                          e.decoded.entry ? e.decoded.entry->meaning : std::string(),
                          {}};
                if (e.kind == EventKind::Command) seen.stateJson = stateJson(s);
                std::lock_guard<std::mutex> g(m_lock);
                m_seen.push_back(std::move(seen));
                m_cv.notify_all();
            });
        });
    }
    ~Running() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    int port() const { return m_server.port(); }

    // Waits until `n` events of `kind` have been seen (bounded); returns them all.
    std::vector<Seen> waitFor(EventKind kind, std::size_t n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> g(m_lock);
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
    o.listen = "127.0.0.1:0";
    return o;
}

int connect(int port, int* error = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error) *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& s) {
    ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// Reads until the peer closes or `limit` passes; true when it closed.
bool readUntilClosed(int fd, std::string* got = nullptr, int limitMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    char buf[512];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
        if (got) got->append(buf, static_cast<std::size_t>(n));
    }
    return false;
}

TEST(SimServer, SplitsAndDecodesWhatArrivesInPieces) {
    Running r(loopback());
    const int fd = connect(r.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(r.waitFor(EventKind::Connected, 1).back().kind, EventKind::Connected);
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
    EXPECT_NE(c[4].stateJson.find("\"commands\":5,\"known\":3,\"unknown\":1,\"malformed\":1"),
              std::string::npos);
}

TEST(SimServer, IncompleteTailIsReportedWhenThePanelGoes) {
    Running r(loopback());
    const int fd = connect(r.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "01*06!02*0");
    r.waitFor(EventKind::Command, 1);
    ::close(fd);
    r.waitFor(EventKind::Disconnected, 1);
    const auto c = r.commands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].chunk, ChunkKind::Truncated);
    EXPECT_EQ(c[1].bytes, "02*0");
}

TEST(SimServer, OnePanelAtATimeTheNextWhenTheFirstGoes) {
    Running r(loopback());
    const int first = connect(r.port());
    ASSERT_GE(first, 0);
    r.waitFor(EventKind::Connected, 1);
    // The second connects (the kernel queues it) but is not taken while the first is there.
    const int second = connect(r.port());
    ASSERT_GE(second, 0);
    sendAll(second, "03*06!");
    sendAll(first, "01*06!");
    r.waitFor(EventKind::Command, 1);
    EXPECT_EQ(r.countNow(EventKind::Connected), 1u);
    ::close(first);
    const auto seen = r.waitFor(EventKind::Command, 2);
    EXPECT_EQ(r.countNow(EventKind::Connected), 2u);
    const auto c = r.commands();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].bytes, "01*06!");
    EXPECT_EQ(c[1].bytes, "03*06!");
    EXPECT_NE(c[1].stateJson.find("\"connections\":2"), std::string::npos);
    ::close(second);
}

TEST(SimServer, DropAfterClosesAfterThatManyCommands) {
    ServerOptions o = loopback();
    o.dropAfter = 3;
    Running r(o);
    const int fd = connect(r.port());
    ASSERT_GE(fd, 0);
    sendAll(fd, "01*06!02*06!03*06!01*09!02*09!");
    EXPECT_TRUE(readUntilClosed(fd));
    ::close(fd);
    r.waitFor(EventKind::Disconnected, 1);
    EXPECT_EQ(r.commands().size(), 3u);
    // The next connection gets its own three.
    const int again = connect(r.port());
    ASSERT_GE(again, 0);
    sendAll(again, "01*13!02*13!03*13!04*13!");
    EXPECT_TRUE(readUntilClosed(again));
    ::close(again);
    r.waitFor(EventKind::Disconnected, 2);
    EXPECT_EQ(r.commands().size(), 6u);
}

TEST(SimServer, DropAfterZeroClosesRightAway) {
    ServerOptions o = loopback();
    o.dropAfter = 0;
    Running r(o);
    const int fd = connect(r.port());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(readUntilClosed(fd));
    ::close(fd);
    EXPECT_EQ(r.waitFor(EventKind::Disconnected, 1).back().kind, EventKind::Disconnected);
}

TEST(SimServer, RefuseHoldsThePortButEveryConnectFails) {
    ServerOptions o = loopback();
    o.refuse = true;
    Running r(o);
    ASSERT_GT(r.port(), 0);
    for (int i = 0; i < 3; ++i) {
        int error = 0;
        EXPECT_EQ(connect(r.port(), &error), -1);
        EXPECT_EQ(error, ECONNREFUSED);
    }
    EXPECT_EQ(r.countNow(EventKind::Connected), 0u);
}

TEST(SimServer, HangupAcceptsAndClosesAtOnce) {
    ServerOptions o = loopback();
    o.hangup = true;
    Running r(o);
    for (int i = 0; i < 2; ++i) {
        const int fd = connect(r.port());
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
    o.reply = std::string("OK\r\n\0", 5);
    Running r(o);
    const int fd = connect(r.port());
    ASSERT_GE(fd, 0);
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
    o.receiveBuffer = 4096;
    Running r(o);
    const int fd = connect(r.port());
    ASSERT_GE(fd, 0);
    r.waitFor(EventKind::Stalling, 1);
    // A non-blocking sender fills both buffers and then gets EAGAIN; a blocking one would wait.
    std::size_t sent = 0;
    const std::string cmd = "84*10!";
    for (int i = 0; i < 2000000; ++i) {
        const ssize_t n = ::send(fd, cmd.data(), cmd.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
            break;
        }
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
    const int next = connect(r.port());
    ASSERT_GE(next, 0);
    EXPECT_EQ(r.waitFor(EventKind::Connected, 2).size() > 0, true);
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
    char dir[] = "/tmp/vexsimXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ServerOptions o = loopback();
    o.portFile = std::string(dir) + "/port";
    SimServer s(o);
    std::string error;
    ASSERT_TRUE(s.open(error)) << error;
    FILE* f = std::fopen(o.portFile.c_str(), "r");
    ASSERT_NE(f, nullptr);
    int port = 0;
    EXPECT_EQ(std::fscanf(f, "%d", &port), 1);
    std::fclose(f);
    EXPECT_EQ(port, s.port());
    std::remove(o.portFile.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace vex::sim
