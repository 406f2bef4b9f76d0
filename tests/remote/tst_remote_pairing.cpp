// Paired browsers, the PC's own addresses and the access code's alphabet. A browser on a test
// host of its own (sockets made inside its network namespace) logs in once and stays paired
// across restarts until the dialog's buttons or the API forget it; the pairing file read back
// from disk holds no token and is its owner's alone. A client on one of the PC's own addresses
// needs no code; the test host still does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>
#include <cmath>
#include <memory>
#include <thread>

#include "remote/accessguard.h"
#include "remote/httprequest.h"
#include "remote/remotepairings.h"
#include "remote/webremote.h"
#include "remote/webremotedialog.h"
#include "settings/filereplace.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/support/isolatedhost.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testnetwork.h"

using vex::AccessGuard;
namespace pairings = vex::remotepairings;

namespace {

// hostBrowser() uses this agent unless told otherwise. It names Linux, Android, Chrome and Safari
// all at once, and browserName() has to make "Chrome on Android" of it.
constexpr const char* kPhone =
    "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Mobile Safari/537.36";
// A second agent whose name, "Safari on iPad", differs from the phone's, so that the dialog's rows
// can be told apart by their text.
constexpr const char* kTablet =
    "Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.5 Mobile/15E148 Safari/604.1";
// The peer address handed to a guard directly when only the cookie may decide. Were it one of the
// PC's own, admits() would pass without looking at the pairing; ownAddressNeedsNoCode() checks
// that it is not.
const QHostAddress kNotOurs(QStringLiteral("198.18.7.2"));

// Hashes the token's text as it stands, not the bytes its hex digits spell. The 64 lower-case
// digits that result are the form found in the pairing file and in PairedBrowser::id.
QByteArray sha256Hex(const QByteArray& token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

// Gives the permission bits of what path leads to, links followed. A file that is missing gives 0,
// so a comparison with 0600 fails for it as well.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A connected TCP socket made on a thread that moved into netns (or, with an empty netns, in
// ours), bound to `from` when it is given; -1 on failure.
int connectFrom(const std::string& netns, const QHostAddress& from, const QHostAddress& server,
                quint16 port) {
    // Written by the thread and read only after join(), so it needs no lock. Each early return in
    // the thread leaves it at -1.
    int result = -1;
    // setns() moves just the calling thread. Doing it on a thread that ends right away leaves the
    // test's own thread, and the server on it, in their namespace.
    std::thread maker([&] {
        if (!netns.empty()) {
            const int ns = ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0) return;
            // The namespace descriptor is needed for this call alone, so it is closed whether the
            // move worked or not.
            const bool moved = ::setns(ns, CLONE_NEWNET) == 0;
            ::close(ns);
            if (!moved) return;
        }
        // A socket belongs for good to the namespace it is made in, so it must come after setns().
        // It is a blocking one: connect() returns with the connection made or failed.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        // The local port stays 0, which lets the kernel pick a free one. With a null address
        // nothing is bound and the kernel picks the source address too.
        if (!from.isNull()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from.toIPv4Address());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(fd);
                return;
            }
        }
        // toIPv4Address() gives host byte order, hence the htonl(). Only IPv4 servers can be
        // reached this way.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(server.toIPv4Address());
        // The kernel completes the handshake; the server accepts once our event loop runs.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return;
        }
        result = fd;
    });
    // Blocks the event loop until the thread is done. That is no deadlock, as connect() needs only
    // the listening socket's backlog and not an accept.
    maker.join();
    return result;
}

// One answer read from socket while the event loop runs: the head, and a body of the length it
// names (a 101 has none).
HttpReply readReply(QTcpSocket& socket, int timeoutMs = 5000) {
    HttpReply reply;
    QByteArray data;
    // Both stay -1 until the blank line after the head has come. From then on need is the size of
    // the whole answer, head and body together.
    qsizetype headEnd = -1;
    qsizetype need = -1;
    spinUntil(
        [&] {
            data += socket.readAll();
            // The head is taken once, at the first pass that sees its end; later passes only
            // collect the body. reply.head is set before header() is called because that looks the
            // name up in it.
            if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0) {
                reply.head = data.left(headEnd);
                const QByteArray length = reply.header("content-length");
                // The 4 is the blank line's "\r\n\r\n". A head of 120 bytes with Content-Length 30
                // gives 120 + 4 + 30 = 154. Without the header the answer ends with its head.
                need = headEnd + 4 + (length.isEmpty() ? 0 : length.toLongLong());
            }
            // A peer that closes also ends the wait, so a refused connection does not cost the
            // full timeout.
            return (need >= 0 && data.size() >= need) ||
                   socket.state() != QAbstractSocket::ConnectedState;
        },
        timeoutMs);
    // No complete head came before the timeout or the close: the reply goes back as it was made,
    // with no status read.
    if (headEnd < 0) return reply;
    // "HTTP/1.1 303 See Other" splits into "HTTP/1.1", "303", "See" and "Other", so the number is
    // the second part.
    const QList<QByteArray> status = reply.head.left(reply.head.indexOf("\r\n")).split(' ');
    if (status.size() >= 2) reply.status = status[1].toInt();
    // Bytes past the named length are dropped. After a 101 this includes frames that arrived
    // together with the head.
    reply.body = data.mid(headEnd + 4, need - headEnd - 4);
    return reply;
}

// A browser at a client address of its choosing (a test host's namespace, or one of the PC's
// own addresses): its own cookie jar, one connection per request, the headers a browser sends.
class Browser {
public:
    // An empty netns means the test's own namespace, and a null from leaves the source address to
    // the kernel. setServer() has to be called before the first request.
    Browser(std::string netns, QHostAddress from, QByteArray userAgent)
        : m_netns(std::move(netns)), m_from(std::move(from)), m_userAgent(std::move(userAgent)) {}

