// The web remote under clients that hold connections open without using them: the slot rules
// on their own, which connection makes room for a new one, the head time-out that drops a client
// trickling its head in, and a flood from five test hosts and from loopback during which a new
// tablet still gets its login page and a logged-in browser keeps its pages and its presses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "pages/core/pagetable.h"
#include "remote/accessguard.h"
#include "remote/connectionslots.h"
#include "remote/webremote.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagehost.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/support/isolatedhost.h"

using vex::ConnectionSlots;

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// One connection as a slow client holds it: a plain non-blocking socket, so that hundreds of
// them cost nothing and each can be made inside another host's network namespace.
class SlowConnection {
public:
    explicit SlowConnection(int fd) : m_fd(fd) {}
    ~SlowConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }
    SlowConnection(const SlowConnection&) = delete;
    SlowConnection& operator=(const SlowConnection&) = delete;

    bool isValid() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes) {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // The server ended it (end of stream or reset); false while open or still connecting.
    bool closedByServer() {
        if (m_closed) return true;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN))
                return false;
            if (n < 0 && errno == EINTR) continue;
            m_closed = true;
            return true;
        }
    }
    // One whole response (head and Content-Length body) read while the event loop runs; its
    // status, 0 when none came.
    int readStatus(int timeoutMs = 5000) {
        int status = 0;
        spinUntil(
            [&] {
                closedByServer();
                const qsizetype end = m_received.indexOf("\r\n\r\n");
                if (end < 0) return m_closed;
                const QByteArray head = m_received.left(end);
                static const QRegularExpression length("\r\nContent-Length: *(\\d+)",
                                                       QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch m = length.match(QString::fromLatin1(head));
                const qsizetype need = end + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
                if (m_received.size() < need) return m_closed;
                status = head.mid(head.indexOf(' ') + 1, 3).toInt();
                m_received.remove(0, need);
                return true;
            },
            timeoutMs);
        return status;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_received;
};

using SlowConnections = std::vector<std::unique_ptr<SlowConnection>>;

// `count` connections to to:port, made inside the network namespace at `netns` (empty: this
// one) from address `from` (empty: the system's choice). A socket stays in the namespace it was
// made in, so they are made on a thread that moved there.
SlowConnections connectSlowly(const std::string& netns, const std::string& from,
                              const QHostAddress& to, quint16 port, int count) {
    SlowConnections made;
    std::thread maker([&] {
        if (!netns.empty()) {
            const int ns = ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
            const bool moved = ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0;
            if (ns >= 0) ::close(ns);
            if (!moved) return;
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(to.toIPv4Address());
        target.sin_port = htons(port);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            if (!from.empty()) {
                sockaddr_in source{};
                source.sin_family = AF_INET;
                ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                    ::close(fd);
                    return;
                }
            }
            if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
                errno != EINPROGRESS) {
                ::close(fd);
                return;
            }
            made.push_back(std::make_unique<SlowConnection>(fd));
        }
    });
    maker.join();
    return made;
}

int closedCount(SlowConnections& connections) {
    int closed = 0;
    for (auto& c : connections) closed += c->closedByServer() ? 1 : 0;
    return closed;
}

// Runs the event loop for a while, so that the server takes what has arrived.
void settle(int ms = 50) {
    spinUntil([] { return false; }, ms);
}

