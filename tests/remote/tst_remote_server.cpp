// The web remote's server in-process: the request parser's bounds, the fixed routes, the page
// description from the tables, the Host and Origin checks, the WebSocket messages going through
// the window's own pages (and only the tables' controls), the status and slider pushes, the
// selections, link look, routing line and notices in a table of message cases, and a client on a
// test host of its own (curl inside its network namespace) that needs the code.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "pages/core/pagelogic.h"
#include "remote/accessguard.h"
#include "remote/httprequest.h"
#include "remote/pagedescription.h"
#include "remote/webremote.h"
#include "skin/resources.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagedriver.h"
#include "tests/pages/pagehost.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/support/isolatedhost.h"

using vex::HttpRequest;

namespace {

// Serves both as the address the server listens on and as the one the raw requests connect to, so
// the client counts as a program on this PC and is not asked for the access code.
const QHostAddress kLoopback(QHostAddress::LocalHost);

// What the page logic sends for a press sequence, from a logic of its own (the expected side).
class CollectingSink : public vex::CommandSink {
public:
    // Appends without a separator, so a comparison with the captured bytes checks content and
    // order but not where one command ends and the next begins. The full size is returned, as if
    // the device had taken the whole command.
    int sendCommand(std::string_view command) override {
        bytes += command;
        return static_cast<int>(command.size());
    }
    std::string bytes;
};

}  // namespace

// The capture, the window's pages and the server are built once and shared by all test functions,
// so page state such as selections and slider positions carries over from one test to the next. A
// test that restarts the server on another address has to stop it at its end: init() starts a
// stopped server on the loopback address but does not look at which address a running one serves.
class ServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same
    // name once for each row. The slots run in the order declared here, and init() runs before
    // each row.
    void parserBounds_data();
    void parserBounds();
    void parserPipelinedAndBody();
    void parserSurvivesMutations();
    void accessCodeIsRandomAndNewAtEachStart();
    void guardLimitsWrongCodes();
    void descriptionComesFromTheTables();
    void everyRouteIsEmbedded();
    void fixedRoutesOnly_data();
    void fixedRoutesOnly();
    void hostHeaderChecked_data();
    void hostHeaderChecked();
    void oversizedRequestClosed();
    void connectionsPerClientBounded();
    void headersOnlySecurityPolicy();
    void webSocketOriginChecked_data();
    void webSocketOriginChecked();
    void badHandshakeRefused();
    void pressGoesThroughTheWindowsPage();
    void selectionIsSharedWithTheWindow();
    void sliderValueAsAUserMove();
    void onlyTableControlsAccepted_data();
    void onlyTableControlsAccepted();
    void oversizedMessageClosed();
    void statusAndSlidersPushed();
    void messageCases_data();
    void messageCases();
    void recallMessages_data();
    void recallMessages();
    void stopClosesEverything();
    void remoteHostNeedsTheCode();

private:
    // Built anew from the running server at each call, because a start on port 0 can give another
    // port each time; a stored URL would go stale after a restart.
    QUrl wsUrl() const {
        QUrl u = m_remote->url();
        u.setScheme("ws");
        u.setPath("/ws");
        return u;
    }
    // The Host value the server expects for its own address, port included. hostHeaderChecked()
    // shows that the address alone is refused.
    QByteArray authority() const {
        return QByteArrayLiteral("127.0.0.1:") + QByteArray::number(m_remote->serverPort());
    }
    // The Origin a browser would send for a page loaded from this server: scheme, address and port
    // with no path and no slash at the end.
    QString origin() const { return QStringLiteral("http://") + QString::fromLatin1(authority()); }
    // Sends the served Host with the request, so the Host check passes and the result depends on
    // the path and on the extra header lines. Each line in extra has to end with its own CRLF.
    HttpReply get(const QByteArray& path, const QByteArray& extra = QByteArray()) {
        return rawRequest(kLoopback, m_remote->serverPort(), getRequest(path, authority(), extra));
    }

    // The order of these members matters: the host sends into the capture's link and the server
    // works on the host's pages. Members are destroyed in reverse order, so each goes before the
    // one it uses.
    LinkCapture m_capture;
    std::unique_ptr<PageHost> m_host;
    std::unique_ptr<WebRemote> m_remote;
};

void ServerTest::initTestCase() {
    QVERIFY(m_capture.open());
    // The cast gives the null pointer the type of a page definition pointer. With no single page
    // named, the host holds the pages of all tables, which the tests then fetch with page().
    m_host =
        std::make_unique<PageHost>(&m_capture.link(), static_cast<const vex::PageDef*>(nullptr));
    m_host->show();
    m_remote = std::make_unique<WebRemote>();
    m_remote->setPages(m_host->pages());
    // Port 0 lets the system choose a free port, so that test runs side by side do not collide;
    // the tests read the chosen one from serverPort().
    QVERIFY2(m_remote->start(kLoopback, 0), qPrintable(m_remote->errorString()));
}

void ServerTest::cleanupTestCase() {
    // The server goes first because it holds the host's pages, then the host because its pages
    // send into the capture's link, and the link is closed last.
    m_remote.reset();
    m_host.reset();
    m_capture.close();
}

void ServerTest::init() {
    // Tests such as stopClosesEverything() leave the server stopped. Starting it here again gives
    // the next test a fresh code and possibly another port.
    if (!m_remote->isRunning()) QVERIFY(m_remote->start(kLoopback, 0));
    // Throws away what the previous test or row sent, so that checks for exact bytes, or for no
    // bytes at all, see just their own commands.
    m_capture.take();
}

void ServerTest::parserBounds_data() {
    QTest::addColumn<QByteArray>("request");
    // The parse results travel through the table as int, which Qt Test can store and print without
    // the enum being registered as a meta type.
    QTest::addColumn<int>("result");
    using P = HttpRequest::Parse;
    // As long as the whole bound by itself, so any request line in front of it puts the request
    // over the limit, whatever value the bound has.
    const QByteArray big(HttpRequest::kMaxRequestBytes, 'a');
    // clang-format off
    QTest::newRow("plain") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n") << int(P::Complete);
    // HTTP/1.0 does not require a Host header, so the parser lets it through; under HTTP/1.1 the
    // same request is malformed, as the "no host" row shows.
    QTest::newRow("http/1.0 without host") << QByteArray("GET / HTTP/1.0\r\n\r\n") << int(P::Complete);
    QTest::newRow("incomplete") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n") << int(P::Incomplete);
    QTest::newRow("no host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << int(P::Malformed);
    // With two hosts it would be unclear which one the later Host check should compare, so the
    // request is refused rather than one of them picked.
    QTest::newRow("two hosts") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << int(P::Malformed);
    // Just the request line ends in a lone LF here. Line ends have to be CRLF, and one wrong line
    // end spoils the whole request.
    QTest::newRow("bare lf") << QByteArray("GET / HTTP/1.1\nHost: a\r\n\r\n") << int(P::Malformed);
    // The line starting with a blank would continue the value of the Host header in the old folded
    // form. It is refused instead of being joined to the value.
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n x\r\n\r\n") << int(P::Malformed);
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n") << int(P::Malformed);
    // The target has to be a path beginning with a slash. A full URL would name a host a second
    // time, next to the Host header.
    QTest::newRow("absolute target") << QByteArray("GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n") << int(P::Malformed);
    QTest::newRow("http/2") << QByteArray("GET / HTTP/2.0\r\nHost: a\r\n\r\n") << int(P::Malformed);
    // The two blanks leave an empty target between them, so the request line does not split into
    // method, target and version.
    QTest::newRow("extra space") << QByteArray("GET  / HTTP/1.1\r\nHost: a\r\n\r\n") << int(P::Malformed);
    QTest::newRow("control byte") << QByteArray("GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n") << int(P::Malformed);
    // Bytes above 0x7F have to arrive percent-encoded in a target; raw UTF-8 as here is refused.
    QTest::newRow("high byte") << QByteArray("GET /\xC3\xA9 HTTP/1.1\r\nHost: a\r\n\r\n") << int(P::Malformed);
    // Chunked is valid HTTP, so it has a result of its own instead of Malformed. The parser takes
    // bodies by Content-Length alone.
    QTest::newRow("chunked") << QByteArray("POST /login HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n") << int(P::Unsupported);
    QTest::newRow("length not a number") << QByteArray("POST /login HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n") << int(P::Malformed);
    // The declared length decides by itself: no body byte follows, and the parser still answers
    // TooLarge instead of Incomplete, so the server need not wait for the body.
    QTest::newRow("length too large") << QByteArray("POST /login HTTP/1.1\r\nHost: a\r\nContent-Length: 5000\r\n\r\n") << int(P::TooLarge);
    // The head has no end yet. Were this Incomplete, a client could go on sending header bytes and
    // the buffer would grow past the bound.
    QTest::newRow("head too large, unfinished") << (QByteArray("GET / HTTP/1.1\r\nX: ") + big) << int(P::TooLarge);
    QTest::newRow("head too large") << (QByteArray("GET / HTTP/1.1\r\nHost: a\r\nX: ") + big + "\r\n\r\n") << int(P::TooLarge);
    // clang-format on
}

void ServerTest::parserBounds() {
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    HttpRequest r;
    // The whole request is given in one call to a new parser, so no row depends on what an earlier
    // one left behind.
    QCOMPARE(int(r.parse(request)), result);
}

void ServerTest::parserPipelinedAndBody() {
    HttpRequest r;
    // Content-Length 9 covers exactly "code=ABCD" (4 + 1 + 4 bytes). The GET follows at once with
    // no line end between, so a count that is off by one spoils either the body or the next
    // request.
    const QByteArray two =
        "POST /login HTTP/1.1\r\nHost: a\r\nContent-Length: 9\r\nCookie: x=1; vexremote=abc\r\n"
        "\r\ncode=ABCDGET / HTTP/1.1\r\nHost: a\r\n\r\n";
    QCOMPARE(r.parse(two), HttpRequest::Parse::Complete);
    QCOMPARE(r.method(), QByteArray("POST"));
    QCOMPARE(r.body(), QByteArray("code=ABCD"));
    QCOMPARE(r.cookie("vexremote"), QByteArray("abc"));
    // "vex" is the beginning of the cookie name "vexremote". An empty answer shows that names are
    // compared whole and not by their start.
    QCOMPARE(r.cookie("vex"), QByteArray());
    // consumedBytes() is where the first request ended, and the rest is parsed with the same
    // object. Method, path and body therefore have to be replaced by each parse and not kept from
    // the one before.
    QCOMPARE(r.parse(two.mid(r.consumedBytes())), HttpRequest::Parse::Complete);
    QCOMPARE(r.path(), QByteArray("/"));
    QCOMPARE(r.parse("GET /a?b=c HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"),
             HttpRequest::Parse::Complete);
    QCOMPARE(r.path(), QByteArray("/a"));
    // The question mark belongs neither to the path nor to the query: "/a?b=c" gives "/a" and
    // "b=c".
    QCOMPARE(r.query(), QByteArray("b=c"));
    // HTTP/1.1 keeps a connection open unless told otherwise, so it takes the Connection: close
    // header to turn this off.
    QVERIFY(!r.keepAlive());
}

void ServerTest::parserSurvivesMutations() {
    // Mutated requests (bytes changed, cut, repeated): never a crash, never more consumed than
    // given, never more than the bound, and a complete request keeps the rules.
    const QByteArray seed =
        "POST /login?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8890\r\nContent-Length: 10\r\n"
        "Cookie: vexremote=ab; y=2\r\nConnection: keep-alive\r\n\r\ncode=ABCDE";
    // A fixed seed gives the same 20000 requests at each run, so a failure can be repeated and
    // stepped through.
    QRandomGenerator random(640);
    for (int i = 0; i < 20000; ++i) {
        QByteArray m = seed;
        // One to four edits: few enough that some requests stay complete and reach the checks
        // below, enough to combine several kinds of damage.
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            // A position inside the current text. Its size has to be read again for each edit,
            // since the edit before may have cut or lengthened it.
            const int at = random.bounded(int(m.size()));
            switch (random.bounded(4)) {
                case 0:
                    m[at] = char(random.bounded(256));
                    break;
                case 1:
                    m.truncate(at);
                    break;
                case 2:
                    // Copies up to 63 bytes from a random place into another, which can double
                    // header lines, line ends or the length field. mid() makes its own copy before
                    // the insert moves the text.
                    m.insert(at, m.mid(random.bounded(int(m.size())), random.bounded(64)));
                    break;
                case 3:
                    // Removes 0 to 7 bytes; near the end QByteArray takes just what is there.
                    m.remove(at, random.bounded(8));
                    break;
            }
            // A truncate at position 0 leaves nothing, and the next edit would then have no byte
            // to change. One letter keeps the position within the text.
            if (m.isEmpty()) m = "G";
        }
        HttpRequest r;
        // Other results need no check of their own: that parse() came back at all is the test. A
        // complete request must keep to the bounds and to the form the routes rely on.
        if (r.parse(m) == HttpRequest::Parse::Complete) {
            QVERIFY(r.consumedBytes() <= m.size());
            QVERIFY(r.consumedBytes() <= HttpRequest::kMaxRequestBytes);
            QVERIFY(r.path().startsWith('/'));
            QVERIFY(r.version() == "HTTP/1.1" || r.version() == "HTTP/1.0");
        }
    }
}

