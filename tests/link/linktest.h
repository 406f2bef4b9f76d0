// Shared pieces of the link tests: skips for what needs scripts/netns-run, a clock, and a device
// link that records what its reader delivered.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/devicelink.h"
#include "tests/support/testnetwork.h"

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

inline long long msSince(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

// Name look-ups and the silent host are used only inside the private network namespace.
#define REQUIRE_NETNS()                                                                  \
    do {                                                                                 \
        if (!insidePrivateNetwork())                                                     \
            GTEST_SKIP() << "needs scripts/netns-run (name look-ups, silent test host)"; \
    } while (0)

#define REQUIRE_SILENT_HOST(var)          \
    REQUIRE_NETNS();                      \
    const std::string var = silentHost(); \
    if (var.empty()) GTEST_SKIP() << "VEX_SILENT_HOST unset"

// The device link with a record of what its reader delivered.
class RecordingLink : public vex::DeviceLink {
public:
    ~RecordingLink() override { closeLink(); }

    std::vector<std::string> blocks() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_blocks;
    }
    // How often the reader reported the link lost.
    int linkLostCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return static_cast<int>(m_lostReasons.size());
    }
    // The reasons reported, in order.
    std::vector<vex::LinkError> lostReasons() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lostReasons;
    }
    bool waitForBytes(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, timeout, [&] {
            std::size_t got = 0;
            for (const auto& b : m_blocks) got += b.size();
            return got >= n;
        });
    }
    bool waitForLinkLost(int n = 1, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, timeout,
                                  [&] { return static_cast<int>(m_lostReasons.size()) >= n; });
    }

protected:
    void handleData(const std::uint8_t* bytes, std::size_t length) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_blocks.emplace_back(reinterpret_cast<const char*>(bytes), length);
        }
        m_changed.notify_all();
        vex::DeviceLink::handleData(bytes, length);
    }
    void handleLinkLost(vex::LinkError reason) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_lostReasons.push_back(reason);
        }
        m_changed.notify_all();
        vex::DeviceLink::handleLinkLost(reason);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_blocks;
    std::vector<vex::LinkError> m_lostReasons;
};
