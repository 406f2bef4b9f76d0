// The simulator's receive path (recv, split at "!", decode, apply to the device model) against a
// bare recv loop over the same bytes on the same kind of loopback connection.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/simparser.h"
#include "tools/sim/simstate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every command of the vocabulary, repeated to about 8 MB.
struct Stream {
    std::string bytes;
    std::size_t commands = 0;
    Stream() {
        const auto entries = vex::sim::SimDecoder::instance().entries();
        while (bytes.size() < 8u << 20)
            for (const auto& e : entries) {
                bytes += e.text;
                ++commands;
            }
    }
};

const Stream& theStream() {
    static const Stream s;
    return s;
}

int listenFd = -1;
int listenPort = 0;

// One transfer of the stream: a sender thread connects and writes it all, then closes; the
// receiver runs `consume` on each read. Returns the receiving time.
template <class F>
double transfer(F&& consume) {
    const std::string& data = theStream().bytes;
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(listenPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            std::size_t off = 0;
            while (off < data.size()) {
                const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    });
    const int fd = ::accept(listenFd, nullptr, nullptr);
    static char buf[64 * 1024];
    const auto start = Clock::now();
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        consume(buf, static_cast<std::size_t>(n));
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    sender.join();
    return secs;
}

double bestBare = std::numeric_limits<double>::max();
double bestDecode = std::numeric_limits<double>::max();

void BM_BareRecv(benchmark::State& state) {
    std::size_t total = 0;
    for (auto _ : state) {
        std::size_t got = 0;
        const double t = transfer([&](const char*, std::size_t n) { got += n; });
        benchmark::DoNotOptimize(got);
        if (got == theStream().bytes.size()) bestBare = std::min(bestBare, t);
        total += got;
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_SimDecode(benchmark::State& state) {
    const vex::sim::SimDecoder& decoder = vex::sim::SimDecoder::instance();
    std::size_t known = 0;
    for (auto _ : state) {
        vex::sim::SimParser parser;
        vex::sim::SimState device;
        std::size_t commands = 0;
        const double t = transfer([&](const char* p, std::size_t n) {
            parser.feed(p, n, [&](vex::sim::ChunkKind k, std::string_view chunk) {
                const vex::sim::Decoded d = decoder.decode(chunk);
                device.apply(k, chunk, d);
                ++commands;
            });
        });
        benchmark::DoNotOptimize(device.counters.known);
        if (commands == theStream().commands && device.counters.known == commands)
            bestDecode = std::min(bestDecode, t);
        known += device.counters.known;
        state.SetIterationTime(t);
    }
    state.counters["commands_per_second"] =
        benchmark::Counter(static_cast<double>(known), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BareRecv)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SimDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd, 4) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("bench_sim_decode: loopback listener");
        return 1;
    }
    listenPort = ntohs(a.sin_port);
    theStream();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(listenFd);
    if (bestBare == std::numeric_limits<double>::max() ||
        bestDecode == std::numeric_limits<double>::max()) {
        std::printf("bench_sim_decode: a transfer was incomplete\n");
        return 1;
    }
    const double rate = theStream().commands / bestDecode;
    // Ratio: time to receive and decode the stream over the time to only receive it (best runs;
    // lower is better). Target: the largest such ratio at which decoding still reaches
    // 1,000,000 commands per second with this run's bare receive speed.
    const double target = (theStream().commands / bestBare) / 1e6;
    std::printf("rate sim_decode_commands_per_second %.0f target 1000000\n", rate);
    std::printf("ratio sim_decode %.2f target %.1f\n", bestDecode / bestBare, target);
    return 0;
}
