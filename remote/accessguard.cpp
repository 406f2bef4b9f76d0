/*
 * Decides which HTTP clients are let in. renew() makes an access code, logIn() checks a posted
 * code and answers a match with a session token in a cookie, and admits() accepts that cookie
 * later; loopback clients need neither. Wrong codes are counted per client address over a sliding
 * window, and a client at the limit is turned down before its code is compared. The code, the
 * sessions and the counts belong together and are reset together.
 */
#include "remote/accessguard.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <algorithm>

#include "remote/httprequest.h"

namespace vex {
namespace {
// No 0/O, 1/I/L: easy to read out and type on a phone.
constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
// Leaves out the terminating null character, which sizeof counts.
constexpr int kAlphabetSize = sizeof kAlphabet - 1;

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how many leading bytes matched. Only a difference in length returns early.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
QByteArray htmlEscaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}
}  // namespace

AccessGuard::AccessGuard() {
    m_clock.start();
}

// A new code also ends all open sessions, so remote clients have to log in again.
void AccessGuard::renew() {
    m_code = makeCode();
    m_sessions.clear();
    m_wrong.clear();
}

// Leaves the code empty, and tryCode() accepts nothing while it is. Loopback clients are still
// admitted.
void AccessGuard::clear() {
    m_code.clear();
    m_sessions.clear();
    m_wrong.clear();
}

QString AccessGuard::makeCode() {
    QString code;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < kCodeLength; ++i)
        code += QLatin1Char(kAlphabet[random->bounded(kAlphabetSize)]);
    return code;
}

