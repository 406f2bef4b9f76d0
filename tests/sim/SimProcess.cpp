/*
 * Runs the simulator as a child process and turns its standard output into a growing list of JSON
 * objects for tests to search. Both the ready-read signal and the waiting loops go through Read,
 * which appends each finished line to lines_. Next consumes that list by moving taken_ forward,
 * while All, WaitCount and LastState look at the whole of it. The two free functions drive the
 * listening port over a plain socket.
 */
#include "SimProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

SimProcess::SimProcess() {
    QObject::connect(&proc_, &QProcess::readyReadStandardOutput, [this] { Read(); });
    QObject::connect(&proc_, &QProcess::readyReadStandardError,
                     [this] { err_ += QString::fromUtf8(proc_.readAllStandardError()); });
}

SimProcess::~SimProcess() {
    Stop();
}

bool SimProcess::Start(const QStringList& extra) {
    const QString portFile = dir_.filePath("port");
    QStringList args{"--json", "--listen", "127.0.0.1:0", "--port-file", portFile};
    args += extra;
    proc_.start(VEX_SIM_BINARY, args);
    if (!proc_.waitForStarted(5000)) return false;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && lines_.isEmpty() && proc_.state() == QProcess::Running) {
        proc_.waitForReadyRead(50);
        Read();
    }
    if (lines_.isEmpty()) return false;
    port_ = lines_.first().value("port").toInt();
    QFile f(portFile);
    // The file must already hold the printed port when the first line arrives. A first line
    // without a port gives 0, which ends in false.
    if (!f.open(QIODevice::ReadOnly) || f.readAll().trimmed().toInt() != port_) return false;
    return port_ > 0;
}

void SimProcess::Read() {
    partial_ += proc_.readAllStandardOutput();
    // One read may hold several lines or part of one: after "{}\n{" the first object is parsed and
    // "{" waits in partial_.
    for (int nl; (nl = partial_.indexOf('\n')) >= 0;) {
        const QByteArray line = partial_.left(nl);
        partial_.remove(0, nl + 1);
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &e);
        QJsonObject o = doc.object();
        if (e.error != QJsonParseError::NoError || !doc.isObject())
            o = QJsonObject{{"event", "unparsable"}, {"line", QString::fromUtf8(line)}};
        lines_.push_back(o);
    }
}

QJsonObject SimProcess::Next(const QString& event, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        Read();
        for (int i = taken_; i < lines_.size(); ++i)
            if (lines_[i].value("event").toString() == event) {
                // Lines skipped on the way count as taken too: after connected, command,
                // disconnected, asking for "disconnected" sets taken_ to 3, and a later
                // "connected" must be a new line.
                taken_ = i + 1;
                return lines_[i];
            }
        // Checked after the search, so even with ms at 0 the lines already there are looked at
        // once.
        if (deadline.hasExpired()) return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        proc_.waitForReadyRead(5);
    }
}

QList<QJsonObject> SimProcess::All(const QString& event) const {
    QList<QJsonObject> out;
    for (const QJsonObject& o : lines_)
        if (o.value("event").toString() == event) out.push_back(o);
    return out;
}

bool SimProcess::WaitCount(const QString& event, int n, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        Read();
        if (All(event).size() >= n) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        proc_.waitForReadyRead(5);
    }
}

QJsonObject SimProcess::LastState() const {
    for (int i = lines_.size() - 1; i >= 0; --i)
        if (lines_[i].contains("state")) return lines_[i].value("state").toObject();
    return {};
}

int SimProcess::Stop() {
    if (proc_.state() != QProcess::NotRunning) {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
            return -1;
        }
    }
    // Picks up what was written between the last read and the exit.
    Read();
    err_ += QString::fromUtf8(proc_.readAllStandardError());
    return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
}

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() needs no check of its own, since connect on -1 fails as well.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendBytes(int fd, const QByteArray& bytes) {
    // A partial send counts as failure; nothing is retried.
    return ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
}
