// Start-up work that needs no window, run on a helper thread of its own. What the work writes may
// be read once wait() has returned; the destructor waits as well, so the work never outlives its
// owner.
#pragma once

#include <QThread>
#include <functional>
#include <memory>

class BackgroundTask {
public:
    explicit BackgroundTask(std::function<void()> work)
        : m_thread(QThread::create(std::move(work))) {
        m_thread->start();
    }
    ~BackgroundTask() { wait(); }

    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void wait() { m_thread->wait(); }

private:
    std::unique_ptr<QThread> m_thread;
};