// The session cookie's value in a login answer's head; empty when there is none.
QByteArray sessionCookie(const QByteArray& head, const char* name = "vexremote") {
    const QRegularExpression cookie(
        QStringLiteral("Set-Cookie: %1=([0-9a-f]{64});").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = cookie.match(QString::fromLatin1(head));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// The remote's press message for one of a page's buttons.
QByteArray pressMessage(const vex::PageDef& page, int id) {
    return QStringLiteral(R"({"type":"press","page":"%1","id":%2})")
        .arg(QLatin1String(page.name))
        .arg(id)
        .toUtf8();
}

}  // namespace

class SlowClientsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void slotRules_data();
    void slotRules();
    void idleNotLoggedInMakesRoom_data();
    void idleNotLoggedInMakesRoom();
    void headMustArriveInTime_data();
    void headMustArriveInTime();
    void floodLeavesRoomForTabletAndSession();

private:
    QByteArray authority() const {
        return m_remote->serverAddress().toString().toLatin1() + ":" +
               QByteArray::number(m_remote->serverPort());
    }
    QByteArray loginRequest() const {
        const QByteArray body = "code=" + m_remote->accessCode().toLatin1();
        return "POST /login HTTP/1.1\r\nHost: " + authority() +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    // A session cookie, logged in from `from` with the code.
    QByteArray logIn(const QHostAddress& from) {
        const HttpReply r = rawRequest(from, m_remote->serverPort(), loginRequest());
        return r.status == 303 ? sessionCookie(r.head) : QByteArray();
    }

    LinkCapture m_capture;
    std::unique_ptr<PageHost> m_host;
    std::unique_ptr<WebRemote> m_remote;
};

void SlowClientsTest::initTestCase() {
    QVERIFY(m_capture.open());
    m_host =
        std::make_unique<PageHost>(&m_capture.link(), static_cast<const vex::PageDef*>(nullptr));
    m_host->show();
    m_remote = std::make_unique<WebRemote>();
    m_remote->setPages(m_host->pages());
}

void SlowClientsTest::cleanupTestCase() {
    m_remote.reset();
    m_host.reset();
    m_capture.close();
}

void SlowClientsTest::init() {
    QVERIFY2(m_remote->start(kLoopback, 0), qPrintable(m_remote->errorString()));
    m_capture.take();
}

// Held connections, one token each: [N*]client[:flags][@lastUse]. Client "L" is loopback;
// flags "l" logged in, "b" a request in progress; lastUse defaults to the token's position.
void SlowClientsTest::slotRules_data() {
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("newcomer");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("victim");
    const int admit = int(ConnectionSlots::Verdict::Admit);
    const int makeRoom = int(ConnectionSlots::Verdict::MakeRoom);
    const int refuse = int(ConnectionSlots::Verdict::Refuse);
    // clang-format off
    QTest::newRow("free slot") << "3*a 2*L" << "b" << admit << 0;
    QTest::newRow("host below its cap") << "15*a" << "a" << admit << 0;
    QTest::newRow("host at its cap refused") << "16*a 3*b" << "a" << refuse << 0;
    QTest::newRow("loopback below its cap") << "15*L" << "L" << admit << 0;
    QTest::newRow("loopback at its cap: its own longest idle goes")
        << "4*a 16*L" << "L" << makeRoom << 4;
    QTest::newRow("loopback at its cap: logged in and busy stay")
        << "a L:l L:b 14*L" << "L" << makeRoom << 3;
    QTest::newRow("loopback at its cap: by last use, not position")
        << "L@30 L@10 L@40 13*L@50" << "L" << makeRoom << 1;
    QTest::newRow("loopback at its cap, none may go: refused")
        << "8*L:l 8*L:b" << "L" << refuse << 0;
    QTest::newRow("full: the longest idle of anyone goes")
        << "16*a 16*b 16*c 16*d" << "e" << makeRoom << 0;
    QTest::newRow("full: logged in and busy stay")
        << "a:l b:b 15*c 15*d 16*e 16*f" << "g" << makeRoom << 2;
    QTest::newRow("full: a loopback newcomer below its cap")
        << "16*a 16*b 16*c 16*d" << "L" << makeRoom << 0;
    QTest::newRow("full: loopback idle longest goes for another host")
        << "L 15*a 16*b 16*c 16*d" << "e" << makeRoom << 0;
    QTest::newRow("full, none may go: refused") << "32*a:l 32*b:b" << "e" << refuse << 0;
    QTest::newRow("full, a host at its cap: refused") << "16*a 16*b 16*c 16*d" << "a" << refuse << 0;
    // clang-format on
}

void SlowClientsTest::slotRules() {
    QFETCH(QString, held);
    QFETCH(QString, newcomer);
    QFETCH(int, verdict);
    QFETCH(int, victim);
    auto key = [](const QString& name) {
        return name == QLatin1String("L") ? ConnectionSlots::slotKey(kLoopback) : name;
    };
    static const QRegularExpression token(R"(^(?:(\d+)\*)?(\w+)(?::(\w+))?(?:@(\d+))?$)");
    std::vector<ConnectionSlots::Holder> holders;
    for (const QString& t : held.split(QLatin1Char(' '))) {
        const QRegularExpressionMatch m = token.match(t);
        QVERIFY2(m.hasMatch(), qPrintable(t));
        const int count = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
        for (int i = 0; i < count; ++i) {
            ConnectionSlots::Holder h;
            h.client = key(m.captured(2));
            h.loggedIn = m.captured(3).contains(QLatin1Char('l'));
            h.idle = !m.captured(3).contains(QLatin1Char('b'));
            h.lastUse = m.captured(4).isEmpty() ? holders.size() + 1 : m.captured(4).toULongLong();
            holders.push_back(h);
        }
    }
    const ConnectionSlots::Decision d = ConnectionSlots::admit(holders, key(newcomer));
    QCOMPARE(int(d.verdict), verdict);
    if (d.verdict == ConnectionSlots::Verdict::MakeRoom) QCOMPARE(int(d.victim), victim);
}

// The loopback cap filled with the oldest connection in the given state and silent ones after
// it; one more loopback connection then asks for the login page and must get it.
void SlowClientsTest::idleNotLoggedInMakesRoom_data() {
    QTest::addColumn<QString>("oldest");
    QTest::addColumn<bool>("makesRoom");
    QTest::newRow("silent") << "silent" << true;
    QTest::newRow("half a head") << "half a head" << true;
    QTest::newRow("answered and idle") << "answered" << true;
    QTest::newRow("logged in and idle") << "logged in" << false;
    QTest::newRow("paired and idle") << "paired" << false;
    QTest::newRow("body awaited") << "body awaited" << false;
    QTest::newRow("websocket") << "websocket" << false;
}

void SlowClientsTest::idleNotLoggedInMakesRoom() {
    QFETCH(QString, oldest);
    QFETCH(bool, makesRoom);
    const quint16 port = m_remote->serverPort();
    // A paired browser holds the pairing cookie instead of a session's.
    QTemporaryDir pairingFolder;
    const bool paired = oldest == QLatin1String("paired");
    if (paired) m_remote->setPairingFile(pairingFolder.filePath(QStringLiteral("pairings.ini")));
    const auto forgetPairingFile = qScopeGuard([&] {
        if (paired) m_remote->setPairingFile(QString());
    });
    QByteArray cookie;
    if (oldest == QLatin1String("logged in")) cookie = "vexremote=" + logIn(kLoopback);
    if (paired) {
        const HttpReply r = rawRequest(kLoopback, m_remote->serverPort(), loginRequest());
        QCOMPARE(r.status, 303);
        cookie = "vexpair=" + sessionCookie(r.head, "vexpair");
    }
    QVERIFY(spinUntil([&] { return m_remote->connectionCount() == 0; }));

    std::unique_ptr<QWebSocket> socket;
    SlowConnections first;
    if (oldest == QLatin1String("websocket")) {
        socket = std::make_unique<QWebSocket>(QStringLiteral("http://") + authority());
        socket->open(QUrl(QStringLiteral("ws://") + authority() + "/ws"));
        QVERIFY(spinUntil([&] { return m_remote->clientCount() == 1; }));
    } else {
        first = connectSlowly({}, {}, kLoopback, port, 1);
        QCOMPARE(first.size(), size_t(1));
        SlowConnection& c = *first.front();
        const QByteArray get = "GET /login HTTP/1.1\r\nHost: " + authority() + "\r\n";
        if (oldest == QLatin1String("half a head")) QVERIFY(c.send(get));
        if (oldest == QLatin1String("answered")) {
            QVERIFY(c.send(get + "\r\n"));
            QCOMPARE(c.readStatus(), 200);
        }
        if (!cookie.isEmpty()) {
            QVERIFY(cookie.size() > 60);
            QVERIFY(c.send("GET /api/pages HTTP/1.1\r\nHost: " + authority() +
                           "\r\nCookie: " + cookie + "\r\n\r\n"));
            QCOMPARE(c.readStatus(), 200);
        }
        if (oldest == QLatin1String("body awaited")) QVERIFY(c.send(loginRequest().chopped(3)));
        settle();
    }
    const int inTable = int(first.size());
    SlowConnections rest =
        connectSlowly({}, {}, kLoopback, port, WebRemote::kMaxLoopbackConnections - inTable);
    QCOMPARE(int(rest.size()), WebRemote::kMaxLoopbackConnections - inTable);
    QVERIFY(spinUntil(
        [&] { return m_remote->connectionCount() == WebRemote::kMaxLoopbackConnections; }));

    const HttpReply r = rawRequest(kLoopback, port, getRequest("/login", authority()));
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.contains("name=\"code\""));
    settle();
    const bool firstGone = first.empty() ? !socket->isValid() : first.front()->closedByServer();
    QCOMPARE(firstGone, makesRoom);
    // When the oldest stays, the next one in age went instead, and nothing else.
    QCOMPARE(closedCount(rest), makesRoom ? 0 : 1);
    if (!makesRoom) QVERIFY(rest.front()->closedByServer());
    if (socket) QCOMPARE(m_remote->clientCount(), 1);
    if (oldest == QLatin1String("body awaited")) {
        // The rest of its body: answered as ever (the right code).
        QVERIFY(first.front()->send(loginRequest().right(3)));
        QCOMPARE(first.front()->readStatus(), 303);
    }
    m_remote->stop();
}