void ServerTest::accessCodeIsRandomAndNewAtEachStart() {
    QSet<QString> codes;
    for (int i = 0; i < 5; ++i) {
        // A start while the server runs is allowed and restarts it. The restart has to bring a new
        // code, or the set below would end up with fewer than five entries.
        QVERIFY(m_remote->start(kLoopback, 0));
        const QString code = m_remote->accessCode();
        QVERIFY(code.size() >= 8);
        // Capital letters and the digits 2 to 9. The digits 0 and 1, easily taken for letters when
        // a code is typed from a screen, do not occur.
        QVERIFY(QRegularExpression("^[A-Z2-9]+$").match(code).hasMatch());
        codes.insert(code);
    }
    // A set drops duplicates, so a size of five means that no code came twice.
    QCOMPARE(codes.size(), 5);
    m_remote->stop();
    // After a stop there is neither a code nor an address, so the window cannot go on showing
    // values that no longer work.
    QVERIFY(m_remote->accessCode().isEmpty());
    QVERIFY(m_remote->url().isEmpty());
    QVERIFY(!m_remote->start(QHostAddress(QHostAddress::Any), 0));  // no Host to compare with
    // The refused start before leaves nothing running, so the server is brought back on the
    // loopback address.
    QVERIFY(m_remote->start(kLoopback, 0));
}

void ServerTest::guardLimitsWrongCodes() {
    // A guard of its own, with the time passed in as milliseconds. The limit can be tested by
    // choosing numbers instead of waiting for a real minute.
    vex::AccessGuard guard;
    guard.renew();
    const QHostAddress a("198.18.7.2"), b("198.18.7.3");
    // The code is compared without regard to case, and an accepted attempt does not count towards
    // the limit: all kMaxWrongCodes wrong ones still fit afterwards.
    QCOMPARE(guard.tryCode(a, guard.code().toLower(), 0), vex::AccessGuard::Attempt::Accepted);
    for (int i = 0; i < vex::AccessGuard::kMaxWrongCodes; ++i)
        QCOMPARE(guard.tryCode(a, "WRONG", 1000 + i), vex::AccessGuard::Attempt::Wrong);
    // Used up: refused without looking, even the right code; other clients are not affected.
    QCOMPARE(guard.tryCode(a, guard.code(), 2000), vex::AccessGuard::Attempt::Limited);
    // The count is kept per address. Client b gets in at the very time at which a is limited.
    QCOMPARE(guard.tryCode(b, guard.code(), 2000), vex::AccessGuard::Attempt::Accepted);
    // A minute after the wrong codes the client may try again.
    QCOMPARE(guard.tryCode(a, guard.code(), 1000 + 4 + vex::AccessGuard::kWindowMs),
             vex::AccessGuard::Attempt::Accepted);
    // A session is a token apart from the code: 64 characters, which remoteHostNeedsTheCode()
    // later sees as the hex value of the cookie.
    const QByteArray token = guard.openSession();
    QCOMPARE(token.size(), 64);
    QVERIFY(guard.hasSession(token));
    QVERIFY(!guard.hasSession(QByteArray(64, '0')));
    // renew() makes a new code and also forgets the open sessions, so a browser that was let in
    // earlier has to give the new code.
    guard.renew();
    QVERIFY(!guard.hasSession(token));
}

void ServerTest::descriptionComesFromTheTables() {
    const HttpReply r = get("/api/pages");
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    // A body that is not JSON turns into an empty object here, and the page count below then fails
    // instead of the loops passing over nothing.
    const QJsonObject doc = QJsonDocument::fromJson(r.body).object();
    const QJsonArray pages = doc["pages"].toArray();
    QCOMPARE(pages.size(), qsizetype(vex::allPages().size()));
    // The navigation column's order, with its labels.
    QJsonArray nav = doc["nav"].toArray();
    int n = 0;
    for (const vex::NavButtonDef& def : vex::navButtons()) {
        // Some navigation buttons lead to no page; they are left out of the description. The
        // counter n therefore moves on only for buttons with a page and stays in step with the
        // JSON arrays.
        if (!def.page) continue;
        QCOMPARE(nav[n].toObject()["label"].toString(), QString::fromUtf8(def.label));
        // The same index is used in both arrays, so the pages have to come in the order of the
        // navigation column, not in the order of allPages().
        QCOMPARE(pages[n].toObject()["name"].toString(), QString::fromLatin1(def.page->name));
        ++n;
    }
    for (const QJsonValue& pv : pages) {
        const QJsonObject p = pv.toObject();
        // Goes from the name in the JSON back to the table, so a name that is changed on the way
        // to the browser is caught before anything else of the page is compared.
        const vex::PageDef* def = vex::findPage(p["name"].toString().toStdString());
        QVERIFY(def);
        QCOMPARE(p["background"].toString(), QStringLiteral("/bitmap/%1.png").arg(def->background));
        const QJsonArray buttons = p["buttons"].toArray();
        QCOMPARE(buttons.size(), qsizetype(def->buttons.size()));
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const QJsonObject b = buttons[i].toObject();
            const vex::ButtonDef& t = def->buttons[i];
            QCOMPARE(b["id"].toInt(), t.id);
            QCOMPARE(b["label"].toString(), QString::fromUtf8(t.label));
            // The browser gets the pixel rectangle from px(), so it can place its buttons without
            // knowing the units of the table.
            QCOMPARE(QRect(b["x"].toInt(), b["y"].toInt(), b["w"].toInt(), b["h"].toInt()),
                     QRect(t.px().x, t.px().y, t.px().w, t.px().h));
            // The face number of the table becomes a picture route: face 156 would be
            // "/png/156.png".
            QCOMPARE(b["face"].toString(), QStringLiteral("/png/%1.png").arg(t.face));
            QCOMPARE(b["selector"].toBool(), t.kind == vex::ButtonKind::Selector);
            // Nothing of the command vocabulary goes to the browser.
            QVERIFY(!b.contains("text"));
        }
        const QJsonArray sliders = p["sliders"].toArray();
        QCOMPARE(sliders.size(), qsizetype(def->sliders.size()));
        for (qsizetype i = 0; i < sliders.size(); ++i) {
            const QJsonObject s = sliders[i].toObject();
            const vex::SliderDef& t = def->sliders[i];
            QCOMPARE(s["id"].toInt(), t.id);
            QCOMPARE(s["min"].toInt(), t.min);
            QCOMPARE(s["max"].toInt(), t.max);
            QCOMPARE(s["initial"].toInt(), t.initial);
            // This is where the window's slider stands now, unlike "initial" from the table. The
            // two differ once a slider has been moved, and the browser has to draw the current
            // one.
            QCOMPARE(s["position"].toInt(), m_host->page(*def)->sliderPosition(t.id));
        }
    }
    QVERIFY(!r.body.contains("*"));  // no command string at all
}

