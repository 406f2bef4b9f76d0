/*
 * Runs connection attempts on one thread, fed by a queue that m_lock guards together with the stop
 * flag. requestConnection queues a target and wakes run, which takes one request at a time and
 * passes it to connectToHost outside the lock. shutdown sets the flag, empties the queue, cancels
 * the attempt and joins the thread.
 */
#include "link/connectionworker.h"

#include <system_error>
#include <utility>

namespace vex {

namespace {
ConnectionWorker::ReasonReplyHandler withoutReason(ConnectionWorker::ReplyHandler onReply) {
    // An empty handler must stay empty: wrapped in the lambda it would pass the check in
    // connectToHost and throw when called.
    if (!onReply) return {};
    return [onReply = std::move(onReply)](ConnectionWorker::Result result, LinkError /*reason*/) {
        onReply(result);
    };
}
}  // namespace

ConnectionWorker::ConnectionWorker(DeviceSocket& link, ReplyHandler onReply)
    : ConnectionWorker(link, withoutReason(std::move(onReply))) {}

ConnectionWorker::ConnectionWorker(DeviceSocket& link, ReasonReplyHandler onReply)
    : m_link(link), m_onReply(std::move(onReply)) {}

ConnectionWorker::~ConnectionWorker() {
    shutdown();
}

bool ConnectionWorker::start() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_started || m_stop) return false;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    m_started = true;
    return true;
}

void ConnectionWorker::requestConnection(std::string host, std::string port) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop) return;
        // The count is read now, not when the worker gets to the request, so a cancel made while
        // it waits in the queue still counts against it.
        m_requests.push_back({std::move(host), std::move(port), m_link.cancelCount()});
    }
    m_wake.notify_one();
}

void ConnectionWorker::shutdown() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Lets the destructor follow an explicit shutdown without repeating the work.
        if (m_stop && !m_thread.joinable()) return;
        m_stop = true;
        m_requests.clear();
    }
    m_wake.notify_one();
    // Any attempt the worker runs or is about to begin was counted before this call.
    m_link.cancelConnect();
    // Joined without m_lock, because the worker takes that lock in run and stopping before it can
    // end.
    if (m_thread.joinable()) m_thread.join();
}

bool ConnectionWorker::stopping() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stop;
}

void ConnectionWorker::run() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // The predicate also catches requests queued before the wait began, whose notification
            // nobody received.
            m_wake.wait(guard, [this] { return m_stop || !m_requests.empty(); });
            if (m_stop) return;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        connectToHost(request);
    }
}

void ConnectionWorker::connectToHost(const Request& request) {
    LinkError reason = LinkError::None;
    bool connected = m_link.openClient(request.host, request.port, request.cancelCount, reason);
    // The stop flag is read again because shutdown may have come during the attempt; then no
    // reader is started.
    if (connected && (stopping() || !m_link.startReader())) {
        connected = false;
        reason = LinkError::Failed;
    }
    if (stopping()) return;
    if (m_onReply) m_onReply(connected ? Result::Connected : Result::Failed, reason);
}

}  // namespace vex
