// The simulator's printer on a real pipe: the pending text goes out at the cap without waiting
// for the end of the server's turn, and every line arrives, in order, when the reader is late,
// when the pipe is non-blocking, and when signals interrupt a blocked write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/simdecoder.h"
#include "tools/sim/simoutput.h"

namespace vex::sim {
namespace {

using namespace std::chrono_literals;

// The commands of the vocabulary in turn, as many as `count`.
std::vector<std::string> commands(std::size_t count) {
    const auto entries = SimDecoder::instance().entries();
    std::vector<std::string> out;
    for (std::size_t i = 0; out.size() < count; ++i)
        out.emplace_back(entries[i % entries.size()].text);
    return out;
}

// Prints one command event for each of `sent`, as the server would, without a Batch.
void printCommands(SimOutput& printer, SimState& state, const std::vector<std::string>& sent) {
    for (const std::string& c : sent) {
        const Decoded d = SimDecoder::instance().decode(c);
        state.apply(ChunkKind::Complete, c, d);
        printer.onEvent(Event(ChunkKind::Complete, c, d, ClientId{1, 50000, "127.0.0.1:50000"}),
                        state);
    }
}

// Everything a pipe's read end gives until its write end is closed.
std::string readAll(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    return out;
}

// The "string" of each JSON command line, in order.
std::vector<std::string> shownStrings(const std::string& out) {
    std::vector<std::string> shown;
    const std::string key = ",\"string\":\"";
    for (std::size_t at = 0; (at = out.find(key, at)) != std::string::npos;) {
        at += key.size();
        shown.push_back(out.substr(at, out.find('"', at) - at));
    }
    return shown;
}

void onSignal(int) {}

struct SlowReaderRow {
    const char* name;
    bool nonBlocking;   // the write end in O_NONBLOCK, as a parent may leave it
    int readerDelayMs;  // the reader starts this late
    int signals;        // SIGUSR1s sent to the writing thread meanwhile, without SA_RESTART
};

void PrintTo(const SlowReaderRow& row, std::ostream* os) {
    *os << row.name;
}

class SlowReader : public testing::TestWithParam<SlowReaderRow> {};

TEST_P(SlowReader, EveryLineArrivesInOrder) {
    const SlowReaderRow& row = GetParam();
    struct sigaction sa {};
    struct sigaction old {};
    sa.sa_handler = onSignal;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGUSR1, &sa, &old);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    if (row.nonBlocking) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    std::FILE* out = ::fdopen(fds[1], "w");
    ASSERT_NE(out, nullptr);

    // About 4 MB of JSON lines, many times what the pipe holds.
    const std::vector<std::string> sent = commands(4000);
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(row.readerDelayMs));
        received = readAll(fds[0]);
    });
    std::atomic<bool> done{false};
    const pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        for (int i = 0; i < row.signals && !done; ++i) {
            std::this_thread::sleep_for(5ms);
            pthread_kill(writer, SIGUSR1);
        }
    });
    {
        SimOutput printer({.json = true}, out);
        SimState state;
        printCommands(printer, state, sent);
        printer.onEvent({EventKind::Batch, {}}, state);
    }
    done = true;
    interrupter.join();
    std::fclose(out);
    reader.join();
    ::close(fds[0]);
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_EQ(std::count(received.begin(), received.end(), '\n'),
              static_cast<std::ptrdiff_t>(sent.size()));
    EXPECT_EQ(shownStrings(received), sent);
}

INSTANTIATE_TEST_SUITE_P(
    SimOutput, SlowReader,
    testing::Values(SlowReaderRow{"ReaderKeepsUp", false, 0, 0},
                    SlowReaderRow{"ReaderLate", false, 200, 0},
                    SlowReaderRow{"NonBlockingPipeReaderLate", true, 200, 0},
                    SlowReaderRow{"SignalsWhileTheWriteWaits", false, 200, 20}),
    [](const testing::TestParamInfo<SlowReaderRow>& info) { return std::string(info.param.name); });

TEST(SimOutput, PendingTextGoesOutAtTheCapBeforeTheTurnEnds) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const auto written = [&] {
        std::fflush(out);
        return static_cast<std::size_t>(::lseek(fileno(out), 0, SEEK_END));
    };
    SimOutput printer({.json = true}, out);
    SimState state;
    // About 4 MB of lines in one turn of the server's loop.
    printCommands(printer, state, commands(4000));
    const std::size_t beforeBatch = written();
    printer.onEvent({EventKind::Batch, {}}, state);
    const std::size_t afterBatch = written();
    std::fclose(out);
    EXPECT_GT(afterBatch, 10 * SimOutput::kFlushAt);
    // What was still pending at the end of the turn: under the cap plus one line.
    EXPECT_LT(afterBatch - beforeBatch, SimOutput::kFlushAt + 4096);
}

}  // namespace
}  // namespace vex::sim
