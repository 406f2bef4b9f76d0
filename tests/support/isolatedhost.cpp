#include "tests/support/isolatedhost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr int kFirstSlot = 1;  // 198.18.0.0/24 belongs to scripts/netns-run's silent host
constexpr int kLastSlot = 254;

// Takes slot N for this process: an abstract unix socket name lives in the network namespace,
// so two hosts in one namespace never share a subnet, and the name goes when the process does.
int takeSlot(int& slot) {
    for (int n = kFirstSlot; n <= kLastSlot; ++n) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "vex-isolated-host-" + std::to_string(n);
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            slot = n;
            return fd;
        }
        ::close(fd);
        if (errno != EADDRINUSE) return -1;
    }
    return -1;
}

const char* ipProgram() {
    static const char* const kPlaces[] = {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"};
    for (const char* p : kPlaces) {
        if (::access(p, X_OK) == 0) return p;
    }
    return nullptr;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string mac(int slot, int end) {
    char text[32];
    std::snprintf(text, sizeof text, "02:00:00:18:%02x:%02x", slot, end);
    return text;
}

}  // namespace

IsolatedHost::IsolatedHost() {
    m_valid = setUp();
}

IsolatedHost::~IsolatedHost() {
    // Deleting our end deletes the pair at once, even while sockets still hold the namespace.
    if (m_valid) runIp("link del " + m_ours, false);
    if (m_lifeFd >= 0) ::close(m_lifeFd);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_netnsFd >= 0) ::close(m_netnsFd);
    if (m_slotFd >= 0) ::close(m_slotFd);
}

bool IsolatedHost::setUp() {
    if (::geteuid() != 0 || ipProgram() == nullptr) return false;
    m_slotFd = takeSlot(m_slot);
    if (m_slotFd < 0) return false;
    m_ours = "vxh" + std::to_string(m_slot);
    m_theirs = m_ours + "p";

    // The child: a network namespace of its own, held until the life pipe closes.
    int life[2];
    int ready[2];
    if (::pipe2(life, O_CLOEXEC) != 0) return false;
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        ::close(life[0]);
        ::close(life[1]);
        return false;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        // Only system calls from here: the parent may run other threads.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != life[0] && fd != ready[1]) ::close(fd);
        }
        const char ok = ::unshare(CLONE_NEWNET) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::close(ready[1]);
        char c;
        while (::read(life[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(life[0]);
    ::close(ready[1]);
    m_lifeFd = life[1];
    char ok = '0';
    if (m_pid > 0) {
        while (::read(ready[0], &ok, 1) < 0 && errno == EINTR) {
        }
    }
    ::close(ready[0]);
    if (m_pid < 0 || ok != '1') return false;
    m_netnsFd = ::open(netnsPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (m_netnsFd < 0) return false;

    const std::string prefix = "198.18." + std::to_string(m_slot) + ".";
    // A pair left over from an earlier host of this slot whose sockets lived on.
    runIp("link del " + m_ours, false);
    const bool made =
        runIp("link add " + m_ours + " address " + mac(m_slot, 1) + " type veth peer name " +
                  m_theirs + " address " + mac(m_slot, 2) + " netns " + std::to_string(m_pid),
              false) &&
        runIp("addr add " + prefix + "1/24 dev " + m_ours, false) &&
        runIp("addr add " + prefix + "2/24 dev " + m_theirs, true);
    if (!made) return false;
    // No IPv6 link-local address: nothing but our own traffic on the link.
    runIp("link set " + m_ours + " addrgenmode none", false);
    runIp("link set " + m_theirs + " addrgenmode none", true);
    // Permanent neighbours: no ARP at all, and no neighbour failure once the host is cut (that
    // would report "host unreachable" instead of the silence of a dead device).
    return runIp("link set lo up", true) && runIp("link set " + m_theirs + " up", true) &&
           runIp("link set " + m_ours + " up", false) &&
           runIp("neigh replace " + prefix + "2 lladdr " + mac(m_slot, 2) + " dev " + m_ours +
                     " nud permanent",
                 false) &&
           runIp("neigh replace " + prefix + "1 lladdr " + mac(m_slot, 1) + " dev " + m_theirs +
                     " nud permanent",
                 true);
}

bool IsolatedHost::runIp(const std::string& arguments, bool inside) const {
    const char* program = ipProgram();
    if (program == nullptr || (inside && m_netnsFd < 0)) return false;
    std::vector<std::string> args = words(arguments);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int nsFd = inside ? m_netnsFd : -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (nsFd >= 0 && ::setns(nsFd, CLONE_NEWNET) != 0) ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(program, argv.data());
        ::_exit(127);
    }
    if (pid < 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string IsolatedHost::address() const {
    return "198.18." + std::to_string(m_slot) + ".2";
}

std::string IsolatedHost::localAddress() const {
    return "198.18." + std::to_string(m_slot) + ".1";
}

std::string IsolatedHost::netnsPath() const {
    return "/proc/" + std::to_string(m_pid) + "/ns/net";
}

int IsolatedHost::listen(std::uint16_t port, std::uint16_t* boundPort) {
    if (!m_valid) return -1;
    int result = -1;
    std::uint16_t bound = 0;
    // A socket stays in the namespace it was made in: make it on a thread that moved there.
    std::thread maker([&] {
        if (::setns(m_netnsFd, CLONE_NEWNET) != 0) return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return;
        }
        bound = ntohs(address.sin_port);
        result = fd;
    });
    maker.join();
    if (boundPort != nullptr) *boundPort = bound;
    return result;
}

bool IsolatedHost::cut() {
    if (!m_valid) return false;
    if (!m_cut) m_cut = runIp("link set " + m_theirs + " down", true);
    return m_cut;
}
