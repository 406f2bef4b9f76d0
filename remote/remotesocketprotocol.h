// The web remote's WebSocket side: the browsers connected to /ws and the JSON messages they and
// the panel exchange. A browser is greeted with "hello" (the status, the link's look, the routing
// line, every slider's position, each page's chosen selectors and the scenes offered), sends
// "press" and "slider" for the served pages' table controls only and "recall" for an offered
// scene's name (anything else is answered with "refused"), and hears every "status", "link" and
// "routing" change, every slider move, every "selection" change, wherever it was made, and every
// new list of "scenes". A press or move of its own that sent nothing is answered, to it alone,
// with a "notice" (what the window would say, and the selector buttons of the groups still to
// choose). Presses and slider values go through the very ControlPage objects the window shows.
// Messages are text, bounded to kMaxMessageBytes coming in; the texts going out are cut to
// kMaxTextChars. Binary frames and text that is not JSON close the connection.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "remote/remotesurface.h"

class ControlPage;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vex {
class HttpRequest;
struct PressOutcome;
}  // namespace vex

class RemoteSocketProtocol : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxMessageBytes = 4096;
    static constexpr int kMaxClients = 32;  // browsers at once
    static constexpr int kHandshakeTimeoutMs = 5000;
    // Status, routing and notice texts are cut to this many UTF-16 units (an ellipsis marks it).
    static constexpr int kMaxTextChars = 512;
    // Scene buttons a browser shows: the first ones of the file.
    static constexpr int kMaxOfferedScenes = 24;

    explicit RemoteSocketProtocol(QObject* parent = nullptr);
    ~RemoteSocketProtocol() override;

    // The pages served, in the navigation column's order; null entries are skipped.
    void setPages(const std::vector<ControlPage*>& pages);
    std::vector<ControlPage*> pages() const;
    // Sent to every browser when it changes.
    void setStatusText(const QString& text);
    QString statusText() const { return m_status; }
    // Sent to every browser when they change.
    void setLinkLook(RemoteSurface::LinkLook look);
    RemoteSurface::LinkLook linkLook() const { return m_linkLook; }
    void setRoutingText(const QString& text);
    QString routingText() const { return m_routing; }
    // Kept to the first kMaxOfferedScenes; sent to every browser when the list changes.
    void setScenes(const QStringList& names);
    QStringList scenes() const { return m_scenes; }
    // Called with the offered name a browser asks to recall.
    void setRecallHandler(std::function<void(const QString&)> handler) {
        m_recall = std::move(handler);
    }

    // Takes handshakes from start() until stop(), which closes every browser's connection.
    void start();
    void stop();
    // 0 when this handshake is one Qt's WebSocket server completes and there is room for one
    // more browser; otherwise the status to refuse it with (400, 503).
    int handshakeRefusal(const vex::HttpRequest& request) const;
    // Completes the handshake whose request is still unread in the socket.
    void handleConnection(QTcpSocket* socket);
    int clientCount() const { return static_cast<int>(m_clients.size()); }

signals:
    void clientCountChanged(int count);

private:
    void acceptClients();
    void handleMessage(QWebSocket* client, const QString& message);
    void broadcast(const QByteArray& json, QWebSocket* except = nullptr);
    void sendHello(QWebSocket* client);
    void sliderChanged(ControlPage* page, int id, int position);
    void selectionChanged(ControlPage* page);
    // What became of a client's own press or move, when it sent nothing.
    void sendNotice(QWebSocket* client, ControlPage* page, const vex::PressOutcome& outcome);

    QWebSocketServer* m_sockets = nullptr;
    QList<QWebSocket*> m_clients;
    QWebSocket* m_applyingFrom = nullptr;  // the client whose slider value is being applied
    std::vector<QPointer<ControlPage>> m_pages;
    QList<QMetaObject::Connection> m_pageLinks;  // sliders and selections, for setPages()
    QString m_status;
    QString m_routing;
    QStringList m_scenes;
    std::function<void(const QString&)> m_recall;
    RemoteSurface::LinkLook m_linkLook = RemoteSurface::LinkLook::Connecting;
};
