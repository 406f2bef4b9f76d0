#include "remote/webremote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pages/controlpage.h"
#include "pages/core/pagetable.h"
#include "remote/httprequest.h"
#include "remote/pagedescription.h"
#include "settings/webremotesettings.h"
#include "skin/skinslider.h"

namespace {

constexpr const char* kBusy = "vexRemoteBusy";
constexpr const char* kTimeout = "vexRemoteTimeout";

// The script and style of the pages may be loaded from here only; nothing from elsewhere.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// clang-format off
constexpr std::pair<int, const char*> kReasons[] = {
    {101, "Switching Protocols"},
    {200, "OK"},
    {303, "See Other"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {421, "Misdirected Request"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
};
// clang-format on

QByteArray reasonPhrase(int status) {
    for (const auto& [code, text] : kReasons)
        if (code == status) return text;
    return "Error";
}

bool isLoopbackClient(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    if (v4) return (ip >> 24) == 127;
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

// Embedded bytes without a copy when rcc stored them uncompressed.
QByteArray resourceBytes(const QString& path) {
    QResource resource(path);
    if (!resource.isValid()) return {};
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       static_cast<qsizetype>(resource.size()));
    return resource.uncompressedData();
}

QByteArray htmlEscaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

bool integerOf(const QJsonValue& value, int* out) {
    if (!value.isDouble()) return false;
    const double d = value.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(d);
    return true;
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

struct WebRemote::Reply {
    int status = 200;
    QByteArray type = "text/plain; charset=utf-8";
    QByteArray body;
    QByteArray headers;  // extra header lines, each ending in CR LF
    QByteArray cache = "no-store";
};

WebRemote::WebRemote(QObject* parent) : QObject(parent) {
    m_clock.start();
    // The page's own files, by a fixed table: nothing is looked up by the requested path.
    // clang-format off
    m_assets = {
        {"/",          ":/remote/index.html"},
        {"/app.js",    ":/remote/app.js"},
        {"/app.css",   ":/remote/app.css"},
        {"/login.css", ":/remote/login.css"},
    };
    // clang-format on
}

WebRemote::~WebRemote() {
    stop();
}

void WebRemote::setPages(const std::vector<ControlPage*>& pages) {
    for (const QMetaObject::Connection& c : m_sliderLinks) disconnect(c);
    m_sliderLinks.clear();
    m_pages.clear();
    for (ControlPage* page : vex::servedOrder(pages)) {
        m_pages.emplace_back(page);
        // Whoever moves a slider (the window, a step button, another browser), every browser
        // shows the new position.
        for (const vex::SliderDef& s : page->def().sliders) {
            if (SkinSlider* slider = page->slider(s.id)) {
                const int id = s.id;
                QPointer<ControlPage> guarded(page);
                m_sliderLinks.append(connect(slider, &QSlider::valueChanged, this,
                                             [this, guarded, id](int position) {
                                                 if (guarded) sliderChanged(guarded, id, position);
                                             }));
            }
        }
    }
    rebuildRoutes();
}

void WebRemote::rebuildRoutes() {
    std::vector<ControlPage*> pages;
    for (const QPointer<ControlPage>& p : m_pages)
        if (p) pages.push_back(p);
    m_images = vex::imageRoutes(pages);
}

void WebRemote::setStatusText(const QString& text) {
    if (text == m_status) return;
    m_status = text;
    broadcast(compact({{"type", "status"}, {"text", m_status}}));
}

bool WebRemote::start(const QHostAddress& address, quint16 port) {
    stop();
    m_error.clear();
    if (address.isNull() || address == QHostAddress(QHostAddress::Any) ||
        address == QHostAddress(QHostAddress::AnyIPv4) ||
        address == QHostAddress(QHostAddress::AnyIPv6)) {
        // Serving every address would leave the Host check without an address to compare.
        m_error = tr("Choose one address to serve.");
        return false;
    }
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &WebRemote::acceptConnections);
    m_sockets =
        new QWebSocketServer(QStringLiteral("vex640"), QWebSocketServer::NonSecureMode, this);
    m_sockets->setHandshakeTimeout(5000);
    m_sockets->setMaxPendingConnections(kMaxClients);
    connect(m_sockets, &QWebSocketServer::newConnection, this, &WebRemote::acceptClients);

    m_guard.renew();
    m_authorities.clear();
    const QHostAddress served = m_server->serverAddress();
    const QString host = served.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(served.toString())
                             : served.toString();
    const QString portText = QString::number(m_server->serverPort());
    m_authorities.insert((host + QLatin1Char(':') + portText).toLower());
    if (served.isLoopback()) m_authorities.insert(QStringLiteral("localhost:") + portText);
    rebuildRoutes();
    emit runningChanged(true);
    return true;
}

void WebRemote::stop() {
    const bool was = isRunning();
    if (m_server) {
        m_server->close();
    }
    for (const QPointer<QTcpSocket>& s : std::as_const(m_connections))
        if (s) s->abort();
    m_connections.clear();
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
    if (m_server) {
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_guard.clear();
    m_authorities.clear();
    if (was) {
        emit clientCountChanged(0);
        emit runningChanged(false);
    }
}

bool WebRemote::isRunning() const {
    return m_server && m_server->isListening();
}

bool WebRemote::applySettings(const vex::WebRemoteSettings& settings) {
    if (!settings.enabled) {
        stop();
        return true;
    }
    const QHostAddress address(QString::fromStdString(settings.address));
    if (isRunning() && serverAddress() == address && serverPort() == settings.port) return true;
    return start(address, settings.port);
}

QString WebRemote::accessCode() const {
    return isRunning() ? m_guard.code() : QString();
}

QUrl WebRemote::url() const {
    if (!isRunning()) return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(serverAddress().toString());
    url.setPort(serverPort());
    url.setPath(QStringLiteral("/"));
    return url;
}

QHostAddress WebRemote::serverAddress() const {
    return m_server ? m_server->serverAddress() : QHostAddress();
}

quint16 WebRemote::serverPort() const {
    return m_server ? m_server->serverPort() : 0;
}

// ---- HTTP ----

void WebRemote::acceptConnections() {
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        m_connections.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
        // One client holding connections open cannot keep the others out (loopback clients
        // are this PC's own programs, trusted as they need no code).
        const QString client = vex::AccessGuard::clientKey(socket->peerAddress());
        const bool local = isLoopbackClient(socket->peerAddress());
        const auto fromClient =
            local
                ? 0
                : std::count_if(m_connections.cbegin(), m_connections.cend(),
                                [&client](const QPointer<QTcpSocket>& s) {
                                    return vex::AccessGuard::clientKey(s->peerAddress()) == client;
                                });
        if (m_connections.size() >= kMaxConnections || fromClient >= kMaxConnectionsPerClient) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections.append(socket);
        // Qt stops reading from the network when this much waits unread: a request is bounded.
        socket->setReadBufferSize(2 * vex::HttpRequest::kMaxRequestBytes);
        auto* timeout = new QTimer(socket);
        timeout->setObjectName(QLatin1String(kTimeout));
        timeout->setSingleShot(true);
        timeout->start(kRequestTimeoutMs);
        connect(timeout, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void WebRemote::readRequests(QTcpSocket* socket) {
    while (socket->state() == QAbstractSocket::ConnectedState &&
           !socket->property(kBusy).toBool() && socket->bytesAvailable() > 0) {
        vex::HttpRequest request;
        const QByteArray data = socket->peek(vex::HttpRequest::kMaxRequestBytes + 1);
        switch (request.parse(data)) {
            case vex::HttpRequest::Parse::Incomplete:
                return;
            case vex::HttpRequest::Parse::Malformed:
                refuse(socket, 400);
                return;
            case vex::HttpRequest::Parse::TooLarge:
                refuse(socket, 431);
                return;
            case vex::HttpRequest::Parse::Unsupported:
                refuse(socket, 501);
                return;
            case vex::HttpRequest::Parse::Complete:
                break;
        }
        if (request.path() == "/ws" && webSocketRefusal(socket, request) == 0) {
            // The WebSocket server reads the same request from the socket itself.
            handOver(socket);
            return;
        }
        socket->read(request.consumedBytes());
        if (auto* timeout = socket->findChild<QTimer*>(QLatin1String(kTimeout)))
            timeout->start(kRequestTimeoutMs);
        handleRequest(socket, request);
    }
}

int WebRemote::webSocketRefusal(QTcpSocket* socket, const vex::HttpRequest& request) const {
    if (!isAllowedHost(request.header("host"))) return 421;
    if (!isAuthorized(socket, request)) return 401;
    // A page from any other site may not talk to the panel, even from a logged-in browser.
    const QByteArray origin = request.header("origin").toLower();
    if (origin != "http://" + request.header("host").toLower()) return 403;
    if (request.method() != "GET" || !request.isWebSocketUpgrade()) return 400;
    // Only handshakes Qt's WebSocket server completes are handed to it.
    const QByteArray key = request.header("sec-websocket-key");
    if (request.header("sec-websocket-version") != "13" || key.size() != 24 ||
        QByteArray::fromBase64(key).size() != 16)
        return 400;
    if (m_clients.size() >= kMaxClients) return 503;
    return 0;
}

void WebRemote::handOver(QTcpSocket* socket) {
    m_connections.removeAll(socket);
    delete socket->findChild<QTimer*>(QLatin1String(kTimeout));
    socket->disconnect(this);
    socket->setReadBufferSize(0);
    m_sockets->handleConnection(socket);
}

bool WebRemote::isAllowedHost(const QByteArray& host) const {
    return !host.isEmpty() && m_authorities.contains(QString::fromLatin1(host).toLower());
}

bool WebRemote::isAuthorized(QTcpSocket* socket, const vex::HttpRequest& request) const {
    if (isLoopbackClient(socket->peerAddress())) return true;
    return m_guard.hasSession(request.cookie(kSessionCookie));
}

QByteArray WebRemote::loginPage(const QString& message) const {
    QByteArray page = resourceBytes(QStringLiteral(":/remote/login.html"));
    page.detach();
    const QByteArray text =
        message.isEmpty() ? QByteArray()
                          : "<p class=\"message\" role=\"alert\">" + htmlEscaped(message) + "</p>";
    return page.replace("<!--message-->", text);
}

void WebRemote::handleRequest(QTcpSocket* socket, const vex::HttpRequest& request) {
    const bool keepAlive = request.keepAlive();
    if (!isAllowedHost(request.header("host"))) {
        // Another name for this address (DNS rebinding) or another server: no page data.
        refuse(socket, 421);
        return;
    }
    const QByteArray& path = request.path();
    const QByteArray& method = request.method();
    Reply reply;
    auto allowOnly = [&](const QByteArray& allowed) {
        if (method == allowed) return true;
        reply.status = 405;
        reply.body = "Method not allowed\n";
        reply.headers = "Allow: " + allowed + "\r\n";
        send(socket, reply, keepAlive);
        return false;
    };

    if (path == "/login") {
        if (method == "POST") {
            handleLogin(socket, request);
            return;
        }
        if (!allowOnly("GET")) return;
        reply.type = "text/html; charset=utf-8";
        reply.body = loginPage(QString());
        send(socket, reply, keepAlive);
        return;
    }
    if (path == "/login.css") {
        if (!allowOnly("GET")) return;
        reply.type = "text/css; charset=utf-8";
        reply.body = resourceBytes(QString::fromLatin1(m_assets.value(path)));
        reply.cache = "no-cache";
        send(socket, reply, keepAlive);
        return;
    }
    if (!isAuthorized(socket, request)) {
        if (path == "/" && method == "GET") {
            reply.status = 303;
            reply.headers = "Location: /login\r\n";
        } else {
            reply.status = 401;
            reply.body = "Access code needed\n";
        }
        send(socket, reply, keepAlive);
        return;
    }
    if (path == "/ws") {
        // Allowed requests were handed to the WebSocket server before coming here.
        refuse(socket, webSocketRefusal(socket, request));
        return;
    }
    if (!allowOnly("GET")) return;
    if (path == "/api/pages") {
        std::vector<ControlPage*> pages;
        for (const QPointer<ControlPage>& p : m_pages)
            if (p) pages.push_back(p);
        reply.type = "application/json";
        reply.body =
            QJsonDocument(vex::describePages(pages, m_status)).toJson(QJsonDocument::Compact);
        send(socket, reply, keepAlive);
        return;
    }
    if (auto it = m_assets.constFind(path); it != m_assets.constEnd()) {
        reply.type = path.endsWith(".js")    ? "text/javascript; charset=utf-8"
                     : path.endsWith(".css") ? "text/css; charset=utf-8"
                                             : "text/html; charset=utf-8";
        reply.body = resourceBytes(QString::fromLatin1(it.value()));
        reply.cache = "no-cache";
        send(socket, reply, keepAlive);
        return;
    }
    if (auto it = m_images.constFind(path); it != m_images.constEnd()) {
        reply.type = "image/png";
        reply.body = resourceBytes(it.value());
        reply.cache = "private, max-age=3600";
        send(socket, reply, keepAlive);
        return;
    }
    reply.status = 404;
    reply.body = "Not found\n";
    send(socket, reply, keepAlive);
}

void WebRemote::handleLogin(QTcpSocket* socket, const vex::HttpRequest& request) {
    const bool keepAlive = request.keepAlive();
    const qint64 now = m_clock.elapsed();
    const QHostAddress client = socket->peerAddress();
    Reply reply;
    reply.type = "text/html; charset=utf-8";
    // A form posted from a page of another site is not ours (browsers always name the origin).
    if (request.hasHeader("origin") &&
        request.header("origin").toLower() != "http://" + request.header("host").toLower()) {
        refuse(socket, 403);
        return;
    }
    if (m_guard.isLimited(client, now)) {
        reply.status = 429;
        reply.headers = "Retry-After: 60\r\n";
        reply.body = loginPage(tr("Too many wrong codes. Wait a minute, then try again."));
        send(socket, reply, keepAlive);
        return;
    }
    QByteArray form = request.body();
    form.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(form));
    const QString given = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    switch (m_guard.tryCode(client, given, now)) {
        case vex::AccessGuard::Attempt::Accepted: {
            const QByteArray token = m_guard.openSession();
            reply.status = 303;
            reply.headers = "Location: /\r\nSet-Cookie: " + QByteArray(kSessionCookie) + "=" +
                            token + "; HttpOnly; SameSite=Strict; Path=/\r\n";
            send(socket, reply, keepAlive);
            return;
        }
        case vex::AccessGuard::Attempt::Limited:
            reply.status = 429;
            reply.headers = "Retry-After: 60\r\n";
            reply.body = loginPage(tr("Too many wrong codes. Wait a minute, then try again."));
            send(socket, reply, keepAlive);
            return;
        case vex::AccessGuard::Attempt::Wrong:
            break;
    }
    // Each wrong code is answered late; the connection reads nothing more meanwhile.
    reply.status = 403;
    reply.body = loginPage(tr("That is not the code the panel shows."));
    socket->setProperty(kBusy, true);
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(kWrongCodeDelayMs, this, [this, guarded, reply, keepAlive] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) return;
        guarded->setProperty(kBusy, false);
        send(guarded, reply, keepAlive);
        readRequests(guarded);
    });
}

void WebRemote::send(QTcpSocket* socket, const Reply& reply, bool keepAlive) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.type + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Cache-Control: " + reply.cache + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    // same-origin, not no-referrer: with no-referrer the login form's POST says "Origin: null".
    head += "Referrer-Policy: same-origin\r\n";
    head += "X-Frame-Options: DENY\r\n";
    head += "Content-Security-Policy: " + QByteArray(kPolicy) + "\r\n";
    head += reply.headers;
    if (!keepAlive) head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(reply.body);
    if (!keepAlive) socket->disconnectFromHost();
}

void WebRemote::refuse(QTcpSocket* socket, int status, bool keepAlive) {
    Reply reply;
    reply.status = status;
    reply.body = reasonPhrase(status) + "\n";
    if (status == 503) reply.headers = "Retry-After: 5\r\n";
    send(socket, reply, keepAlive);
}

// ---- WebSocket ----

void WebRemote::acceptClients() {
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
            m_clients.removeAll(client);
            client->deleteLater();
            emit clientCountChanged(clientCount());
        });
        sendHello(client);
        emit clientCountChanged(clientCount());
    }
}

