// Work run on a helper thread of its own, for start-up work that needs no window. What the work
// writes may be read once Wait() has returned; the destructor waits as well, so the work never
// outlives its owner.
#pragma once

#include <QThread>
#include <functional>
#include <memory>

class CBackgroundTask {
public:
    explicit CBackgroundTask(std::function<void()> work)
        : m_thread(QThread::create(std::move(work))) {
        m_thread->start();
    }
    ~CBackgroundTask() { Wait(); }

    CBackgroundTask(const CBackgroundTask&) = delete;
    CBackgroundTask& operator=(const CBackgroundTask&) = delete;

    void Wait() { m_thread->wait(); }

private:
    std::unique_ptr<QThread> m_thread;
};
