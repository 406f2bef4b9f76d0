// The web remote: the panel's own pages on a tablet or a phone. A small HTTP/1.1 server in the
// panel's event loop serves the pages' description (from the tables), the embedded artwork and
// a small script; presses and slider values come back over a WebSocket and go through the very
// ControlPage objects the window shows, so both surfaces share the selections, the rules and the
// one device link. It never talks to the device itself.
//
// Access: clients on other hosts give the access code of the present run first (a few wrong
// codes a minute per address, each answered late), then hold a session cookie; loopback clients
// need no code. The Host header must name the served address and port, a WebSocket's Origin
// must be the served origin; requests and messages are bounded to 4 KiB; only a fixed table of
// routes to embedded resources is served.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <vector>

#include "remote/accessguard.h"

class ControlPage;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vex {
class HttpRequest;
struct WebRemoteSettings;
}  // namespace vex

class WebRemote : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 4096;
    static constexpr int kWrongCodeDelayMs = 500;
    static constexpr int kMaxConnections = 64;           // HTTP connections at once
    static constexpr int kMaxConnectionsPerClient = 16;  // of them from one other host
    static constexpr int kMaxClients = 32;               // WebSocket clients at once
    static constexpr int kRequestTimeoutMs = 15000;
    static constexpr const char* kSessionCookie = "vexremote";

    explicit WebRemote(QObject* parent = nullptr);
    ~WebRemote() override;

    // The pages served (the window's own); null entries are skipped. Takes effect at once, also
    // while running (browsers load the new description at their next reload).
    void setPages(const std::vector<ControlPage*>& pages);
    // The connection status shown in every browser (the window's pane-0 text).
    void setStatusText(const QString& text);
    QString statusText() const { return m_status; }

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
    int clientCount() const { return static_cast<int>(m_clients.size()); }

signals:
    void runningChanged(bool running);
    void clientCountChanged(int count);

private:
    struct Reply;

    void acceptConnections();
    void readRequests(QTcpSocket* socket);
    void handleRequest(QTcpSocket* socket, const vex::HttpRequest& request);
    void handleLogin(QTcpSocket* socket, const vex::HttpRequest& request);
    void handOver(QTcpSocket* socket);
    int webSocketRefusal(QTcpSocket* socket, const vex::HttpRequest& request) const;
    void send(QTcpSocket* socket, const Reply& reply, bool keepAlive);
    void refuse(QTcpSocket* socket, int status, bool keepAlive = false);
    bool isAllowedHost(const QByteArray& host) const;
    bool isAuthorized(QTcpSocket* socket, const vex::HttpRequest& request) const;
    QByteArray loginPage(const QString& message) const;

    void acceptClients();
    void handleMessage(QWebSocket* client, const QString& message);
    void broadcast(const QByteArray& json, QWebSocket* except = nullptr);
    void sendHello(QWebSocket* client);
    void sliderChanged(ControlPage* page, int id, int position);
    ControlPage* servedPage(const QString& name) const;
    void rebuildRoutes();

    QTcpServer* m_server = nullptr;
    QWebSocketServer* m_sockets = nullptr;
    QList<QPointer<QTcpSocket>> m_connections;
    QList<QWebSocket*> m_clients;
    QWebSocket* m_applyingFrom = nullptr;  // the client whose slider value is being applied

    std::vector<QPointer<ControlPage>> m_pages;
    QList<QMetaObject::Connection> m_sliderLinks;
    QHash<QByteArray, QByteArray> m_assets;  // route -> embedded file of the page's script/style
    QHash<QByteArray, QString> m_images;     // route -> embedded resource
    vex::AccessGuard m_guard;
    QElapsedTimer m_clock;
    QString m_status;
    QString m_error;
    QSet<QString> m_authorities;  // accepted Host header values
};