    // Leaves the cookie jar alone. Tests rely on it to carry a cookie over to a second remote,
    // which listens on another port.
    void setServer(const QHostAddress& address, quint16 port) {
        m_server = address;
        m_port = port;
    }
    // Used for both Host and Origin, so each request looks as if it came from a page this very
    // server delivered.
    QByteArray authority() const {
        return m_server.toString().toLatin1() + ":" + QByteArray::number(m_port);
    }

    // Gives a socket that is already connected, or null when no connection could be made.
    std::unique_ptr<QTcpSocket> connectSocket() {
        const int fd = connectFrom(m_netns, m_from, m_server, m_port);
        if (fd < 0) return nullptr;
        auto socket = std::make_unique<QTcpSocket>();
        // On success the QTcpSocket owns the descriptor and closes it when destroyed. On failure
        // it is still ours, so it must be closed by hand.
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            return nullptr;
        }
        return socket;
    }

    // Sends the jar's cookies along and takes those of the answer into it, so a log-in followed by
    // a get() works as in a browser. Redirects are not followed: a test sees the 303 itself.
    HttpReply request(const QByteArray& method, const QByteArray& path,
                      const QByteArray& body = QByteArray()) {
        std::unique_ptr<QTcpSocket> socket = connectSocket();
        if (!socket) return {};
        // The body's headers are sent only when there is a body. The "\r\n" after them is the
        // blank line that ends the head in both cases.
        socket->write(head(method, path) + "Connection: close\r\n" +
                      (body.isEmpty() ? QByteArray()
                                      : "Content-Type: application/x-www-form-urlencoded\r\n"
                                        "Content-Length: " +
                                            QByteArray::number(body.size()) + "\r\n") +
                      "\r\n" + body);
        const HttpReply reply = readReply(*socket);
        // Cleared for each answer, while the jar goes on growing. setCookies() can therefore show
        // that an answer set no cookie at all.
        m_setCookies.clear();
        for (const QByteArray& line : reply.head.split('\n')) {
            const QByteArray l = line.trimmed();
            // Header names are compared without regard to case; 11 is the length of "set-cookie:".
            if (!l.toLower().startsWith("set-cookie:")) continue;
            const QByteArray cookie = l.mid(11).trimmed();
            m_setCookies.append(cookie);
            // "vexpair=ab12; Path=/" is stored as vexpair with the value ab12. The attributes are
            // not acted on: a cookie stays in the jar until it is overwritten or the jar is
            // cleared.
            const QByteArray pair = cookie.left(cookie.indexOf(';'));
            m_jar[pair.left(pair.indexOf('='))] = pair.mid(pair.indexOf('=') + 1);
        }
        return reply;
    }
    HttpReply get(const QByteArray& path) { return request("GET", path); }
    // The encoding keeps the blanks of a grouped code intact in the form body: "ACD4 7FHJ" is sent
    // as code=ACD4%207FHJ.
    HttpReply logIn(const QString& typed) {
        return request("POST", "/login", "code=" + QUrl::toPercentEncoding(typed));
    }

    // A WebSocket handshake; the socket stays open after a 101.
    std::unique_ptr<QTcpSocket> openWebSocket(int* status) {
        // Null is returned only when no connection was made. A refused handshake still gives a
        // socket, with the refusal in *status, so callers must check the status. Cookies in this
        // answer are not taken into the jar.
        std::unique_ptr<QTcpSocket> socket = connectSocket();
        *status = 0;
        if (!socket) return nullptr;
        socket->write(head("GET", "/ws") +
                      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        *status = readReply(*socket).status;
        return socket;
    }

    // An empty value when the jar has no cookie of that name.
    QByteArray cookie(const QByteArray& name) const { return m_jar.value(name); }
    void setCookie(const QByteArray& name, const QByteArray& value) { m_jar[name] = value; }
    void clearCookies() { m_jar.clear(); }
    // The Set-Cookie values of the last answer.
    QList<QByteArray> setCookies() const { return m_setCookies; }

private:
    // Ends after its last header without the blank line, so that callers can add headers of their
    // own and must close the head themselves.
    QByteArray head(const QByteArray& method, const QByteArray& path) const {
        QByteArray text = method + " " + path + " HTTP/1.1\r\nHost: " + authority() +
                          "\r\nOrigin: http://" + authority() + "\r\nUser-Agent: " + m_userAgent +
                          "\r\n";
        // The map is sorted by name, so the cookies go out in a fixed order, joined as "a=1; b=2".
        // With an empty jar the header is left out.
        QByteArray cookies;
        for (auto it = m_jar.cbegin(); it != m_jar.cend(); ++it)
            cookies += (cookies.isEmpty() ? "" : "; ") + it.key() + "=" + it.value();
        if (!cookies.isEmpty()) text += "Cookie: " + cookies + "\r\n";
        return text;
    }

    std::string m_netns;
    QHostAddress m_from;
    QByteArray m_userAgent;
    QHostAddress m_server;
    quint16 m_port = 0;
    QMap<QByteArray, QByteArray> m_jar;
    QList<QByteArray> m_setCookies;
};

// A request as the guard sees it, with the pairing cookie token.
vex::HttpRequest requestWithPairing(const QByteArray& token) {
    // Lets a test ask the guard directly, with no server or socket in between.
    vex::HttpRequest request;
    request.parse("GET /api/pages HTTP/1.1\r\nHost: a\r\nCookie: " +
                  QByteArray(AccessGuard::kPairingCookie) + "=" + token + "\r\n\r\n");
    return request;
}

}  // namespace

// QtTest runs the slots in the order declared, and runs a slot once for each row of its _data
// partner. The tests share nothing but m_host: each makes its own remote or guard, and its own
// folder where it needs a file, so one can be run alone.
class PairingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void codeAlphabet_data();
    void codeAlphabet();
    void codeSymbolsEquallyLikely();
    void codeGrouping_data();
    void codeGrouping();
    void browserNames_data();
    void browserNames();

    void pairingSurvivesARestart();
    void forgetWithTheDialogsButtons();
    void forgetThroughTheApi();
    void pairingsCapped();
    void newFileIsPrivate_data();
    void newFileIsPrivate();
    void filePermissions_data();
    void filePermissions();

    void ownAddressNeedsNoCode();
    void testHostStillNeedsTheCode();

