// vex640-sim as a child process for tests: started on a free loopback port with --json, its
// output lines parsed as they arrive while the caller's event loop keeps turning.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/loopbackclient.h"

class SimProcess {
public:
    SimProcess();
    ~SimProcess();

    // Starts `vex640-sim --json --listen 127.0.0.1:0 --port-file ... extra` and waits for its
    // first line ("listening" or "refusing"). False if it did not start.
    bool start(const QStringList& extra = {});
    int port() const { return m_port; }
    qint64 pid() const { return m_proc.processId(); }
    QProcess& process() { return m_proc; }

    // Waits (turning the event loop, at most `ms`) for the next line whose "event" is `event`
    // after the ones already taken; returns it, or an empty object.
    QJsonObject next(const QString& event, int ms = 5000);
    // Every line so far with that event.
    QList<QJsonObject> all(const QString& event) const;
    // Waits until `n` lines with that event have arrived in all.
    bool waitCount(const QString& event, int n, int ms = 5000);
    // The state of the last command line.
    QJsonObject lastState() const;
    QString stderrText() const { return m_err; }
    // Ends it with SIGTERM (a clean stop); returns its exit code, -1 if it had to be killed.
    int stop();

private:
    void read();
    QTemporaryDir m_dir;
    QProcess m_proc;
    QByteArray m_partial;
    QList<QJsonObject> m_lines;
    int m_taken = 0;
    int m_port = 0;
    QString m_err;
};

// Bytes to a client of connectLoopback (tests/support/loopbackclient.h).
bool sendBytes(int fd, const QByteArray& bytes);
