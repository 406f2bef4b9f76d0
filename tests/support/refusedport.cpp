/*
 * Binds one socket to a loopback port the system picks, never listens on it and hands out that
 * port's number; a failure at any step gives 0 instead.
 */
#include "tests/support/refusedport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::uint16_t refusedPort() {
    // The lambda runs once, on the first call, even when several threads call together; a 0 from a
    // failure is kept as well.
    static const std::uint16_t port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0) return std::uint16_t{0};
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return std::uint16_t{0};
        }
        // fd stays open on purpose: it keeps the port taken and refusing.
        return static_cast<std::uint16_t>(ntohs(address.sin_port));
    }();
    return port;
}
