// The web remote: the panel's own pages on a tablet or a phone. A small HTTP/1.1 server in the
// panel's event loop serves the pages' description (from the tables), the embedded artwork and
// a small script; presses and slider values come back over a WebSocket and go through the very
// ControlPage objects the window shows, so both surfaces share the selections, the rules and the
// one device link. It never talks to the device itself.
//
// This class accepts connections within the limits below, reads each connection's requests
// (bounded to 4 KiB, cut off after kRequestTimeoutMs) and sends the answers. What is answered
// comes from its parts: the RouteTable (the fixed routes to embedded resources, one row each),
// the AccessGuard (the Host, the access code, the session cookie, the wrong-code limit) and the
// RemoteSocketProtocol, which takes over /ws handshakes and speaks with the browsers.
#pragma once

#include <QBasicTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>
#include <unordered_map>
#include <vector>

#include "remote/accessguard.h"
#include "remote/remotesocketprotocol.h"
#include "remote/routetable.h"

class ControlPage;
class QTcpServer;
class QTcpSocket;

namespace vex {
struct HttpResponse;
struct WebRemoteSettings;
}  // namespace vex

class WebRemote : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = RemoteSocketProtocol::kMaxMessageBytes;
    static constexpr int kWrongCodeDelayMs = vex::AccessGuard::kWrongCodeDelayMs;
    static constexpr int kMaxConnections = 64;           // HTTP connections at once
    static constexpr int kMaxConnectionsPerClient = 16;  // of them from one other host
    static constexpr int kMaxClients = RemoteSocketProtocol::kMaxClients;  // WebSocket clients
    static constexpr int kRequestTimeoutMs = 15000;

    explicit WebRemote(QObject* parent = nullptr);
    ~WebRemote() override;

    // The pages served (the window's own); null entries are skipped. Takes effect at once, also
    // while running (browsers load the new description at their next reload).
    void setPages(const std::vector<ControlPage*>& pages);
    // The connection status shown in every browser (the window's pane-0 text).
    void setStatusText(const QString& text);
    QString statusText() const { return m_protocol.statusText(); }
    // The window's link look (banner colours) and routing line, shown live in every browser.
    void setLinkLook(RemoteSurface::LinkLook look) { m_protocol.setLinkLook(look); }
    RemoteSurface::LinkLook linkLook() const { return m_protocol.linkLook(); }
    void setRoutingText(const QString& text) { m_protocol.setRoutingText(text); }
    QString routingText() const { return m_protocol.routingText(); }

    // Listens on address:port (0: a port of the system's choosing), with a new access code.
    // False when it cannot listen (errorString() says why); a running server is stopped first.
    bool start(const QHostAddress& address, quint16 port);
    // Closes every connection and forgets the code and the sessions.
    void stop();
    bool isRunning() const;
    // Starts or stops as the settings say; keeps a running server with the same address/port.
    bool applySettings(const vex::WebRemoteSettings& settings);

    // Empty while not running.
    QString accessCode() const;
    // "http://address:port/", empty while not running.
    QUrl url() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;
    QString errorString() const { return m_error; }
    int clientCount() const { return m_protocol.clientCount(); }

signals:
    void runningChanged(bool running);
    void clientCountChanged(int count);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // One accepted HTTP connection, held by its socket (the QTcpServer's child, deleted later
    // once disconnected) until it closes or is handed to the WebSocket protocol.
    struct Connection {
        QString client;       // AccessGuard::clientKey of the peer
        QBasicTimer timeout;  // restarted by every request; aborts the connection
        bool busy = false;    // an answer is pending: nothing more is read meanwhile
    };

    void acceptConnections();
    void readRequests(QTcpSocket* socket);
    void handOver(QTcpSocket* socket);
    void send(QTcpSocket* socket, const vex::HttpResponse& response, bool keepAlive);
    void sendLate(QTcpSocket* socket, const vex::HttpResponse& response, bool keepAlive);
    void rebuildRoutes();

    QTcpServer* m_server = nullptr;
    std::unordered_map<QTcpSocket*, Connection> m_connections;
    vex::AccessGuard m_guard;
    vex::RouteTable m_routes{&m_guard};
    RemoteSocketProtocol m_protocol;
    QString m_error;
};
