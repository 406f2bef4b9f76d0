/*
 * Runs vex640ctl for tests in two ways, by calling RunCtl in this process or by spawning the built
 * binary, and returns exit status, stdout and stderr in the same RunResult. A loopback socket
 * plays the device: a test creates the Listener, hands its port to the run through Loopback, lets
 * the run finish and then calls Collect. That order works because finished connections wait in the
 * kernel's queue until Collect accepts them. The poll loops count down to steady-clock deadlines,
 * so changes to the system time don't affect them.
 */
#include "CtlTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Ctl.h"

extern char** environ;

namespace ctltest {
namespace {

using Clock = std::chrono::steady_clock;

// Bound on every wait for bytes that are already on their way.
constexpr auto kReadLimit = std::chrono::seconds(5);

// Port 0 lets the kernel choose a free port, which getsockname then reports through port. The
// caller owns the returned descriptor; if bind or listen fails it is closed before the throw.
int LoopbackSocket(int& port, bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (listening && ::listen(fd, 64) != 0)) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Clamped at 0 because poll takes a negative timeout as a wait without end.
int MillisLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Listener::Listener() {
    fd_ = LoopbackSocket(port_, true);
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> Listener::Collect(std::size_t expected) {
    std::vector<std::string> streams;
    // A connection that completed before the run returned is queued already; the grace covers
    // a loopback handshake still being finished by the kernel.
    const auto deadline = Clock::now() + (expected > 0 ? std::chrono::milliseconds(kReadLimit)
                                                       : std::chrono::milliseconds(50));
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // Once the expected count is reached the wait drops to 0, so surplus connections already
        // queued are still returned and a test can notice them.
        const int wait = (expected == 0 || streams.size() < expected) ? MillisLeft(deadline) : 0;
        if (::poll(&p, 1, wait) <= 0) break;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) break;
        std::string data;
        // Each connection gets a fresh five seconds. Bytes read before a timeout or an error are
        // kept.
        const auto readDeadline = Clock::now() + kReadLimit;
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, MillisLeft(readDeadline)) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(c);
        streams.push_back(std::move(data));
    }
    return streams;
}

// Holding the port bound without listening keeps the kernel from giving it to another socket while
// this object lives.
ClosedPort::ClosedPort() {
    fd_ = LoopbackSocket(port_, false);
}

ClosedPort::~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
}

RunResult RunInProcess(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"vex640ctl"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    RunResult r;
    // The count leaves out the closing null, as main's argc does.
    r.status = RunCtl(static_cast<int>(argv.size() - 1), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

RunResult RunBinary(const std::vector<std::string>& args, const std::string& cwd) {
    int outPipe[2], errPipe[2];
    // O_CLOEXEC closes these descriptors in the child at exec; the copies that dup2 makes on 1 and
    // 2 don't inherit the flag and stay open.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> all = {VEX640CTL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must not change from here until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, VEX640CTL_PATH, &actions, nullptr, argv.data(), environ);
    // The parent must drop its write ends: while one stays open, its pipe never reports end of
    // file and the loop below runs to its deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    RunResult r;
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("posix_spawn");
    }
    // Both pipes are drained in one loop, since a child blocked on a full stderr pipe would never
    // finish its stdout.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (open > 0 && ::poll(fds, 2, MillisLeft(deadline)) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips entries with a negative descriptor, so a finished stream no longer
                // wakes the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Follows the shell's convention: a child killed by signal 6 gives 134.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vexctl-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::vector<std::string> Loopback(const std::string& port, std::vector<std::string> rest,
                                  bool quiet) {
    std::vector<std::string> args = {"--host", "127.0.0.1", "--port", port};
    if (quiet) args.push_back("--quiet");
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

std::string Concat(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

int RunTestsInLoopbackHome(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const ScratchDir home;
    home.Write("option.ini", "[HostSet]\nHostIP=127.0.0.1\nHostPort=1\n");
    if (::chdir(home.Path().c_str()) != 0) return 1;
    const int result = RUN_ALL_TESTS();
    // Leave the folder before it is removed.
    if (::chdir("/") != 0) return result;
    return result;
}

}  // namespace ctltest
