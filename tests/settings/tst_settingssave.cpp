// Saves of option.ini under faults played for real: two writers at once, a writer holding the
// lock, writers killed mid-save, read-only mounts, a full disk, files we may not touch. Checked
// through the files on disk.
//
// Writers are forked children of this test, as a second panel or a script would be. Cases that
// need root powers the test must not use on the real system (mounts, a plain user) set
// themselves up inside their child: a private mount namespace, or dropped privileges. A child
// that cannot set up exits with 77 and the case is skipped.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/filereplace.h"
#include "settings/hostsettings.h"
#include "settings/profilefile.h"
#include "settings/webremotesettings.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using vex::HostSettings;
using vex::ProfileFile;
using vex::SaveError;
using vex::SaveResult;

namespace {

// A child's exit code is its verdict: 0 passed, 77 could not set up, and 1 means a step inside the
// child failed. The flock command also ends with 0 when the command it runs does, so it fits the
// same scheme.
constexpr int kChildPassed = 0;
constexpr int kChildCannot = 77;
// Serves as both uid and gid when a child drops root, and as the owner of the files in the
// plain-user cases.
constexpr uid_t kNobody = 65534;

// The starting contents for cases that need an existing file. The saves under test write values
// that differ from these, so a save that went through always shows up in a snapshot.
const std::string kKept = "; keep me\n[HostSet]\nHostIP=10.0.0.1\nHostPort=1\n";

// Folder order is unspecified, so the names are sorted to make two listings comparable. A folder
// that cannot be opened yields an empty list instead of an exception.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Everything a save could change in a folder: names, kinds, modes, sizes, and the bytes of
// regular files. Never blocks on a FIFO.
std::string snapshot(const std::string& dir) {
    // Neither times nor inode numbers go in, so replacing a file by one with the same bytes, size
    // and mode counts as no change.
    std::string out;
    for (const std::string& name : listing(dir)) {
        const std::string path = dir + "/" + name;
        // lstat describes a symbolic link itself, so a dangling link is still recorded and its
        // target is never followed.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        out += name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + "\n";
        // Anything but a regular file, and any file above 1 MiB, is represented by its name, mode
        // and size alone.
        if (!S_ISREG(st.st_mode) || st.st_size > (1 << 20)) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A file this user may not read, such as the one with mode 0200, keeps its name, mode and
        // size in the snapshot but adds no bytes. Both snapshots of a case are taken by the same
        // user, so they stay comparable.
        if (fd < 0) continue;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
        ::close(fd);
    }
    return out;
}

// Creates or truncates the file and writes it in a single call. A short write counts as failure,
// which matters when the disk is small.
bool writeFileAt(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && written;
}

// One write without a retry: a short write is reported as false. That suits the single bytes and
// short reports sent through the pipes here.
bool writeAll(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Reads until end of file, which on a pipe comes only once every copy of the write end is closed.
// The caller must close its own copy first or this blocks forever.
std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    // An interrupted read is tried again; any other error ends the loop and returns what has
    // arrived so far.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buffer, std::size_t(n));
    return out;
}

// Waits for one byte. False means an error or end of file, and end of file is how a process learns
// here that the other side closed its end or died.
bool readByte(int fd, char& c) {
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Reaps the child and folds both ways of ending into one number: exit code 77 gives 77, while
// death by SIGKILL (9) gives 128 + 9 = 137.
int waitChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Owns both ends of a pipe. After a fork, parent and child each hold copies, and each side must
// close the end it does not use, or the reader never sees end of file.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // Close-on-exec keeps the ends from leaking into an executed command, which then holds
        // only the copies made for it with dup2. If pipe2 fails, both ends stay -1 and later reads
        // and writes fail.
        if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        // Resetting to -1 makes a second close do nothing, which the destructor relies on after an
        // explicit close.
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Runs body in a forked child, which ends with body's result; -1 when fork failed.
pid_t forkChild(const std::function<int()>& body) {
    // Text still buffered in stdio would be copied into the child and could be printed twice, so
    // it is flushed before the fork.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // _exit ends the child without unwinding, so the destructors of the caller's objects, such as
    // its TempFolder, and the exit handlers run only in the parent.
    if (pid == 0) ::_exit(body());
    return pid;
}

// Gives the calling process its own mount table, then marks the whole tree private. Without the
// second step, mounts made later could still propagate back to the real system where "/" is
// shared. Nothing has to be unmounted, since the namespace goes away with its last process.
bool privateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mounts a folder or a single file onto itself and then makes that mount read-only. It takes two
// calls because the kernel ignores the read-only flag when a bind mount is first made. Call
// privateMounts before it.
bool bindReadOnly(const std::string& path) {
    return ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The order matters: after setuid the process no longer has the right to change its groups.
// Clearing the supplementary groups removes access that root's groups might still grant. There is
// no way back, so this belongs in a child.
bool becomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

std::string hostIpFor(int round) {
    return "10.0." + std::to_string(round / 256) + "." + std::to_string(round % 256);
}

// ---- Two writers at once -------------------------------------------------------------------

// One writer saves HostIP and HostPort, the other AutoReconnect, into the same file at the same
// moment, round after round; after each round both changes must be in the file.
enum class Writers { Processes, Threads };

struct WritersCase {
    const char* name;
    Writers writers;
};

// GoogleTest prints the parameter of a case through this operator, so a failure shows the case
// name instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const WritersCase& c) {
    return os << c.name;
}

constexpr int kRounds = 500;

// Address and port both derive from the round, so check can tell this round's save from an earlier
// one that was left in the file.
bool saveHost(int round, const std::string& path) {
    HostSettings settings;
    settings.hostIp = hostIpFor(round);
    settings.hostPort = std::to_string(1000 + round);
    return settings.save(path).ok();
}

// Odd rounds save true and even rounds false. The file starts with 0, so each round flips the
// value and a lost save leaves the opposite one behind.
bool saveReconnect(int round, const std::string& path) {
    return HostSettings::saveAutoReconnect(round % 2 == 1, path).ok();
}

class WritersTable : public ::testing::TestWithParam<WritersCase> {};

TEST_P(WritersTable, NoChangeIsLostBetweenTwoWritersAtOnce) {
    TempFolder dir;
    ASSERT_TRUE(dir.writeFile("option.ini", "; two writers\n[HostSet]\nAutoReconnect=0\n"));
    const std::string path = dir.iniPath();
    int lost = 0;
    int failed = 0;
    // Runs only while both writers are idle. A save that reported failure counts as failed and is
    // not looked for in the file; a save that reported success must be there, otherwise it counts
    // as lost. One round can add up to two to either counter.
    const auto check = [&](int round, bool hostSaved, bool reconnectSaved) {
        const HostSettings now = HostSettings::load(path);
        failed += !hostSaved + !reconnectSaved;
        if (hostSaved &&
            (now.hostIp != hostIpFor(round) || now.hostPort != std::to_string(1000 + round)))
            ++lost;
        if (reconnectSaved && now.autoReconnect != (round % 2 == 1)) ++lost;
    };

    if (GetParam().writers == Writers::Processes) {
        // Each child saves once per byte on its pipe and answers with a letter: upper case
        // saved, lower case failed.
        Pipe goHost, goReconnect, done;
        // Starts one writer child. The descriptor and the letter are captured by value; everything
        // else is reached through the child's own copy of the parent's memory.
        const auto writer = [&](int go, char letter, const std::function<bool(int)>& save) {
            return forkChild([&, go, letter] {
                // Only the parent may keep the go pipes open, so that closing them ends us.
                goHost.closeWrite();
                goReconnect.closeWrite();
                done.closeRead();
                char c = 0;
                // The child counts rounds itself, starting at 1 as the parent does, so one byte
                // per round keeps the two in step without sending the number.
                for (int round = 1; readByte(go, c); ++round) {
                    // A failed save turns the letter to lower case: 'H' - 'A' + 'a' is 'h'.
                    const char answer = save(round) ? letter : char(letter - 'A' + 'a');
                    if (::write(done.write, &answer, 1) != 1) return 1;
                }
                return kChildPassed;
            });
        };
        const pid_t host = writer(goHost.read, 'H', [&](int r) { return saveHost(r, path); });
        const pid_t reconnect =
            writer(goReconnect.read, 'R', [&](int r) { return saveReconnect(r, path); });
        ASSERT_GT(host, 0);
        ASSERT_GT(reconnect, 0);
        // The parent drops the ends it does not use. With its copy of the write end of done
        // closed, waiting for an answer ends if both children have died.
        goHost.closeRead();
        goReconnect.closeRead();
        done.closeWrite();
        for (int round = 1; round <= kRounds; ++round) {
            // Both children are released back to back, without waiting for the first, so that
            // their saves overlap.
            ASSERT_TRUE(writeAll(goHost.write, "g") && writeAll(goReconnect.write, "g"));
            char a = 0;
            char b = 0;
            // The answers share one pipe and arrive in either order, so the letters tell them
            // apart: 'R' then 'h' means the reconnect save succeeded and the host save failed.
            ASSERT_TRUE(readByte(done.read, a) && readByte(done.read, b));
            check(round, a == 'H' || b == 'H', a == 'R' || b == 'R');
        }
        // Closing the go pipes ends the children's loops. It has to come before the waits, which
        // would otherwise never return.
        goHost.closeWrite();
        goReconnect.closeWrite();
        EXPECT_EQ(waitChild(host), kChildPassed);
        EXPECT_EQ(waitChild(reconnect), kChildPassed);
    } else {
        // Three parties meet here: two writers and this thread. Each round has two meetings, one
        // to start the saves and one when both are done, so all three loops must run the same
        // number of rounds or one waits forever.
        std::barrier sync(3);
        std::atomic<bool> hostSaved{false};
        std::atomic<bool> reconnectSaved{false};
        const auto writer = [&](const std::function<bool(int)>& save, std::atomic<bool>& saved) {
            for (int round = 1; round <= kRounds; ++round) {
                sync.arrive_and_wait();
                saved = save(round);
                sync.arrive_and_wait();
            }
        };
        // std::thread copies its arguments, so the flag is passed through std::ref to let the
        // writer set the one that check reads.
        std::thread host(
            writer, [&](int r) { return saveHost(r, path); }, std::ref(hostSaved));
        std::thread reconnect(
            writer, [&](int r) { return saveReconnect(r, path); }, std::ref(reconnectSaved));
        for (int round = 1; round <= kRounds; ++round) {
            sync.arrive_and_wait();
            sync.arrive_and_wait();
            // The file is at rest here: both writers have finished and are held at the first
            // meeting of the next round until this thread arrives.
            check(round, hostSaved, reconnectSaved);
        }
        host.join();
        reconnect.join();
    }
    EXPECT_EQ(lost, 0) << "changes reported saved but missing from the file";
    EXPECT_EQ(failed, 0) << "saves that failed (busy) although each writer waits a second";
    // The comment on the first line, 14 bytes with its line break, must survive all the rewrites.
    EXPECT_EQ(dir.readFile("option.ini").substr(0, 14), "; two writers\n");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, WritersTable,
                         ::testing::Values(WritersCase{"TwoProcesses", Writers::Processes},
                                           WritersCase{"TwoThreadsOfOneProcess", Writers::Threads}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A writer holding the lock -------------------------------------------------------------

enum class Holder { Process, FlockCommand };

// One way to save, tried against one kind of lock holder. The same save runs again after the
// holder let go, so it must be repeatable.
struct BusyCase {
    const char* name;
    Holder holder;
    std::function<SaveResult(const std::string& path)> save;
    int releaseAfterMs;  // < 0: the holder keeps the lock until the save returned
};

std::ostream& operator<<(std::ostream& os, const BusyCase& c) {
    return os << c.name;
}

// This and the next three savers each write something kKept does not hold, because BusyTable
// requires the folder to differ after a successful save.
SaveResult saveHostTo(const std::string& path) {
    HostSettings settings;
    settings.hostIp = "10.7.7.7";
    return settings.save(path);
}

SaveResult saveReconnectTo(const std::string& path) {
    return HostSettings::saveAutoReconnect(true, path);
}

SaveResult saveWebRemoteTo(const std::string& path) {
    vex::WebRemoteSettings settings;
    settings.enabled = true;
    return settings.save(path);
}

// The load happens on each call and outside the save, so a repeated call starts from what is then
// on disk. The lock does not stop it, since flock is advisory.
SaveResult saveProfileTo(const std::string& path) {
    ProfileFile file;
    file.load(path);
    file.setValue("Other", "Key", "1");
    return file.save(path);
}

std::vector<BusyCase> busyCases() {
    // clang-format off
    return {
        {"HostSettingsSave", Holder::Process, saveHostTo, -1},
        {"SaveAutoReconnect", Holder::Process, saveReconnectTo, -1},
        {"WebRemoteSettingsSave", Holder::Process, saveWebRemoteTo, -1},
        {"ProfileFileSave", Holder::Process, saveProfileTo, -1},
        {"AScriptHoldingFlockOnTheFolder", Holder::FlockCommand, saveHostTo, -1},
        {"HolderLettingGoWithinTheWaitLetsTheSaveThrough", Holder::Process, saveHostTo, 300},
    };
    // clang-format on
}

class BusyTable : public ::testing::TestWithParam<BusyCase> {};

// Three steps: a child takes the lock and reports it, this process tries to save and times it,
// then the holder is released and the save is repeated. Only the case with a timed release expects
// the first save to succeed.
TEST_P(BusyTable, AWriterHoldingTheLockMakesASaveBusyAfterTheWait) {
    const BusyCase& c = GetParam();
    TempFolder dir;
    ASSERT_TRUE(dir.writeFile("option.ini", kKept));
    const std::string before = snapshot(dir.path());

    // The holder takes the lock as any program may: an exclusive flock on the folder. It says
    // so with a byte, and lets go when its release pipe is closed (or after releaseAfterMs).
    Pipe ready, release;
    pid_t holder = -1;
    if (c.holder == Holder::Process) {
        holder = forkChild([&] {
            // The holder must drop its own copy of the write end, or the read below would not end
            // when the parent closes its copy.
            release.closeWrite();
            const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            // The lock belongs to the open folder descriptor and is never released explicitly: it
            // goes when the child exits.
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return kChildCannot;
            // The byte is sent only once the lock is held, so the parent cannot start its save too
            // early.
            if (!writeAll(ready.write, "r")) return 1;
            if (c.releaseAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
                return kChildPassed;
            }
            char byte = 0;
            readByte(release.read, byte);
            return kChildPassed;
        });
    } else {
        if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock command";
        // dup2 clears close-on-exec on the copies, so the command keeps only its input and output
        // from the two pipes. It takes the lock, prints the ready byte and then lets cat read
        // until the parent closes the release pipe. The return below is reached only if execl
        // fails.
        holder = forkChild([&] {
            ::dup2(release.read, STDIN_FILENO);
            ::dup2(ready.write, STDOUT_FILENO);
            ::execl("/usr/bin/flock", "flock", "--exclusive", dir.path().c_str(), "sh", "-c",
                    "printf r; exec cat >/dev/null", static_cast<char*>(nullptr));
            return kChildCannot;
        });
    }
    ASSERT_GT(holder, 0);
    // Without this, a holder that died before taking the lock would leave the parent waiting for
    // the ready byte forever.
    ready.closeWrite();
    release.closeRead();
    char byte = 0;
    ASSERT_TRUE(readByte(ready.read, byte)) << "the holder could not take the lock";

    const auto start = std::chrono::steady_clock::now();
    const SaveResult result = c.save(dir.iniPath());
    // The time is taken before the holder is released, so it covers the save alone.
    const auto waited = std::chrono::steady_clock::now() - start;
    // Release first, then wait: a holder without a timer stays until this pipe is closed.
    release.closeWrite();
    EXPECT_EQ(waitChild(holder), kChildPassed);

    // The holder let go while the save was still waiting, so the first attempt must succeed and no
    // second one is needed.
    if (c.releaseAfterMs >= 0) {
        EXPECT_TRUE(result.ok()) << result.message;
        EXPECT_NE(snapshot(dir.path()), before);
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
        return;
    }
    EXPECT_EQ(result.error, SaveError::Busy);
    EXPECT_EQ(result.message, dir.iniPath() + " is busy");
    // It waited for the other writer, and gave up after about the wait.
    EXPECT_GE(waited, vex::WriterLock::kWait * 9 / 10);
    // The three seconds of slack allow for a loaded machine, just as the lower bound tolerates a
    // tenth less than the full wait.
    EXPECT_LT(waited, vex::WriterLock::kWait + std::chrono::seconds(3));
    // A save that gave up must leave no trace: neither changed bytes nor a temporary.
    EXPECT_EQ(snapshot(dir.path()), before);
    // Once the holder let go, the same save goes through.
    const SaveResult again = c.save(dir.iniPath());
    EXPECT_TRUE(again.ok()) << again.message;
    EXPECT_NE(snapshot(dir.path()), before);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyTable, ::testing::ValuesIn(busyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Saves by the default relative path from inside the folder. The message must show that short
// name, not an absolute path the save may work with.
TEST(BusyName, TheReasonNamesTheFileAsGiven) {
    TempFolder dir;
    WorkingDirectoryScope inside(dir.path());
    ASSERT_TRUE(inside.isValid());
    Pipe ready, release;
    const pid_t holder = forkChild([&] {
        // The child inherits the working folder, so "." is the same folder the parent is about to
        // save into.
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || !writeAll(ready.write, "r")) return 1;
        char byte = 0;
        release.closeWrite();
        readByte(release.read, byte);
        return kChildPassed;
    });
    ASSERT_GT(holder, 0);
    ready.closeWrite();
    char byte = 0;
    ASSERT_TRUE(readByte(ready.read, byte));
    const SaveResult result = HostSettings().save();
    release.closeWrite();
    EXPECT_EQ(waitChild(holder), kChildPassed);
    EXPECT_EQ(result.message, "option.ini is busy");
    // The folder started empty, so a busy save must create neither the file nor a temporary.
    EXPECT_TRUE(listing(dir.path()).empty());
}

// ---- Writers killed mid-save ---------------------------------------------------------------

struct KillCase {
    const char* name;
    bool unnamedTemporaries;
};

std::ostream& operator<<(std::ostream& os, const KillCase& c) {
    return os << c.name;
}

constexpr int kKills = 100;

// A file one of the writer's saves left: HostIP=10.0.X.Y with HostPort=1000+XY, nothing else.
bool isWholeSave(const std::string& bytes) {
    const std::string head = "[HostSet]\nHostIP=";
    if (bytes.compare(0, head.size(), head) != 0) return false;
    const std::size_t ipEnd = bytes.find('\n', head.size());
    if (ipEnd == std::string::npos) return false;
    const std::string ip = bytes.substr(head.size(), ipEnd - head.size());
    for (int round = 0; round < 65536; ++round) {
        if (hostIpFor(round) == ip)
            return bytes.substr(ipEnd) == "\nHostPort=" + std::to_string(1000 + round) + "\n";
    }
    return false;
}

// Accepts names such as .option.ini.4242.0.12345.tmp for pid 4242. The dot after the pid keeps 42
// from matching 4242, and the size check demands something between the pid and the ending, so
// .option.ini.4242.tmp is refused.
bool isTemporaryOf(const std::string& name, pid_t pid) {
    const std::string prefix = ".option.ini." + std::to_string(pid) + ".";
    return name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() + 4 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

class KillTable : public ::testing::TestWithParam<KillCase> {};

// Each pass starts a child that saves without pause and kills it at a random moment. The folder is
// kept between passes, so the first writer's first save creates the file and later ones replace
// it.
TEST_P(KillTable, AKilledWriterLeavesAWholeFileAndNoTemporary) {
    const KillCase& c = GetParam();
    TempFolder dir;
    const std::string path = dir.iniPath();
    std::random_device device;
    // The seed is printed on failure so that the same delays can be used again, although where in
    // a save a kill lands still depends on timing.
    const unsigned seed = device();
    std::mt19937 random(seed);
    // Up to 8 milliseconds, so that kills land at different points of a save.
    std::uniform_int_distribution<int> delayUs(0, 8000);
    int leftBehind = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        Pipe ready;
        const pid_t writer = forkChild([&] {
            // Set inside the child, so the parent's own saves are not affected by it.
            vex::savetesting::setUnnamedTemporaries(c.unnamedTemporaries);
            for (int round = 0;; round = (round + 1) % 65536) {
                HostSettings settings;
                settings.hostIp = hostIpFor(round);
                settings.hostPort = std::to_string(1000 + round);
                if (!settings.save(path)) return 1;
                // The byte follows the first complete save, so the file exists before the kill and
                // a missing or partial one is a real failure.
                if (round == 0 && !writeAll(ready.write, "r")) return 1;
            }
        });
        ASSERT_GT(writer, 0);
        ready.closeWrite();
        char byte = 0;
        ASSERT_TRUE(readByte(ready.read, byte)) << "the writer's first save failed";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        // 137 proves the writer was still saving when it was killed; a writer whose save failed
        // would have ended with 1. Reaping it also means its pid no longer names a process when
        // the cleanup is checked below.
        ASSERT_EQ(waitChild(writer), 128 + SIGKILL);

        EXPECT_TRUE(isWholeSave(dir.readFile("option.ini")))
            << "kill " << kill << ", seed " << seed;
        bool left = false;
        for (const std::string& name : listing(dir.path())) {
            if (name == "option.ini") continue;
            // Only a temporary of the writer just killed, between its link and its rename.
            EXPECT_TRUE(isTemporaryOf(name, writer)) << name;
            left = true;
        }
        if (left) {
            // Only counted and printed, never asserted, because hitting the window is a matter of
            // chance.
            ++leftBehind;
            // The next save removes what the dead writer left.
            EXPECT_TRUE(saveHost(0, path));
            EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
        }
    }
    // Written under no name, contents get one only between the link and the rename that
    // replaces an existing file: a window of two system calls instead of the whole save.
    std::cout << "kills that left a temporary: " << leftBehind << " of " << kKills << "\n";
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, KillTable,
                         ::testing::Values(KillCase{"UnnamedTemporary", true},
                                           KillCase{"NamedTemporaryWithoutOTmpfile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Why a save failed ---------------------------------------------------------------------

enum class Setup {
    ReadOnlyFolder,
    ReadOnlyFolderWithoutFile,
    ReadOnlyFile,
    FullDisk,
    ReadOnlyFileForAPlainUser,
    ReadOnlyFolderForAPlainUser,
    UnreadableFileForAPlainUser,
    FolderInPlace,
    FifoInPlace,
    DanglingLink,
    TooLarge,
    MissingFolder,
    LineBreakInValue,
};

// One fault with the error code and the exact message a save must give for it.
struct ReasonCase {
    const char* name;
    Setup setup;
    bool relative;  // the path given is "option.ini" in the working folder
    SaveError error;
    std::string message;  // "@" stands for the path as given
};

std::ostream& operator<<(std::ostream& os, const ReasonCase& c) {
    return os << c.name;
}

std::vector<ReasonCase> reasonCases() {
    using E = SaveError;
    // clang-format off
    return {
        {"ReadOnlyFolder", Setup::ReadOnlyFolder, false, E::ReadOnly, "cannot write @: Read-only file system"},
        {"ReadOnlyFolderNamedAsGiven", Setup::ReadOnlyFolder, true, E::ReadOnly, "cannot write option.ini: Read-only file system"},
        {"ReadOnlyFolderWithoutFile", Setup::ReadOnlyFolderWithoutFile, false, E::ReadOnly, "cannot write @: Read-only file system"},
        {"ReadOnlyFileInWritableFolder", Setup::ReadOnlyFile, false, E::ReadOnly, "cannot write @: Read-only file system"},
        {"FullDisk", Setup::FullDisk, false, E::DiskFull, "cannot write @: No space left on device"},
        {"ReadOnlyFileForAPlainUser", Setup::ReadOnlyFileForAPlainUser, false, E::PermissionDenied, "cannot write @: Permission denied"},
        {"ReadOnlyFolderForAPlainUser", Setup::ReadOnlyFolderForAPlainUser, false, E::PermissionDenied, "cannot write @: Permission denied"},
        {"UnreadableFileForAPlainUser", Setup::UnreadableFileForAPlainUser, false, E::CannotRead, "cannot read @: Permission denied"},
        {"FolderInPlaceOfTheFile", Setup::FolderInPlace, false, E::NotRegularFile, "@ is not a regular file"},
        {"FifoInPlaceOfTheFile", Setup::FifoInPlace, true, E::NotRegularFile, "option.ini is not a regular file"},
        {"DanglingSymbolicLink", Setup::DanglingLink, false, E::WriteFailed, "cannot write @: No such file or directory"},
        {"FileLargerThanTheBound", Setup::TooLarge, false, E::CannotRead, "cannot read @: File too large"},
        {"MissingFolder", Setup::MissingFolder, false, E::WriteFailed, "cannot write @: No such file or directory"},
        {"LineBreakInAValue", Setup::LineBreakInValue, false, E::InvalidValue, "cannot write @: the value of HostPort holds a line break or NUL"},
    };
    // clang-format on
}

// Sets up the fault in dir, inside the child; false when this system cannot.
bool setUp(Setup setup, const std::string& dir) {
    const std::string ini = dir + "/option.ini";
    const auto kept = [&] { return writeFileAt(ini, kKept); };
    switch (setup) {
        case Setup::ReadOnlyFolder:
            // The file is written before the folder turns read-only, and the private namespace
            // comes before the mount so that it stays within the child.
            return kept() && privateMounts() && bindReadOnly(dir);
        case Setup::ReadOnlyFolderWithoutFile:
            return privateMounts() && bindReadOnly(dir);
        case Setup::ReadOnlyFile:
            // Only the file is read-only here. The folder around it still accepts new entries, so
            // a writable folder alone must not be taken as permission to save.
            return kept() && privateMounts() && bindReadOnly(ini);
        case Setup::FullDisk: {
            // The small tmpfs covers the folder within the child only, so the file has to be
            // written after the mount to be on the disk that fills up.
            if (!privateMounts() || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
                return false;
            if (!writeFileAt(ini, kKept + "[Other]\nA=" + std::string(300, 'x') + "\n"))
                return false;
            const int fill =
                ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const std::string block(4096, 'f');
            // Adds 4 KiB blocks until a write fails; a 64 KiB disk has room for 16 at most.
            while (fill >= 0 && ::write(fill, block.data(), block.size()) > 0) {
            }
            // errno is read before close, which may change it. Any other reason for the failed
            // write means the disk is not known to be full and the case is skipped.
            const bool full = errno == ENOSPC;
            ::close(fill);
            return full;
        }
        case Setup::ReadOnlyFileForAPlainUser:
            // The user owns the folder and could replace the file by a rename, so only the file's
            // mode 0444 stands against the save. Ownership changes need root and therefore precede
            // becomeNobody.
            return kept() && ::chmod(ini.c_str(), 0444) == 0 &&
                   ::chown(ini.c_str(), kNobody, kNobody) == 0 &&
                   ::chown(dir.c_str(), kNobody, kNobody) == 0 && becomeNobody();
        case Setup::ReadOnlyFolderForAPlainUser:
            // The reverse of the case before: the user may write the file, but mode 0555 on the
            // folder allows no new entries.
            return kept() && ::chown(ini.c_str(), kNobody, kNobody) == 0 &&
                   ::chown(dir.c_str(), kNobody, kNobody) == 0 && ::chmod(dir.c_str(), 0555) == 0 &&
                   becomeNobody();
        case Setup::UnreadableFileForAPlainUser:
            // Mode 0200 lets the owner write but not read, so the save cannot learn the contents
            // it would have to keep.
            return kept() && ::chmod(ini.c_str(), 0200) == 0 &&
                   ::chown(ini.c_str(), kNobody, kNobody) == 0 &&
                   ::chown(dir.c_str(), kNobody, kNobody) == 0 && becomeNobody();
        case Setup::FolderInPlace:
            return ::mkdir(ini.c_str(), 0755) == 0;
        case Setup::FifoInPlace:
            return ::mkfifo(ini.c_str(), 0644) == 0;
        case Setup::DanglingLink:
            return ::symlink("gone.ini", ini.c_str()) == 0;
        case Setup::TooLarge:
            // truncate extends the file with zeros to one byte above the bound, without writing
            // all that data.
            return kept() && ::truncate(ini.c_str(), ProfileFile::kMaxFileBytes + 1) == 0;
        // The fault of these two lies in the path or the value that the test passes, so the folder
        // only needs an ordinary file.
        case Setup::MissingFolder:
        case Setup::LineBreakInValue:
            return kept();
    }
    return false;
}

class ReasonTable : public ::testing::TestWithParam<ReasonCase> {};

// The fault, the save and both snapshots all happen in the child, because the parent sees neither
// its mounts nor its rights. The parent only parses the report and compares it with the table.
TEST_P(ReasonTable, AFailedSaveSaysWhyAndLeavesTheFolderAsItWas) {
    const ReasonCase& c = GetParam();
    TempFolder dir;
    // The child reports "ERROR\nUNCHANGED\nMESSAGE": from inside its own mounts and identity.
    Pipe report;
    std::string given;
    const pid_t child = forkChild([&] {
        report.closeRead();
        if (!setUp(c.setup, dir.path())) return kChildCannot;
        std::string path = c.relative ? "option.ini" : dir.iniPath();
        if (c.setup == Setup::MissingFolder) path = dir.filePath("missing/option.ini");
        // The folder is entered after the setup. A working folder chosen earlier would still point
        // beneath the new mount, where the fault does not apply.
        if (c.relative && ::chdir(dir.path().c_str()) != 0) return kChildCannot;
        // Taken after the setup, so the traces of the fault itself do not count as changes.
        const std::string before = snapshot(dir.path());
        HostSettings settings;
        settings.hostIp = "10.9.8.7";
        settings.hostPort = c.setup == Setup::LineBreakInValue ? "12\n34" : "1234";
        const SaveResult result = settings.save(path);
        const bool unchanged = snapshot(dir.path()) == before;
        // The path is sent as well, between the flag and the message, so that the parent can put
        // it in place of "@". The message goes last and takes all that remains.
        const std::string text = std::to_string(static_cast<int>(result.error)) + "\n" +
                                 (unchanged ? "1" : "0") + "\n" + path + "\n" + result.message;
        return writeAll(report.write, text) ? kChildPassed : 1;
    });
    ASSERT_GT(child, 0);
    report.closeWrite();
    // The pipe is drained before the wait, so the child cannot get stuck writing while the parent
    // waits for it to end.
    const std::string text = readAll(report.read);
    const int rc = waitChild(child);
    if (rc == kChildCannot)
        GTEST_SKIP() << "cannot set this fault up here (a private mount namespace or user "
                        "nobody needs root or CAP_SYS_ADMIN)";
    ASSERT_EQ(rc, kChildPassed);
    // The three line breaks split the report. In "2\n1\n/d/option.ini\nM" they are at 1, 3 and 17,
    // so the path is the 13 characters from 4 on and the message starts at 18.
    const std::size_t a = text.find('\n');
    const std::size_t b = text.find('\n', a + 1);
    const std::size_t d = text.find('\n', b + 1);
    ASSERT_NE(d, std::string::npos) << text;
    const std::string path = text.substr(b + 1, d - b - 1);
    std::string expected = c.message;
    if (const std::size_t at = expected.find('@'); at != std::string::npos)
        expected.replace(at, 1, path);
    EXPECT_EQ(std::stoi(text.substr(0, a)), static_cast<int>(c.error));
    EXPECT_EQ(text.substr(d + 1), expected);
    EXPECT_EQ(text.substr(a + 1, 1), "1") << "the save changed the folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReasonTable, ::testing::ValuesIn(reasonCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reasons, ASuccessfulSaveHasNoReason) {
    TempFolder dir;
    const SaveResult result = HostSettings().save(dir.iniPath());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.error, SaveError::None);
    EXPECT_EQ(result.message, "");
}

// ---- Temporaries a dead writer left --------------------------------------------------------

struct StaleCase {
    const char* name;
    std::string file;  // "DEAD" stands for the pid of a writer that died
    bool removed;
};

std::ostream& operator<<(std::ostream& os, const StaleCase& c) {
    return os << c.name;
}

// Pid 1 stands for a live writer, as that process always runs. The names below it each differ from
// the temporaries of option.ini in one respect and must be left alone.
std::vector<StaleCase> staleCases() {
    // clang-format off
    return {
        {"OursOfADeadWriter", ".option.ini.DEAD.0.12345.tmp", true},
        {"OursOfADeadWriterLargeNumbers", ".option.ini.DEAD.4294967295.1000000006.tmp", true},
        {"OursOfALiveWriter", ".option.ini.1.0.12345.tmp", false},
        {"AnotherFilesOfADeadWriter", ".other.ini.DEAD.0.12345.tmp", false},
        {"NotOurNaming", ".option.ini.DEAD.tmp", false},
        {"NotOurNamingLetters", ".option.ini.DEAD.x.1.tmp", false},
        {"NotOurNamingOtherEnd", ".option.ini.DEAD.0.1.bak", false},
        {"NotHidden", "option.ini.DEAD.0.1.tmp", false},
    };
    // clang-format on
}

// Gives a pid that was real a moment ago. The wait is essential: an ended child that nobody has
// reaped still counts as an existing process.
pid_t deadPid() {
    const pid_t pid = forkChild([] { return 0; });
    waitChild(pid);
    return pid;
}

class StaleTable : public ::testing::TestWithParam<std::tuple<StaleCase, bool>> {};

// Puts one leftover beside the file, saves once and checks which names remain. Each leftover is
// tried with both kinds of temporaries, as the cleanup must not depend on how the new contents are
// written.
TEST_P(StaleTable, TheNextSaveRemovesTemporariesOfDeadWritersOnly) {
    const auto& [c, unnamed] = GetParam();
    TempFolder dir;
    ASSERT_TRUE(dir.writeFile("option.ini", kKept));
    std::string name = c.file;
    if (const std::size_t at = name.find("DEAD"); at != std::string::npos)
        name.replace(at, 4, std::to_string(deadPid()));
    ASSERT_TRUE(dir.writeFile(name, "half a file"));
    vex::savetesting::setUnnamedTemporaries(unnamed);
    const bool saved = HostSettings::saveAutoReconnect(true, dir.iniPath()).ok();
    // The switch was set in the test process itself, so it is put back before anything is checked,
    // or later tests would run with it.
    vex::savetesting::setUnnamedTemporaries(true);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(HostSettings::load(dir.iniPath()).autoReconnect);
    std::vector<std::string> expected{"option.ini"};
    if (!c.removed) expected.push_back(name);
    // Sorted because listing is: a name with a leading dot comes before option.ini, one that
    // starts with option.ini comes after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleTable,
                         ::testing::Combine(::testing::ValuesIn(staleCases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Unnamed"
                                                             : "_NamedWithoutOTmpfile");
                         });

// ---- What the folder sees during a save ----------------------------------------------------

struct EventsCase {
    const char* name;
    bool unnamedTemporaries;
    bool fileExists;
    bool writtenUnderAName;  // some name in the folder is written to, not only linked or moved
};

std::ostream& operator<<(std::ostream& os, const EventsCase& c) {
    return os << c.name;
}

class EventsTable : public ::testing::TestWithParam<EventsCase> {};

// Watches the folder during one save and sorts the events into names that appeared and names that
// were written to. The existing file is made before the watch starts, so its creation is not among
// the events.
TEST_P(EventsTable, ContentsGetANameOnlyWhenWhole) {
    const EventsCase& c = GetParam();
    TempFolder dir;
    if (c.fileExists) {
        ASSERT_TRUE(dir.writeFile("option.ini", kKept));
    }
    // Non-blocking, so that the read loop below ends when the queue is empty instead of waiting
    // for more events.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        ::inotify_add_watch(watch, dir.path().c_str(),
                            IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO),
        0);
    vex::savetesting::setUnnamedTemporaries(c.unnamedTemporaries);
    const bool saved = HostSettings().save(dir.iniPath()).ok();
    vex::savetesting::setUnnamedTemporaries(true);
    EXPECT_TRUE(saved);

    std::set<std::string> written;  // names whose file saw a write
    std::set<std::string> named;    // every name that appeared in the folder
    // The bytes are read through inotify_event pointers, so the buffer needs that type's
    // alignment.
    alignas(inotify_event) char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // An event about the folder itself carries no name and has length 0.
            if (e->len > 0) {
                // The kernel reports an unnamed file's events as "#INODE", a name no listing shows.
                if (e->name[0] != '#') named.insert(e->name);
                // Only a modification counts as a write. A link shows up as a creation and a
                // rename as a pair of moves, and neither touches the contents.
                if (e->name[0] != '#' && (e->mask & IN_MODIFY)) written.insert(e->name);
            }
            // Events vary in size: a fixed header followed by len bytes of padded name.
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(!written.empty(), c.writtenUnderAName);
    // Replacing a file needs a temporary name for the rename, so the single-name check applies
    // only when an unnamed file becomes a new option.ini.
    if (c.unnamedTemporaries && !c.fileExists) {
        EXPECT_EQ(named, std::set<std::string>{"option.ini"}) << "a new file is linked directly";
    }
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventsTable,
    ::testing::Values(EventsCase{"UnnamedReplacingAFile", true, true, false},
                      EventsCase{"UnnamedCreatingTheFile", true, false, false},
                      EventsCase{"NamedWithoutOTmpfileReplacingAFile", false, true, true},
                      EventsCase{"NamedWithoutOTmpfileCreatingTheFile", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