private:
    // A browser on the test host, for a remote served on our end of its link.
    std::unique_ptr<Browser> hostBrowser(const char* userAgent = kPhone) {
        // No source address is given: inside the host's namespace the kernel takes the one that
        // belongs to the link.
        return std::make_unique<Browser>(m_host->netnsPath(), QHostAddress(), userAgent);
    }
    // Callers check m_host->isValid() first and skip without it.
    QHostAddress served() const {
        return QHostAddress(QString::fromStdString(m_host->localAddress()));
    }
    // Logs browser in with the code that remote shows; its pairing token, or empty.
    static QByteArray pairBrowser(Browser& browser, const WebRemote& remote) {
        // The code is sent grouped and in lower case, so each pairing also passes through the
        // guard's normalizing. Success is a 303; the token is then read from the jar, where the
        // answer has just put it.
        const HttpReply r = browser.logIn(AccessGuard::grouped(remote.accessCode()).toLower());
        if (r.status != 303) return {};
        return browser.cookie(AccessGuard::kPairingCookie);
    }

    // Made once in initTestCase() and kept for the whole run. Tests that need it skip when it is
    // not valid.
    std::unique_ptr<IsolatedHost> m_host;
};

void PairingTest::initTestCase() {
    m_host = std::make_unique<IsolatedHost>();
}

void PairingTest::codeAlphabet_data() {
    QTest::addColumn<QString>("code");
    // Codes are random, so many are tried. The row's number names it, and a code with a foreign
    // symbol is printed by the check itself.
    for (int i = 0; i < 300; ++i) QTest::addRow("code %d", i) << AccessGuard::makeCode();
}

void PairingTest::codeAlphabet() {
    QFETCH(QString, code);
    const QString alphabet = QString::fromLatin1(AccessGuard::kCodeAlphabet);
    QVERIFY(code.size() >= 8);
    // The regular expression below also ties the length down: two full groups and a third of one
    // to four symbols allow 9 to 12.
    QCOMPARE(code.size(), AccessGuard::kCodeLength);
    for (const QChar c : code) QVERIFY2(alphabet.contains(c), qPrintable(code));
    // Of symbols that read alike at most one is used, and no lower-case letter (l reads as 1).
    for (const char* alike : {"0O", "1I", "5S", "2Z", "8B", "6G"}) {
        int used = 0;
        for (const char* c = alike; *c != 0; ++c)
            used += alphabet.contains(QLatin1Char(*c)) ? 1 : 0;
        // Leaving out both symbols of a pair is fine too. What must not happen is that both are in
        // use, since a reader could not tell which one is meant.
        QVERIFY2(used <= 1, alike);
    }
    // Normalizing turns typed letters into upper case, so a code with a lower-case letter could
    // never be matched.
    QCOMPARE(code, code.toUpper());
    // Shown in groups of four.
    const QString shown = AccessGuard::grouped(code);
    QVERIFY2(QRegularExpression(QStringLiteral("^[%1]{4} [%1]{4} [%1]{1,4}$").arg(alphabet))
                 .match(shown)
                 .hasMatch(),
             qPrintable(shown));
    QCOMPARE(QString(shown).remove(QLatin1Char(' ')), code);
    // Typed as people type it: blanks, dashes and case do not matter.
    QString dashed = AccessGuard::grouped(code).toLower();
    // Dashes take the place of the blanks, so this covers another separator and lower case at
    // once.
    dashed.replace(QLatin1Char(' '), QLatin1Char('-'));
    QCOMPARE(AccessGuard::normalize(AccessGuard::grouped(code)), code);
    QCOMPARE(AccessGuard::normalize(dashed), code);
    QCOMPARE(AccessGuard::normalize(QStringLiteral("  ") + code.toLower() + QStringLiteral(" ")),
             code);
}

void PairingTest::codeSymbolsEquallyLikely() {
    // Every byte value once: each symbol gets the same number, the rest is drawn again.
    const int symbols = int(std::strlen(AccessGuard::kCodeAlphabet));
    // One counter per symbol. Were there 30 symbols, 256 = 8 * 30 + 16: each counter would end at
    // 8 and 16 byte values would be drawn again.
    QList<int> counts(symbols, 0);
    int redrawn = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const int index = AccessGuard::symbolIndex(quint8(byte));
        // A negative index tells the caller to draw another byte. Folding the leftover values onto
        // the alphabet instead would make some symbols more likely than others.
        if (index < 0) {
            ++redrawn;
            continue;
        }
        QVERIFY(index < symbols);
        ++counts[index];
    }
    for (int count : counts) QCOMPARE(count, counts[0]);
    // With equal counts checked above, this shows that no more values are thrown away than the
    // division leaves over.
    QCOMPARE(redrawn, 256 % symbols);
    // At least as hard to guess as the 10 symbols of 31 before.
    QVERIFY(AccessGuard::kCodeLength * std::log2(symbols) >= 10 * std::log2(31));
    // Over many codes every symbol turns up.
    QSet<QChar> seen;
    // With at least 8 symbols a code this makes 3200 draws or more, so a symbol missing by mere
    // chance is out of the question for an alphabet of this size.
    for (int i = 0; i < 400; ++i)
        for (const QChar c : AccessGuard::makeCode()) seen.insert(c);
    QCOMPARE(int(seen.size()), symbols);
}

// The last group may be short, and no blank may trail when the length is a multiple of four or the
// code is empty.
void PairingTest::codeGrouping_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("eleven") << "ACD47FHJKLM"
                            << "ACD4 7FHJ KLM";
    QTest::newRow("ten") << "ACD47FHJKL"
                         << "ACD4 7FHJ KL";
    QTest::newRow("eight") << "ACD47FHJ"
                           << "ACD4 7FHJ";
    QTest::newRow("four") << "ACD4"
                          << "ACD4";
    QTest::newRow("none") << ""
                          << "";
}

