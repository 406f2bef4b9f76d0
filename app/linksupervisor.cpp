#include "app/linksupervisor.h"

#include <algorithm>
#include <iterator>

#include "link/connectionworker.h"
#include "link/devicelink.h"

using State = LinkStatus::State;

LinkSupervisor::LinkSupervisor(QObject* parent)
    : QObject(parent), m_link(std::make_unique<vex::DeviceLink>()) {
    // On the reader thread, which must not wait for us: the loss goes out as a queued signal,
    // stamped with the closes made so far.
    m_link->setLostHandler(
        [this](vex::LinkError reason) { emit linkLost(reason, m_generation.load()); });

    m_retryTimer.setSingleShot(true);
    // A coarse timer may end a pause up to 5 % early.
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &LinkSupervisor::retry);

    // The worker's replies and the reader's losses wait for the event loop, like any other
    // event of this thread.
    connect(this, &LinkSupervisor::workerReplied, this, &LinkSupervisor::handleReply,
            Qt::QueuedConnection);
    connect(this, &LinkSupervisor::linkLost, this, &LinkSupervisor::handleLoss,
            Qt::QueuedConnection);
}

LinkSupervisor::~LinkSupervisor() {
    shutDown();
}

bool LinkSupervisor::start() {
    if (m_shutDown || m_worker) return false;
    // Called on the worker thread; shutdown() guarantees that no call comes after it returned.
    m_worker = std::make_unique<vex::ConnectionWorker>(
        *m_link, [this](vex::ConnectionWorker::Result result, vex::LinkError reason) {
            emit workerReplied(result == vex::ConnectionWorker::Result::Connected, reason);
        });
    if (m_worker->start()) return true;
    m_worker.reset();
    return false;
}

void LinkSupervisor::setTargetSource(TargetSource source) {
    m_targetSource = std::move(source);
}

LinkStatus LinkSupervisor::status() const {
    LinkStatus s;
    s.state = m_state;
    s.reason = m_reason;
    s.attempt = m_attempt;
    s.automatic = m_state == State::Connecting && (m_attempt > 1 || m_retries > 0);
    s.host = m_host;
    s.port = m_port;
    if (retryPending()) {
        s.retryPauseMs = retryPauseMs();
        s.nextRetry = m_nextRetry;
    }
    return s;
}

void LinkSupervisor::enter(State state, vex::LinkError reason) {
    m_state = state;
    m_reason = reason;
    emit stateChanged(status());
}

void LinkSupervisor::requestConnection() {
    m_lossBeforeReply.reset();
    if (!m_worker) return;
    m_worker->requestConnection(m_host, m_port);
    ++m_pendingRequests;
}

void LinkSupervisor::connectAgain() {
    if (m_link) {
        // Aborts an attempt in progress; a loss seen before this returned carries the old
        // generation and is ignored.
        m_link->closeLink();
        m_generation.fetch_add(1);
    }
    requestConnection();
}

void LinkSupervisor::handleReply(bool connected, vex::LinkError reason) {
    if (m_pendingRequests > 0) --m_pendingRequests;
    // The answer to a request that a newer one replaced would name the newer address.
    if (m_pendingRequests > 0 || m_shutDown) return;
    if (!connected) {
        showDown(false, reason);
        return;
    }
    m_attempt = 0;
    m_retries = 0;
    enter(State::Connected);
    // The connection was lost again before this reply came through.
    if (m_lossBeforeReply) {
        const vex::LinkError lost = *m_lossBeforeReply;
        m_lossBeforeReply.reset();
        showDown(true, lost);
    }
}

void LinkSupervisor::handleLoss(vex::LinkError reason, quint64 generation) {
    // A connection we have closed since, or nobody any more to tell.
    if (m_shutDown || generation != m_generation.load()) return;
    if (m_pendingRequests > 0) {
        // The newest connection, whose success is still on its way: shown after it.
        m_lossBeforeReply = reason;
        return;
    }
    if (m_state != State::Connected) return;
    m_attempt = 0;
    m_retries = 0;
    showDown(true, reason);
}

void LinkSupervisor::showDown(bool lost, vex::LinkError reason) {
    // The retry is planned first, so that the status tells when it comes.
    m_state = lost ? State::Lost : State::Failed;
    if (m_autoReconnect) scheduleRetry();
    enter(m_state, reason);
}

void LinkSupervisor::scheduleRetry() {
    if (m_shutDown || !m_worker) return;
    constexpr int kPauses = static_cast<int>(std::size(kRetryPausesMs));
    const int pause = kRetryPausesMs[std::min(m_retries, kPauses - 1)];
    m_nextRetry = QDeadlineTimer(pause, Qt::PreciseTimer);
    m_retryTimer.start(pause);
}

void LinkSupervisor::retry() {
    if (m_shutDown || (m_state != State::Failed && m_state != State::Lost)) return;
    ++m_retries;
    ++m_attempt;
    // The target as its source gives it now.
    if (m_targetSource) {
        const LinkTarget target = m_targetSource();
        m_host = target.host;
        m_port = target.port;
    }
    enter(State::Connecting);
    connectAgain();
}

void LinkSupervisor::retryNow() {
    if (!retryPending()) return;
    m_retryTimer.stop();
    retry();
}

void LinkSupervisor::connectTo(const std::string& host, const std::string& port) {
    if (m_shutDown) return;
    m_host = host;
    m_port = port;
    reconnect();
}

void LinkSupervisor::reconnect() {
    if (m_shutDown) return;
    m_retryTimer.stop();
    m_attempt = 1;
    m_retries = 0;
    enter(State::Connecting);
    connectAgain();
}

void LinkSupervisor::setAutoReconnect(bool on) {
    if (m_shutDown) return;
    m_autoReconnect = on;
    if (!on) {
        m_retryTimer.stop();
    } else if ((m_state == State::Failed || m_state == State::Lost) && !retryPending()) {
        scheduleRetry();
    }
}

void LinkSupervisor::shutDown() {
    if (m_shutDown) return;
    m_shutDown = true;
    // A pending retry goes at once; a retry pause is never waited for.
    m_retryTimer.stop();
    // The worker abandons an attempt in progress instead of waiting for it, makes no reply
    // once shutdown() has returned, and never touches the link afterwards.
    if (m_worker) {
        m_worker->shutdown();
        m_worker.reset();
    }
    if (m_link) {
        m_link->closeLink();
        m_link.reset();
    }
}
