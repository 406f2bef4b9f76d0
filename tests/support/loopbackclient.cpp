/*
 * Opens one IPv4 TCP connection to the loopback address and hands the descriptor to the caller,
 * who must close it.
 */
#include "tests/support/loopbackclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

int connectLoopback(int port, int* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error != nullptr) *error = errno;
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // Saved before the close, which may itself overwrite errno.
        if (error != nullptr) *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}