void ServerTest::everyRouteIsEmbedded() {
    const QJsonObject doc = QJsonDocument::fromJson(get("/api/pages").body).object();
    // The routes are taken from the description itself, so the test follows the tables: a picture
    // added there without its resource fails here.
    QStringList routes{doc["window"].toObject()["background"].toString()};
    for (const QJsonValue& n : doc["nav"].toArray())
        routes << n.toObject()["face"].toString() << n.toObject()["alternate"].toString();
    for (const QJsonValue& pv : doc["pages"].toArray()) {
        const QJsonObject p = pv.toObject();
        routes << p["background"].toString();
        for (const QJsonValue& b : p["buttons"].toArray())
            routes << b.toObject()["face"].toString();
        for (const QJsonValue& s : p["sliders"].toArray())
            routes << s.toObject()["channel"].toString() << s.toObject()["thumb"].toString();
    }
    // Pages can share faces and slider pictures; each picture is fetched once.
    routes.removeDuplicates();
    // Guards the loop below: with an empty or nearly empty list it would pass without having
    // checked much.
    QVERIFY(routes.size() > 50);
    for (const QString& route : routes) {
        const HttpReply r = get(route.toLatin1());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("content-type"), QByteArray("image/png"));
        // A leading colon makes Qt open the path inside the compiled-in resources, so the picture
        // route and the resource path are the same text. The files of the page itself are not laid
        // out this way, see "resource path" in fixedRoutesOnly_data().
        QFile embedded(QLatin1Char(':') + route);
        QVERIFY2(embedded.open(QIODevice::ReadOnly), qPrintable(route));
        QCOMPARE(r.body, embedded.readAll());
    }
    // The pages, scripts and styles are not named in the description, so they are listed by hand.
    // For them the status is checked, not the content.
    for (const char* path : {"/", "/app.js", "/app.css", "/login", "/login.css", "/icon.png"})
        QCOMPARE(get(path).status, 200);
}

void ServerTest::fixedRoutesOnly_data() {
    // The rows hold the request line and any headers but neither the Host line nor the empty line
    // at the end. fixedRoutesOnly() adds both, since the port is known only while the server runs.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: 127.0.0.1:%1\r\n";
    // clang-format off
    QTest::newRow("dot dot") << QByteArray("GET /../../etc/passwd HTTP/1.1\r\n") << 404;
    // The same climb with the dots percent-encoded. It has to end like the plain one, with no
    // route found.
    QTest::newRow("encoded dot dot") << QByteArray("GET /png/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n") << 404;
    QTest::newRow("folder") << QByteArray("GET /png/ HTTP/1.1\r\n") << 404;
    QTest::newRow("no such face") << QByteArray("GET /png/9999.png HTTP/1.1\r\n") << 404;
    // The script is served as "/app.js"; the place where it lies in the resources is no route.
    QTest::newRow("resource path") << QByteArray("GET /remote/app.js HTTP/1.1\r\n") << 404;
    // Routes are compared exactly: a doubled slash in front, or one more at the end as in the next
    // row, is not tidied up to fit.
    QTest::newRow("double slash") << QByteArray("GET //app.js HTTP/1.1\r\n") << 404;
    QTest::newRow("trailing slash") << QByteArray("GET /app.js/ HTTP/1.1\r\n") << 404;
    QTest::newRow("file system") << QByteArray("GET /etc/passwd HTTP/1.1\r\n") << 404;
    // The path exists and the method does not fit, which is 405; the rows with an unknown path get
    // 404.
    QTest::newRow("post") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 0\r\n") << 405;
    QTest::newRow("head") << QByteArray("HEAD /app.js HTTP/1.1\r\n") << 405;
    QTest::newRow("put login") << QByteArray("PUT /login HTTP/1.1\r\nContent-Length: 0\r\n") << 405;
    // The path is known, but the request asks for no upgrade and carries no Origin, so it is
    // refused as forbidden and not as missing.
    QTest::newRow("websocket without upgrade") << QByteArray("GET /ws HTTP/1.1\r\n") << 403;
    // clang-format on
}

void ServerTest::fixedRoutesOnly() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // The served Host is added so that the request gets past the Host check, which would otherwise
    // answer 421 before any route is looked up.
    request += "Host: " + authority() + "\r\n\r\n";
    const HttpReply r = rawRequest(kLoopback, m_remote->serverPort(), request);
    QCOMPARE(r.status, status);
    // Refusals carry a few words at most. A page or a file sent by mistake would be far longer
    // than 64 bytes.
    QVERIFY(r.body.size() < 64);
}

void ServerTest::hostHeaderChecked_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");
    QTest::newRow("served") << QByteArray("127.0.0.1:%1") << 200;
    // Host names are compared without regard to case, and localhost is accepted as a name for the
    // served loopback address.
    QTest::newRow("localhost") << QByteArray("LOCALHOST:%1") << 200;
    // A foreign name can be made to resolve to this address. The browser still sends that name as
    // Host, which is how the server tells such a page from its own.
    QTest::newRow("rebound name") << QByteArray("attacker.example:%1") << 421;
    QTest::newRow("other port") << QByteArray("127.0.0.1:1") << 421;
    // Without a port an http Host means port 80, which is not the port served here.
    QTest::newRow("no port") << QByteArray("127.0.0.1") << 421;
    // This address also reaches the local machine, but the comparison is with the one address
    // served and not with loopback addresses in general.
    QTest::newRow("other loopback") << QByteArray("127.0.0.2:%1") << 421;
}

void ServerTest::hostHeaderChecked() {
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    host.replace("%1", QByteArray::number(m_remote->serverPort()));
    // The Host check has to come before the routes, so it is tried on a page, the description, a
    // picture and the login page alike.
    for (const char* path : {"/", "/api/pages", "/png/156.png", "/login"}) {
        const HttpReply r = rawRequest(kLoopback, m_remote->serverPort(), getRequest(path, host));
        QCOMPARE(r.status, status);
        if (status != 200) {
            // "signal" is a page name from the description; finding it in a refusal would mean
            // that content had been sent after all.
            QVERIFY(!r.body.contains("signal"));
            QVERIFY(r.body.size() < 64);
            QVERIFY(r.closed);
        }
    }
    // No Host at all.
    QCOMPARE(rawRequest(kLoopback, m_remote->serverPort(), "GET / HTTP/1.1\r\n\r\n").status, 400);
}

void ServerTest::oversizedRequestClosed() {
    const QByteArray filler(6000, 'x');
    HttpReply r = rawRequest(
        kLoopback, m_remote->serverPort(),
        "GET / HTTP/1.1\r\nHost: " + authority() + "\r\nX-Filler: " + filler + "\r\n\r\n");
    // The same status as for the body that is too long below: both come from the parser's one
    // TooLarge result.
    QCOMPARE(r.status, 431);
    // The connection cannot go on after this: the unread rest of the request would be taken for
    // the start of the next one.
    QVERIFY(r.closed);
    r = rawRequest(kLoopback, m_remote->serverPort(),
                   "POST /login HTTP/1.1\r\nHost: " + authority() +
                       "\r\nContent-Length: 5000\r\n\r\ncode=" + filler);
    QCOMPARE(r.status, 431);
    QVERIFY(r.closed);
    // A request that never ends is cut off after its time (not waited for here: the bound).
    QVERIFY(WebRemote::kRequestTimeoutMs <= 30000);
}

void ServerTest::connectionsPerClientBounded() {
    // Opens count sockets and returns them still open. The caller owns them, and clearing the
    // vector closes them.
    auto holdConnections = [](const QHostAddress& address, quint16 port, int count) {
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(address, port);
        }
        // Spinning the event loop is needed because the server runs in this same thread; a
        // blocking wait would keep it from accepting anything.
        spinUntil([&] {
            return std::all_of(held.begin(), held.end(), [](const auto& s) {
                return s->state() == QAbstractSocket::ConnectedState;
            });
        });
        // The system completes a connection before the server has accepted it, so "connected" on
        // this side is not enough. The condition is never true, which makes this a plain wait of
        // 200 ms with events handled.
        spinUntil([] { return false; }, 200);  // the server has taken them all
        return held;
    };
    // This PC's own programs are not limited (beyond the total).
    auto local =
        holdConnections(kLoopback, m_remote->serverPort(), WebRemote::kMaxConnectionsPerClient + 4);
    // Four more than the limit per client are open at this point, and a further request from this
    // PC is still answered.
    QCOMPARE(get("/").status, 200);
    local.clear();

    IsolatedHost host;
    if (!host.isValid()) QSKIP("needs root inside scripts/netns-run for a second address");
    // Clients from the test link's address are another host to the server.
    const QHostAddress served(QString::fromStdString(host.localAddress()));
    // Restarts the running server on the test link's address, which also gives a new port; both
    // have to be read again after this.
    QVERIFY(m_remote->start(served, 0));
    const quint16 port = m_remote->serverPort();
    const QByteArray authority = served.toString().toLatin1() + ":" + QByteArray::number(port);
    // Exactly as many as allowed, so the next connection is the first one over the limit.
    auto held = holdConnections(served, port, WebRemote::kMaxConnectionsPerClient);
    // One more from the same address: closed without an answer.
    const HttpReply refused = rawRequest(served, port, getRequest("/login", authority));
    // Status 0 stands for no HTTP answer at all, as opposed to an error status.
    QCOMPARE(refused.status, 0);
    // A quick end shows that the server closed the connection itself and the request did not just
    // run into its time limit.
    QVERIFY(refused.elapsedMs < 1000);
    for (auto& s : held) s->abort();
    held.clear();
    // Gives the server time to notice the aborted sockets and lower its count. Without this the
    // next request could still be turned away.
    spinUntil([] { return false; }, 200);
    QCOMPARE(rawRequest(served, port, getRequest("/login", authority)).status, 200);
    // Stopped so that init() starts the next test on the loopback address again.
    m_remote->stop();
}

