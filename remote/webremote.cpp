/*
 * Serves the panel to browsers over HTTP on one chosen address and passes WebSocket handshakes on
 * to m_protocol. An accepted socket first needs a slot, then lives in m_connections, where its
 * requests are peeked, parsed, answered by the route table and either kept alive, closed or handed
 * over. Two timers per connection abort a socket that is too slow. Aborting a socket removes its
 * entry at once through the disconnected handler, so loops over the connections must not continue
 * after an abort. Changes to the remembered pairings are noticed by comparing the guard's revision
 * before and after a call.
 */
#include "remote/webremote.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>
#include <utility>

#include "remote/httprequest.h"
#include "remote/httpresponse.h"
#include "remote/pagedescription.h"
#include "settings/webremotesettings.h"

using vex::AccessGuard;
using vex::HttpRequest;
using vex::HttpResponse;

WebRemote::WebRemote(QObject* parent) : QObject(parent) {
    connect(&m_protocol, &RemoteSocketProtocol::clientCountChanged, this,
            &WebRemote::clientCountChanged);
    // The table has its rows from the start, but no authorities until start() sets them, so a
    // request would get 421 before that.
    rebuildRoutes();
}

WebRemote::~WebRemote() {
    stop();
}

// The protocol must have the pages first, because rebuildRoutes() reads them back from it to make
// the image rows.
void WebRemote::setPages(const std::vector<ControlPage*>& pages) {
    m_protocol.setPages(pages);
    rebuildRoutes();
}

void WebRemote::setStatusText(const QString& text) {
    m_protocol.setStatusText(text);
}

// Everything the remote serves, one row each; nothing is looked up by the requested path.
void WebRemote::rebuildRoutes() {
    using Route = vex::RouteTable::Route;
    // These two name the values of a row's needsSession field.
    constexpr bool kOpen = false;
    constexpr bool kSession = true;
    constexpr const char* kHtml = "text/html; charset=utf-8";
    constexpr const char* kCss = "text/css; charset=utf-8";
    constexpr const char* kScript = "text/javascript; charset=utf-8";
    // An embedded file, with its type and how long a browser may keep it.
    auto embedded = [](const char* type, const QString& resource, const char* cache) {
        // The captures are copies because the handler stays in the route table long after
        // rebuildRoutes() has returned.
        return [type, resource, cache](const HttpRequest&, const QHostAddress&) {
            HttpResponse r;
            r.type = type;
            r.body = vex::resourceBytes(resource);
            r.cache = cache;
            return r;
        };
    };
    // A login may change the pairings, so the revision is taken before the guard is asked and
    // compared afterwards.
    auto logIn = [this](const HttpRequest& request, const QHostAddress& client) {
        const int before = m_guard.pairingRevision();
        HttpResponse r = m_guard.logIn(request, client);
        notePairings(before);
        return r;
    };
    auto loginForm = [](const HttpRequest&, const QHostAddress&) {
        return AccessGuard::loginForm();
    };
    // The description is built anew for each request, so it carries the status text of that
    // moment.
    auto describe = [this](const HttpRequest&, const QHostAddress&) {
        HttpResponse r;
        r.type = "application/json";
        r.body = QJsonDocument(vex::describePages(m_protocol.pages(), m_protocol.statusText()))
                     .toJson(QJsonDocument::Compact);
        return r;
    };
    auto webSocket = [this](const HttpRequest& request, const QHostAddress&) {
        // A page from any other site may not talk to the panel, even from a logged-in browser.
        if (!AccessGuard::isSameOrigin(request)) return HttpResponse::refusal(403);
        // Zero means that the handshake can go on; any other value is the HTTP status to refuse it
        // with.
        if (const int status = m_protocol.handshakeRefusal(request))
            return HttpResponse::refusal(status);
        // A handler can return only a response, so the pairing waits in this member until
        // keepPairedSocket() takes it, within the same readRequests() call and before another
        // request is looked at.
        m_handshakePairing = m_guard.pairingOf(request);
        HttpResponse r;
        r.upgrade = true;
        return r;
    };
    auto notFound = [](const HttpRequest&, const QHostAddress&) {
        HttpResponse r;
        r.status = 404;
        r.body = "Not found\n";
        return r;
    };

    // clang-format off
    std::vector<Route> routes = {
        {"/login",     "POST", kOpen,    logIn},
        {"/login",     "GET",  kOpen,    loginForm},
        {"/login.css", "GET",  kOpen,    embedded(kCss, ":/remote/login.css", "no-cache")},
        {"/",          "GET",  kSession, embedded(kHtml, ":/remote/index.html", "no-cache")},
        {"/app.js",    "GET",  kSession, embedded(kScript, ":/remote/app.js", "no-cache")},
        {"/app.css",   "GET",  kSession, embedded(kCss, ":/remote/app.css", "no-cache")},
        {"/scenes.js", "GET",  kSession, embedded(kScript, ":/remote/scenes.js", "no-cache")},
        {"/scenes.css", "GET", kSession, embedded(kCss, ":/remote/scenes.css", "no-cache")},
        {"/api/pages", "GET",  kSession, describe},
        {"/ws",        {},     kSession, webSocket},
    };
    // clang-format on
    const QHash<QByteArray, QString> images = vex::imageRoutes(m_protocol.pages());
    // Each image gets its own exact path, and a browser may keep it for 3600 seconds, one hour, in
    // its private cache.
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        routes.push_back({it.key(), "GET", kSession,
                          embedded("image/png", it.value(), "private, max-age=3600")});
    // The empty path matches everything, so this row must stay last: placed earlier, it would
    // answer GET requests meant for the rows after it. Because it needs a session, an unknown path
    // tells a browser without one nothing about which paths exist; with a session, a GET gets 404
    // and another method 405.
    routes.push_back({{}, "GET", kSession, notFound});
    m_routes.setRoutes(std::move(routes));
}

