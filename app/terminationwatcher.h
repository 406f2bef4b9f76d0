// Turns SIGTERM and SIGINT into a Qt signal that the event loop delivers, so that a `kill` or a
// Ctrl+C ends the panel the way its close box does instead of killing it with its link open.
// The handler only writes the signal's number to a pipe, all a handler may safely do; a
// QSocketNotifier on the other end emits terminationRequested on the watcher's thread. After the
// first request the previous dispositions are back, so a second signal acts as it always does.
// One watcher at a time per process.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class TerminationWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject* parent = nullptr);
    ~TerminationWatcher() override;

    // False when the pipe or the handlers could not be set up (the signals then act as before).
    bool isWatching() const { return m_watching; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    void restoreHandlers();

    int m_pipe[2] = {-1, -1};
    bool m_watching = false;
    bool m_handlersInstalled = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