// A head must be whole within kHeadTimeoutMs; bytes trickling in do not extend that. A whole
// head, and an idle kept-alive connection, go by the longer request time instead.
void SlowClientsTest::headMustArriveInTime_data() {
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("silent") << "silent" << true;
    QTest::newRow("a byte every 500 ms") << "drip" << true;
    QTest::newRow("a second head trickling in after an answer") << "drip after answer" << true;
    QTest::newRow("whole head, body awaited") << "body awaited" << false;
    QTest::newRow("idle after an answer") << "answered" << false;
}

void SlowClientsTest::headMustArriveInTime() {
    QFETCH(QString, client);
    QFETCH(bool, dropped);
    static_assert(WebRemote::kHeadTimeoutMs * 2 < WebRemote::kRequestTimeoutMs);
    SlowConnections made = connectSlowly({}, {}, kLoopback, m_remote->serverPort(), 1);
    QCOMPARE(made.size(), size_t(1));
    SlowConnection& c = *made.front();
    const QByteArray get = "GET /login HTTP/1.1\r\nHost: " + authority() + "\r\n\r\n";
    if (client.endsWith(QLatin1String("answered")) || client.endsWith(QLatin1String("answer"))) {
        QVERIFY(c.send(get));
        QCOMPARE(c.readStatus(), 200);
    }
    if (client == QLatin1String("body awaited")) QVERIFY(c.send(loginRequest().chopped(3)));

    qsizetype dripped = 0;
    QElapsedTimer clock;
    clock.start();
    auto closed = [&] {
        if (client.startsWith(QLatin1String("drip")) && clock.elapsed() >= 500 * (dripped + 1) &&
            dripped + 1 < get.size())
            c.send(get.mid(dripped++, 1));
        return c.closedByServer();
    };
    if (dropped) {
        // Long before the request time-out, which a drip would have outlived too.
        const int bound = (WebRemote::kHeadTimeoutMs + WebRemote::kRequestTimeoutMs) / 2;
        QVERIFY2(
            spinUntil(closed, bound),
            qPrintable(
                QStringLiteral("open after %1 ms, %2 bytes").arg(clock.elapsed()).arg(dripped)));
    } else {
        QVERIFY(!spinUntil(closed, WebRemote::kHeadTimeoutMs + 1000));
        // Still served as ever.
        if (client == QLatin1String("body awaited")) {
            QVERIFY(c.send(loginRequest().right(3)));
            QCOMPARE(c.readStatus(), 303);
        } else {
            QVERIFY(c.send(get));
            QCOMPARE(c.readStatus(), 200);
        }
    }
    m_remote->stop();
}