void PairingTest::codeGrouping() {
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QCOMPARE(AccessGuard::grouped(code), shown);
    // Grouping must lose nothing: normalizing the shown text gives the code back for each length.
    QCOMPARE(AccessGuard::normalize(shown), code);
}

// Agents name several browsers and systems at once, so the rows check which of the names wins.
void PairingTest::browserNames_data() {
    QTest::addColumn<QByteArray>("userAgent");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::newRow("chrome android") << QByteArray(kPhone) << "Chrome on Android";
    QTest::newRow("safari ipad") << QByteArray(kTablet) << "Safari on iPad";
    // "like Mac OS X" is part of an iPhone's agent, so the iPhone has to win over macOS.
    QTest::newRow("safari iphone") << QByteArray("Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1") << "Safari on iPhone";
    // Chrome on iOS calls itself CriOS and also names Safari; it must not be taken for Safari.
    QTest::newRow("chrome ios") << QByteArray("Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/126.0.6478.54 Mobile/15E148 Safari/604.1") << "Chrome on iPhone";
    QTest::newRow("firefox android") << QByteArray("Mozilla/5.0 (Android 14; Mobile; rv:127.0) Gecko/127.0 Firefox/127.0") << "Firefox on Android";
    // Chrome and Safari are both named here as well. The more special name has to win, as it does
    // for Edg in the next row.
    QTest::newRow("samsung") << QByteArray("Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/25.0 Chrome/121.0.0.0 Mobile Safari/537.36") << "Samsung Internet on Android";
    QTest::newRow("edge windows") << QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 Edg/126.0.2592.56") << "Edge on Windows";
    QTest::newRow("firefox linux") << QByteArray("Mozilla/5.0 (X11; Linux x86_64; rv:127.0) Gecko/20100101 Firefox/127.0") << "Firefox on Linux";
    QTest::newRow("safari mac") << QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15") << "Safari on macOS";
    QTest::newRow("chromebook") << QByteArray("Mozilla/5.0 (X11; CrOS x86_64 15886.44.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36") << "Chrome on ChromeOS";
    // An agent of no known browser gives its product name, without the slash and version.
    QTest::newRow("curl") << QByteArray("curl/7.88.1") << "curl";
    QTest::newRow("none") << QByteArray() << "Browser";
    // Brackets, equals signs, semicolons, quotes and line ends could break the pairing file's
    // syntax. A run of them inside the text becomes one blank, those at the ends vanish: the run
    // between x and evil leaves "x evil".
    QTest::newRow("file syntax") << QByteArray("[x]=;\"evil\"\r\n") << "x evil";
    // An overlong agent is cut at the limit, not refused.
    QTest::newRow("long") << QByteArray(300, 'a') << QString(int(pairings::kMaxBrowserChars), QLatin1Char('a'));
    // clang-format on
}

void PairingTest::browserNames() {
    QFETCH(QByteArray, userAgent);
    QFETCH(QString, name);
    const QString got = AccessGuard::browserName(userAgent);
    QCOMPARE(got, name);
    // Checked for each row, because the name goes into the file and the dialog as it is.
    QVERIFY(got.size() <= int(pairings::kMaxBrowserChars));
}

