/*
 * Gives link tests a clock helper, skip macros, a peer that never reads, a recording device link
 * and a throwaway settings folder. RecordingLink overrides two handlers of CSocketManager; each
 * appends to a vector under m_lock, wakes waiters through m_changed and then passes the call to
 * the base class. The test thread meanwhile waits on the same condition or takes copies through
 * the accessors. The listener and the folder stand alone and release their socket or directory
 * tree in their destructors.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/SocketManager.h"

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so 1.9 ms counts as 1.
inline long long MsSince(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

// Name look-ups and the silent host are used only inside the private network namespace.
#define REQUIRE_NETNS()                                                                  \
    do {                                                                                 \
        const char* netns = std::getenv("VEX_NETNS");                                    \
        if (netns == nullptr || std::string(netns) != "1")                               \
            GTEST_SKIP() << "needs scripts/netns-run (name look-ups, silent test host)"; \
    } while (0)

// Expands to several statements and leaves var declared as a string, so it goes directly in the
// test body and not under an unbraced if. GTEST_SKIP returns from the function it stands in; in a
// helper it would end only the helper.
#define REQUIRE_SILENT_HOST(var)                                                           \
    REQUIRE_NETNS();                                                                       \
    const char* var##Env = std::getenv("VEX_SILENT_HOST");                                 \
    if (var##Env == nullptr || *var##Env == '\0') GTEST_SKIP() << "VEX_SILENT_HOST unset"; \
    const std::string var(var##Env)

// A listener that never accepts: the kernel completes connections and queues what arrives until
// the buffers are full, like a device that stopped reading.
class NonReadingListener {
public:
    NonReadingListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Port 0 from a{} lets the kernel pick a free port, which getsockname writes back into a.
        // The chain stops at the first failing call, so m_port stays 0 and Listening() reports
        // false.
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(m_fd, 1) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~NonReadingListener() {
        if (m_fd >= 0) ::close(m_fd);
    }
    NonReadingListener(const NonReadingListener&) = delete;
    NonReadingListener& operator=(const NonReadingListener&) = delete;
    bool Listening() const { return m_port != 0; }
    std::string PortText() const { return std::to_string(m_port); }

private:
    int m_fd = -1;
    unsigned m_port = 0;
};

// The device link with a record of what its reader delivered.
class RecordingLink : public CSocketManager {
public:
    // Closes here because m_lock and the vectors are destroyed before the base destructor runs; a
    // handler called that late would use dead members.
    ~RecordingLink() override { CloseLink(); }

    std::vector<std::string> Blocks() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_blocks;
    }
    std::vector<int> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    std::size_t ReceivedBytes() {
        std::lock_guard<std::mutex> g(m_lock);
        std::size_t n = 0;
        for (const auto& b : m_blocks) n += b.size();
        return n;
    }
    // Sums the blocks because TCP keeps no message boundaries: blocks of 4 and 2 bytes satisfy n =
    // 6. Bytes that came before the call count too, and false means the time ran out first.
    bool WaitForBytes(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, timeout, [&] {
            std::size_t got = 0;
            for (const auto& b : m_blocks) got += b.size();
            return got >= n;
        });
    }
    bool WaitForEvents(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, timeout, [&] { return m_events.size() >= n; });
    }

protected:
    // The bytes are copied, so the record outlives the caller's buffer. The inner scope drops
    // m_lock before the base handler runs, which keeps that handler from holding up a test thread
    // that reads the record.
    void HandleData(const std::uint8_t* bytes, std::size_t length) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_blocks.emplace_back(reinterpret_cast<const char*>(bytes), length);
        }
        m_changed.notify_all();
        CSocketManager::HandleData(bytes, length);
    }
    // The code is recorded before the base handler runs, so a waiter can wake while the base class
    // is still busy with the event.
    void HandleEvent(int code, const sockaddr_in* peer) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_events.push_back(code);
        }
        m_changed.notify_all();
        CSocketManager::HandleEvent(code, peer);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_blocks;
    std::vector<int> m_events;
};

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, hence the writable string; m_path is set
        // only when the directory was created.
        std::string templ = (std::filesystem::temp_directory_path() / "vex-link-XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr) m_path = templ;
    }
    ~TempFolder() {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Ini() const { return (m_path / "option.ini").string(); }
    // Each call replaces the whole file, so the last host and port written are the ones that
    // count.
    void WriteIni(const std::string& host, const std::string& port) const {
        std::ofstream out(Ini(), std::ios::binary | std::ios::trunc);
        out << "[HostSet]\nHostIP=" << host << "\nHostPort=" << port << "\n";
    }

private:
    std::filesystem::path m_path;
};