void ServerTest::headersOnlySecurityPolicy() {
    const HttpReply r = get("/");
    QCOMPARE(r.status, 200);
    // With 'none' as the default, the browser loads just the kinds of content that the rest of the
    // policy names.
    QVERIFY(r.header("content-security-policy").contains("default-src 'none'"));
    QCOMPARE(r.header("x-content-type-options"), QByteArray("nosniff"));
    QCOMPARE(r.header("x-frame-options"), QByteArray("DENY"));
    // The page's files reference nothing outside the panel.
    for (const char* path : {"/", "/app.js", "/app.css", "/login", "/login.css"}) {
        // A plain text search, so even a comment with a web address in one of these files fails
        // the test. "//cdn" catches addresses written without a scheme.
        const QByteArray body = get(path).body;
        QVERIFY2(!body.contains("http://") && !body.contains("https://") && !body.contains("//cdn"),
                 path);
    }
}

void ServerTest::webSocketOriginChecked_data() {
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<int>("status");
    // %1 stands for the port, which is put in at run time; the row data is made before the test
    // function asks for it.
    QTest::newRow("served origin") << QByteArray("http://127.0.0.1:%1") << 101;
    QTest::newRow("other site") << QByteArray("http://attacker.example") << 403;
    // An origin is scheme, host and port together. The right address with another port, or with
    // https as in the next row, is a different site.
    QTest::newRow("other port") << QByteArray("http://127.0.0.1:1") << 403;
    QTest::newRow("https") << QByteArray("https://127.0.0.1:%1") << 403;
    // Browsers send the word null for pages without an origin of their own, such as sandboxed
    // frames.
    QTest::newRow("null") << QByteArray("null") << 403;
    // An empty value means that the header is left out altogether. A client that gives no origin
    // is refused like one with a wrong origin.
    QTest::newRow("none") << QByteArray() << 403;
}

