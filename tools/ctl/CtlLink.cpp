#include "CtlLink.h"

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "link/SendCommand.h"
#include "link/SocketManager.h"

namespace vex::ctl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;

// Closes the link when a phase overruns its time; CloseLink also abandons a connection attempt
// in progress and wakes a send that waits for room.
class Watchdog {
public:
    Watchdog(CSocketComm& link, Clock::time_point deadline)
        : thread_([this, &link, deadline] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (wake_.wait_until(lock, deadline, [this] { return stopped_; })) return;
              fired_ = true;
              lock.unlock();
              link.CloseLink();
          }) {}
    ~Watchdog() { Stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True when the time ran out; the link is then closed.
    bool Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// A name look-up that the run can walk away from at its deadline: the thread owns its share.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::uint32_t address = kNoAddress;
};

enum class Resolve { Ok, Unresolved, TimedOut };

Resolve ResolveBefore(const std::string& host, Clock::time_point deadline, std::string& dotted) {
    in_addr numeric{};
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        dotted = host;
        return Resolve::Ok;
    }
    auto lookup = std::make_shared<Lookup>();
    std::thread worker([lookup, host] {
        const std::uint32_t address = CSocketComm::ResolveHost(host);
        {
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->address = address;
            lookup->finished = true;
        }
        lookup->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        lock.unlock();
        worker.detach();
        return Resolve::TimedOut;
    }
    const std::uint32_t address = lookup->address;
    lock.unlock();
    worker.join();
    if (address == kNoAddress) return Resolve::Unresolved;
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    dotted = text;
    return Resolve::Ok;
}

std::string Seconds(double s) {
    std::ostringstream o;
    o << s << " s";
    return o.str();
}

// The connect's own error, when the link left one behind.
std::string ConnectReason(int error) {
    switch (error) {
        case ECONNREFUSED:
            return "connection refused";
        case ENETUNREACH:
            return "network unreachable";
        case EHOSTUNREACH:
            return "host unreachable";
        case ETIMEDOUT:
            return "timed out";
        case EADDRNOTAVAIL:
            return "address not available";
        default:
            // The attempt was started and failed later: the device's host refused it or is not
            // reachable (the link keeps no finer reason).
            return "connection refused or host unreachable";
    }
}

// Makes this run's link the process's device link, and puts back the one before.
class DeviceLinkScope {
public:
    explicit DeviceLinkScope(CSocketManager* link) : previous_(g_pDeviceLink) {
        g_pDeviceLink = link;
    }
    ~DeviceLinkScope() { g_pDeviceLink = previous_; }
    DeviceLinkScope(const DeviceLinkScope&) = delete;
    DeviceLinkScope& operator=(const DeviceLinkScope&) = delete;

private:
    CSocketManager* previous_;
};

}  // namespace

int SendCommands(const LinkTarget& target, double timeoutSeconds,
                 const std::vector<std::string>& commands, bool quiet, std::ostream& out,
                 std::ostream& err) {
    const std::string where = target.host + ":" + target.port;
    auto fail = [&](const std::string& reason) {
        err << "vex640ctl: cannot connect to " << where << ": " << reason << "\n";
        return 1;
    };
    const auto limit =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));

    if (CSocketComm::ParsePort(target.port) == 0)
        return fail("\"" + target.port +
                    "\" is neither a port number (1 to 65535) nor a known service");

    std::string dotted;
    switch (ResolveBefore(target.host, Clock::now() + limit, dotted)) {
        case Resolve::Ok:
            break;
        case Resolve::Unresolved:
            return fail("cannot resolve host \"" + target.host + "\"");
        case Resolve::TimedOut:
            return fail("timed out after " + Seconds(timeoutSeconds) + " looking up \"" +
                        target.host + "\"");
    }

    CSocketManager link;
    DeviceLinkScope scope(&link);
    {
        Watchdog watchdog(link, Clock::now() + limit);
        errno = 0;
        const bool connected = link.OpenClient(dotted, target.port);
        const int error = errno;
        if (watchdog.Stop()) return fail("timed out after " + Seconds(timeoutSeconds));
        if (!connected) return fail(ConnectReason(error));
    }
    // As the panel does: a reader takes whatever the device answers, so that closing the link
    // does not reset it over unread data.
    link.StartReader();

    int status = 0;
    {
        // A device that stops reading would hold a send without limit.
        Watchdog watchdog(link, Clock::now() + limit);
        std::size_t sent = 0;
        for (const std::string& command : commands) {
            const std::u16string wide(command.begin(), command.end());
            const int n = SendCommandCounted(wide);
            if (n != static_cast<int>(command.size())) {
                const bool timedOut = watchdog.Stop();
                err << "vex640ctl: sending \"" << command << "\" to " << where << " failed ("
                    << (timedOut ? "timed out after " + Seconds(timeoutSeconds) + ", " : "")
                    << (n > 0 ? n : 0) << " of " << command.size() << " bytes went out); " << sent
                    << " of " << commands.size() << " commands were sent\n";
                status = 1;
                break;
            }
            ++sent;
            if (!quiet) out << command << "\n" << std::flush;
        }
    }
    link.CloseLink();
    return status;
}

}  // namespace vex::ctl
