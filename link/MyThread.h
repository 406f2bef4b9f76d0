#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/SocketManager.h"

// The connection worker: one thread with its own request queue, served in arrival order.
// Each WM_CONNECT_HOST request reads the host settings afresh, opens the link and starts its
// reader, and replies WM_HOST_CONNECTED or WM_HOST_FAILED through the reply sink, which is
// called on the worker thread.
//
// A request remembers the link's CancelCount() when it is posted: a CloseLink after the post
// abandons it (the attempt ends at once and is reported failed), so the link never ends up
// connected to an address that was replaced before the close.
class CMyThread {
public:
    using ReplySink = std::function<void(int message)>;

    explicit CMyThread(ReplySink replySink, std::string settingsPath = "option.ini",
                       CSocketComm* link = g_pDeviceLink);
    ~CMyThread();
    CMyThread(const CMyThread&) = delete;
    CMyThread& operator=(const CMyThread&) = delete;

    // Starts the worker; false when the thread could not be created or was started before.
    // The queue exists from construction, so no request posted after Start is lost.
    bool Start();
    // Queues a WM_CONNECT_HOST request; other messages and posts after Shutdown are ignored.
    void PostThreadMessage(int message);
    // Ends the worker without waiting for a connection attempt: the attempt in progress is
    // abandoned, queued requests are dropped and no further reply is made. After Shutdown
    // returns the worker never touches the link.
    void Shutdown();

private:
    void Run();
    void OnConnectHost(std::uint64_t cancelCount);
    bool Stopping();

    const ReplySink m_replySink;
    const std::string m_settingsPath;
    CSocketComm* const m_link;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::uint64_t> m_requests;  // each request's CancelCount() at its post
    bool m_stop = false;
    bool m_started = false;
    std::thread m_thread;
};