void ServerTest::webSocketOriginChecked() {
    QFETCH(QByteArray, origin);
    QFETCH(int, status);
    origin.replace("%1", QByteArray::number(m_remote->serverPort()));
    // The key is the sample from RFC 6455, whose accept value is known, so the answer below can be
    // compared with a fixed text instead of being computed.
    QByteArray extra =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    if (!origin.isEmpty()) extra += "Origin: " + origin + "\r\n";
    const HttpReply r =
        rawRequest(kLoopback, m_remote->serverPort(), getRequest("/ws", authority(), extra));
    QCOMPARE(r.status, status);
    if (status == 101)
        QCOMPARE(r.header("sec-websocket-accept"), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    if (origin.isEmpty() || origin.startsWith("http://127")) return;
    // Also through Qt's client: never connected.
    RemoteClient client(QString::fromLatin1(origin));
    bool failed = false;
    QObject::connect(&client.socket(), &QWebSocket::disconnected, [&failed] { failed = true; });
    // In QWebSocket, error is both a signal and a getter, so qOverload has to pick the signal.
    QObject::connect(&client.socket(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [&failed] { failed = true; });
    // A wait of 0 ms gives the handshake no time, so open() returns false at once. The result is
    // then awaited below with both outcomes watched.
    QVERIFY(!client.open(wsUrl(), 0));
    // Waits for either outcome, so a connection made by mistake ends the wait as well and is
    // caught by the next line instead of by a timeout.
    QVERIFY(spinUntil([&] { return failed || client.isConnected(); }));
    QVERIFY(!client.isConnected());
}

void ServerTest::badHandshakeRefused() {
    // Everything of ours is right, the WebSocket part is not: Qt's WebSocket server refuses it.
    const QByteArray extra =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Origin: " +
        origin().toLatin1() + "\r\n";
    // The headers above lack the Sec-WebSocket-Key. Origin and Host are right, so the request gets
    // past the server's own checks and fails in the handshake.
    const HttpReply r =
        rawRequest(kLoopback, m_remote->serverPort(), getRequest("/ws", authority(), extra));
    QCOMPARE(r.status, 400);
    QVERIFY(r.closed);
    // Now the key is there and the version is changed to 8 in the finished request text, which
    // leaves the version as the one wrong thing.
    const HttpReply old = rawRequest(
        kLoopback, m_remote->serverPort(),
        getRequest("/ws", authority(), extra + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
            .replace("Version: 13", "Version: 8"));
    QCOMPARE(old.status, 400);
    // Neither failed handshake may leave an entry behind in the list of clients.
    QCOMPARE(m_remote->clientCount(), 0);
}

void ServerTest::pressGoesThroughTheWindowsPage() {
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    QVERIFY(client.waitFor("\"hello\""));
    // Every button of every page, through the WebSocket; the expected bytes from a page logic of
    // the same tables driven the same way, starting from the same state.
    for (const vex::PageDef* def : vex::allPages()) {
        ControlPage* page = m_host->page(*def);
        CollectingSink expected;
        // A step button works from where its slider stands, so the expected side starts with the
        // positions of the window's page and not with the table's initial ones.
        vex::SliderPositions positions(*def);
        for (const vex::SliderDef& s : def->sliders)
            positions.setSliderPosition(s.id, page->sliderPosition(s.id));
        // Gets its own positions and sink, so working out the expected bytes neither moves the
        // window's sliders nor sends through the captured link.
        vex::PageLogic logic(*def, &positions, &expected);
        logic.init();
        for (const vex::ButtonDef& b : def->buttons) {
            client.sendJson(QStringLiteral(R"({"type":"press","page":"%1","id":%2})")
                                .arg(def->name)
                                .arg(b.id)
                                .toUtf8());
            logic.press(b.id);
        }
        // One round trip after all presses of the page. Messages on one WebSocket are handled in
        // order, so once the answer to the sync is back the presses before it have been carried
        // out.
        QVERIFY(client.sync());
        // Compares all commands of the page as one run of bytes, so a missing, doubled or swapped
        // command shows up.
        QCOMPARE(m_capture.takeBytes(), expected.bytes);
    }
}

void ServerTest::selectionIsSharedWithTheWindow() {
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    ControlPage* signal = m_host->page(vex::kSignalPage);
    // The page has to be on view for the real mouse press further down to reach its button.
    m_host->showPage(signal);
    // The selection made in the browser...
    for (int id : {1018, 1022})  // video, MAIN
        client.sendJson(
            QStringLiteral(R"({"type":"press","page":"signal","id":%1})").arg(id).toUtf8());
    QVERIFY(client.sync());
    QVERIFY(m_capture.take().empty());  // selectors send nothing
    // ...is the one the window's input press uses (a real mouse press on the window's page).
    pagetest::click(signal->button(1013));  // CV 2
    const std::vector<std::string> sent = m_capture.take();
    QCOMPARE(sent.size(), size_t(1));
    // The expected text comes from the window's own logic. The next check is the one that ties it
    // to the browser's choice: the command starts with the text of selector 1018.
    QCOMPARE(sent[0], signal->logic().pressText(1013));
    QCOMPARE(sent[0].substr(0, 1), std::string(vex::findButton(vex::kSignalPage, 1018)->text));
    // And the other way round: the window selects audio, the browser's input press uses it.
    pagetest::click(signal->button(1019));
    // Audio (1019) replaced video (1018) through the window, while MAIN stayed as the browser
    // chose it, so one press is enough for a full command again.
    client.sendJson(R"({"type":"press","page":"signal","id":1016})");
    QVERIFY(client.sync());
    const std::vector<std::string> again = m_capture.take();
    QCOMPARE(again.size(), size_t(1));
    QCOMPARE(again[0], signal->logic().pressText(1016));
    QCOMPARE(again[0].substr(0, 1), std::string(vex::findButton(vex::kSignalPage, 1019)->text));
}

void ServerTest::sliderValueAsAUserMove() {
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    for (const vex::PageDef* def : vex::allPages()) {
        ControlPage* page = m_host->page(*def);
        for (const vex::SliderDef& s : def->sliders) {
            // Both ends and the middle. The preview slider 1024 runs from 0 to 99, so its middle
            // is (0 + 99) / 2 = 49 in integer division.
            for (int position : {s.min, s.max, (s.min + s.max) / 2}) {
                client.sendJson(
                    QStringLiteral(R"({"type":"slider","page":"%1","id":%2,"position":%3})")
                        .arg(def->name)
                        .arg(s.id)
                        .arg(position)
                        .toUtf8());
                // A sync after each move, because the commands are counted per move; several moves
                // in flight would be captured together.
                QVERIFY(client.sync());
                // The value from the browser has to move the window's slider too, not just produce
                // the command.
                QCOMPARE(page->slider(s.id)->sliderPosition(), position);
                const std::vector<std::string> sent = m_capture.take();
                QCOMPARE(sent.size(), size_t(1));
                // The table's offset is added before sending: with an offset of 1, position 49
                // would go out as 50, followed by the slider's suffix.
                QCOMPARE(sent[0], vex::valueCommand(position + s.valueOffset, s.suffix));
            }
        }
    }
}

void ServerTest::onlyTableControlsAccepted_data() {
    QTest::addColumn<QByteArray>("message");
    // clang-format off
    QTest::newRow("unknown page") << QByteArray(R"({"type":"press","page":"setup","id":1002})");
    // Page names are matched exactly, in lower case as the tables have them.
    QTest::newRow("page in other case") << QByteArray(R"({"type":"press","page":"SIGNAL","id":1010})");
    QTest::newRow("button of another page") << QByteArray(R"({"type":"press","page":"signal","id":1023})");
    QTest::newRow("no id") << QByteArray(R"({"type":"press","page":"other"})");
    QTest::newRow("id as text") << QByteArray(R"({"type":"press","page":"other","id":"1002"})");
    // Must not be rounded to 1002, which is a real button of this page.
    QTest::newRow("fractional id") << QByteArray(R"({"type":"press","page":"other","id":1002.5})");
    // There is no message type that carries a command text. The page and id are valid, so
    // accepting the row by looking at them alone would be wrong as well.
    QTest::newRow("raw command") << QByteArray(R"({"type":"send","page":"other","id":1002,"text":"01*08!"})");
    QTest::newRow("slider below") << QByteArray(R"({"type":"slider","page":"preview","id":1024,"position":-1})");
    // One above the highest position, 99. Values outside the range are refused and not pulled back
    // to the nearest end.
    QTest::newRow("slider above") << QByteArray(R"({"type":"slider","page":"preview","id":1024,"position":100})");
    // A valid JSON number that no int can hold, so the range has to be checked before any
    // conversion.
    QTest::newRow("slider huge") << QByteArray(R"({"type":"slider","page":"preview","id":1024,"position":1e300})");
    // Lies within the range but is no whole position; it is refused and not cut to 5.
    QTest::newRow("slider fraction") << QByteArray(R"({"type":"slider","page":"preview","id":1024,"position":5.5})");
    QTest::newRow("slider as text") << QByteArray(R"({"type":"slider","page":"preview","id":1024,"position":"5"})");
    QTest::newRow("button as slider") << QByteArray(R"({"type":"slider","page":"preview","id":1010,"position":5})");
    // The id exists on this page as a slider. Buttons and sliders are looked up separately, so a
    // press does not find it.
    QTest::newRow("slider as button") << QByteArray(R"({"type":"press","page":"switch","id":1023})");
    // clang-format on
}

void ServerTest::onlyTableControlsAccepted() {
    QFETCH(QByteArray, message);
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    client.sendJson(message);
    // Waits for the first refusal, the one for the row's message. The sync after it provokes a
    // refusal of its own and would otherwise be hard to tell apart.
    QVERIFY(client.waitFor("\"refused\""));
    QVERIFY(client.sync());
    // A message with wrong content is answered and the connection stays. Closing is kept for
    // oversized, non-JSON and binary messages, see oversizedMessageClosed().
    QVERIFY(client.isConnected());
    QCOMPARE(m_capture.takeBytes(), std::string());
}

void ServerTest::oversizedMessageClosed() {
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    // The padding alone is as long as the limit, so the whole message is over it. The press inside
    // names a real button: if the message were handled in spite of its size, the capture would
    // show a command.
    client.sendJson(R"({"type":"press","page":"other","id":1002,"pad":")" +
                    QByteArray(WebRemote::kMaxMessageBytes, 'x') + "\"}");
    QVERIFY(spinUntil([&] { return !client.isConnected(); }));
    QCOMPARE(m_capture.takeBytes(), std::string());
    // Not JSON, and binary frames: closed as well.
    RemoteClient text(origin());
    QVERIFY(text.open(wsUrl()));
    // The text of a device command, sent bare. It is not JSON, so it has to end the connection and
    // not reach the link.
    text.sendJson("01*08!");
    QVERIFY(spinUntil([&] { return !text.isConnected(); }));
    RemoteClient binary(origin());
    QVERIFY(binary.open(wsUrl()));
    // The content would be a valid press as a text message; the binary frame type alone is the
    // reason for closing.
    binary.socket().sendBinaryMessage(R"({"type":"press","page":"other","id":1002})");
    QVERIFY(spinUntil([&] { return !binary.isConnected(); }));
    QCOMPARE(m_capture.takeBytes(), std::string());
}

void ServerTest::statusAndSlidersPushed() {
    // Set before any client is there, so client a can learn it only from the hello it gets when it
    // connects.
    m_remote->setStatusText(QStringLiteral("Connected to 127.0.0.1"));
    RemoteClient a(origin()), b(origin());
    QVERIFY(a.open(wsUrl()));
    QVERIFY(b.open(wsUrl()));
    QVERIFY(a.waitFor("Connected to 127.0.0.1"));
    m_remote->setStatusText(QStringLiteral("Connection lost: closed by the device"));
    QVERIFY(a.waitFor("Connection lost: closed by the device"));
    QVERIFY(b.waitFor("Connection lost: closed by the device"));
    // A step button pressed in the window moves the slider: both browsers hear of it.
    ControlPage* preview = m_host->page(vex::kPreviewPage);
    m_host->showPage(preview);
    const vex::ButtonDef* step = nullptr;
    for (const vex::ButtonDef& d : vex::kPreviewPage.buttons)
        if (d.kind == vex::ButtonKind::Step && d.step > 0) step = &d;
    QVERIFY(step);
    // A known start in the middle of the range, so that one step up has to give 11 and cannot be
    // stopped by the end of the slider.
    preview->slider(step->slot)->setValue(10);
    pagetest::click(preview->button(step->id));
    // QJsonObject writes its keys sorted by name, so id, page and position stand next to each
    // other in this order and can be searched for as text. A step button's slot is the id of its
    // slider.
    const QString moved =
        QStringLiteral(R"("id":%1,"page":"preview","position":11)").arg(step->slot);
    QVERIFY2(a.waitFor(moved), qPrintable(a.messages().join('\n')));
    QVERIFY(b.waitFor(moved));
    // The step also sent a command, which is not the subject here; it is dropped.
    m_capture.take();
}

namespace {

// The messages a client got after its hello, without the answers to its syncs.
QList<QJsonObject> heardSinceHello(const RemoteClient& client) {
    QList<QJsonObject> out;
    const QStringList all = client.messages();
    // Starts at 1 because message 0 is the hello; messageCases() checks that separately.
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QJsonObject o = QJsonDocument::fromJson(all[i].toUtf8()).object();
        // A sync asks for a page that is not there; any other refusal counts.
        if (o["type"].toString() != "refused" || o["reason"].toString() != "no such page") out << o;
    }
    return out;
}

// Text that is not valid JSON becomes an empty object, so a typing mistake in a row shows as a
// difference and does not pass unseen.
QList<QJsonObject> parsed(const QStringList& texts) {
    QList<QJsonObject> out;
    for (const QString& t : texts) out << QJsonDocument::fromJson(t.toUtf8()).object();
    return out;
}

// One compact line per message, used for the text of a failed comparison.
QString dump(const QList<QJsonObject>& messages) {
    QStringList lines;
    for (const QJsonObject& o : messages)
        lines << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return lines.join('\n');
}

}  // namespace

void ServerTest::messageCases_data() {
    // Each row starts from new pages (nothing chosen but the Audio page's MAIN) behind a link
    // that is up (`linked`) or was never opened, served to two clients, A and B. `actions` run
    // in order:
    //   "window PAGE ID"   a real mouse press on the window's page button
    //   "a PAGE ID"        client A presses (also "b")
    //   "aslider PAGE ID N" client A moves a slider
    //   "link LOOK", "routing TEXT", "status TEXT", "routing-long N"  what the window sets
    //   "scenes A|B", "scenes-many N"  the scenes the window offers (N named S1 to SN)
    // `toA` and `toB`: every message each then hears, in order. `late`: the hello a client that
    // connects after the actions gets (only the keys given; for "selections" the pages given),
    // or empty for none.
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("toA");
    QTest::addColumn<QStringList>("toB");
    QTest::addColumn<QString>("late");
    const QString none;
    const QStringList nothing;
    // Marks the buttons of both groups still open: 1002, 1018 and 1019 for the control selection,
    // 1020 to 1022 for the output source. The row with just the output open marks the last three
    // alone.
    const QString chooseBoth =
        R"({"type":"notice","page":"signal","text":"choose a control selection and an output source first","mark":[1002,1018,1019,1020,1021,1022]})";
    const QString noLink =
        R"({"type":"notice","page":"other","text":"not sent: no connection","mark":[]})";
    // The expected result of cutting: one character less than the limit plus an ellipsis, which
    // makes exactly kMaxTextChars characters.
    const QString longText = QString(RemoteSocketProtocol::kMaxTextChars - 1, 'x') + QChar(0x2026);
    const QString routed = QStringLiteral(
        "sent: MAIN DVI (audiovisual) \u00b7 PREVIEW - \u00b7 PIP - "
        "\u00b7 effect -");
    // clang-format off
    QTest::newRow("hello of new pages") << true << nothing << nothing << nothing
        << R"({"type":"hello","status":"","link":"connecting","routing":"","selections":[{"page":"signal","ids":[]},{"page":"audio","ids":[1019]},{"page":"other","ids":[]}]})";
    // Selection messages carry the whole state of a page and not the change: after 1018 and then
    // 1022 the second one lists both. On the audio page 1021 takes the place of the preset 1019,
    // so it stands alone.
    QTest::newRow("hello after the window chose") << true
        << QStringList{"status Connect to host:127.0.0.1 Successfully!", "link connected",
                       "window signal 1018", "window signal 1022", "window audio 1021",
                       "routing " + routed}
        << QStringList{R"({"type":"status","text":"Connect to host:127.0.0.1 Successfully!"})",
                       R"({"type":"link","look":"connected"})",
                       R"({"type":"selection","page":"signal","ids":[1018]})",
                       R"({"type":"selection","page":"signal","ids":[1018,1022]})",
                       R"({"type":"selection","page":"audio","ids":[1021]})",
                       R"({"type":"routing","text":")" + routed + R"("})"}
        << QStringList{R"({"type":"status","text":"Connect to host:127.0.0.1 Successfully!"})",
                       R"({"type":"link","look":"connected"})",
                       R"({"type":"selection","page":"signal","ids":[1018]})",
                       R"({"type":"selection","page":"signal","ids":[1018,1022]})",
                       R"({"type":"selection","page":"audio","ids":[1021]})",
                       R"({"type":"routing","text":")" + routed + R"("})"}
        << R"({"type":"hello","status":"Connect to host:127.0.0.1 Successfully!","link":"connected","routing":")" + routed + R"(","selections":[{"page":"signal","ids":[1018,1022]},{"page":"audio","ids":[1021]}]})";
    QTest::newRow("selection from the window") << true << QStringList{"window signal 1019"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1019]})"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1019]})"} << none;
    // The client that pressed hears the new selection as well, so its display follows the window's
    // page and not its own press. The ids come as 1002, 1020 although 1020 was pressed first.
    QTest::newRow("selection from another client") << true
        << QStringList{"b signal 1020", "b signal 1002"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1020]})",
                       R"({"type":"selection","page":"signal","ids":[1002,1020]})"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1020]})",
                       R"({"type":"selection","page":"signal","ids":[1002,1020]})"} << none;
    // Three presses of the same selector, two from A and one in the window, give one message: a
    // choice that changes nothing is not pushed.
    QTest::newRow("the same choice again") << true
        << QStringList{"a audio 1020", "a audio 1020", "window audio 1020"}
        << QStringList{R"({"type":"selection","page":"audio","ids":[1020]})"}
        << QStringList{R"({"type":"selection","page":"audio","ids":[1020]})"} << none;
    // A notice goes to the client that pressed and to no other, so B hears nothing.
    QTest::newRow("input before any choice") << true << QStringList{"a signal 1013"}
        << QStringList{chooseBoth} << nothing << none;
    // The control selection is made, so text and marks name the output alone.
    QTest::newRow("input with the output still to choose") << true
        << QStringList{"window signal 1002", "a signal 1016"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1002]})",
                       R"({"type":"notice","page":"signal","text":"choose an output source first","mark":[1020,1021,1022]})"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1002]})"} << none;
    // The last press is complete and is sent. A command that went out brings no message to either
    // client, so both lists end with the selection.
    QTest::newRow("input once both are chosen") << true
        << QStringList{"a signal 1002", "b signal 1022", "a signal 1016"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1002]})",
                       R"({"type":"selection","page":"signal","ids":[1002,1022]})"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1002]})",
                       R"({"type":"selection","page":"signal","ids":[1002,1022]})"} << none;
    QTest::newRow("sent: nothing to say") << true << QStringList{"a other 1014"}
        << nothing << nothing << none;
    // Each client gets the notice for its own press, with its own page name in it.
    QTest::newRow("no connection") << false << QStringList{"a other 1014", "b audio 1026"}
        << QStringList{noLink}
        << QStringList{R"({"type":"notice","page":"audio","text":"not sent: no connection","mark":[]})"}
        << none;
    // The window's slider moves even though nothing could be sent: B hears the new position, while
    // A, who moved it, gets the notice and not an echo.
    QTest::newRow("slider with no connection") << false << QStringList{"aslider preview 1024 20"}
        << QStringList{R"({"type":"notice","page":"preview","text":"not sent: no connection","mark":[]})"}
        << QStringList{R"({"type":"slider","page":"preview","id":1024,"position":20})"} << none;
    // Selectors send nothing to the device, so a missing link is no reason for a notice.
    QTest::newRow("selection with no connection") << false << QStringList{"a signal 1018"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1018]})"}
        << QStringList{R"({"type":"selection","page":"signal","ids":[1018]})"} << none;
    // The second "down" repeats the look already shown and is not pushed: four actions, three
    // messages.
    QTest::newRow("link looks") << true
        << QStringList{"link down", "link down", "link connecting", "link connected"}
        << QStringList{R"({"type":"link","look":"down"})", R"({"type":"link","look":"connecting"})",
                       R"({"type":"link","look":"connected"})"}
        << QStringList{R"({"type":"link","look":"down"})", R"({"type":"link","look":"connecting"})",
                       R"({"type":"link","look":"connected"})"}
        << R"({"type":"hello","link":"connected"})";
    QTest::newRow("routing") << true << QStringList{"routing " + routed, "routing " + routed}
        << QStringList{R"({"type":"routing","text":")" + routed + R"("})"}
        << QStringList{R"({"type":"routing","text":")" + routed + R"("})"}
        << R"({"type":"hello","routing":")" + routed + R"("})";
    // Live messages and the late hello have to show the same cut text, so the cut is made on the
    // stored text or in both places alike.
    QTest::newRow("overlong texts cut") << true
        << QStringList{"routing-long 5000", "status-long 5000"}
        << QStringList{R"({"type":"routing","text":")" + longText + R"("})",
                       R"({"type":"status","text":")" + longText + R"("})"}
        << QStringList{R"({"type":"routing","text":")" + longText + R"("})",
                       R"({"type":"status","text":")" + longText + R"("})"}
        << R"({"type":"hello","routing":")" + longText + R"(","status":")" + longText + R"("})";
    QTest::newRow("hello of new pages offers no scenes") << true << nothing << nothing << nothing
        << R"({"type":"hello","scenes":[]})";
    QTest::newRow("scenes offered") << true
        << QStringList{"scenes Morning|Night", "scenes Morning|Night"}
        << QStringList{R"({"type":"scenes","names":["Morning","Night"]})"}
        << QStringList{R"({"type":"scenes","names":["Morning","Night"]})"}
        << R"({"type":"hello","scenes":["Morning","Night"]})";
    // "scenes-many 0" stands for the empty list. "scenes" with no name would not do, since
    // splitting an empty text gives one empty name.
    QTest::newRow("scenes changed and emptied") << true
        << QStringList{"scenes Morning", "scenes Evening|Morning", "scenes-many 0"}
        << QStringList{R"({"type":"scenes","names":["Morning"]})",
                       R"({"type":"scenes","names":["Evening","Morning"]})",
                       R"({"type":"scenes","names":[]})"}
        << QStringList{R"({"type":"scenes","names":["Morning"]})",
                       R"({"type":"scenes","names":["Evening","Morning"]})",
                       R"({"type":"scenes","names":[]})"}
        << R"({"type":"hello","scenes":[]})";
    QStringList firstOffered;
    for (int i = 1; i <= RemoteSocketProtocol::kMaxOfferedScenes; ++i)
        firstOffered << QStringLiteral("S%1").arg(i);
    const QString offeredJson =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(firstOffered)).toJson(QJsonDocument::Compact));
    // Six more than the limit are set. The clients get S1 up to the limit, and the rest is left
    // out without a message of its own.
    QTest::newRow("only the first scenes offered") << true
        << QStringList{"scenes-many " + QString::number(RemoteSocketProtocol::kMaxOfferedScenes + 6)}
        << QStringList{R"({"type":"scenes","names":)" + offeredJson + "}"}
        << QStringList{R"({"type":"scenes","names":)" + offeredJson + "}"}
        << R"({"type":"hello","scenes":)" + offeredJson + "}";
    // clang-format on
}