// Sixteen slow connections from each of five test hosts and two hundred from loopback, with a
// browser logged in from another address before: a tablet from a sixth host gets its login page
// at once (the longest idle slow connection makes room, long before the head time-out would free
// one), a reload from loopback too, and the logged-in browser loads a page and presses a button.
void SlowClientsTest::floodLeavesRoomForTabletAndSession() {
    if (QStandardPaths::findExecutable("nsenter").isEmpty() ||
        QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}).isEmpty())
        QSKIP("needs nsenter and ip");
    constexpr int kHosts = 5;
    std::vector<std::unique_ptr<IsolatedHost>> hosts;
    for (int i = 0; i < kHosts + 1; ++i) {
        hosts.push_back(std::make_unique<IsolatedHost>());
        if (!hosts.back()->isValid()) QSKIP("needs root inside scripts/netns-run for test hosts");
    }
    // Served on the first host's link address; the others reach it through their own link.
    const QHostAddress served(QString::fromStdString(hosts[0]->localAddress()));
    for (std::size_t i = 1; i < hosts.size(); ++i) {
        const int rc =
            QProcess::execute("nsenter", {"--net=" + QString::fromStdString(hosts[i]->netnsPath()),
                                          "ip", "route", "add", served.toString() + "/32", "via",
                                          QString::fromStdString(hosts[i]->localAddress())});
        QCOMPARE(rc, 0);
    }
    m_remote->stop();
    QVERIFY(m_remote->start(served, 0));
    const quint16 port = m_remote->serverPort();

    // The browser paired before: a kept-alive connection and its page's WebSocket, holding the
    // pairing cookie that logging in with the code gave it.
    QTemporaryDir pairingFolder;
    m_remote->setPairingFile(pairingFolder.filePath(QStringLiteral("pairings.ini")));
    const auto forgetPairingFile = qScopeGuard([&] { m_remote->setPairingFile(QString()); });
    const HttpReply login = rawRequest(served, m_remote->serverPort(), loginRequest());
    QCOMPARE(login.status, 303);
    const QByteArray cookie = "vexpair=" + sessionCookie(login.head, "vexpair");
    QVERIFY(cookie.size() > 60);
    QTcpSocket page;
    page.connectToHost(served, port);
    QVERIFY(spinUntil([&] { return page.state() == QAbstractSocket::ConnectedState; }));
    // One request on the kept connection; the answer's status (0: none), its body read too.
    auto loadOnPage = [&](const QByteArray& path) {
        page.write(getRequest(path, authority(), "Cookie: " + cookie + "\r\n"));
        QByteArray data;
        int status = 0;
        spinUntil([&] {
            data += page.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                HttpReply r;
                r.head = data.left(end);
                if (data.size() >= end + 4 + r.header("content-length").toLongLong()) {
                    status = r.head.left(r.head.indexOf("\r\n")).split(' ').value(1).toInt();
                    return true;
                }
            }
            return page.state() != QAbstractSocket::ConnectedState;
        });
        return status;
    };
    QCOMPARE(loadOnPage("/api/pages"), 200);
    QWebSocket browser(QStringLiteral("http://") + authority());
    QStringList heard;
    connect(&browser, &QWebSocket::textMessageReceived, this,
            [&heard](const QString& m) { heard << m; });
    QNetworkRequest ws(QUrl(QStringLiteral("ws://") + authority() + "/ws"));
    ws.setRawHeader("Cookie", cookie);
    browser.open(ws);
    QVERIFY(spinUntil([&] { return heard.join(' ').contains("\"hello\""); }));
    QCOMPARE(m_remote->clientCount(), 1);

    // The flood, host by host, then loopback (bound to 127.0.0.1: this PC to the server).
    QElapsedTimer clock;
    clock.start();
    std::vector<SlowConnections> fromHost;
    for (int i = 0; i < kHosts; ++i) {
        fromHost.push_back(connectSlowly(hosts[std::size_t(i)]->netnsPath(), {}, served, port,
                                         WebRemote::kMaxConnectionsPerClient));
        QCOMPARE(int(fromHost.back().size()), WebRemote::kMaxConnectionsPerClient);
        settle();
    }
    SlowConnections local;
    constexpr int kLocal = 200;
    for (int made = 0; made < kLocal; made += WebRemote::kMaxLoopbackConnections) {
        SlowConnections batch =
            connectSlowly({}, "127.0.0.1", served, port,
                          std::min(WebRemote::kMaxLoopbackConnections, kLocal - made));
        QVERIFY(!batch.empty());
        for (auto& c : batch) local.push_back(std::move(c));
        settle();
    }
    QCOMPARE(int(local.size()), kLocal);
    // Every slot but the browser's is a slow one; the others were refused or made room.
    auto openFlood = [&] {
        int open = int(local.size()) - closedCount(local);
        for (auto& h : fromHost) open += int(h.size()) - closedCount(h);
        return open;
    };
    QVERIFY2(spinUntil([&] { return openFlood() == WebRemote::kMaxConnections - 1; }),
             qPrintable(QStringLiteral("%1 slow connections open").arg(openFlood())));
    QCOMPARE(m_remote->connectionCount(), WebRemote::kMaxConnections);
    QCOMPARE(int(local.size()) - closedCount(local), WebRemote::kMaxLoopbackConnections);
    // A byte of a head from each: no activity that would spare them.
    for (auto& h : fromHost)
        for (auto& c : h) c->send("G");
    for (auto& c : local) c->send("G");
    const qint64 floodMs = clock.elapsed();

    // The tablet, from a sixth host.
    std::vector<int> openBefore;
    for (auto& h : fromHost) openBefore.push_back(int(h.size()) - closedCount(h));
    SlowConnections tablet = connectSlowly(hosts[kHosts]->netnsPath(), {}, served, port, 1);
    QCOMPARE(tablet.size(), size_t(1));
    QVERIFY(tablet.front()->send(getRequest("/login", authority())));
    const int tabletStatus = tablet.front()->readStatus();
    const qint64 answeredMs = clock.elapsed();
    qInfo("tablet's login page %lld ms after its connect, through a flood of %d connections",
          answeredMs - floodMs, m_remote->connectionCount());
    QVERIFY2(tabletStatus == 200,
             qPrintable(QStringLiteral("tablet: status %1 after %2 ms (flood in place after %3 ms)")
                            .arg(tabletStatus)
                            .arg(answeredMs - floodMs)
                            .arg(floodMs)));
    // Before any head time-out: the room came from one slow connection, the longest idle, of
    // the oldest host still holding any.
    QVERIFY2(answeredMs < WebRemote::kHeadTimeoutMs,
             qPrintable(QStringLiteral("answered %1 ms after the flood began").arg(answeredMs)));
    settle();
    int lost = 0;
    std::size_t lostFrom = 0;
    for (std::size_t i = 0; i < fromHost.size(); ++i) {
        const int gone = openBefore[i] - (int(fromHost[i].size()) - closedCount(fromHost[i]));
        if (gone > 0) lostFrom = i;
        lost += gone;
    }
    QCOMPARE(lost, 1);
    for (std::size_t i = 0; i < lostFrom; ++i) QCOMPARE(openBefore[i], 0);
    QCOMPARE(int(local.size()) - closedCount(local), WebRemote::kMaxLoopbackConnections);
    QCOMPARE(m_remote->connectionCount(), WebRemote::kMaxConnections);

    // A reload from loopback: room from loopback's own longest idle.
    SlowConnections reload = connectSlowly({}, "127.0.0.1", served, port, 1);
    QCOMPARE(reload.size(), size_t(1));
    QVERIFY(reload.front()->send(getRequest("/", authority())));
    QCOMPARE(reload.front()->readStatus(), 200);
    settle();
    QCOMPARE(int(local.size()) - closedCount(local), WebRemote::kMaxLoopbackConnections - 1);

    // The logged-in browser: its kept connection was never asked to make room.
    QCOMPARE(page.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(loadOnPage("/"), 200);
    const vex::ButtonDef& button = vex::kOtherPage.buttons[0];
    browser.sendTextMessage(QString::fromUtf8(pressMessage(vex::kOtherPage, button.id)));
    // A message the remote refuses: once its answer is back, the press has been handled.
    browser.sendTextMessage(QStringLiteral(R"({"type":"sync","page":"","id":0})"));
    QVERIFY(spinUntil([&] { return heard.join(' ').contains("\"refused\""); }));
    QCOMPARE(m_capture.takeBytes(), std::string(button.text));

    // The head time-out then drops every slow connection, kept-alive connections stay.
    QVERIFY2(spinUntil([&] { return openFlood() == 0; }, WebRemote::kRequestTimeoutMs - 2000),
             qPrintable(QStringLiteral("%1 slow connections open").arg(openFlood())));
    QCOMPARE(page.state(), QAbstractSocket::ConnectedState);
    QVERIFY(!tablet.front()->closedByServer());
    QCOMPARE(browser.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(loadOnPage("/app.css"), 200);
    browser.close();
    m_remote->stop();
}

QTEST_MAIN(SlowClientsTest)
#include "tst_remote_slowclients.moc"
