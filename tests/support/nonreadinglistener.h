// A device that stopped reading: a listener on 127.0.0.1 that never accepts. The kernel still
// completes connections and queues what arrives until the buffers are full. Qt-free.
#pragma once

#include <cstdint>
#include <string>

class NonReadingListener {
public:
    NonReadingListener();
    ~NonReadingListener();
    NonReadingListener(const NonReadingListener&) = delete;
    NonReadingListener& operator=(const NonReadingListener&) = delete;

    bool isListening() const { return m_port != 0; }
    std::uint16_t port() const { return m_port; }
    std::string portText() const { return std::to_string(m_port); }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};