void ServerTest::messageCases() {
    QFETCH(bool, linked);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, toA);
    QFETCH(QStringList, toB);
    QFETCH(QString, late);
    // This test builds its own link, host and server for each row instead of using the shared
    // ones, so no choice or slider position of an earlier test shows in the hello. They are
    // declared so that the server is destroyed before the host and the host before the links.
    LinkCapture capture;
    vex::DeviceLink offline;  // never opened: no connection
    if (linked) QVERIFY(capture.open());
    // The two link pointers have different types, so one is cast to the common CommandSink for the
    // conditional to compile.
    PageHost host(linked ? static_cast<vex::CommandSink*>(&capture.link()) : &offline,
                  static_cast<const vex::PageDef*>(nullptr));
    host.show();
    WebRemote remote;
    remote.setPages(host.pages());
    QVERIFY(remote.start(kLoopback, 0));
    QUrl url = remote.url();
    url.setScheme("ws");
    url.setPath("/ws");
    // The server's URL without its path is the origin the clients have to send.
    const QString from = remote.url().toString(QUrl::RemovePath);
    RemoteClient a(from), b(from);
    QVERIFY(a.open(url));
    QVERIFY(b.open(url));
    // Both hellos have to be in before the first action; otherwise a client could get the result
    // of an action inside its hello and miss the separate message.
    QVERIFY(a.waitFor("\"hello\""));
    QVERIFY(b.waitFor("\"hello\""));

    for (const QString& action : actions) {
        const QString verb = action.section(' ', 0, 0);
        const QString rest = action.section(' ', 1);
        // Looked up for every action, though just some have a page: "a signal 1013" gives the
        // signal page and id 1013, "link down" gives a null page and id 0, which the link branch
        // does not use.
        const vex::PageDef* def = vex::findPage(action.section(' ', 1, 1).toStdString());
        const int id = action.section(' ', 2, 2).toInt();
        if (verb == "window") {
            QVERIFY(def);
            ControlPage* page = host.page(*def);
            host.showPage(page);
            pagetest::click(page->button(id));
        } else if (verb == "a" || verb == "b") {
            (verb == "a" ? a : b)
                .sendJson(QStringLiteral(R"({"type":"press","page":"%1","id":%2})")
                              .arg(def->name)
                              .arg(id)
                              .toUtf8());
            // A and B have separate connections with no order between them. Waiting for each press
            // to be handled keeps the row's actions in the order written.
            QVERIFY((verb == "a" ? a : b).sync());
        } else if (verb == "aslider") {
            a.sendJson(QStringLiteral(R"({"type":"slider","page":"%1","id":%2,"position":%3})")
                           .arg(def->name)
                           .arg(id)
                           .arg(action.section(' ', 3, 3))
                           .toUtf8());
            QVERIFY(a.sync());
        } else if (verb == "link") {
            const QString look = rest;
            // Any look other than "down" and "connected" counts as connecting.
            remote.setLinkLook(look == "down"        ? RemoteSurface::LinkLook::Down
                               : look == "connected" ? RemoteSurface::LinkLook::Connected
                                                     : RemoteSurface::LinkLook::Connecting);
        } else if (verb == "routing") {
            remote.setRoutingText(rest);
        } else if (verb == "status") {
            remote.setStatusText(rest);
        } else if (verb == "routing-long") {
            remote.setRoutingText(QString(rest.toInt(), 'x'));
        } else if (verb == "status-long") {
            remote.setStatusText(QString(rest.toInt(), 'x'));
        } else if (verb == "scenes") {
            remote.setScenes(rest.split('|'));
        } else if (verb == "scenes-many") {
            QStringList names;
            for (int i = 1; i <= rest.toInt(); ++i) names << QStringLiteral("S%1").arg(i);
            remote.setScenes(names);
        } else {
            // Without this a misspelt verb would be skipped, and a row that expects no messages
            // would pass.
            QFAIL(qPrintable("unknown action " + action));
        }
    }
    // The answer to a sync comes after all messages pushed before it on the same connection, so
    // the lists are complete from here on, including rows where nothing is expected.
    QVERIFY(a.sync());
    QVERIFY(b.sync());
    QCOMPARE(QJsonDocument::fromJson(a.messages().value(0).toUtf8()).object()["type"], "hello");
    const QList<QJsonObject> heardA = heardSinceHello(a), heardB = heardSinceHello(b);
    // Objects are compared by content, so the order of keys does not matter; the order and number
    // of the messages do.
    QVERIFY2(heardA == parsed(toA), qPrintable("A heard:\n" + dump(heardA)));
    QVERIFY2(heardB == parsed(toB), qPrintable("B heard:\n" + dump(heardB)));
    // Room for four bytes per character of one text of full length, plus 4096 for everything else
    // in a message, the hello included.
    for (const QString& m : a.messages() + b.messages())
        QVERIFY(m.toUtf8().size() <= 4 * RemoteSocketProtocol::kMaxTextChars + 4096);

    if (late.isEmpty()) return;
    RemoteClient c(from);
    QVERIFY(c.open(url));
    QVERIFY(c.waitFor("\"hello\""));
    const QJsonObject hello = QJsonDocument::fromJson(c.messages().first().toUtf8()).object();
    const QJsonObject want = QJsonDocument::fromJson(late.toUtf8()).object();
    // A row with broken JSON would give an empty object, and the loop below would then check
    // nothing.
    QVERIFY2(!want.isEmpty(), qPrintable(late));
    for (auto it = want.begin(); it != want.end(); ++it) {
        if (it.key() != "selections") {
            QCOMPARE(hello[it.key()], it.value());
            continue;
        }
        // Every served page once, in the navigation column's order; the pages given as given.
        QStringList order;
        // The list of names is compared as well as the map, because the map would hide a page that
        // is listed twice or out of place.
        for (ControlPage* p : vex::servedOrder(host.pages())) order << p->def().name;
        QStringList listed;
        QMap<QString, QJsonValue> ids;
        for (const QJsonValue& v : hello["selections"].toArray()) {
            listed << v["page"].toString();
            ids[v["page"].toString()] = v["ids"];
        }
        QCOMPARE(listed, order);
        // A page missing from the hello gives a null value here, which differs from the expected
        // list.
        for (const QJsonValue& v : it.value().toArray())
            QCOMPARE(ids.value(v["page"].toString()), v["ids"]);
    }
    // Every slider, where the window's page has it.
    qsizetype sliders = 0;
    // The sum over all pages. Together with the positions checked below it shows that no slider is
    // left out of the hello.
    for (ControlPage* p : host.pages()) sliders += qsizetype(p->def().sliders.size());
    QCOMPARE(hello["sliders"].toArray().size(), sliders);
    for (const QJsonValue& v : hello["sliders"].toArray()) {
        const vex::PageDef* def = vex::findPage(v["page"].toString().toStdString());
        QVERIFY(def);
        QCOMPARE(v["position"].toInt(), host.page(*def)->sliderPosition(v["id"].toInt()));
    }
}

