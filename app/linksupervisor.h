// The link's supervisor: it owns the panel's device link, the connection worker that opens it
// and the timer of the automatic retries, and decides when to connect and when to try again.
// Its owner tells it where to connect; it tells where the link stands, as one LinkStatus per
// change of state, so that what is shown and what is dialled are the same host and port.
//
// Promises: the reply to a request that a newer one replaced is never shown; a loss of the
// newest connection seen before the reply that reported it connected is shown right after it;
// a loss of a connection closed since is ignored; a lost or failed link is retried only when
// automatic reconnection is on (off by default), after kRetryPausesMs, the last pause
// repeating; after shutDown nothing changes any more. It lives on one thread with an event
// loop (the UI thread): the worker's replies and the reader's losses cross to it as queued
// signals.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/linkerror.h"

namespace vex {
class ConnectionWorker;
class DeviceLink;
}  // namespace vex

// Where to connect: host (dotted IPv4 or a name) and port (a number or a service name), as
// stored.
struct LinkTarget {
    std::string host;
    std::string port;
};

// Where the link stands.
struct LinkStatus {
    enum class State { Connecting, Connected, Failed, Lost };
    State state = State::Connecting;
    // Why the link is down (Failed, Lost); None otherwise.
    vex::LinkError reason = vex::LinkError::None;
    // The newest attempt's number since the link was last up: 1 for a connect by hand, counted
    // on by the automatic retries; 0 once connected or lost.
    int attempt = 1;
    // Connecting: an automatic retry (shown with its number).
    bool automatic = false;
    // The target of the newest attempt: the one dialled.
    std::string host;
    std::string port;
    // Failed, Lost: the pause of the pending automatic retry and when it ends; 0 and Forever
    // without one.
    int retryPauseMs = 0;
    QDeadlineTimer nextRetry{QDeadlineTimer::Forever};
};

class LinkSupervisor : public QObject {
    Q_OBJECT
public:
    // The pauses before the automatic retries of one run of failures: the last one repeats.
    static constexpr int kRetryPausesMs[] = {1000, 2000, 4000, 8000, 16000, 30000};
    // Gives the target of an automatic retry at the moment it is made.
    using TargetSource = std::function<LinkTarget()>;

    explicit LinkSupervisor(QObject* parent = nullptr);
    ~LinkSupervisor() override;  // shutDown()

    // Starts the worker; false when it could not be started: then nothing is ever connected and
    // the link stays Connecting (also when start is never called).
    bool start();
    // A connect by hand: cancels a pending retry, closes the link (it may hold a connection the
    // device dropped) and connects to the target; attempts are numbered from 1 again.
    void connectTo(const std::string& host, const std::string& port);
    // connectTo the current target.
    void reconnect();
    // Where automatic retries connect to; without a source, to the current target.
    void setTargetSource(TargetSource source);
    // Whether a lost or failed link is retried by itself. Turning it on while the link is down
    // schedules a retry; turning it off cancels a pending one. Neither is a change of state.
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_autoReconnect; }
    // An automatic retry is waiting for its pause to end.
    bool retryPending() const { return m_retryTimer.isActive(); }
    // The pause of the pending retry, and what is left of it (ms); 0 without one.
    int retryPauseMs() const { return retryPending() ? m_retryTimer.interval() : 0; }
    int retryRemainingMs() const { return retryPending() ? m_retryTimer.remainingTime() : 0; }
    // Makes the pending retry now, as if its pause had ended; nothing without one.
    void retryNow();

    // The current status; its retry fields also follow setAutoReconnect.
    LinkStatus status() const;
    // Our own closes of the link so far: a loss stamped with an older count is of a connection
    // closed since.
    quint64 generation() const { return m_generation.load(); }

    // The device link the pages send to; null after shutDown().
    vex::DeviceLink* link() const { return m_link.get(); }

    // Cancels a pending retry, ends the worker without waiting for an attempt in progress (no
    // reply comes after it), then closes and deletes the link. Runs once.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

signals:
    // Each change of state, and each new attempt.
    void stateChanged(const LinkStatus& status);
    // Emitted by the connection worker on its own thread; handled queued on ours.
    void workerReplied(bool connected, vex::LinkError reason);
    // Emitted by the link's reader thread when the device ended the connection or fell silent;
    // handled queued on ours. generation: generation() when the loss was seen.
    void linkLost(vex::LinkError reason, quint64 generation);

private:
    void handleReply(bool connected, vex::LinkError reason);
    void handleLoss(vex::LinkError reason, quint64 generation);
    // Closes the link and asks the worker for a new connection; older requests' replies are
    // not shown.
    void connectAgain();
    void requestConnection();
    // The link is down (failed or lost) for reason; retries later if asked to.
    void showDown(bool lost, vex::LinkError reason);
    void scheduleRetry();
    void retry();
    void enter(LinkStatus::State state, vex::LinkError reason = vex::LinkError::None);

    bool m_shutDown = false;
    LinkStatus::State m_state = LinkStatus::State::Connecting;
    vex::LinkError m_reason = vex::LinkError::None;
    std::string m_host;  // the target of the newest attempt
    std::string m_port;
    TargetSource m_targetSource;
    int m_pendingRequests = 0;  // connection requests made and not yet answered
    // A loss of the newest connection seen before the reply that reported it connected.
    std::optional<vex::LinkError> m_lossBeforeReply;
    // Incremented after each closeLink of ours (read by the reader thread's lost handler).
    std::atomic<quint64> m_generation{0};
    bool m_autoReconnect = false;
    QTimer m_retryTimer;
    QDeadlineTimer m_nextRetry{QDeadlineTimer::Forever};
    int m_attempt = 1;  // number of the newest attempt since the link was last up
    int m_retries = 0;  // automatic retries since the link was last up or connected by hand

    std::unique_ptr<vex::DeviceLink> m_link;
    std::unique_ptr<vex::ConnectionWorker> m_worker;
};