void PairingTest::pairingSurvivesARestart() {
    if (!m_host->isValid()) QSKIP("needs root inside scripts/netns-run for a test host");
    TempFolder dir;
    const QString file = QString::fromStdString(pairings::pathBeside(dir.iniPath()));
    QCOMPARE(file, QString::fromStdString(dir.filePath("remote-pairings.ini")));
    std::unique_ptr<Browser> phone = hostBrowser();
    QString firstCode;
    QByteArray token;
    // Whole seconds, so both bounds are inclusive: a pairing made within the same second as before
    // or after still fits.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    {
        // The block ends this remote's life before the file is read. What the next one knows can
        // then come only from the disk.
        WebRemote remote;
        remote.setPairingFile(file);
        // Port 0 lets the system choose a free port; serverPort() tells which one the browser must
        // use.
        QVERIFY(remote.start(served(), 0));
        firstCode = remote.accessCode();
        phone->setServer(served(), remote.serverPort());
        // Without a cookie a page leads to the login form, while the API calls further down answer
        // 401 instead.
        HttpReply r = phone->get("/");
        QCOMPARE(r.status, 303);
        QCOMPARE(r.header("location"), QByteArray("/login"));
        // Set up just before the log-in, so the one signal counted is the log-in's.
        QSignalSpy changed(&remote, &WebRemote::pairingsChanged);
        r = phone->logIn(AccessGuard::grouped(firstCode).toLower());
        QCOMPARE(r.status, 303);
        QCOMPARE(changed.count(), 1);
        // One cookie, the pairing: HttpOnly, same site only, the whole site, 400 days.
        QCOMPARE(phone->setCookies().size(), 1);
        // The first part is name=value, the rest are attributes. takeFirst() removes the former,
        // which leaves only attributes for the comparison.
        QList<QByteArray> parts = phone->setCookies()[0].split(';');
        for (QByteArray& p : parts) p = p.trimmed();
        const QRegularExpression tokenForm(QStringLiteral("^vexpair=[0-9a-f]{64}$"));
        QVERIFY2(tokenForm.match(QString::fromLatin1(parts.takeFirst())).hasMatch(),
                 phone->setCookies()[0].constData());
        // The order of attributes means nothing, so they are sorted; the expected list is written
        // in sorted order already. Max-Age is 400 * 86400 = 34560000 seconds.
        std::sort(parts.begin(), parts.end());
        const QList<QByteArray> attributes{"HttpOnly",
                                           "Max-Age=" + QByteArray::number(400 * 24 * 60 * 60),
                                           "Path=/", "SameSite=Strict"};
        QCOMPARE(parts, attributes);
        token = phone->cookie(AccessGuard::kPairingCookie);
        QCOMPARE(phone->get("/api/pages").status, 200);
        QCOMPARE(remote.pairedBrowsers().size(), 1);
        QCOMPARE(remote.pairedBrowsers()[0].browser, QStringLiteral("Chrome on Android"));
    }
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    // On disk: the token's hash, the time and the browser; never the token; the owner's alone.
    const std::string text = dir.readFile("remote-pairings.ini");
    QVERIFY(text.find(token.toStdString()) == std::string::npos);
    // The multi-line option lets ^ and $ match at each line, since the section's header stands in
    // the same text. The captures are the hash, the time and the browser's name.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^([0-9a-f]{64})=(\\S+) (.*)$"),
                           QRegularExpression::MultilineOption)
            .match(QString::fromStdString(text));
    QVERIFY2(line.hasMatch(), text.c_str());
    QCOMPARE(line.captured(1).toLatin1(), sha256Hex(token));
    // The written time is read back and compared in seconds since the epoch, so the test does not
    // depend on the time zone it runs in.
    const QDateTime paired = QDateTime::fromString(line.captured(2), Qt::ISODate);
    QVERIFY(paired.toSecsSinceEpoch() >= before && paired.toSecsSinceEpoch() <= after);
    QCOMPARE(line.captured(3), QStringLiteral("Chrome on Android"));
    QVERIFY(text.find("[Pairings]") != std::string::npos);
    QCOMPARE(modeOf(file.toStdString()), mode_t(0600));

    // A new run: a new code, and the cookie alone still admits.
    WebRemote again;
    again.setPairingFile(file);
    QVERIFY(again.start(served(), 0));
    QVERIFY(again.accessCode() != firstCode);
    // Only the server's address changes; the browser still holds the cookie from the first run and
    // never gives the new code.
    phone->setServer(served(), again.serverPort());
    QCOMPARE(phone->get("/api/pages").status, 200);
    QCOMPARE(phone->get("/").status, 200);
    int status = 0;
    // Held in a variable because destroying the socket would close the connection, and
    // clientCount() could not stay at 1.
    const std::unique_ptr<QTcpSocket> ws = phone->openWebSocket(&status);
    QCOMPARE(status, 101);
    QVERIFY(spinUntil([&] { return again.clientCount() == 1; }));
    // Another browser without it is sent to the login page; a made-up token is no pairing.
    std::unique_ptr<Browser> stranger = hostBrowser(kTablet);
    stranger->setServer(served(), again.serverPort());
    QCOMPARE(stranger->get("/").status, 303);
    // Right in length and digits but never issued, so the refusal must come from the lookup and
    // not from the form.
    stranger->setCookie(AccessGuard::kPairingCookie, QByteArray(64, 'a'));
    QCOMPARE(stranger->get("/api/pages").status, 401);
    stranger->setCookie(AccessGuard::kPairingCookie, sha256Hex(token));  // the hash is no token
    QCOMPARE(stranger->get("/api/pages").status, 401);
    // The refused tries have added no pairing.
    QCOMPARE(again.pairedBrowsers().size(), 1);
}