void ServerTest::recallMessages_data() {
    // The scenes offered, what a browser sends, and the scene handed to the window's recall
    // (empty: none, the browser hears "refused" with `reason`).
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("recalled");
    QTest::addColumn<QString>("reason");
    const QStringList two{"Morning", QStringLiteral("Abend \u00fc")};
    QStringList many;
    // One scene more than is offered: the last name on offer and the first beyond it are then
    // neighbours, and the two rows using them test both sides of the limit.
    for (int i = 1; i <= RemoteSocketProtocol::kMaxOfferedScenes + 1; ++i)
        many << QStringLiteral("S%1").arg(i);
    const QByteArray last = "S" + QByteArray::number(RemoteSocketProtocol::kMaxOfferedScenes);
    const QByteArray beyond = "S" + QByteArray::number(RemoteSocketProtocol::kMaxOfferedScenes + 1);
    // clang-format off
    QTest::newRow("offered") << two << QByteArray(R"({"type":"recall","name":"Morning"})") << "Morning" << "";
    // The message has to hold the UTF-8 bytes of the name, so they are written as escapes, which a
    // raw string would not interpret.
    QTest::newRow("offered, not ASCII") << two << QByteArray("{\"type\":\"recall\",\"name\":\"Abend \xc3\xbc\"}") << QStringLiteral("Abend \u00fc") << "";
    QTest::newRow("last offered") << many << QByteArray(R"({"type":"recall","name":")" + last + R"("})") << QString::fromLatin1(last) << "";
    // The scene exists in the list the window set, but the browser was not offered it. Recall goes
    // by the offered names.
    QTest::newRow("beyond the offered") << many << QByteArray(R"({"type":"recall","name":")" + beyond + R"("})") << "" << "no such scene";
    QTest::newRow("not offered") << two << QByteArray(R"({"type":"recall","name":"Noon"})") << "" << "no such scene";
    // Names are compared exactly, with case and blanks as they are.
    QTest::newRow("other case") << two << QByteArray(R"({"type":"recall","name":"morning"})") << "" << "no such scene";
    QTest::newRow("blanks around") << two << QByteArray(R"({"type":"recall","name":" Morning"})") << "" << "no such scene";
    QTest::newRow("nothing offered") << QStringList() << QByteArray(R"({"type":"recall","name":"Morning"})") << "" << "no such scene";
    QTest::newRow("no name") << two << QByteArray(R"({"type":"recall"})") << "" << "no scene name";
    QTest::newRow("name as number") << two << QByteArray(R"({"type":"recall","name":7})") << "" << "no scene name";
    QTest::newRow("name as list") << two << QByteArray(R"({"type":"recall","name":["Morning"]})") << "" << "no scene name";
    // The name is on offer here, so it is its length that gets it refused and not the lookup.
    QTest::newRow("name too long") << QStringList{QString(200, 'm')} << QByteArray(R"({"type":"recall","name":")" + QByteArray(200, 'm') + R"("})") << "" << "scene name too long";
    // The type decides how a message is read: a press needs an id, and the scene name in it is
    // ignored.
    QTest::newRow("recall as press") << two << QByteArray(R"({"type":"press","page":"other","name":"Morning"})") << "" << "no control id";
    // clang-format on
}

void ServerTest::recallMessages() {
    QFETCH(QStringList, offered);
    QFETCH(QByteArray, message);
    QFETCH(QString, recalled);
    QFETCH(QString, reason);
    QStringList asked;
    // Set before the client connects, so that the names come with the hello and no separate scenes
    // message appears among those heard.
    m_remote->setScenes(offered);
    m_remote->setRecallHandler([&](const QString& name) { asked << name; });
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    QVERIFY(client.waitFor("\"hello\""));
    const QJsonObject hello = QJsonDocument::fromJson(client.messages().first().toUtf8()).object();
    // The hello lists no more than the limit, also for the rows where the window set one more.
    QCOMPARE(hello["scenes"].toArray().toVariantList().size(),
             std::min<qsizetype>(offered.size(), RemoteSocketProtocol::kMaxOfferedScenes));
    client.sendJson(message);
    QVERIFY(client.sync());
    // A refusal with the reason "no such page" is taken for a sync's answer and dropped. No row
    // expects that reason, so the refusals under test remain.
    const QList<QJsonObject> heard = heardSinceHello(client);
    // The handler refers to the local list, and the shared server outlives this function, so it is
    // taken off again. The scenes are cleared so that later tests start with none.
    m_remote->setRecallHandler({});
    m_remote->setScenes({});
    // Compared as a list, so a scene handed over twice fails as well as one not handed over.
    QCOMPARE(asked, recalled.isEmpty() ? QStringList() : QStringList{recalled});
    if (recalled.isEmpty()) {
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard[0]["type"].toString(), QStringLiteral("refused"));
        QCOMPARE(heard[0]["reason"].toString(), reason);
    } else {
        QCOMPARE(heard, QList<QJsonObject>());
    }
    // Refusing a recall does not end the connection, whatever the reason was.
    QVERIFY(client.isConnected());
    QCOMPARE(m_capture.takeBytes(), std::string());  // the remote itself sends nothing
}

