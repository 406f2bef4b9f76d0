#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/devicesocket.h"
#include "link/linkerror.h"

namespace vex {

// The connection worker: one thread with its own request queue, served in arrival order, so
// that connecting never blocks the user interface. Each request reads the host settings
// afresh, opens the link and starts its reader, and reports Connected or Failed through the
// reply handler, which is called on the worker thread; the second form of the handler also
// gets the reason of a failure (None with Connected).
//
// A request remembers the link's cancelCount() when it is made: a closeLink after that
// abandons it (the attempt ends at once and is reported failed), so the link never ends up
// connected to an address that was replaced before the close.
class ConnectionWorker {
public:
    enum class Result { Connected, Failed };
    using ReplyHandler = std::function<void(Result)>;
    using ReasonReplyHandler = std::function<void(Result, LinkError)>;

    ConnectionWorker(DeviceSocket& link, ReplyHandler onReply,
                     std::string settingsPath = "option.ini");
    ConnectionWorker(DeviceSocket& link, ReasonReplyHandler onReply,
                     std::string settingsPath = "option.ini");
    ~ConnectionWorker();  // shutdown()
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Starts the worker; false when the thread could not be created or was started before.
    // The queue exists from construction, so no request made after start is lost.
    bool start();
    // Queues a connection request; ignored after shutdown.
    void requestConnection();
    // Ends the worker without waiting for a connection attempt: the attempt in progress is
    // abandoned, queued requests are dropped and no further reply is made. After shutdown
    // returns the worker never touches the link.
    void shutdown();

private:
    void run();
    void connectToHost(std::uint64_t cancelCount);
    bool stopping();

    DeviceSocket& m_link;
    const ReasonReplyHandler m_onReply;
    const std::string m_settingsPath;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::uint64_t> m_requests;  // each request's cancelCount() when it was made
    bool m_stop = false;
    bool m_started = false;
    std::thread m_thread;
};

}  // namespace vex
