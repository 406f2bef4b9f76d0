// A loopback port where connects are refused. Qt-free.
#pragma once

#include <cstdint>
#include <string>

// A port on 127.0.0.1 with no listener. A socket bound to it (never listening) is held for the
// life of the process, so no other socket can take the port: a connect to it is always
// refused. Every call gives the same port.
std::uint16_t refusedPort();

inline std::string refusedPortText() {
    return std::to_string(refusedPort());
}