void ServerTest::stopClosesEverything() {
    RemoteClient client(origin());
    QVERIFY(client.open(wsUrl()));
    QCOMPARE(m_remote->clientCount(), 1);
    // Read before the stop, since the request below has to go to the port that was served.
    const quint16 port = m_remote->serverPort();
    m_remote->stop();
    QVERIFY(!m_remote->isRunning());
    QVERIFY(spinUntil([&] { return !client.isConnected(); }));
    // Status 0 means no answer: the port no longer takes requests. The server stays stopped here,
    // and init() starts it for the next test.
    QCOMPARE(rawRequest(kLoopback, port, getRequest("/", authority()), 1000).status, 0);
}

void ServerTest::remoteHostNeedsTheCode() {
    IsolatedHost host;
    if (!host.isValid()) QSKIP("needs root inside scripts/netns-run for a test host");
    if (QStandardPaths::findExecutable("curl").isEmpty()) QSKIP("needs curl");
    // Served on the test link's address. A client from there counts as another host and has to
    // give the code, unlike the loopback clients of the other tests.
    QVERIFY(m_remote->start(QHostAddress(QString::fromStdString(host.localAddress())), 0));
    const QByteArray authority = QByteArray::fromStdString(host.localAddress()) + ":" +
                                 QByteArray::number(m_remote->serverPort());
    const QString base = QStringLiteral("http://") + QString::fromLatin1(authority);
    QTemporaryDir dir;
    // curl inside the test host's network namespace; the event loop runs meanwhile (the server
    // is in this thread). Returns status, time and the headers and body.
    struct Curl {
        // Stays 0 when curl gives no usable output, so a run that failed cannot be taken for any
        // HTTP status.
        int status = 0;
        double seconds = 0;
        QByteArray headers, body;
    };
    auto curl = [&](const QString& path, const QStringList& extra) {
        Curl c;
        QProcess p;
        const QString headers = dir.filePath("h"), body = dir.filePath("b");
        // The same two files are used for each call. Without removing them, a request that writes
        // no body would show the body of the one before.
        QFile::remove(headers);
        QFile::remove(body);
        // nsenter runs curl inside the other network namespace, so the request comes from the test
        // host's address. The noproxy option keeps a proxy set in the environment out of the way,
        // and the time limit of 3 s ends a request that hangs.
        p.start("nsenter", QStringList{"--net=" + QString::fromStdString(host.netnsPath()), "curl",
                                       "-s", "--noproxy", "*", "--max-time", "3", "-D", headers,
                                       "-o", body, "-w", "%{http_code} %{time_total}"} +
                               extra + QStringList{base + path});
        spinUntil([&] { return p.state() == QProcess::NotRunning; }, 10000);
        const QList<QByteArray> out = p.readAllStandardOutput().split(' ');
        // The output is the status and the time with one blank between, such as "303 0.004".
        // Anything else leaves the zeros in place.
        if (out.size() == 2) {
            c.status = out[0].toInt();
            c.seconds = out[1].toDouble();
        }
        QFile h(headers), b(body);
        if (h.open(QIODevice::ReadOnly)) c.headers = h.readAll();
        if (b.open(QIODevice::ReadOnly)) c.body = b.readAll();
        return c;
    };

    // Without the code: the login page and its style, nothing else.
    Curl c = curl("/", {});
    // The start page alone leads on to the login page. The other paths below are answered with
    // 401, since a script or picture request has no use for a form.
    QCOMPARE(c.status, 303);
    QVERIFY(c.headers.contains("Location: /login"));
    c = curl("/login", {});
    QCOMPARE(c.status, 200);
    QVERIFY(c.body.contains("name=\"code\""));
    QCOMPARE(curl("/login.css", {}).status, 200);
    // "/nothing" is no route at all and still gets 401, so without a session the answers do not
    // tell which paths exist.
    for (const char* path : {"/api/pages", "/app.js", "/app.css", "/png/156.png", "/bitmap/155.png",
                             "/icon.png", "/ws", "/nothing"}) {
        c = curl(path, {});
        QCOMPARE(c.status, 401);
        QVERIFY(!c.body.contains("signal") && !c.body.contains("PNG") && c.body.size() < 64);
    }
    const QStringList upgrade{
        "-H", "Connection: Upgrade",       "-H", "Upgrade: websocket",
        "-H", "Sec-WebSocket-Version: 13", "-H", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="};
    // A correct upgrade with the served origin is not enough: the WebSocket asks for the session
    // like the other routes.
    QCOMPARE(curl("/ws", upgrade + QStringList{"-H", "Origin: " + base}).status, 401);

    // The right code (typed in lower case with a blank): a session cookie for the whole site.
    QString typed = m_remote->accessCode().toLower();
    // Blanks are ignored as well as case, so a code typed in groups of four is taken.
    typed.insert(4, ' ');
    // With this option curl sends a POST and encodes the blank, as a form in a browser would.
    c = curl("/login", {"--data-urlencode", "code=" + typed});
    QCOMPARE(c.status, 303);
    // HttpOnly keeps the cookie from scripts, SameSite=Strict keeps it out of requests started by
    // other sites, and Path=/ makes it valid for all routes. The text is matched exactly, so the
    // order of the parts matters too.
    const QRegularExpression cookieLine(
        "Set-Cookie: vexremote=([0-9a-f]{64}); HttpOnly; SameSite=Strict; Path=/\r\n");
    const QRegularExpressionMatch cookie = cookieLine.match(QString::fromLatin1(c.headers));
    QVERIFY2(cookie.hasMatch(), c.headers.constData());
    const QStringList withCookie{"-H", "Cookie: vexremote=" + cookie.captured(1)};
    c = curl("/api/pages", withCookie);
    QCOMPARE(c.status, 200);
    QVERIFY(c.body.contains("\"signal\""));
    QCOMPARE(curl("/png/156.png", withCookie).status, 200);
    // The WebSocket: with the served origin only.
    QCOMPARE(curl("/ws", withCookie + upgrade + QStringList{"-H", "Origin: " + base}).status, 101);
    // 403 and not 401: the session is accepted here, and it is the origin that is refused.
    QCOMPARE(
        curl("/ws", withCookie + upgrade + QStringList{"-H", "Origin: http://attacker.example"})
            .status,
        403);
    // Another Host name for the same address: refused, with the cookie too.
    QCOMPARE(curl("/api/pages", withCookie + QStringList{"-H", "Host: attacker.example"}).status,
             421);
    // A made-up cookie is no session.
    QCOMPARE(curl("/api/pages", {"-H", "Cookie: vexremote=" + QString(64, '0')}).status, 401);

    // Wrong codes: each answered late; after the limit refused at once, even the right code.
    for (int i = 0; i < vex::AccessGuard::kMaxWrongCodes; ++i) {
        // A different wrong code each time. All of them come from one address and count together.
        c = curl("/login", {"--data-urlencode", QStringLiteral("code=WRONG%1").arg(i)});
        QCOMPARE(c.status, 403);
        // Ten percent below the delay is let pass, since timers and curl's clock do not agree
        // exactly: a delay of 1000 ms would pass from 900 ms on.
        QVERIFY2(c.seconds * 1000 >= WebRemote::kWrongCodeDelayMs * 0.9,
                 qPrintable(QString::number(c.seconds)));
        QVERIFY(c.body.contains("not the code"));
        QVERIFY(!c.headers.contains("Set-Cookie"));
    }
    c = curl("/login", {"--data-urlencode", "code=" + m_remote->accessCode()});
    QCOMPARE(c.status, 429);
    // Being faster than the delay shows that the limited client is turned away at once and not
    // handled like one more wrong code.
    QVERIFY(c.seconds * 1000 < WebRemote::kWrongCodeDelayMs);
    // The header counts in seconds, so this tells the client to come back in a minute.
    QVERIFY(c.headers.contains("Retry-After: 60"));
    QVERIFY(!c.headers.contains("Set-Cookie"));
    // The session opened before still works.
    QCOMPARE(curl("/api/pages", withCookie).status, 200);

    // A new start: a new code, and the old session is gone.
    const QString oldCode = m_remote->accessCode();
    // Started on the same port, so the address used by the curl calls and the origin stay valid,
    // and the 401 below can come only from the lost session.
    QVERIFY(m_remote->start(QHostAddress(QString::fromStdString(host.localAddress())),
                            m_remote->serverPort()));
    QVERIFY(m_remote->accessCode() != oldCode);
    QCOMPARE(curl("/api/pages", withCookie).status, 401);
    // Leaves no server on the test link's address, which goes away with the isolated host.
    m_remote->stop();
}

// Makes the application object and runs the slots. The moc file is included below because a class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(ServerTest)
#include "tst_remote_server.moc"
