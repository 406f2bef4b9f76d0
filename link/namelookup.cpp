#include "link/namelookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

namespace vex {
namespace {

using Clock = std::chrono::steady_clock;

// The resolver's answer, without waiting limits.
std::uint32_t resolveNow(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return kNoAddress;
    const std::uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
    return address;
}

LookupResult resultFor(std::uint32_t address) {
    return address == kNoAddress ? LookupResult::NotFound : LookupResult::Found;
}

// What the look-up thread and the waiter share; the thread keeps its share, so the waiter can
// leave first.
struct Lookup {
    std::string name;
    std::atomic<std::uint32_t> address{kNoAddress};
    int doneFd = -1;
    ~Lookup() {
        if (doneFd >= 0) ::close(doneFd);
    }
};

// Milliseconds for poll until deadline, rounded up so the wait never ends early (-1: none).
int pollTimeout(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return -1;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // One poll waits at most an hour; the caller's loop waits again.
    constexpr std::chrono::milliseconds kLongest = std::chrono::hours(1);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    return static_cast<int>(std::min(ms, kLongest).count());
}

}  // namespace

LookupResult lookUpHost(const std::string& name, std::uint32_t& address, int cancelFd,
                        Clock::time_point deadline) {
    address = kNoAddress;
    if (name.empty() || std::string_view(name).find('\0') != std::string_view::npos)
        return LookupResult::NotFound;
    in_addr numeric{};
    if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1) {
        address = ntohl(numeric.s_addr);
        return LookupResult::Found;
    }

    auto lookup = std::make_shared<Lookup>();
    lookup->name = name;
    lookup->doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread worker;
    if (lookup->doneFd >= 0) {
        try {
            worker = std::thread([lookup] {
                lookup->address.store(resolveNow(lookup->name));
                const std::uint64_t one = 1;
                while (::write(lookup->doneFd, &one, sizeof one) < 0 && errno == EINTR) {
                }
            });
        } catch (const std::system_error&) {
        }
    }
    if (!worker.joinable()) {
        // No thread to be had: look up in place rather than not at all.
        address = resolveNow(name);
        return resultFor(address);
    }

    pollfd fds[2] = {{lookup->doneFd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, pollTimeout(deadline));
        if (n < 0 && errno == EINTR) continue;
        const bool cancelled = n < 0 || (cancelFd >= 0 && fds[1].revents != 0);
        if (cancelled || (n == 0 && Clock::now() >= deadline)) {
            // The look-up ends on its own; its thread keeps the shared record alive.
            worker.detach();
            return LookupResult::Abandoned;
        }
        if (fds[0].revents != 0) break;
    }
    worker.join();
    address = lookup->address.load();
    return resultFor(address);
}

}  // namespace vex