// Eight 32-bit words are 32 bytes, or 64 hex digits, the length hasSession() insists on.
QByteArray AccessGuard::makeToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// Lets a code be typed in lower case or in groups: "ab-c 23" becomes "ABC23".
QString AccessGuard::normalize(const QString& text) {
    QString out;
    for (QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-')) out += c.toUpper();
    return out;
}

// An IPv4 address mapped into IPv6 gets the same key as the plain one, so a client has one count
// whichever way it connects.
QString AccessGuard::clientKey(const QHostAddress& client) {
    bool v4 = false;
    const quint32 ip = client.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : client.toString();
}

bool AccessGuard::isLoopback(const QHostAddress& client) {
    bool v4 = false;
    const quint32 ip = client.toIPv4Address(&v4);
    // The whole IPv4 block that starts with 127 is loopback, not just one address.
    if (v4) return (ip >> 24) == 127;
    return client == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool AccessGuard::isSameOrigin(const HttpRequest& request) {
    return request.header("origin").toLower() == "http://" + request.header("host").toLower();
}

bool AccessGuard::admits(const HttpRequest& request, const QHostAddress& client) const {
    if (isLoopback(client)) return true;
    return hasSession(request.cookie(kSessionCookie));
}

HttpResponse AccessGuard::sessionNeeded(const HttpRequest& request) {
    HttpResponse r;
    // A browser that opens the start page is led to the login form; other requests get a plain
    // 401, which a script can recognise as a failure.
    if (request.path() == "/" && request.method() == "GET") {
        r.status = 303;
        r.headers = "Location: /login\r\n";
    } else {
        r.status = 401;
        r.body = "Access code needed\n";
    }
    return r;
}

QByteArray AccessGuard::loginPage(const QString& message) {
    QByteArray page = resourceBytes(QStringLiteral(":/remote/login.html"));
    page.detach();
    // The message is escaped before it goes into the markup. Without a message the placeholder is
    // replaced by nothing.
    const QByteArray text =
        message.isEmpty() ? QByteArray()
                          : "<p class=\"message\" role=\"alert\">" + htmlEscaped(message) + "</p>";
    return page.replace("<!--message-->", text);
}

HttpResponse AccessGuard::loginForm() {
    HttpResponse r;
    r.type = "text/html; charset=utf-8";
    r.body = loginPage(QString());
    return r;
}

HttpResponse AccessGuard::logIn(const HttpRequest& request, const QHostAddress& client) {
    // A form posted from a page of another site is not ours (browsers always name the origin).
    if (request.hasHeader("origin") && !isSameOrigin(request)) return HttpResponse::refusal(403);
    HttpResponse r;
    r.type = "text/html; charset=utf-8";
    QByteArray form = request.body();
    // Forms encode a space as "+", which QUrlQuery does not undo. This has to come before percent
    // decoding, or a typed plus sign, sent as "%2B", would turn into a space as well.
    form.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(form));
    const QString given = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    switch (tryCode(client, given, m_clock.elapsed())) {
        case Attempt::Accepted:
            // 303 makes the browser fetch the start page with GET, so a reload does not post the
            // code again.
            r.status = 303;
            r.headers = "Location: /\r\nSet-Cookie: " + QByteArray(kSessionCookie) + "=" +
                        openSession() + "; HttpOnly; SameSite=Strict; Path=/\r\n";
            return r;
        case Attempt::Limited:
            r.status = 429;
            r.headers = "Retry-After: 60\r\n";
            r.body = loginPage(tr("Too many wrong codes. Wait a minute, then try again."));
            return r;
        case Attempt::Wrong:
            break;
    }
    // Each wrong code is answered late.
    r.status = 403;
    r.body = loginPage(tr("That is not the code the panel shows."));
    // Only noted in the response; this function does not wait itself.
    r.delayMs = kWrongCodeDelayMs;
    return r;
}

// A time exactly kWindowMs old is already dropped. Clients with no times left are removed, which
// frees their places in the table.
void AccessGuard::prune(qint64 nowMs) {
    for (auto it = m_wrong.begin(); it != m_wrong.end();) {
        QList<qint64>& times = it.value();
        times.removeIf([nowMs](qint64 t) { return nowMs - t >= kWindowMs; });
        it = times.isEmpty() ? m_wrong.erase(it) : std::next(it);
    }
}

// When the table is full, an address without an entry is judged by the shared "*" entry, the same
// one tryCode() counts it under.
bool AccessGuard::isLimited(const QHostAddress& client, qint64 nowMs) {
    prune(nowMs);
    auto it = m_wrong.constFind(clientKey(client));
    if (it == m_wrong.constEnd() && m_wrong.size() >= kMaxTrackedClients)
        it = m_wrong.constFind(QStringLiteral("*"));
    return it != m_wrong.constEnd() && it->size() >= kMaxWrongCodes;
}

AccessGuard::Attempt AccessGuard::tryCode(const QHostAddress& client, const QString& given,
                                          qint64 nowMs) {
    // The limit comes first, so even the right code is refused while it lasts. Refused attempts
    // are not recorded and do not prolong the wait.
    if (isLimited(client, nowMs)) return Attempt::Limited;
    // Without the check for an empty code, an empty entry would match after clear().
    if (!m_code.isEmpty() &&
        equalInConstantTime(normalize(given).toUtf8(), normalize(m_code).toUtf8()))
        return Attempt::Accepted;
    const QString key = clientKey(client);
    // A flood from ever new addresses cannot grow the table without bound: when it is full,
    // every new address is counted under one shared entry.
    if (!m_wrong.contains(key) && m_wrong.size() >= kMaxTrackedClients)
        m_wrong[QStringLiteral("*")].append(nowMs);
    else
        m_wrong[key].append(nowMs);
    return Attempt::Wrong;
}

// Beyond kMaxSessions the oldest session is dropped, and its client has to log in again.
QByteArray AccessGuard::openSession() {
    QByteArray token = makeToken();
    m_sessions.push_back(token);
    while (m_sessions.size() > static_cast<size_t>(kMaxSessions)) m_sessions.pop_front();
    return token;
}

// A missing cookie fails the length check. The loop goes on after a match, so its duration does
// not depend on which session matched.
bool AccessGuard::hasSession(const QByteArray& token) const {
    if (token.size() != 64) return false;
    bool found = false;
    for (const QByteArray& s : m_sessions) found |= equalInConstantTime(s, token);
    return found;
}

}  // namespace vex
