#include "app/terminationwatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The handler's only view of the watcher: the pipe's write end.
std::atomic<int> g_writeEnd{-1};
struct sigaction g_previous[std::size(kSignals)];

extern "C" void onTerminationSignal(int signalNumber) {
    const int saved = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request: nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent) {
    if (g_writeEnd.load() >= 0) return;  // another watcher is active
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    g_writeEnd.store(m_pipe[1]);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
            // Undo the ones already set.
            for (std::size_t j = 0; j < i; ++j) ::sigaction(kSignals[j], &g_previous[j], nullptr);
            g_writeEnd.store(-1);
            return;
        }
    }
    m_handlersInstalled = true;
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationWatcher::readSignal);
    m_watching = true;
}

TerminationWatcher::~TerminationWatcher() {
    restoreHandlers();
    m_notifier.reset();
    if (m_pipe[1] >= 0) {
        // Only the watcher that set it clears it; no handler can write after the restore.
        g_writeEnd.store(-1);
        ::close(m_pipe[1]);
    }
    if (m_pipe[0] >= 0) ::close(m_pipe[0]);
}

void TerminationWatcher::restoreHandlers() {
    if (!m_handlersInstalled) return;
    m_handlersInstalled = false;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

void TerminationWatcher::readSignal() {
    unsigned char byte = 0;
    int signalNumber = 0;
    while (::read(m_pipe[0], &byte, 1) == 1) signalNumber = byte;
    if (signalNumber == 0 || !m_watching) return;
    m_watching = false;
    restoreHandlers();
    m_notifier->setEnabled(false);
    emit terminationRequested(signalNumber);
}