// A running server is stopped before the new address is checked, so a failed start leaves nothing
// being served and the reason in m_error.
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
    // A burst of connections waits in the kernel rather than being dropped and retried later.
    m_server->setListenBacklogSize(2 * kMaxConnections);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &WebRemote::acceptConnections);
    m_protocol.start();

    const int pairingsBefore = m_guard.pairingRevision();
    m_guard.renew();
    notePairings(pairingsBefore);
    // Address and port are read back from the listening server, since port 0 lets the system
    // choose one.
    const QHostAddress served = m_server->serverAddress();
    // Brackets keep the colons of an IPv6 address apart from the colon before the port.
    const QString host = served.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(served.toString())
                             : served.toString();
    const QString portText = QString::number(m_server->serverPort());
    // The route table lower-cases the Host header before looking it up, so the stored values must
    // be lower case too.
    QSet<QString> authorities{(host + QLatin1Char(':') + portText).toLower()};
    if (served.isLoopback()) authorities.insert(QStringLiteral("localhost:") + portText);
    m_routes.setAuthorities(std::move(authorities));
    rebuildRoutes();
    emit runningChanged(true);
    return true;
}

// Can be called when nothing is running, as start() and the destructor do. Whether the server was
// running is noted first, because m_server is null by the time the signals go out, and they go out
// last so that listeners find everything already stopped.
void WebRemote::stop() {
    const bool was = isRunning();
    if (m_server) {
        m_server->close();
    }
    // Taken out first: an aborted socket leaves the table itself.
    const auto connections = std::exchange(m_connections, {});
    for (const auto& entry : connections) entry.first->abort();
    m_protocol.stop();
    if (m_server) {
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_guard.clear();
    m_routes.setAuthorities({});
    if (was) {
        emit clientCountChanged(0);
        emit runningChanged(false);
    }
}

bool WebRemote::isRunning() const {
    return m_server && m_server->isListening();
}

// Unchanged settings leave the server and its browsers alone, while another address or port goes
// through start(), which drops every connection. An address that does not parse becomes a null
// one, which start() rejects after stopping the old server.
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
    // QUrl adds the brackets of an IPv6 host itself.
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

// One signal can stand for several waiting connections, hence the loop. The slot is decided before
// the socket enters the table, so a newcomer is not counted among the holders.
void WebRemote::acceptConnections() {
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        const QString client = vex::ConnectionSlots::slotKey(socket->peerAddress());
        if (!takeSlot(client)) {
            socket->abort();
            // The disconnected handler is not connected yet, so a refused socket has to be deleted
            // here.
            socket->deleteLater();
            continue;
        }
        Connection& connection = m_connections[socket];
        connection.client = client;
        // The counter orders connections by last use without a clock: a higher number was used
        // more recently.
        connection.lastUse = ++m_uses;
        // Qt stops reading from the network when this much waits unread: a request is bounded.
        socket->setReadBufferSize(2 * HttpRequest::kMaxRequestBytes);
        // This timer restarts only when a complete request has been taken, so it also ends a
        // kept-alive connection that stays quiet. The head timer covers only the wait for a
        // request's head and starts at once, so a client that connects and sends nothing is
        // dropped by whichever runs out first.
        connection.timeout.start(kRequestTimeoutMs, this);
        connection.headTimeout.start(kHeadTimeoutMs, this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        // Runs for an orderly close as well as for an abort. The server object owns the socket and
        // would otherwise keep it until the server itself is deleted.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

// Describes the current connections to ConnectionSlots, which decides. The two vectors are filled
// in step, so the victim's index in one finds its socket in the other.
bool WebRemote::takeSlot(const QString& client) {
    std::vector<vex::ConnectionSlots::Holder> held;
    std::vector<QTcpSocket*> sockets;
    held.reserve(m_connections.size());
    sockets.reserve(m_connections.size());
    for (const auto& [socket, connection] : m_connections) {
        // A connection is not idle while a delayed answer is pending, a body is still arriving or
        // bytes wait to be sent.
        const bool idle =
            !connection.busy && !connection.awaitingBody && socket->bytesToWrite() == 0;
        // A paired browser counts as logged in for as long as its pairing is not forgotten.
        const bool loggedIn =
            m_guard.hasSession(connection.session) || m_guard.hasPairing(connection.pairing);
        held.push_back({connection.client, loggedIn, idle, connection.lastUse});
        sockets.push_back(socket);
    }
    const auto decision = vex::ConnectionSlots::admit(held, client);
    switch (decision.verdict) {
        case vex::ConnectionSlots::Verdict::Admit:
            return true;
        case vex::ConnectionSlots::Verdict::MakeRoom:
            // Aborting removes the connection from the table at once.
            sockets[decision.victim]->abort();
            return true;
        case vex::ConnectionSlots::Verdict::Refuse:
            break;
    }
    return false;
}

// It makes no difference which of a connection's two timers fired: both are stopped, since they
// would repeat, and the socket is aborted.
void WebRemote::timerEvent(QTimerEvent* event) {
    for (auto& [socket, connection] : m_connections) {
        if (connection.timeout.timerId() != event->timerId() &&
            connection.headTimeout.timerId() != event->timerId())
            continue;
        connection.timeout.stop();
        connection.headTimeout.stop();
        // Aborting removes the connection from the table: nothing of it is touched after.
        QTcpSocket* const expired = socket;
        expired->abort();
        return;
    }
    QObject::timerEvent(event);
}

// Called when bytes arrive and again after a delayed answer. The loop answers several requests
// sent back to back, and it ends once send() has begun closing the socket, because the state is
// then no longer connected.
void WebRemote::readRequests(QTcpSocket* socket) {
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() > 0) {
        const auto it = m_connections.find(socket);
        // While a delayed answer is pending, later requests stay unread in the socket, so answers
        // keep the order of their requests.
        if (it == m_connections.end() || it->second.busy) return;
        HttpRequest request;
        // Peeking leaves the bytes in place for an incomplete request, which is parsed again from
        // its start when more arrives, and for a handshake. The one byte beyond the limit lets an
        // oversized request be told from one that just fits.
        const QByteArray data = socket->peek(HttpRequest::kMaxRequestBytes + 1);
        switch (request.parse(data)) {
            case HttpRequest::Parse::Incomplete:
                // The head's time runs from its first byte; bytes trickling in do not extend it.
                if (data.contains("\r\n\r\n")) {
                    // The blank line ends the head, so from here only the request timer, which is
                    // not restarted, limits the wait for the body.
                    it->second.headTimeout.stop();
                    it->second.awaitingBody = true;
                } else if (!it->second.headTimeout.isActive()) {
                    it->second.headTimeout.start(kHeadTimeoutMs, this);
                }
                return;
            case HttpRequest::Parse::Malformed:
                // Nothing has been consumed and the end of this request is unknown, so the
                // connection cannot be reused and is closed, as in the two cases below.
                send(socket, HttpResponse::refusal(400), false);
                return;
            case HttpRequest::Parse::TooLarge:
                send(socket, HttpResponse::refusal(431), false);
                return;
            case HttpRequest::Parse::Unsupported:
                send(socket, HttpResponse::refusal(501), false);
                return;
            case HttpRequest::Parse::Complete:
                break;
        }
        it->second.headTimeout.stop();
        it->second.awaitingBody = false;
        const QByteArray session = request.cookie(AccessGuard::kSessionCookie);
        // A request without the cookie keeps the value seen earlier. It is stored unchecked;
        // takeSlot() asks the guard whether it is still valid when it needs to know.
        if (!session.isEmpty()) it->second.session = session;
        const QByteArray pairing = m_guard.pairingOf(request);
        if (!pairing.isEmpty()) it->second.pairing = pairing;
        const HttpResponse response = m_routes.answer(request, socket->peerAddress());
        if (response.upgrade) {
            // The WebSocket server reads the same request from the socket itself.
            handOver(socket);
            // The iterator is no longer valid after handOver(), so nothing may follow.
            return;
        }
        // Removes exactly this request, so that the next one, if already received, starts at the
        // front of the buffer.
        socket->read(request.consumedBytes());
        it->second.timeout.start(kRequestTimeoutMs, this);
        it->second.lastUse = ++m_uses;
        const bool keepAlive = request.keepAlive() && !response.close;
        if (response.delayMs > 0) {
            // Must be set before returning to the loop, which would otherwise go on to the next
            // request.
            it->second.busy = true;
            sendLate(socket, response, keepAlive);
        } else {
            send(socket, response, keepAlive);
        }
    }
}

// Ends this class's hold on the socket before the protocol gets it. With the entry left in the
// table, the request timer would abort the live WebSocket; with the signals left connected,
// readRequests() would compete for its bytes. A read buffer size of 0 lifts the limit set on
// accepting.
void WebRemote::handOver(QTcpSocket* socket) {
    keepPairedSocket(socket);
    m_connections.erase(socket);
    socket->disconnect(this);
    socket->setReadBufferSize(0);
    m_protocol.handleConnection(socket);
}

void WebRemote::send(QTcpSocket* socket, const HttpResponse& response, bool keepAlive) {
    socket->write(response.head(keepAlive));
    socket->write(response.body);
    // Qt closes the socket only after the bytes written above have been sent.
    if (!keepAlive) socket->disconnectFromHost();
}

// The socket may close or be deleted during the delay, so the timer holds a guarded pointer and
// its own copy of the response, and checks state and table entry again before sending.
void WebRemote::sendLate(QTcpSocket* socket, const HttpResponse& response, bool keepAlive) {
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(response.delayMs, this, [this, guarded, response, keepAlive] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) return;
        const auto it = m_connections.find(guarded);
        if (it == m_connections.end()) return;
        it->second.busy = false;
        send(guarded, response, keepAlive);
        // Bytes that arrived during the delay have already had their readyRead signal ignored, so
        // they must be read from here.
        readRequests(guarded);
    });
}

