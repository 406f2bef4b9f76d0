/*
 * Floods a spawned simulator with commands from several clients at once and measures how it copes.
 * runFlood builds one Stream that every client sends, starts the process with its stdout on a
 * pipe, and lets a Reader thread count and check the lines while sender threads write to the
 * sockets. The main thread follows progress only through the Reader's atomic counters. It takes
 * memory figures from /proc while the child is alive, then stops it, joins the reader and copies
 * the results.
 */
#include "tests/sim/simflood.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <string_view>
#include <thread>

#include "tests/support/loopbackclient.h"
#include "tools/sim/simdecoder.h"
#include "tools/sim/simtext.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// VmRSS or VmHWM of a process in kB, -1 if unreadable.
long statusKb(pid_t pid, std::string_view field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// What one client sends: whole commands of the vocabulary in turn, up to the byte budget, and
// how each of them shows in the output (JSON string, or the padded text column).
struct Stream {
    std::string bytes;
    std::vector<std::string> json;
    std::vector<std::string> text;
    explicit Stream(std::size_t budget) {
        const auto entries = vex::sim::SimDecoder::instance().entries();
        for (std::size_t i = 0;; i = (i + 1) % entries.size()) {
            const std::string_view command = entries[i].text;
            // Stops at the first command that does not fit, so the stream never ends in half a
            // command. The entry list must not be empty.
            if (bytes.size() + command.size() > budget) break;
            bytes += command;
            const std::string shown = vex::sim::escapeBytes(command);
            std::string quoted;
            vex::appendJsonString(quoted, shown);
            json.push_back(quoted + ',');
            std::string column = shown;
            // A 3-character command gets 5 blanks here and 2 more below; one of 12 characters gets
            // just the 2.
            if (column.size() < 8) column.resize(8, ' ');
            text.push_back(column + "  ");
        }
    }
};

// Reads the simulator's stdout to its end: counts lines and checks that each client's commands
// come out in the order that client sent them.
class Reader {
public:
    // Keeps a reference to the stream, which must outlive the reader. With 3 clients m_next has
    // slots 0 to 3, so client numbers 1 to 3 index it directly.
    Reader(int fd, bool json, const Stream& stream, int clients)
        : m_fd(fd), m_json(json), m_stream(stream), m_next(static_cast<std::size_t>(clients) + 1) {}

    void run() {
        std::vector<char> buf(std::size_t{1} << 20);
        for (;;) {
            // Zero means no pause. While this sleeps nobody empties the pipe, so the simulator's
            // writes to stdout can back up. A read already under way still finishes first.
            const auto pause = m_pauseUntil.load();
            if (pause && Clock::now().time_since_epoch().count() < pause) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const ssize_t n = ::read(m_fd, buf.data(), buf.size());
            if (n < 0 && errno == EINTR) continue;
            // Zero is end of file, which comes once no process holds the write end any more.
            if (n <= 0) break;
            std::string_view rest(buf.data(), static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos;) {
                // A line that lies whole in the buffer is passed on without a copy; only one split
                // between reads is put together in m_partial.
                if (m_partial.empty()) {
                    line(rest.substr(0, nl));
                } else {
                    m_partial.append(rest.substr(0, nl));
                    line(m_partial);
                    m_partial.clear();
                }
                rest.remove_prefix(nl + 1);
            }
            m_partial.append(rest);
        }
        ended = true;
    }
    void pauseUntil(Clock::time_point t) { m_pauseUntil = t.time_since_epoch().count(); }

    std::atomic<std::uint64_t> lines{0}, commandLines{0}, connected{0}, disconnected{0};
    std::atomic<bool> ended{false};
    std::string outOfOrder;  // written by the reader thread only; read after it ended

private:
    void line(std::string_view l) {
        ++lines;
        // JSON: {"time":"HH:MM:SS.mmm","event":"NAME",...; text: "HH:MM:SS.mmm  ..."
        constexpr std::size_t kAfterTime = 12;
        if (m_json) {
            // The event name is sought only near the start, so text inside a command cannot pass
            // for one. The longest, "disconnected", ends at character 45: 23 for the brace, time
            // and comma, 22 for the event.
            const std::string_view head = l.substr(0, 48);
            if (head.find("\"event\":\"command\"") != std::string_view::npos)
                return command(l, "\"client\":", ",\"string\":", m_stream.json);
            if (head.find("\"event\":\"connected\"") != std::string_view::npos) ++connected;
            if (head.find("\"event\":\"disconnected\"") != std::string_view::npos) ++disconnected;
            return;
        }
        const std::string_view body = l.size() > kAfterTime ? l.substr(kAfterTime) : "";
        if (body.starts_with("  client ")) return command(l, "  client ", "  ", m_stream.text);
        if (body.starts_with("  -- client ")) {
            if (body.find(") connected from ") != std::string_view::npos) ++connected;
            if (body.find(") disconnected: ") != std::string_view::npos) ++disconnected;
        }
    }

    // The client number follows `numberKey`; the command, shown as `shown` has it, follows
    // `stringKey` after the number.
    void command(std::string_view l, std::string_view numberKey, std::string_view stringKey,
                 const std::vector<std::string>& shown) {
        // Counted before the early return, so runFlood's wait for all commands can still finish
        // after a mismatch. Only the first bad line is kept.
        ++commandLines;
        if (!outOfOrder.empty()) return;
        const std::size_t at = l.find(numberKey);
        std::size_t client = 0;
        // Without the key, p is the end of the line and the comparison below fails.
        std::size_t p = at == std::string_view::npos ? l.size() : at + numberKey.size();
        for (; p < l.size() && l[p] >= '0' && l[p] <= '9'; ++p) client = client * 10 + (l[p] - '0');
        // The fifth line of client 2 is compared with shown[4]. An unknown client number, or more
        // lines than were sent, leads to "?" instead of a command.
        const std::size_t index = client < m_next.size() ? m_next[client]++ : shown.size();
        const std::string_view want = index < shown.size() ? shown[index] : std::string_view("?");
        // The order matters: only when stringKey matched is the second substr sure to start within
        // the line.
        if (l.substr(p, stringKey.size()) != stringKey ||
            l.substr(p + stringKey.size(), want.size()) != want)
            outOfOrder = std::string(l);
    }

    int m_fd;
    bool m_json;
    const Stream& m_stream;
    std::vector<std::size_t> m_next;  // by client number: the index of its next command
    std::string m_partial;
    std::atomic<Clock::rep> m_pauseUntil{0};
};

template <class F>
bool waitUntil(Clock::time_point deadline, F&& done) {
    // The condition is tested before the clock, so one that already holds succeeds even past the
    // deadline.
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

}  // namespace

FloodResult runFlood(const FloodOptions& o) {
    FloodResult r;
    // One deadline shared by startup, connecting and printing; each wait gets what the earlier
    // ones left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(o.limitMs);
    const Stream stream(o.bytesPerClient);
    r.commandsSent = stream.json.size() * static_cast<std::uint64_t>(o.clients);

    char dirTemplate[] = "/tmp/vex640-sim-flood.XXXXXX";
    const char* dir = ::mkdtemp(dirTemplate);
    if (!dir) return r.error = "mkdtemp failed", r;
    const std::string portFile = std::string(dir) + "/port";

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child except for the dup2 copy on its stdout.
    // The parent must close its own write end too, or the reader would never see end of file.
    if (::pipe2(out, O_CLOEXEC) != 0) return r.error = "pipe failed", r;
    std::vector<std::string> args{o.binary, "--listen", "127.0.0.1:0", "--port-file", portFile};
    args.insert(args.end(), o.extra.begin(), o.extra.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, o.binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return r.error = "cannot start " + o.binary, r;
    }

    bool json = false;
    for (const std::string& a : o.extra) json = json || a == "--json";
    Reader reader(out[0], json, stream, o.clients);
    // Started before the first wait, as the waits below depend on its counters.
    std::thread reading([&] { reader.run(); });

    int port = 0;
    waitUntil(deadline, [&] {
        std::ifstream in(portFile);
        return static_cast<bool>(in >> port) || reader.ended;
    });
    std::vector<int> fds;
    if (port <= 0 || !waitUntil(deadline, [&] { return reader.lines >= 1 || reader.ended; }))
        r.error = "the simulator did not start listening";
    if (r.error.empty()) {
        // Taken before any client connects, as the baseline for the later figures.
        r.idleRssKb = statusKb(pid, "VmRSS");
        for (int i = 0; i < o.clients; ++i) {
            const int fd = connectLoopback(port);
            if (fd < 0) {
                r.error = "connect failed";
                break;
            }
            // A simulator that stops reading makes a send give up instead of hanging.
            const timeval limit{o.limitMs / 1000, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            fds.push_back(fd);
        }
    }
    const auto everyone = static_cast<std::uint64_t>(o.clients);
    if (r.error.empty() && !waitUntil(deadline, [&] { return reader.connected >= everyone; }))
        r.error = "not every client was reported connected";

    // Holds all senders back until the start time is taken and any reader pause is set, so they
    // begin together and thread creation is not timed.
    std::latch go(1);
    std::vector<std::thread> senders;
    // Runs after an error as well: the senders are what closes the sockets opened so far.
    for (int fd : fds)
        senders.emplace_back([&, fd] {
            go.wait();
            std::string_view rest = stream.bytes;
            while (!rest.empty()) {
                const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                // An error or a send timeout ends this client early; the missing commands then
                // show in the reader's counts.
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(fd);
        });
    const auto started = Clock::now();
    if (o.readerPauseMs > 0)
        reader.pauseUntil(started + std::chrono::milliseconds(o.readerPauseMs));
    go.count_down();
    for (std::thread& t : senders) t.join();

    if (r.error.empty()) {
        // With 4 clients, 1000 commands each and 2 lines per command, 4000 command lines and at
        // least 8000 lines in all are awaited. The end of the output also ends the wait.
        const std::uint64_t lines = r.commandsSent * static_cast<std::uint64_t>(o.linesPerCommand);
        if (!waitUntil(deadline, [&] {
                return (reader.disconnected >= everyone && reader.commandLines >= r.commandsSent &&
                        reader.lines >= lines) ||
                       reader.ended;
            }))
            r.error = "not every command and disconnection was printed in time";
        r.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        // Must be read before the process is stopped, since its status file loses these values
        // with it. VmHWM is the peak, VmRSS the present size.
        r.peakRssKb = statusKb(pid, "VmHWM");
        r.afterRssKb = statusKb(pid, "VmRSS");
    }

    ::kill(pid, SIGTERM);
    int status = 0;
    // Has its own 5 seconds, so a run that used up the deadline still gets a chance to exit by
    // itself. waitpid returns 0 while the child runs.
    const auto reaped =
        waitUntil(Clock::now() + 5s, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // Comes after the child is reaped, when its end of the pipe is closed and the reader can drain
    // the rest and finish. outOfOrder is not atomic and may be read only after this.
    reading.join();
    ::close(out[0]);
    // Death by a signal gives -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.lines = reader.lines;
    r.commandLines = reader.commandLines;
    r.connected = reader.connected;
    r.disconnected = reader.disconnected;
    r.outOfOrder = reader.outOfOrder;
    // The file goes first because rmdir removes only an empty directory.
    std::remove(portFile.c_str());
    ::rmdir(dir);
    return r;
}