void PairingTest::forgetWithTheDialogsButtons() {
    if (!m_host->isValid()) QSKIP("needs root inside scripts/netns-run for a test host");
    TempFolder dir;
    WebRemote remote;
    remote.setPairingFile(QString::fromStdString(pairings::pathBeside(dir.iniPath())));
    QVERIFY(remote.start(served(), 0));
    // Both come from the same test host, so only their cookies tell them apart, not their address.
    std::unique_ptr<Browser> phone = hostBrowser(kPhone), tablet = hostBrowser(kTablet);
    phone->setServer(served(), remote.serverPort());
    tablet->setServer(served(), remote.serverPort());
    const QByteArray phoneToken = pairBrowser(*phone, remote);
    const QByteArray tabletToken = pairBrowser(*tablet, remote);
    QVERIFY(!phoneToken.isEmpty() && !tabletToken.isEmpty() && phoneToken != tabletToken);
    int status = 0;
    // Both sockets stay open on this side, so that a later close can only be the server's doing.
    const std::unique_ptr<QTcpSocket> phoneWs = phone->openWebSocket(&status);
    QCOMPARE(status, 101);
    const std::unique_ptr<QTcpSocket> tabletWs = tablet->openWebSocket(&status);
    QCOMPARE(status, 101);
    QVERIFY(spinUntil([&] { return remote.clientCount() == 2; }));

    // Opened after both pairings exist, so this list shows what the dialog loads at the start.
    // Changes while it is open are checked further down.
    WebRemoteDialog dialog(&remote, dir.iniPath());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget* list = dialog.pairingList();
    QCOMPARE(list->count(), 2);
    // The list runs from the oldest pairing to the newest: the phone paired first and has row 0.
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("Chrome on Android, paired ")));
    QVERIFY(list->item(1)->text().startsWith(QStringLiteral("Safari on iPad, paired ")));
    QVERIFY(!dialog.forgetButton()->isEnabled());  // nothing chosen yet
    QVERIFY(dialog.forgetAllButton()->isEnabled());

    // The phone, picked with the mouse and forgotten.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QVERIFY(dialog.forgetButton()->isEnabled());
    // The click's handler runs inside mouseClick(), so the list and the file are checked right
    // after it without waiting.
    QTest::mouseClick(dialog.forgetButton(), Qt::LeftButton);
    QCOMPARE(list->count(), 1);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("Safari on iPad")));
    std::string text = dir.readFile("remote-pairings.ini");
    // The file holds hashes, so the tokens are hashed before they are looked for.
    QVERIFY(text.find(sha256Hex(phoneToken).toStdString()) == std::string::npos);
    QVERIFY(text.find(sha256Hex(tabletToken).toStdString()) != std::string::npos);
    // Its cookie is refused at once, its WebSocket closed; the tablet goes on.
    QCOMPARE(phone->get("/api/pages").status, 401);
    HttpReply r = phone->get("/");
    QCOMPARE(r.status, 303);
    QCOMPARE(r.header("location"), QByteArray("/login"));
    // The close travels over the network and is seen only while the event loop runs, hence the
    // wait. This looks at the browser's end, the next line at the server's count.
    QVERIFY(spinUntil([&] { return phoneWs->state() == QAbstractSocket::UnconnectedState; }));
    QVERIFY(spinUntil([&] { return remote.clientCount() == 1; }));
    QCOMPARE(tabletWs->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(tablet->get("/api/pages").status, 200);

    // The phone pairs anew, then Forget all unpairs both.
    const QByteArray newPhoneToken = pairBrowser(*phone, remote);
    // The old token is still in the jar until the log-in replaces it. Being different proves that
    // a new one was issued and that the old one was not just read back.
    QVERIFY(!newPhoneToken.isEmpty() && newPhoneToken != phoneToken);
    QCOMPARE(list->count(), 2);  // the open dialog shows it at once
    QTest::mouseClick(dialog.forgetAllButton(), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    QVERIFY(!dialog.forgetButton()->isEnabled());
    QVERIFY(!dialog.forgetAllButton()->isEnabled());
    QCOMPARE(dialog.pairingStateText(), QStringLiteral("No browser is paired."));
    // The file stays in place without any hash in it, and the mode check below shows that
    // rewriting it kept it private.
    text = dir.readFile("remote-pairings.ini");
    QVERIFY(!QRegularExpression(QStringLiteral("[0-9a-f]{64}"))
                 .match(QString::fromStdString(text))
                 .hasMatch());
    QCOMPARE(modeOf(dir.filePath("remote-pairings.ini")), mode_t(0600));
    QCOMPARE(phone->get("/api/pages").status, 401);
    QCOMPARE(tablet->get("/api/pages").status, 401);
    QVERIFY(spinUntil([&] { return tabletWs->state() == QAbstractSocket::UnconnectedState; }));
    // The old cookies stay refused in the next run too.
    WebRemote again;
    // A second remote that reads the same file stands in for the restart; the first one still runs
    // on a port of its own.
    again.setPairingFile(QString::fromStdString(pairings::pathBeside(dir.iniPath())));
    QVERIFY(again.start(served(), 0));
    phone->setServer(served(), again.serverPort());
    tablet->setServer(served(), again.serverPort());
    QCOMPARE(phone->get("/api/pages").status, 401);
    QCOMPARE(tablet->get("/api/pages").status, 401);
    QVERIFY(again.pairedBrowsers().isEmpty());
}

void PairingTest::forgetThroughTheApi() {
    if (!m_host->isValid()) QSKIP("needs root inside scripts/netns-run for a test host");
    TempFolder dir;
    WebRemote remote;
    remote.setPairingFile(QString::fromStdString(pairings::pathBeside(dir.iniPath())));
    QVERIFY(remote.start(served(), 0));
    std::vector<std::unique_ptr<Browser>> browsers;
    QList<QByteArray> tokens;
    for (int i = 0; i < 3; ++i) {
        // Browsers 0 and 2 send the same agent, so two pairings with equal names must be kept
        // apart by their id.
        browsers.push_back(hostBrowser(i == 1 ? kTablet : kPhone));
        browsers.back()->setServer(served(), remote.serverPort());
        tokens.append(pairBrowser(*browsers.back(), remote));
        QVERIFY(!tokens.back().isEmpty());
    }
    // Kept as a local list, so paired[1].id can still be used after that pairing is gone.
    const QList<AccessGuard::PairedBrowser> paired = remote.pairedBrowsers();
    QCOMPARE(paired.size(), 3);
    for (int i = 0; i < 3; ++i) QCOMPARE(paired[i].id, sha256Hex(tokens[i]));  // oldest first

    QSignalSpy changed(&remote, &WebRemote::pairingsChanged);
    QVERIFY(remote.forgetPairings({paired[1].id}));
    // One call gives one signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(browsers[1]->get("/api/pages").status, 401);
    QCOMPARE(browsers[0]->get("/api/pages").status, 200);
    QCOMPARE(browsers[2]->get("/api/pages").status, 200);
    QVERIFY(dir.readFile("remote-pairings.ini").find(paired[1].id.toStdString()) ==
            std::string::npos);
    // An id that is not there changes nothing.
    QVERIFY(remote.forgetPairings({QByteArray(64, 'f')}));
    // The call above still returned true: an unknown id is no failure, and the two remaining
    // pairings are untouched.
    QCOMPARE(remote.pairedBrowsers().size(), 2);

    QVERIFY(remote.forgetAllPairings());
    QVERIFY(remote.pairedBrowsers().isEmpty());
    // Includes the browser forgotten earlier, which must not come back.
    for (auto& b : browsers) QCOMPARE(b->get("/api/pages").status, 401);
    // Read straight from the file, since the remote's own list could be empty while the disk still
    // holds pairings.
    std::vector<vex::RemotePairing> onDisk;
    QVERIFY(pairings::load(dir.filePath("remote-pairings.ini"), onDisk).ok());
    QVERIFY(onDisk.empty());
}

void PairingTest::pairingsCapped() {
    if (!m_host->isValid()) QSKIP("needs root inside scripts/netns-run for a test host");
    TempFolder dir;
    WebRemote remote;
    remote.setPairingFile(QString::fromStdString(pairings::pathBeside(dir.iniPath())));
    QVERIFY(remote.start(served(), 0));
    // Three over the limit, so that dropping the oldest has to work repeatedly. Were the limit 20,
    // 23 browsers would pair, and numbers 0 to 2 would end up refused.
    const int count = int(pairings::kMaxPairings) + 3;
    std::vector<std::unique_ptr<Browser>> browsers;
    for (int i = 0; i < count; ++i) {
        browsers.push_back(hostBrowser());
        browsers.back()->setServer(served(), remote.serverPort());
        // A full list does not turn a new browser away: each log-in gets its token, also past the
        // limit.
        QVERIFY(!pairBrowser(*browsers.back(), remote).isEmpty());
    }
    QCOMPARE(remote.pairedBrowsers().size(), int(pairings::kMaxPairings));
    // The limit must hold in the file as well as in memory, or a restart would bring the dropped
    // ones back.
    std::vector<vex::RemotePairing> onDisk;
    QVERIFY(pairings::load(dir.filePath("remote-pairings.ini"), onDisk).ok());
    QCOMPARE(onDisk.size(), pairings::kMaxPairings);
    // The oldest went; every other one admits.
    for (int i = 0; i < count; ++i)
        QCOMPARE(browsers[i]->get("/api/pages").status,
                 i < count - int(pairings::kMaxPairings) ? 401 : 200);
}

void PairingTest::newFileIsPrivate_data() {
    QTest::addColumn<bool>("unnamed");
    // The save code can write its temporary file with or without a name. Each way creates the file
    // differently, so the mode is checked for both.
    QTest::newRow("unnamed temporary") << true;
    QTest::newRow("named temporary") << false;
}

void PairingTest::newFileIsPrivate() {
    QFETCH(bool, unnamed);
    TempFolder dir;
    // This switch and the umask hold for the whole process. Both are put back before the first
    // check, because a failing check returns at once and would leave them changed for later tests.
    vex::savetesting::setUnnamedTemporaries(unnamed);
    const mode_t umaskBefore = ::umask(0);  // a umask that would leave the file open to all
    AccessGuard guard;
    guard.setPairingFile(QString::fromStdString(dir.filePath("remote-pairings.ini")));
    const QByteArray first = guard.pair(kPhone);
    // The first pairing creates the file, the second replaces it. Both must still be admitted
    // afterwards.
    const QByteArray second = guard.pair(kTablet);
    ::umask(umaskBefore);
    vex::savetesting::setUnnamedTemporaries(true);
    // pair() gives an empty token when it cannot store the pairing, so the length also shows that
    // both were saved.
    QCOMPARE(first.size(), 64);
    QCOMPARE(second.size(), 64);
    QCOMPARE(modeOf(dir.filePath("remote-pairings.ini")), mode_t(0600));
    QVERIFY(guard.admits(requestWithPairing(first), kNotOurs));
    QVERIFY(guard.admits(requestWithPairing(second), kNotOurs));
    // Nothing of ours is left in the folder but the file.
    QCOMPARE(QDir(QString::fromStdString(dir.path()))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("remote-pairings.ini")});
}