void WebRemote::setPairingFile(const QString& path) {
    if (path == m_guard.pairingFile()) return;
    const int before = m_guard.pairingRevision();
    m_guard.setPairingFile(path);
    notePairings(before);
}

// The WebSockets of these pairings are closed whatever the guard returns; the result is only
// passed on to the caller.
bool WebRemote::forgetPairings(const QList<QByteArray>& ids) {
    const int before = m_guard.pairingRevision();
    const bool ok = m_guard.forgetPairings(ids);
    closePairedSockets(ids, false);
    notePairings(before);
    return ok;
}

bool WebRemote::forgetAllPairings() {
    const int before = m_guard.pairingRevision();
    const bool ok = m_guard.forgetAllPairings();
    closePairedSockets({}, true);
    notePairings(before);
    return ok;
}

void WebRemote::notePairings(int revisionBefore) {
    if (m_guard.pairingRevision() != revisionBefore) emit pairingsChanged();
}

void WebRemote::keepPairedSocket(QTcpSocket* socket) {
    // Emptying the member keeps a later handshake without a pairing from inheriting this one.
    const QByteArray pairing = std::exchange(m_handshakePairing, {});
    // Sockets deleted since the last handshake are dropped here, which keeps the list from
    // growing.
    std::erase_if(m_pairedSockets, [](const auto& entry) { return entry.first.isNull(); });
    if (!pairing.isEmpty()) m_pairedSockets.emplace_back(socket, pairing);
}

void WebRemote::closePairedSockets(const QList<QByteArray>& ids, bool all) {
    // Taken out first: an aborted socket's browser leaves the protocol at once.
    const auto sockets = std::exchange(m_pairedSockets, {});
    // Sockets that stay are put back into the emptied list. With ids holding A and sockets paired
    // A, B and A, two are aborted and B's is kept.
    for (const auto& [socket, pairing] : sockets) {
        if (!socket) continue;
        if (all || ids.contains(pairing))
            socket->abort();
        else
            m_pairedSockets.emplace_back(socket, pairing);
    }
}
