// The shared test helpers of tests/support, which every area's tests rely on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/link/linktest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/nonreadinglistener.h"
#include "tests/support/refusedport.h"
#include "tests/support/tempfolder.h"

namespace {

// A bare client socket connected to 127.0.0.1:port; -1 with errno on failure.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // close may overwrite errno, and callers check it for the reason of the failed connect.
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a send on a broken connection into a failed assertion; otherwise SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// What arrives on fd within timeoutMs, up to the end of the connection; ended tells whether it
// ended (reset: errno ECONNRESET).
std::string readUntilEnd(int fd, bool& ended, int& error, int timeoutMs = 5000) {
    std::string out;
    ended = false;
    error = 0;
    for (;;) {
        // The timeout starts anew for each wait, so it limits the silence between two pieces of
        // data and not the whole read.
        pollfd p{fd, POLLIN, 0};
        // Nothing came in time, or poll failed: what was read so far is returned and ended stays
        // false.
        if (::poll(&p, 1, timeoutMs) <= 0) return out;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        ended = true;
        // A recv of 0 is an orderly end and gives error 0; a negative result ends the read too,
        // with its errno.
        error = n < 0 ? errno : 0;
        return out;
    }
}

TEST(LoopbackListener, CapturesEachConnectionAndAllBytes) {
    LoopbackListener listener;
    ASSERT_TRUE(listener.isListening());
    EXPECT_NE(listener.port(), 0);
    EXPECT_EQ(listener.portText(), std::to_string(listener.port()));
    const int a = connectTo(listener.port());
    ASSERT_GE(a, 0);
    // Waiting here before the second connect fixes the order in which connectionBytes lists the
    // two.
    ASSERT_TRUE(listener.waitForAccepted(1));
    sendAll(a, "01*08!");
    EXPECT_EQ(listener.waitForBytes(6), "01*08!");
    const int b = connectTo(listener.port());
    ASSERT_GE(b, 0);
    ASSERT_TRUE(listener.waitForAccepted(2));
    sendAll(b, "100*18!");
    // waitForBytes counts over all connections: 6 + 7 = 13.
    EXPECT_EQ(listener.waitForBytes(13), "01*08!100*18!");
    EXPECT_EQ(listener.byteCount(), 13u);
    EXPECT_EQ(listener.acceptedCount(), 2);
    EXPECT_EQ(listener.openCount(), 2);
    ::close(a);
    ASSERT_TRUE(listener.waitForEnded(1));
    EXPECT_EQ(listener.openCount(), 1);
    ::close(b);
    ASSERT_TRUE(listener.waitForEnded(2));
    EXPECT_EQ(listener.openCount(), 0);
    // The bytes are kept for each connection even after it has ended.
    EXPECT_EQ(listener.connectionBytes(), (std::vector<std::string>{"01*08!", "100*18!"}));
}

TEST(LoopbackListener, CountsWithoutCapturing) {
    // Port 0 lets the system choose a free one; false turns the capturing off.
    LoopbackListener listener(0, false);
    const int a = connectTo(listener.port());
    ASSERT_GE(a, 0);
    sendAll(a, "01*08!");
    // Only the wait matters here. Its text is ignored because nothing is captured.
    listener.waitForBytes(6);
    EXPECT_EQ(listener.byteCount(), 6u);
    EXPECT_EQ(listener.bytes(), "");
    ::close(a);
}

TEST(LoopbackListener, AnswersAndClosesInOrder) {
    LoopbackListener listener;
    EXPECT_FALSE(listener.sendToClients("x")) << "no client yet";
    const int a = connectTo(listener.port());
    ASSERT_GE(a, 0);
    ASSERT_TRUE(listener.waitForAccepted(1));
    EXPECT_TRUE(listener.sendToClients("status"));
    // Closing after the send must not lose data: the client still reads the whole of "status" and
    // then a clean end.
    listener.closeConnections();
    bool ended = false;
    // Starts at -1, so the 0 expected below must have been written by the read.
    int error = -1;
    EXPECT_EQ(readUntilEnd(a, ended, error), "status");
    EXPECT_TRUE(ended);
    EXPECT_EQ(error, 0) << "an orderly close";
    EXPECT_TRUE(listener.waitForEnded(1));
    ::close(a);
}

TEST(LoopbackListener, ResetsConnections) {
    LoopbackListener listener;
    const int a = connectTo(listener.port());
    ASSERT_GE(a, 0);
    ASSERT_TRUE(listener.waitForAccepted(1));
    listener.resetConnections();
    // Checked without a wait, so the connection must count as ended by the time resetConnections
    // returns.
    EXPECT_EQ(listener.endedCount(), 1);
    bool ended = false;
    int error = 0;
    readUntilEnd(a, ended, error);
    EXPECT_TRUE(ended);
    EXPECT_EQ(error, ECONNRESET);
    ::close(a);
    // The listener goes on accepting.
    const int b = connectTo(listener.port());
    ASSERT_GE(b, 0);
    EXPECT_TRUE(listener.waitForAccepted(2));
    ::close(b);
}

TEST(LoopbackListener, GivenPort) {
    LoopbackListener first;
    const std::uint16_t port = first.port();
    // The first listener still holds the port, so the second cannot have it and says so through
    // isListening.
    LoopbackListener taken(port);
    EXPECT_FALSE(taken.isListening());
}

TEST(NonReadingListener, AcceptsIntoTheBacklogOnly) {
    NonReadingListener listener;
    ASSERT_TRUE(listener.isListening());
    EXPECT_EQ(listener.portText(), std::to_string(listener.port()));
    // Succeeds although no one accepts, because the kernel finishes the handshake for connections
    // waiting in the backlog.
    const int a = connectTo(listener.port());
    EXPECT_GE(a, 0) << "the kernel completes the connection";
    if (a >= 0) ::close(a);
}

TEST(RefusedPort, ConnectsAreRefusedAndThePortStaysTheSame) {
    const std::uint16_t port = refusedPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(refusedPort(), port);
    EXPECT_EQ(refusedPortText(), std::to_string(port));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(connectTo(port), -1);
        // Reliable because connectTo restores errno after closing its socket.
        EXPECT_EQ(errno, ECONNREFUSED);
    }
    // The port is taken but not listened on. That keeps others from using it while connects to it
    // go on being refused.
    LoopbackListener listener(port);
    EXPECT_FALSE(listener.isListening()) << "the port is held";
}

