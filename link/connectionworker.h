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
// that connecting never blocks the user interface. Each request names its target (host and
// port, as the caller read them), opens the link to it and starts its reader, and reports
// Connected or Failed through the reply handler, which is called on the worker thread; the
// second form of the handler also gets the reason of a failure (None with Connected).
//
// A request remembers the link's cancelCount() when it is made: a closeLink after that
// abandons it (the attempt ends at once and is reported failed), so the link never ends up
// connected to an address that was replaced before the close.
class ConnectionWorker {
public:
    enum class Result { Connected, Failed };
    using ReplyHandler = std::function<void(Result)>;
    using ReasonReplyHandler = std::function<void(Result, LinkError)>;

    ConnectionWorker(DeviceSocket& link, ReplyHandler onReply);
    ConnectionWorker(DeviceSocket& link, ReasonReplyHandler onReply);
    ~ConnectionWorker();  // shutdown()
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Starts the worker; false when the thread could not be created or was started before.
    // The queue exists from construction, so no request made after start is lost.
    bool start();
    // Queues a connection request to host (dotted IPv4 or a name) and port (a number or a
    // service name), as DeviceSocket::openClient takes them; ignored after shutdown.
    void requestConnection(std::string host, std::string port);
    // Ends the worker without waiting for a connection attempt: the attempt in progress is
    // abandoned, queued requests are dropped and no further reply is made. After shutdown
    // returns the worker never touches the link.
    void shutdown();

private:
    struct Request {
        std::string host;
        std::string port;
        std::uint64_t cancelCount = 0;  // the link's cancelCount() when the request was made
    };

    void run();
    void connectToHost(const Request& request);
    bool stopping();

    DeviceSocket& m_link;
    const ReasonReplyHandler m_onReply;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    bool m_stop = false;
    bool m_started = false;
    std::thread m_thread;
};

}  // namespace vex
