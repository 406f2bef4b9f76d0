/*
 * Keeps the browsers' view in step with the panel over WebSockets. handshakeRefusal() judges a
 * request before its socket goes to handleConnection(); acceptClients() then greets the client
 * with the full state, and afterwards only changes are broadcast. Incoming text is checked by
 * readRemoteMessage() and carried out on the served ControlPage objects, whose signals come back
 * here to be broadcast. Pages are held by QPointer, so one that has been destroyed is skipped.
 * start() must come before handleConnection(), since it creates the server that takes the socket.
 */
#include "remote/remotesocketprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <utility>

#include "pages/controlpage.h"
#include "pages/core/pagelogic.h"
#include "pages/core/pagetable.h"
#include "remote/httprequest.h"
#include "remote/pagedescription.h"
#include "remote/remotemessage.h"
#include "skin/skinslider.h"

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The window's texts are short; whatever it hands over, no message grows without bound.
QString bounded(const QString& text) {
    constexpr int kMax = RemoteSocketProtocol::kMaxTextChars;
    if (text.size() <= kMax) return text;
    // One unit is kept back for the ellipsis, so the result is at most kMax units long. If the cut
    // falls inside a surrogate pair, its first half goes as well.
    qsizetype keep = kMax - 1;
    if (text.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
    return text.left(keep) + QChar(0x2026);
}

QString lookName(RemoteSurface::LinkLook look) {
    switch (look) {
        case RemoteSurface::LinkLook::Connected:
            return QStringLiteral("connected");
        case RemoteSurface::LinkLook::Connecting:
            return QStringLiteral("connecting");
        case RemoteSurface::LinkLook::Down:
            break;
    }
    return QStringLiteral("down");
}

QString pageName(const ControlPage* page) {
    return QString::fromLatin1(page->def().name);
}

// The ids of the page's chosen selector buttons, in table order.
QJsonArray chosenIds(const ControlPage* page) {
    QJsonArray ids;
    for (const vex::ButtonDef& b : page->def().buttons)
        if (vex::isSelected(page->logic().state(), b)) ids.append(b.id);
    return ids;
}

// The selector buttons that write one of the slots in `missing` (bits): the groups to choose.
QJsonArray selectorsOf(const vex::PageDef& def, unsigned missing) {
    // Bit n of `missing` stands for slot n: 5 (binary 101) picks the selectors that write slots 0
    // and 2. The bounds on the slot keep the shift within a 32-bit unsigned; a wider or negative
    // one would be undefined.
    QJsonArray ids;
    for (const vex::ButtonDef& b : def.buttons)
        if (b.kind == vex::ButtonKind::Selector && b.slot >= 0 && b.slot < 32 &&
            (missing & (1u << b.slot)))
            ids.append(b.id);
    return ids;
}

}  // namespace

RemoteSocketProtocol::RemoteSocketProtocol(QObject* parent) : QObject(parent) {}

RemoteSocketProtocol::~RemoteSocketProtocol() {
    stop();
}

void RemoteSocketProtocol::setPages(const std::vector<ControlPage*>& pages) {
    // The old links go first; a page served again would otherwise report each change twice.
    for (const QMetaObject::Connection& c : m_pageLinks) disconnect(c);
    m_pageLinks.clear();
    m_pages.clear();
    for (ControlPage* page : vex::servedOrder(pages)) {
        m_pages.emplace_back(page);
        // Whoever chooses (the window, a browser), every browser latches the same button.
        QPointer<ControlPage> chosen(page);
        m_pageLinks.append(connect(page, &ControlPage::selectionChanged, this, [this, chosen] {
            if (chosen) selectionChanged(chosen);
        }));
        // Whoever moves a slider (the window, a step button, another browser), every browser
        // shows the new position.
        for (const vex::SliderDef& s : page->def().sliders) {
            if (SkinSlider* slider = page->slider(s.id)) {
                // Copied for the lambda, which outlives the loop's reference `s`.
                const int id = s.id;
                QPointer<ControlPage> guarded(page);
                m_pageLinks.append(connect(slider, &QSlider::valueChanged, this,
                                           [this, guarded, id](int position) {
                                               if (guarded) sliderChanged(guarded, id, position);
                                           }));
            }
        }
    }
}

std::vector<ControlPage*> RemoteSocketProtocol::pages() const {
    std::vector<ControlPage*> pages;
    for (const QPointer<ControlPage>& p : m_pages)
        if (p) pages.push_back(p);
    return pages;
}

