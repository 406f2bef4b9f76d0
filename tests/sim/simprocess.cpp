/*
 * Runs the simulator as a child process and turns its JSON output into a growing list of objects
 * that tests search by event name. read() alone fills that list, called both from the stdout
 * signal and by the waiting loops, so a line is stored once whichever comes first. next() moves a
 * cursor through the list, while all(), waitCount() and lastState() look at the whole of it and
 * leave the cursor alone.
 */
#include "tests/sim/simprocess.h"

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
    QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] { read(); });
    QObject::connect(&m_proc, &QProcess::readyReadStandardError,
                     [this] { m_err += QString::fromUtf8(m_proc.readAllStandardError()); });
}

SimProcess::~SimProcess() {
    stop();
}

bool SimProcess::start(const QStringList& extra) {
    const QString portFile = m_dir.filePath("port");
    QStringList args{"--json", "--listen", "127.0.0.1:0", "--port-file", portFile};
    args += extra;
    m_proc.start(VEX_SIM_BINARY, args);
    if (!m_proc.waitForStarted(5000)) return false;
    QDeadlineTimer deadline(5000);
    // Leaves early if the child exits, so a failed start does not cost the full five seconds.
    while (!deadline.hasExpired() && m_lines.isEmpty() && m_proc.state() == QProcess::Running) {
        m_proc.waitForReadyRead(50);
        read();
    }
    if (m_lines.isEmpty()) return false;
    m_port = m_lines.first().value("port").toInt();
    QFile f(portFile);
    if (!f.open(QIODevice::ReadOnly) || f.readAll().trimmed().toInt() != m_port) return false;
    return m_port > 0;
}

void SimProcess::read() {
    m_partial += m_proc.readAllStandardOutput();
    // A chunk can end inside a line; the tail stays in m_partial until its newline arrives.
    for (int nl; (nl = m_partial.indexOf('\n')) >= 0;) {
        const QByteArray line = m_partial.left(nl);
        m_partial.remove(0, nl + 1);
        QJsonParseError e{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &e);
        QJsonObject o = doc.object();
        // Kept under an event of its own, so a test can assert that no such line came.
        if (e.error != QJsonParseError::NoError || !doc.isObject())
            o = QJsonObject{{"event", "unparsable"}, {"line", QString::fromUtf8(line)}};
        m_lines.push_back(o);
    }
}

QJsonObject SimProcess::next(const QString& event, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        read();
        for (int i = m_taken; i < m_lines.size(); ++i)
            if (m_lines[i].value("event").toString() == event) {
                // Lines of other events before this one are passed over for good; only all() still
                // finds them.
                m_taken = i + 1;
                return m_lines[i];
            }
        if (deadline.hasExpired()) return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_proc.waitForReadyRead(5);
    }
}

QList<QJsonObject> SimProcess::all(const QString& event) const {
    QList<QJsonObject> out;
    for (const QJsonObject& o : m_lines)
        if (o.value("event").toString() == event) out.push_back(o);
    return out;
}

bool SimProcess::waitCount(const QString& event, int n, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        read();
        if (all(event).size() >= n) return true;
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_proc.waitForReadyRead(5);
    }
}

QJsonObject SimProcess::lastState() const {
    for (int i = m_lines.size() - 1; i >= 0; --i)
        if (m_lines[i].contains("state")) return m_lines[i].value("state").toObject();
    return {};
}

int SimProcess::stop() {
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
            return -1;
        }
    }
    // Picks up what the child wrote between the last read and its exit.
    read();
    m_err += QString::fromUtf8(m_proc.readAllStandardError());
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

bool sendBytes(int fd, const QByteArray& bytes) {
    // A short send counts as failure; MSG_NOSIGNAL makes a closed peer an error instead of a
    // SIGPIPE that would end the test program.
    return ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
}