void PairingTest::filePermissions_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("kind");  // "", "directory", "link", "owner"
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("problem");  // a part of the message; empty: none
    // clang-format off
    QTest::newRow("0600") << 0600 << "" << true << "";
    // Already closed to others, so it is used and its mode left as it is.
    QTest::newRow("0400") << 0400 << "" << true << "";
    // Others could read this file but not change it. Its pairings are still the owner's, so it is
    // used and the mode narrowed to 0600.
    QTest::newRow("0640: tightened") << 0640 << "" << true << "";
    QTest::newRow("0604: tightened") << 0604 << "" << true << "";
    QTest::newRow("0644: tightened") << 0644 << "" << true << "";
    // With a write bit for group or others, someone else could have added a pairing of their own.
    // Narrowing the mode would come too late, so the contents are not used.
    QTest::newRow("0620: refused") << 0620 << "" << false << "can be changed by other users (mode 0620)";
    QTest::newRow("0602: refused") << 0602 << "" << false << "can be changed by other users (mode 0602)";
    QTest::newRow("0666: refused") << 0666 << "" << false << "can be changed by other users (mode 0666)";
    QTest::newRow("another owner") << 0600 << "owner" << false << "belongs to another user";
    // The file it leads to would be accepted on its own, so the link alone is the reason for the
    // refusal.
    QTest::newRow("a link to it") << 0600 << "link" << false << "is not a regular file";
    QTest::newRow("a folder") << 0700 << "directory" << false << "is not a regular file";
    // clang-format on
}

