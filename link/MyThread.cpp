/*
 * Opens the device link on a worker thread, away from the thread that asks. PostThreadMessage
 * queues the link's cancel count, Run takes it out, and OnConnectHost uses it to open the link,
 * start the reader and reply. m_lock guards the queue and both flags but is not held during
 * connection work.
 */
#include "link/MyThread.h"

#include <system_error>
#include <utility>

#include "link/LinkMessages.h"
#include "settings/HostSettings.h"

CMyThread::CMyThread(ReplySink replySink, std::string settingsPath, CSocketComm* link)
    : m_replySink(std::move(replySink)), m_settingsPath(std::move(settingsPath)), m_link(link) {}

CMyThread::~CMyThread() {
    Shutdown();
}

bool CMyThread::Start() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_started || m_stop) return false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // m_started stays false, so Start may be tried again.
        return false;
    }
    m_started = true;
    return true;
}

void CMyThread::PostThreadMessage(int message) {
    if (message != WM_CONNECT_HOST) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop) return;
        m_requests.push_back(m_link != nullptr ? m_link->CancelCount() : 0);
    }
    m_wake.notify_one();
}

void CMyThread::Shutdown() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A repeated call, such as the destructor's after an explicit Shutdown, ends here.
        if (m_stop && !m_thread.joinable()) return;
        m_stop = true;
        m_requests.clear();
    }
    m_wake.notify_one();
    // Any attempt the worker runs or is about to begin was counted before this call.
    if (m_link != nullptr) m_link->CancelConnect();
    if (m_thread.joinable()) m_thread.join();
}

bool CMyThread::Stopping() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stop;
}

void CMyThread::Run() {
    for (;;) {
        std::uint64_t cancelCount = 0;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this] { return m_stop || !m_requests.empty(); });
            if (m_stop) return;
            cancelCount = m_requests.front();
            m_requests.pop_front();
        }
        OnConnectHost(cancelCount);
    }
}

void CMyThread::OnConnectHost(std::uint64_t cancelCount) {
    bool connected = false;
    if (m_link != nullptr) {
        const HostSettingsValues settings = LoadHostSettings(m_settingsPath);
        // Stopping is checked again because a shutdown may arrive while the link opens; the reader
        // must not start then.
        connected = m_link->OpenClient(settings.hostIP, settings.hostPort, cancelCount) &&
                    !Stopping() && m_link->StartReader();
    }
    if (Stopping()) return;
    // Called without m_lock, so the sink may post another request.
    if (m_replySink) m_replySink(connected ? WM_HOST_CONNECTED : WM_HOST_FAILED);
}