TEST(TempFolder, FilesAndRemoval) {
    // Kept outside the block so that the folder's removal can be checked after its destructor.
    std::string path;
    {
        TempFolder folder;
        ASSERT_TRUE(folder.isValid());
        path = folder.path();
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_EQ(folder.filePath("a.txt"), path + "/a.txt");
        EXPECT_EQ(folder.iniPath(), path + "/option.ini");
        folder.writeIni("127.0.0.1", "8889");
        EXPECT_EQ(folder.readFile("option.ini"), "[HostSet]\nHostIP=127.0.0.1\nHostPort=8889\n");
        // The length is given because the text holds a NUL: a, CR, LF, b, NUL and c make 6 bytes,
        // and all of them must survive.
        EXPECT_TRUE(folder.writeFile("crlf.ini", std::string("a\r\nb\0c", 6)));
        EXPECT_EQ(folder.readFile("crlf.ini"), std::string("a\r\nb\0c", 6));
        // A missing file reads like an empty one, so readFile alone cannot tell them apart.
        EXPECT_EQ(folder.readFile("missing"), "");
        // Parent folders are not created; the write just fails.
        EXPECT_FALSE(folder.writeFile("no/such/folder", "x"));
        // Taken permissions do not keep it from going.
        std::filesystem::create_directory(folder.filePath("locked"));
        EXPECT_TRUE(folder.writeFile("locked/f", "x"));
        ASSERT_EQ(::chmod(folder.filePath("locked").c_str(), 0), 0);
        // With neither folder writable, an ordinary user could not delete what is inside, so the
        // destructor has to get past both. Root ignores these permissions.
        ASSERT_EQ(::chmod(path.c_str(), 0500), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    TempFolder other;
    EXPECT_NE(other.path(), path);
}

TEST(WorkingDirectoryScope, EntersAndLeaves) {
    const auto before = std::filesystem::current_path();
    TempFolder folder;
    {
        WorkingDirectoryScope scope(folder.path());
        EXPECT_TRUE(scope.isValid());
        // The system reports the working directory with symbolic links resolved, so the expected
        // path has to be resolved as well.
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder.path()));
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
    {
        WorkingDirectoryScope scope(folder.filePath("missing"));
        EXPECT_FALSE(scope.isValid());
        EXPECT_EQ(std::filesystem::current_path(), before);
    }
    // Leaving a scope that never entered its folder must not move the process either.
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