void RemoteSocketProtocol::setStatusText(const QString& text) {
    // An unchanged text sends nothing. The full text is stored and shortened only when sent, so
    // texts that differ past the limit still count as changed.
    if (text == m_status) return;
    m_status = text;
    broadcast(compact({{"type", "status"}, {"text", bounded(m_status)}}));
}

void RemoteSocketProtocol::setLinkLook(RemoteSurface::LinkLook look) {
    if (look == m_linkLook) return;
    m_linkLook = look;
    broadcast(compact({{"type", "link"}, {"look", lookName(m_linkLook)}}));
}

void RemoteSocketProtocol::setRoutingText(const QString& text) {
    if (text == m_routing) return;
    m_routing = text;
    broadcast(compact({{"type", "routing"}, {"text", bounded(m_routing)}}));
}

void RemoteSocketProtocol::setScenes(const QStringList& names) {
    // Cut before comparing, so a change beyond the limit sends nothing. m_scenes is also the list
    // a recall is checked against: a scene not offered here is refused.
    const QStringList offered = names.mid(0, kMaxOfferedScenes);
    if (offered == m_scenes) return;
    m_scenes = offered;
    broadcast(compact({{"type", "scenes"}, {"names", QJsonArray::fromStringList(m_scenes)}}));
}

void RemoteSocketProtocol::start() {
    stop();
    // There is no listen() here: sockets reach this server through handleConnection().
    m_sockets =
        new QWebSocketServer(QStringLiteral("vex640"), QWebSocketServer::NonSecureMode, this);
    m_sockets->setHandshakeTimeout(kHandshakeTimeoutMs);
    m_sockets->setMaxPendingConnections(kMaxClients);
    connect(m_sockets, &QWebSocketServer::newConnection, this,
            &RemoteSocketProtocol::acceptClients);
}

void RemoteSocketProtocol::stop() {
    // The list is copied and emptied before the sockets are aborted, and their signals to this
    // object are cut first: abort() can emit disconnected, whose handler would change the list and
    // emit a count for each client. As a result clientCountChanged is not emitted here.
    const QList<QWebSocket*> clients = m_clients;
    m_clients.clear();
    for (QWebSocket* c : clients) {
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    if (m_sockets) {
        m_sockets->close();
        m_sockets->deleteLater();
        m_sockets = nullptr;
    }
}

// Gives the HTTP status to refuse with, or 0 when the handshake may go on.
int RemoteSocketProtocol::handshakeRefusal(const vex::HttpRequest& request) const {
    if (request.method() != "GET" || !request.isWebSocketUpgrade()) return 400;
    // Only handshakes Qt's WebSocket server completes are handed to it.
    const QByteArray key = request.header("sec-websocket-key");
    // The key must be 16 bytes in base64, which is 24 characters with its two padding signs. Both
    // sizes are tested because fromBase64 skips characters that do not belong.
    if (request.header("sec-websocket-version") != "13" || key.size() != 24 ||
        QByteArray::fromBase64(key).size() != 16)
        return 400;
    // Counts accepted clients only; handshakes still under way meet the same test in
    // acceptClients().
    if (m_clients.size() >= kMaxClients) return 503;
    return 0;
}

void RemoteSocketProtocol::handleConnection(QTcpSocket* socket) {
    m_sockets->handleConnection(socket);
}

void RemoteSocketProtocol::acceptClients() {
    // m_sockets is tested on each round because clientCountChanged is emitted inside the loop, and
    // a slot that calls stop() would set it to null.
    while (m_sockets && m_sockets->hasPendingConnections()) {
        QWebSocket* client = m_sockets->nextPendingConnection();
        client->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        client->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        if (m_clients.size() >= kMaxClients) {
            client->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
            client->deleteLater();
            continue;
        }
        m_clients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, client](const QString& message) { handleMessage(client, message); });
        connect(client, &QWebSocket::binaryMessageReceived, this,
                [client] { client->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            // Removed before the signal goes out, so its receivers find the list without this
            // client.
            m_clients.removeAll(client);
            client->deleteLater();
            emit clientCountChanged(clientCount());
        });
        // The snapshot is sent once the client has joined m_clients, so later broadcasts reach it
        // and no change falls between the two.
        sendHello(client);
        emit clientCountChanged(clientCount());
    }
}