void PairingTest::filePermissions() {
    QFETCH(int, mode);
    QFETCH(QString, kind);
    QFETCH(bool, used);
    QFETCH(QString, problem);
    // Only this row needs root; the others run for any user.
    if (kind == "owner" && ::geteuid() != 0) QSKIP("needs root to give a file away");
    TempFolder dir;
    const std::string path = dir.filePath("remote-pairings.ini");
    // A fresh token whose hash is written into the file by hand, so the guard has to load a
    // pairing it did not make itself.
    const QByteArray token = AccessGuard::makeToken();
    const std::string text = "[Pairings]\n" + sha256Hex(token).toStdString() +
                             "=2027-01-02T10:00:00Z Chrome on Android\n";
    if (kind == "directory") {
        QVERIFY(QDir().mkdir(QString::fromStdString(path)));
    } else if (kind == "link") {
        QVERIFY(dir.writeFile("elsewhere.ini", text));
        QVERIFY(::chmod(dir.filePath("elsewhere.ini").c_str(), 0600) == 0);
        QVERIFY(::symlink(dir.filePath("elsewhere.ini").c_str(), path.c_str()) == 0);
    } else {
        QVERIFY(dir.writeFile("remote-pairings.ini", text));
        // Root can open the file whoever owns it, so the refusal must come from the owner check
        // and not from a failed open.
        if (kind == "owner") QVERIFY(::chown(path.c_str(), 65534, 65534) == 0);
    }
    // Sets the exact mode whatever the umask was at creation. A link is left out because chmod()
    // would follow it to the target.
    if (kind != "link") QVERIFY(::chmod(path.c_str(), mode_t(mode)) == 0);

    AccessGuard guard;
    guard.renew();
    guard.setPairingFile(QString::fromStdString(path));
    // The peer is not one of the PC's own addresses, so the answer depends on the file alone.
    QCOMPARE(guard.admits(requestWithPairing(token), kNotOurs), used);
    QCOMPARE(guard.pairedBrowsers().size(), used ? 1 : 0);
    if (problem.isEmpty()) {
        QCOMPARE(guard.pairingProblem(), QString());
        // A file others could only read is the owner's alone from now on.
        if (mode != 0400) QCOMPARE(modeOf(path), mode_t(0600));
        return;
    }
    // The message begins with the file's path, so the user can tell which file to look at.
    QVERIFY2(guard.pairingProblem().startsWith(QString::fromStdString(path)),
             qPrintable(guard.pairingProblem()));
    QVERIFY2(guard.pairingProblem().contains(problem), qPrintable(guard.pairingProblem()));
    // A refused file is left just as it was found. For the link the text is read through it, so
    // this covers its target.
    if (kind != "directory") QVERIFY(dir.readFile("remote-pairings.ini") == text);
    // Nothing is added to it: a browser that gives the code gets a session for this run.
    QVERIFY(guard.pair(kTablet).isEmpty());
    if (kind != "directory") QVERIFY(dir.readFile("remote-pairings.ini") == text);
    vex::HttpRequest login;
    // The 5 counts "code=". The code holds plain ASCII symbols, so its length in characters is its
    // length in bytes.
    QCOMPARE(login.parse("POST /login HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                         QByteArray::number(5 + guard.code().size()) +
                         "\r\n\r\ncode=" + guard.code().toLatin1()),
             vex::HttpRequest::Parse::Complete);
    const vex::HttpResponse answer = guard.logIn(login, kNotOurs);
    QCOMPARE(answer.status, 303);
    // vexremote is the cookie of a session, vexpair that of a pairing. The browser gets in, but
    // must not be told it is paired when nothing could be stored.
    QVERIFY2(answer.headers.contains("Set-Cookie: vexremote="), answer.headers.constData());
    QVERIFY(!answer.headers.contains("vexpair"));
    // Forget all starts a file of our own anew; a folder or a link in its place stays refused
    // (a link is neither replaced nor written through).
    const bool reset = guard.forgetAllPairings();
    // A file with the wrong mode or owner can be put right this way; a folder or a link cannot.
    QCOMPARE(reset, kind != "directory" && kind != "link");
    // Holds in both cases: a successful reset drops the pairing, and a failed one must not start
    // to accept the file.
    QVERIFY(!guard.admits(requestWithPairing(token), kNotOurs));
    if (kind == "link") QVERIFY(dir.readFile("elsewhere.ini") == text);
    if (!reset) return;
    QCOMPARE(guard.pairingProblem(), QString());
    struct stat st {};
    // lstat() does not follow links, so a link left in the file's place would show up here.
    QVERIFY(::lstat(path.c_str(), &st) == 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // In the "owner" row the file belonged to someone else before, so the reset must have changed
    // that.
    QCOMPARE(st.st_uid, ::geteuid());
    QVERIFY(dir.readFile("remote-pairings.ini").find(sha256Hex(token).toStdString()) ==
            std::string::npos);
    // With the problem gone, a pairing can be stored again in the same run.
    QCOMPARE(guard.pair(kTablet).size(), 64);
}

void PairingTest::ownAddressNeedsNoCode() {
    const QHostAddress own(QStringLiteral("198.18.0.1"));
    // The private network is checked first, so on an ordinary network the test skips before it
    // opens a server there.
    if (!insidePrivateNetwork() || !QNetworkInterface::allAddresses().contains(own))
        QSKIP("needs scripts/netns-run, whose namespace has 198.18.0.1");
    // Every address of the PC counts as this PC; another does not.
    AccessGuard guard;
    guard.renew();
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        QVERIFY2(guard.isOwnAddress(a), qPrintable(a.toString()));
    // The same IPv4 address in its IPv6-mapped form, as a socket serving both families reports it,
    // must be recognized too.
    QVERIFY(guard.isOwnAddress(QHostAddress(QStringLiteral("::ffff:198.18.0.1"))));
    QVERIFY(!guard.isOwnAddress(kNotOurs));

    // The remote served on that address, the PC's own browser opening it from there.
    WebRemote remote;
    QVERIFY(remote.start(own, 0));
    // No namespace, but a source bound to the served address. The server then sees a peer that is
    // not loopback and must find it among the PC's own addresses.
    Browser browser({}, own, kPhone);
    browser.setServer(own, remote.serverPort());
    QCOMPARE(browser.get("/").status, 200);
    QCOMPARE(browser.get("/api/pages").status, 200);
    int status = 0;
    const std::unique_ptr<QTcpSocket> ws = browser.openWebSocket(&status);
    QCOMPARE(status, 101);
    // Looks at the last request() answer, the API's. The address alone admitted the browser, so no
    // cookie was set and no pairing came of it.
    QVERIFY(browser.setCookies().isEmpty());
}

void PairingTest::testHostStillNeedsTheCode() {
    if (!m_host->isValid()) QSKIP("needs root inside scripts/netns-run for a test host");
    WebRemote remote;
    QVERIFY(remote.start(served(), 0));
    // From the test host, another namespace: the code is needed.
    std::unique_ptr<Browser> host = hostBrowser();
    host->setServer(served(), remote.serverPort());
    QCOMPARE(host->get("/").status, 303);
    QCOMPARE(host->get("/api/pages").status, 401);
    int status = 0;
    // Checks only that a connection was made. The refusal is in the status: the handshake is
    // turned down where 101 would accept it.
    QVERIFY(host->openWebSocket(&status));
    QCOMPARE(status, 401);
    // From our end of the same link, one of the PC's own addresses: none is.
    Browser own({}, served(), kPhone);
    // Same server, same agent and an empty jar as well: only the source address differs from the
    // browser above.
    own.setServer(served(), remote.serverPort());
    QCOMPARE(own.get("/api/pages").status, 200);
}

QTEST_MAIN(PairingTest)
#include "tst_remote_pairing.moc"
