// vex640-sim as a child process for tests: started on a free loopback port with --json, its
// output lines parsed as they arrive while the caller's event loop keeps turning.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class SimProcess {
public:
    SimProcess();
    ~SimProcess();

    // Starts `vex640-sim --json --listen 127.0.0.1:0 --port-file ... extra` and waits for its
    // first line ("listening" or "refusing"). False if it did not start.
    bool Start(const QStringList& extra = {});
    int Port() const { return port_; }
    qint64 Pid() const { return proc_.processId(); }
    QProcess& Process() { return proc_; }

    // Waits (turning the event loop, at most `ms`) for the next line whose "event" is `event`
    // after the ones already taken; returns it, or an empty object.
    QJsonObject Next(const QString& event, int ms = 5000);
    // Every line so far with that event.
    QList<QJsonObject> All(const QString& event) const;
    // Waits until `n` lines with that event have arrived in all.
    bool WaitCount(const QString& event, int n, int ms = 5000);
    // The state of the last command line.
    QJsonObject LastState() const;
    QString Stderr() const { return err_; }
    // Ends it with SIGTERM (a clean stop); returns its exit code, -1 if it had to be killed.
    int Stop();

private:
    void Read();
    QTemporaryDir dir_;
    QProcess proc_;
    QByteArray partial_;
    QList<QJsonObject> lines_;
    int taken_ = 0;
    int port_ = 0;
    QString err_;
};

// A blocking loopback client (POSIX), for feeding the simulator exact bytes.
int ConnectLoopback(int port);
bool SendBytes(int fd, const QByteArray& bytes);
