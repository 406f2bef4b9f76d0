// The web remote: the panel's own pages on a tablet or a phone. A small HTTP/1.1 server in the
// panel's event loop serves the pages' description (from the tables), the embedded artwork and
// a small script; presses and slider values come back over a WebSocket and go through the very
// ControlPage objects the window shows, so both surfaces share the selections, the rules and the
// one device link. It never talks to the device itself.
//
// This class accepts connections within the limits below (ConnectionSlots decides who gets a
// slot and who makes room for a new one), reads each connection's requests and sends the
// answers. A request is bounded to 4 KiB; its head must be whole within kHeadTimeoutMs (of the
// connection's start for the first, of its first byte for a later one); a request is cut off
// after kRequestTimeoutMs, which is also how long a kept-alive connection may stay idle. What
// is answered comes from its parts: the RouteTable (the fixed routes to embedded resources, one
// row each), the AccessGuard (the Host, the access code, the session cookie, the wrong-code
// limit) and the RemoteSocketProtocol, which takes over /ws handshakes and speaks with the
// browsers.
#pragma once

#include <QBasicTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "remote/accessguard.h"
#include "remote/connectionslots.h"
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
    // HTTP connections at once, of them from one other host, and from this PC.
    static constexpr int kMaxConnections = vex::ConnectionSlots::kMaxConnections;
    static constexpr int kMaxConnectionsPerClient = vex::ConnectionSlots::kMaxPerClient;
    static constexpr int kMaxLoopbackConnections = vex::ConnectionSlots::kMaxLoopback;
    static constexpr int kMaxClients = RemoteSocketProtocol::kMaxClients;  // WebSocket clients
    static constexpr int kRequestTimeoutMs = 15000;
    // A browser sends its whole head at once: a head trickling in is a client holding a slot.
    static constexpr int kHeadTimeoutMs = 3000;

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
    // The scenes offered as buttons, and who recalls one a browser asks for.
    void setScenes(const QStringList& names) { m_protocol.setScenes(names); }
    QStringList scenes() const { return m_protocol.scenes(); }
    void setRecallHandler(std::function<void(const QString&)> handler) {
        m_protocol.setRecallHandler(std::move(handler));
    }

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
    // HTTP connections held now (WebSocket clients have left them).
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

    // The paired browsers, kept in this file (see AccessGuard); empty: none are paired.
    void setPairingFile(const QString& path);
    QString pairingFile() const { return m_guard.pairingFile(); }
    QList<vex::AccessGuard::PairedBrowser> pairedBrowsers() const {
        return m_guard.pairedBrowsers();
    }
    // Why the pairing file is not used or was not written; empty when all is well.
    QString pairingProblem() const { return m_guard.pairingProblem(); }
    // Forgotten at once: their cookies are refused from the next request on, and their open
    // WebSocket connections are closed. False when the file could not be written.
    bool forgetPairings(const QList<QByteArray>& ids);
    bool forgetAllPairings();

signals:
    void runningChanged(bool running);
    void clientCountChanged(int count);
    // A browser was paired or forgotten, or the file was read anew.
    void pairingsChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // One accepted HTTP connection, held by its socket (the QTcpServer's child, deleted later
    // once disconnected) until it closes or is handed to the WebSocket protocol.
    struct Connection {
        QString client;             // ConnectionSlots::slotKey of the peer
        QBasicTimer timeout;        // restarted by every request; aborts the connection
        QBasicTimer headTimeout;    // runs while a head is awaited or incomplete; aborts it
        QByteArray session;         // the last session cookie seen on it (valid or not)
        QByteArray pairing;         // the pairing its last cookie named (live when seen)
        std::uint64_t lastUse = 0;  // accepted or last answered, in m_uses
        bool busy = false;          // an answer is pending: nothing more is read meanwhile
        bool awaitingBody = false;  // its head is whole, its body is not
    };

    void acceptConnections();
    // Makes room for a new connection from `client`, or false when it is refused.
    bool takeSlot(const QString& client);
    void readRequests(QTcpSocket* socket);
    void handOver(QTcpSocket* socket);
    void send(QTcpSocket* socket, const vex::HttpResponse& response, bool keepAlive);
    void sendLate(QTcpSocket* socket, const vex::HttpResponse& response, bool keepAlive);
    void rebuildRoutes();
    void keepPairedSocket(QTcpSocket* socket);
    void closePairedSockets(const QList<QByteArray>& ids, bool all);
    void notePairings(int revisionBefore);

    QTcpServer* m_server = nullptr;
    std::unordered_map<QTcpSocket*, Connection> m_connections;
    std::uint64_t m_uses = 0;  // counts accepts and answers: the connections' lastUse
    vex::AccessGuard m_guard;
    vex::RouteTable m_routes{&m_guard};
    RemoteSocketProtocol m_protocol;
    QString m_error;
    // The WebSockets a pairing admitted, closed when it is forgotten.
    QByteArray m_handshakePairing;  // of the handshake being handed over
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> m_pairedSockets;
};
