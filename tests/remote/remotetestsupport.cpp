/*
 * Talks to a server that runs in the same thread, either with one hand-written HTTP request per
 * connection or through a WebSocket client. Every wait goes through spinUntil, because the server
 * can only answer while the event loop runs. The client's message slot fills the list and the
 * refusal count during those waits, and sync and waitFor read them.
 */
#include "tests/remote/remotetestsupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>

QByteArray HttpReply::header(const QByteArray& lowerName) const {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.trimmed();
        const qsizetype colon = l.indexOf(':');
        // A line without a colon, such as the status line, is skipped; the first match wins, and
        // an absent header reads like an empty one.
        if (colon > 0 && l.left(colon).toLower() == lowerName) return l.mid(colon + 1).trimmed();
    }
    return {};
}

HttpReply rawRequest(const QHostAddress& address, quint16 port, const QByteArray& request,
                     int timeoutMs) {
    HttpReply reply;
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // Connected, or closed by the server before that (then there is no answer).
    spinUntil(
        [&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    // Stands when no connection is made; otherwise the time is taken again after the answer.
    reply.elapsedMs = clock.elapsed();
    if (socket.state() != QAbstractSocket::ConnectedState) return reply;
    socket.write(request);
    QByteArray data;
    bool disconnected = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { disconnected = true; });
    qsizetype headEnd = -1;
    qsizetype need = -1;
    spinUntil(
        [&] {
            data += socket.readAll();
            if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
                reply.head = data.left(headEnd);
                const QByteArray length = reply.header("content-length");
                // With the blank line found at 40 and a Content-Length of 5, need is 40 + 4 + 5 =
                // 49; without that header the answer counts as whole at 44.
                need = headEnd + 4 + (length.isEmpty() ? 0 : length.toLongLong());
            }
            if (need >= 0 && data.size() >= need) return true;
            return disconnected || socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    reply.elapsedMs = clock.elapsed();
    // Without a whole head, status stays 0 and a partial answer is dropped.
    if (headEnd < 0) return reply;
    const QByteArray statusLine = reply.head.left(reply.head.indexOf("\r\n"));
    const QList<QByteArray> parts = statusLine.split(' ');
    if (parts.size() >= 2) reply.status = parts[1].toInt();
    // Bytes past the declared length are left out; a connection closed early gives a shorter body.
    reply.body = data.mid(headEnd + 4, need - headEnd - 4);
    // A server that closes after its answer does so right away.
    spinUntil([&] { return disconnected || socket.state() == QAbstractSocket::UnconnectedState; },
              reply.header("connection").toLower() == "close" ? 2000 : 0);
    reply.closed = disconnected || socket.state() == QAbstractSocket::UnconnectedState;
    return reply;
}

QByteArray getRequest(const QByteArray& path, const QByteArray& host, const QByteArray& extra) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n";
}

RemoteClient::RemoteClient(const QString& origin) : m_socket(std::make_unique<QWebSocket>(origin)) {
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString& m) {
        m_messages << m;
        if (m.contains(QLatin1String("\"refused\""))) ++m_refusals;
    });
}

RemoteClient::~RemoteClient() {
    m_socket->abort();
}

bool RemoteClient::open(const QUrl& url, int timeoutMs) {
    m_socket->open(url);
    return spinUntil([this] { return isConnected(); }, timeoutMs);
}

bool RemoteClient::isConnected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void RemoteClient::sendJson(const QByteArray& json) {
    m_socket->sendTextMessage(QString::fromUtf8(json));
    m_socket->flush();
}

bool RemoteClient::sync(int timeoutMs) {
    // Taken before sending, so refusals already counted do not end the wait.
    const int before = m_refusals;
    sendJson(R"({"type":"sync","page":"","id":0})");
    return spinUntil([&] { return m_refusals > before; }, timeoutMs);
}

bool RemoteClient::waitFor(const QString& needle, int timeoutMs) {
    return spinUntil(
        [&] {
            // The whole history is searched, so a message that came before the call ends the wait
            // at once.
            for (const QString& m : m_messages)
                if (m.contains(needle)) return true;
            return false;
        },
        timeoutMs);
}
