// Helpers for the web remote's tests: HTTP requests written byte for byte on a socket and read
// back while the event loop runs (the server lives in the same thread), a WebSocket client that
// keeps what it received, and the press sequence both surfaces get.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWebSocket>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/commandstream.h"

struct HttpReply {
    int status = 0;  // 0: no answer
    QByteArray head;
    QByteArray body;
    bool closed = false;  // the server closed the connection after it
    qint64 elapsedMs = 0;
    QByteArray header(const QByteArray& lowerName) const;
};

// Sends `request` as it is on a new connection and reads one response (head and
// Content-Length body), running the event loop meanwhile.
HttpReply rawRequest(const QHostAddress& address, quint16 port, const QByteArray& request,
                     int timeoutMs = 5000);
// A GET with the given Host header value (and extra header lines, each ending in CR LF).
QByteArray getRequest(const QByteArray& path, const QByteArray& host,
                      const QByteArray& extra = QByteArray());

// A WebSocket client of the remote; messages received are kept in order.
class RemoteClient {
public:
    explicit RemoteClient(const QString& origin);
    ~RemoteClient();
    bool open(const QUrl& url, int timeoutMs = 5000);
    void sendJson(const QByteArray& json);
    // Sends a message the server refuses, and waits for the refusal: everything sent before it
    // has been handled by then.
    bool sync(int timeoutMs = 5000);
    bool waitFor(const QString& needle, int timeoutMs = 5000);
    QStringList messages() const { return m_messages; }
    QWebSocket& socket() { return *m_socket; }
    bool isConnected() const;

private:
    std::unique_ptr<QWebSocket> m_socket;
    QStringList m_messages;
    int m_refusals = 0;
};

// Runs the event loop until pred() or the time is up; pred()'s last answer.
template <typename Pred>
bool spinUntil(Pred pred, int timeoutMs = 5000);

#include "tests/remote/remotetestsupport_impl.h"
