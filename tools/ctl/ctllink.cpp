#include "tools/ctl/ctllink.h"

#include <arpa/inet.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "link/devicelink.h"
#include "link/namelookup.h"
#include "tools/common/counttext.h"

namespace vex::ctl {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the link when a phase overruns its time; closeLink also abandons a connection attempt
// in progress and wakes a send that waits for room.
class Watchdog {
public:
    Watchdog(DeviceSocket& link, Clock::time_point deadline)
        : m_thread([this, &link, deadline] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_wake.wait_until(lock, deadline, [this] { return m_stopped; })) return;
              m_fired = true;
              lock.unlock();
              link.closeLink();
          }) {}
    ~Watchdog() { stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True when the time ran out; the link is then closed.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_fired = false;
    std::thread m_thread;
};

std::string dottedText(std::uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string secondsText(double s) {
    std::ostringstream o;
    o << s << " s";
    return o.str();
}

// The connect's own error, when the link left one behind.
std::string connectReason(int error) {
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

}  // namespace

std::string sentCount(std::size_t sent, std::size_t total) {
    // The verb goes with the one command there was, or with the one that went out.
    return std::to_string(sent) + " of " + countText(total, "command", "commands") +
           (sent == 1 || total == 1 ? " was" : " were") + " sent";
}

namespace {

// Looks the host up and connects link, each bounded by the time-out, and starts its reader; 0,
// or 1 with the reason on err.
int connectLink(const LinkTarget& target, double timeoutSeconds, DeviceLink& link,
                std::ostream& err) {
    const std::string where = target.host + ":" + target.port;
    auto fail = [&](const std::string& reason) {
        err << "vex640ctl: cannot connect to " << where << ": " << reason << "\n";
        return 1;
    };
    const auto limit =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));

    if (DeviceSocket::parsePort(target.port) == 0)
        return fail("\"" + target.port +
                    "\" is neither a port number (1 to 65535) nor a known service");

    // The look-up first, bounded by the time-out: a resolver that hangs is walked away from.
    std::uint32_t address = kNoAddress;
    switch (lookUpHost(target.host, address, -1, Clock::now() + limit)) {
        case LookupResult::Found:
            break;
        case LookupResult::NotFound:
            return fail("cannot resolve host \"" + target.host + "\"");
        case LookupResult::Abandoned:
            return fail("timed out after " + secondsText(timeoutSeconds) + " looking up \"" +
                        target.host + "\"");
    }

    {
        Watchdog watchdog(link, Clock::now() + limit);
        errno = 0;
        const bool connected = link.openClient(dottedText(address), target.port);
        const int error = errno;
        if (watchdog.stop()) return fail("timed out after " + secondsText(timeoutSeconds));
        if (!connected) return fail(connectReason(error));
    }
    // As the panel does: a reader takes whatever the device answers, so that closing the link
    // does not reset it over unread data.
    link.startReader();
    return 0;
}

// The link as a sink whose every send has the time-out of its own.
class BoundedSink : public CommandSink {
public:
    BoundedSink(DeviceLink& link, double timeoutSeconds)
        : m_link(link),
          m_limit(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(timeoutSeconds))) {}
    int sendCommand(std::string_view command) override {
        Watchdog watchdog(m_link, Clock::now() + m_limit);
        return m_link.sendCommand(command);
    }

private:
    DeviceLink& m_link;
    Clock::duration m_limit;
};

}  // namespace

int withLink(const LinkTarget& target, double timeoutSeconds, std::ostream& err,
             const std::function<int(CommandSink& link)>& use) {
    DeviceLink link;
    if (const int status = connectLink(target, timeoutSeconds, link, err); status != 0)
        return status;
    BoundedSink sink(link, timeoutSeconds);
    const int status = use(sink);
    link.closeLink();
    return status;
}

int sendCommands(const LinkTarget& target, double timeoutSeconds,
                 const std::vector<std::string>& commands, bool quiet, std::ostream& out,
                 std::ostream& err) {
    const std::string where = target.host + ":" + target.port;
    const auto limit =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    DeviceLink link;
    if (const int status = connectLink(target, timeoutSeconds, link, err); status != 0)
        return status;

    int status = 0;
    {
        // A device that stops reading would hold a send without limit.
        Watchdog watchdog(link, Clock::now() + limit);
        std::size_t sent = 0;
        for (const std::string& command : commands) {
            const int n = link.sendCommand(command);
            if (n != static_cast<int>(command.size())) {
                const bool timedOut = watchdog.stop();
                const std::size_t wentOut = n > 0 ? static_cast<std::size_t>(n) : 0;
                err << "vex640ctl: sending \"" << command << "\" to " << where << " failed ("
                    << (timedOut ? "timed out after " + secondsText(timeoutSeconds) + ", " : "")
                    << wentOut << " of " << countText(command.size(), "byte", "bytes")
                    << " went out); " << sentCount(sent, commands.size()) << "\n";
                status = 1;
                break;
            }
            ++sent;
            if (!quiet) out << command << "\n" << std::flush;
        }
    }
    link.closeLink();
    return status;
}

}  // namespace vex::ctl