void WebRemote::sendHello(QWebSocket* client) {
    QJsonArray sliders;
    for (const QPointer<ControlPage>& p : m_pages) {
        if (!p) continue;
        for (const vex::SliderDef& s : p->def().sliders)
            sliders.append(QJsonObject{{"page", QString::fromLatin1(p->def().name)},
                                       {"id", s.id},
                                       {"position", p->sliderPosition(s.id)}});
    }
    client->sendTextMessage(QString::fromUtf8(
        compact({{"type", "hello"}, {"status", m_status}, {"sliders", sliders}})));
}

ControlPage* WebRemote::servedPage(const QString& name) const {
    for (const QPointer<ControlPage>& p : m_pages)
        if (p && QLatin1String(p->def().name) == name) return p;
    return nullptr;
}

void WebRemote::handleMessage(QWebSocket* client, const QString& message) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        client->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("not JSON"));
        return;
    }
    const QJsonObject o = doc.object();
    const QString type = o.value(QLatin1String("type")).toString();
    ControlPage* page = servedPage(o.value(QLatin1String("page")).toString());
    int id = 0;
    auto refused = [client](const char* why) {
        client->sendTextMessage(
            QString::fromUtf8(compact({{"type", "refused"}, {"reason", QLatin1String(why)}})));
    };
    if (!page) return refused("no such page");
    if (!integerOf(o.value(QLatin1String("id")), &id)) return refused("no control id");
    if (type == QLatin1String("press")) {
        if (!vex::findButton(page->def(), id)) return refused("no such button");
        // The window's own path: the page's logic, its state and its sink.
        page->press(id);
        return;
    }
    if (type == QLatin1String("slider")) {
        const vex::SliderDef* s = vex::findSlider(page->def(), id);
        if (!s) return refused("no such slider");
        int position = 0;
        if (!integerOf(o.value(QLatin1String("position")), &position) || position < s->min ||
            position > s->max)
            return refused("position out of range");
        // What a user's move does: the slider takes the position, then notifies.
        m_applyingFrom = client;
        page->setSliderPosition(id, position);
        m_applyingFrom = nullptr;
        page->sliderMoved(id);
        return;
    }
    refused("unknown message");
}

void WebRemote::sliderChanged(ControlPage* page, int id, int position) {
    broadcast(compact({{"type", "slider"},
                       {"page", QString::fromLatin1(page->def().name)},
                       {"id", id},
                       {"position", position}}),
              m_applyingFrom);
}

void WebRemote::broadcast(const QByteArray& json, QWebSocket* except) {
    if (m_clients.isEmpty()) return;
    const QString text = QString::fromUtf8(json);
    for (QWebSocket* c : std::as_const(m_clients))
        if (c != except) c->sendTextMessage(text);
}
