/*
 * Plays both ends of a vex640ctl test: it starts the tool, in this process or as a spawned binary,
 * and hands back the bytes that reached the device's side. The listener gathers connections on its
 * own thread, and CapturedDevice only remembers how many of them a test has already seen. A test
 * therefore takes portText, runs the command through one of the run functions and then calls
 * collect, which returns just the connections added since the previous call.
 */
#include "tests/ctl/ctltestsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/tempfolder.h"
#include "tools/ctl/ctl.h"

extern char** environ;

namespace ctltest {
namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, which makes poll return at once; a negative value would make it wait
// for ever.
int millisLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::vector<std::string> CapturedDevice::collect(std::size_t expected) {
    // A run closes its link before it returns; the grace covers the listener's thread still
    // taking the end of the connection.
    if (expected > 0) {
        // The listener counts over its whole life, so the target is a total: with 2 taken and 1
        // expected, it waits for 3.
        m_listener.waitForEnded(static_cast<int>(m_taken + expected));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::vector<std::string> all = m_listener.connectionBytes();
    std::vector<std::string> streams(all.begin() + static_cast<std::ptrdiff_t>(m_taken), all.end());
    // Moves past everything returned, surplus connections included, so that none of them shows up
    // in the next call.
    m_taken = all.size();
    return streams;
}

RunResult runInProcess(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"vex640ctl"};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    RunResult r;
    // argv ends with a null that the count leaves out, as for main.
    r.status = vex::ctl::runCtl(static_cast<int>(argv.size() - 1), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

RunResult runBinary(const std::vector<std::string>& args, const std::string& cwd) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child alone, before the binary starts, so this process keeps its
    // own working folder.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> all = {VEX640CTL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, VEX640CTL_PATH, &actions, nullptr, argv.data(), environ);
    // Only the child may hold the write ends from now on; otherwise the reads below would never
    // see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    RunResult r;
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("posix_spawn");
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Waits on both streams at once, so that the child can't stall on a full pipe nobody reads.
    // The loop ends when both have closed or after 60 seconds.
    while (open > 0 && ::poll(fds, 2, millisLeft(deadline)) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // A negative descriptor makes poll ignore this entry.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by signal 11 is reported as 139, which can't be mistaken for the tool's exit
    // codes 0, 1 and 2.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::vector<std::string> loopback(const std::string& port, std::vector<std::string> rest,
                                  bool quiet) {
    std::vector<std::string> args = {"--host", "127.0.0.1", "--port", port};
    if (quiet) args.push_back("--quiet");
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

std::string concat(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

int runTestsInLoopbackHome(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Declared before the working-directory scope, because locals are destroyed in reverse order
    // and the folder must outlast that scope.
    const TempFolder home;
    if (!home.writeFile("option.ini", "[HostSet]\nHostIP=127.0.0.1\nHostPort=1\n")) return 1;
    // Left again before the folder is removed.
    const WorkingDirectoryScope inside(home.path());
    if (!inside.isValid()) return 1;
    return RUN_ALL_TESTS();
}

}  // namespace ctltest