void RemoteSocketProtocol::sendHello(QWebSocket* client) {
    QJsonArray sliders;
    QJsonArray selections;
    for (const QPointer<ControlPage>& p : m_pages) {
        if (!p) continue;
        for (const vex::SliderDef& s : p->def().sliders)
            sliders.append(QJsonObject{
                {"page", pageName(p)}, {"id", s.id}, {"position", p->sliderPosition(s.id)}});
        selections.append(QJsonObject{{"page", pageName(p)}, {"ids", chosenIds(p)}});
    }
    client->sendTextMessage(
        QString::fromUtf8(compact({{"type", "hello"},
                                   {"status", bounded(m_status)},
                                   {"link", lookName(m_linkLook)},
                                   {"routing", bounded(m_routing)},
                                   {"sliders", sliders},
                                   {"selections", selections},
                                   {"scenes", QJsonArray::fromStringList(m_scenes)}})));
}

void RemoteSocketProtocol::handleMessage(QWebSocket* client, const QString& message) {
    // The two lists are filled in step, so an index found in `served` gives the page in `pages`.
    // They are rebuilt for each message because a page may have been destroyed since the last one.
    std::vector<ControlPage*> pages;
    std::vector<const vex::PageDef*> served;
    for (const QPointer<ControlPage>& p : m_pages) {
        if (!p) continue;
        pages.push_back(p);
        served.push_back(&p->def());
    }
    const RemoteMessage m = readRemoteMessage(message.toUtf8(), served, m_scenes);
    // The page the message names, among those served (the reader checked it is one).
    const auto pageOf = [&] {
        return pages[std::find(served.begin(), served.end(), m.page) - served.begin()];
    };
    switch (m.kind) {
        case RemoteMessage::Kind::NotJson:
            client->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("not JSON"));
            return;
        case RemoteMessage::Kind::Refused:
            client->sendTextMessage(QString::fromUtf8(
                compact({{"type", "refused"}, {"reason", QLatin1String(m.reason)}})));
            return;
        case RemoteMessage::Kind::Press: {
            // The window's own path: the page's logic, its state and its sink.
            ControlPage* page = pageOf();
            // Only the sender gets the notice; a changed selection reaches every client through
            // selectionChanged().
            sendNotice(client, page, page->press(m.id));
            return;
        }
        case RemoteMessage::Kind::Slider: {
            // What a user's move does: the slider takes the position, then notifies.
            ControlPage* page = pageOf();
            // While this is set, sliderChanged() leaves out the sender, which asked for this
            // position itself. It is cleared before sliderMoved(), so a slider change that call
            // causes goes to the sender as well.
            m_applyingFrom = client;
            page->setSliderPosition(m.id, m.position);
            m_applyingFrom = nullptr;
            sendNotice(client, page, page->sliderMoved(m.id));
            return;
        }
        case RemoteMessage::Kind::Recall:
            // The window's recall: the same runner and link as its own presses.
            if (m_recall) m_recall(m.scene);
            return;
    }
}

void RemoteSocketProtocol::sliderChanged(ControlPage* page, int id, int position) {
    broadcast(compact({{"type", "slider"},
                       {"page", QString::fromLatin1(page->def().name)},
                       {"id", id},
                       {"position", position}}),
              m_applyingFrom);
}

void RemoteSocketProtocol::selectionChanged(ControlPage* page) {
    // No client is left out, so the browser that pressed also learns the result from this message.
    broadcast(compact({{"type", "selection"}, {"page", pageName(page)}, {"ids", chosenIds(page)}}));
}

void RemoteSocketProtocol::sendNotice(QWebSocket* client, ControlPage* page,
                                      const vex::PressOutcome& outcome) {
    const std::string text = vex::outcomeText(page->def(), outcome);
    if (text.empty()) return;  // sent, selected, or nothing to say
    // Only an incomplete press marks anything: the selector buttons still to be chosen, found from
    // the slots it reports missing.
    const QJsonArray mark = outcome.kind == vex::PressOutcome::Kind::Incomplete
                                ? selectorsOf(page->def(), outcome.missingSlots)
                                : QJsonArray();
    client->sendTextMessage(
        QString::fromUtf8(compact({{"type", "notice"},
                                   {"text", bounded(QString::fromStdString(text))},
                                   {"page", pageName(page)},
                                   {"mark", mark}})));
}

void RemoteSocketProtocol::broadcast(const QByteArray& json, QWebSocket* except) {
    if (m_clients.isEmpty()) return;
    // Converted once for all clients. A null `except` matches none of them, so everyone gets the
    // text.
    const QString text = QString::fromUtf8(json);
    for (QWebSocket* c : std::as_const(m_clients))
        if (c != except) c->sendTextMessage(text);
}
