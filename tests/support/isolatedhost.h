// A test host of its own: a network namespace reached from the test's namespace over a veth
// pair, with 198.18.N.1/24 on our side and 198.18.N.2/24 inside (N from 1 to 254, one per live
// IsolatedHost in the namespace, so tests may run side by side). Listening sockets and programs
// (`nsenter --net=PATH program`) run inside it; cut() makes it fall silent at once, as a device
// whose power or cable is gone: no FIN, no RST, no ACK, nothing at all answers any more.
//
// Needs root (as inside scripts/netns-run) and `ip` from iproute2; isValid() is false otherwise.
// The namespace is held by a child process that ends with this object, or with the test process.
// Qt-free and free of any test framework.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class IsolatedHost {
public:
    IsolatedHost();
    ~IsolatedHost();
    IsolatedHost(const IsolatedHost&) = delete;
    IsolatedHost& operator=(const IsolatedHost&) = delete;

    bool isValid() const { return m_valid; }
    // The host's address, e.g. "198.18.1.2".
    std::string address() const;
    // Our end of the link, e.g. "198.18.1.1".
    std::string localAddress() const;
    // Our end's interface name, e.g. "vxh1" (its counters show what went out).
    std::string localInterface() const { return m_ours; }
    // "/proc/<pid>/ns/net", for `nsenter --net=PATH program...`.
    std::string netnsPath() const;
    // A listening TCP socket (any address, port 0: one of the system's choosing) created inside
    // the host; the caller owns it. -1 on failure. boundPort, when given, gets the port.
    int listen(std::uint16_t port = 0, std::uint16_t* boundPort = nullptr);
    // From now on nothing answers: the host's end of the link goes down. Our end keeps its
    // address, route and neighbour entry, so what we send simply vanishes (no error, no ICMP).
    // False when the link could not be cut.
    bool cut();
    bool isCut() const { return m_cut; }

private:
    bool setUp();
    bool runIp(const std::string& arguments, bool inside) const;

    bool m_valid = false;
    bool m_cut = false;
    int m_slot = 0;      // N of 198.18.N.0/24
    int m_slotFd = -1;   // holds the slot: an abstract socket name, per network namespace
    pid_t m_pid = -1;    // the child that holds the namespace
    int m_lifeFd = -1;   // the child ends when this pipe end closes
    int m_netnsFd = -1;  // the namespace, for setns
    std::string m_ours;  // interface names
    std::string m_theirs;
};
