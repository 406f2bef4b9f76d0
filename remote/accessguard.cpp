/*
 * Decides whether a request may reach the web remote, and turns a right code into a cookie.
 * admits() tries the client's address first, then the session cookie, then the pairing cookie.
 * logIn() runs the posted code through tryCode(), asks pair() for a lasting token and falls back
 * on openSession() when that yields none. Both kinds of token come from makeToken(), but a
 * session's token is held in memory as it is, while of a pairing just the hash is kept. renew()
 * must run before a code can be accepted, since the constructor leaves m_code empty.
 */
#include "remote/accessguard.h"

#include <QCryptographicHash>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrlQuery>
#include <algorithm>
#include <cstring>

#include "remote/httprequest.h"
#include "remote/remotepairings.h"

namespace vex {
namespace {
// No symbol that reads like another (0/O, 1/I/l, 2/Z, 5/S, 6/G, 8/B): easy to read off the
// screen and type on a phone.
constexpr int kAlphabetSize =
    static_cast<int>(std::char_traits<char>::length(AccessGuard::kCodeAlphabet));
// With 25 symbols, 256 % 25 = 6, so kUsableBytes is 250 and each symbol stands for exactly ten
// byte values.
static_assert(kAlphabetSize == 25);
// The bytes below the largest multiple of the alphabet's size map evenly onto it.
constexpr int kUsableBytes = 256 - 256 % kAlphabetSize;

// The differences are ORed together over the full length, so the time taken does not tell where
// the first mismatch is. Only a difference in length returns early.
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

// logIn() passes this clock's elapsed milliseconds to tryCode(), so it has to run before the first
// login. renew() leaves it running.
AccessGuard::AccessGuard() {
    m_clock.start();
}

void AccessGuard::renew() {
    m_code = makeCode();
    m_sessions.clear();
    m_wrong.clear();
    reloadPairings();
}

void AccessGuard::clear() {
    m_code.clear();
    m_sessions.clear();
    m_wrong.clear();
}

int AccessGuard::symbolIndex(quint8 byte) {
    // Byte 249 gives 249 % 25 = 24, the last symbol; 250 to 255 give -1, as they would favour the
    // first six symbols.
    return byte < kUsableBytes ? byte % kAlphabetSize : -1;
}

QString AccessGuard::makeCode() {
    QString code;
    QRandomGenerator* random = QRandomGenerator::system();
    // One round supplies 16 bytes for 11 symbols, so a second is drawn only when more than five of
    // them are unusable. Surplus bytes are dropped.
    while (code.size() < kCodeLength) {
        quint32 words[4];
        random->fillRange(words);
        unsigned char bytes[sizeof words];
        std::memcpy(bytes, words, sizeof words);
        for (const unsigned char byte : bytes) {
            const int index = symbolIndex(byte);
            if (index >= 0 && code.size() < kCodeLength) code += QLatin1Char(kCodeAlphabet[index]);
        }
    }
    return code;
}

QString AccessGuard::grouped(const QString& code) {
    QString out;
    // For 11 symbols i is 0, 4 and 8; mid() stops at the end of the code, so the last group has
    // three.
    for (qsizetype i = 0; i < code.size(); i += kCodeGroup) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += code.mid(i, kCodeGroup);
    }
    return out;
}

// Eight 32-bit words are 32 bytes, hence 64 hex digits. hasSession() and pairingOf() reject any
// other length, so a change of size here must be made there too.
QByteArray AccessGuard::makeToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

// tryCode() applies this to both sides, so "acd4-7fhj klm" and "ACD47FHJKLM" compare equal.
QString AccessGuard::normalize(const QString& text) {
    QString out;
    for (QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-')) out += c.toUpper();
    return out;
}

// The wrong-code table, the PC's own address list and the connection slots all use this key.
// Without the one form, a client could be counted twice, once as IPv4 and once as mapped IPv6.
QString AccessGuard::clientKey(const QHostAddress& client) {
    bool v4 = false;
    const quint32 ip = client.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : client.toString();
}

bool AccessGuard::isLoopback(const QHostAddress& client) {
    bool v4 = false;
    const quint32 ip = client.toIPv4Address(&v4);
    // The top byte alone decides, which covers the whole 127 range, also when it arrives
    // IPv4-mapped.
    if (v4) return (ip >> 24) == 127;
    return client == QHostAddress(QHostAddress::LocalHostIPv6);
}

// The whole origin is compared, port included, and only the http scheme can match; an origin of
// "null" fails.
bool AccessGuard::isSameOrigin(const HttpRequest& request) {
    return request.header("origin").toLower() == "http://" + request.header("host").toLower();
}

bool AccessGuard::isOwnAddress(const QHostAddress& client) const {
    const QString key = clientKey(client);
    // isValid() comes first because elapsed() means nothing before the first start. An unknown
    // address 400 ms after a read is answered from the cache; at 1200 ms it causes a new read.
    // Strangers can thus trigger at most one system lookup a second.
    const bool stale =
        !m_ownAddressesAge.isValid() || m_ownAddressesAge.elapsed() >= kOwnAddressesMaxAgeMs ||
        (!m_ownAddresses.contains(key) && m_ownAddressesAge.elapsed() >= kOwnAddressesRecheckMs);
    if (stale) {
        m_ownAddresses.clear();
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            m_ownAddresses.insert(clientKey(a));
        m_ownAddressesAge.start();
    }
    return m_ownAddresses.contains(key);
}

// Clients on this PC pass without their cookies being looked at. For others either cookie is
// enough.
bool AccessGuard::admits(const HttpRequest& request, const QHostAddress& client) const {
    if (isLoopback(client) || isOwnAddress(client)) return true;
    return hasSession(request.cookie(kSessionCookie)) || !pairingOf(request).isEmpty();
}

HttpResponse AccessGuard::sessionNeeded(const HttpRequest& request) {
    HttpResponse r;
    // Only a GET of the root is redirected; the 303 makes the browser fetch the login page with
    // GET. Other paths and methods get a plain 401 instead of a page they did not ask for.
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
    // replace() edits in place, so the array first takes its own copy of bytes it may share.
    page.detach();
    const QByteArray text =
        message.isEmpty() ? QByteArray()
                          : "<p class=\"message\" role=\"alert\">" + htmlEscaped(message) + "</p>";
    // An empty message just removes the placeholder. The message is escaped above, so its text
    // cannot become markup.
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
    // Forms encode a blank as '+', which QUrlQuery leaves alone. Replacing it before
    // percent-decoding keeps a literal plus, sent as %2B, intact.
    form.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(form));
    const QString given = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    switch (tryCode(client, given, m_clock.elapsed())) {
        case Attempt::Accepted: {
            r.status = 303;
            r.headers = "Location: /\r\n";
            // A browser paired already keeps its pairing.
            if (!pairingOf(request).isEmpty()) return r;
            // This writes the pairing file; an empty result means there is no usable file, and the
            // login still succeeds with a session.
            const QByteArray pairing = pair(request.header("user-agent"));
            if (pairing.isEmpty()) {
                // Without Max-Age the browser keeps this cookie only for its own session; the
                // pairing cookie below names its lifetime.
                r.headers += "Set-Cookie: " + QByteArray(kSessionCookie) + "=" + openSession() +
                             "; HttpOnly; SameSite=Strict; Path=/\r\n";
            } else {
                r.headers += "Set-Cookie: " + QByteArray(kPairingCookie) + "=" + pairing +
                             "; HttpOnly; SameSite=Strict; Path=/; Max-Age=" +
                             QByteArray::number(kPairingLifetimeSeconds) + "\r\n";
            }
            return r;
        }
        case Attempt::Limited:
            r.status = 429;
            // A minute is the longest wait possible, since the oldest counted code leaves the
            // window by then.
            r.headers = "Retry-After: 60\r\n";
            r.body = loginPage(tr("Too many wrong codes. Wait a minute, then try again."));
            return r;
        case Attempt::Wrong:
            break;
    }
    // Each wrong code is answered late.
    r.status = 403;
    r.body = loginPage(tr("That is not the code the panel shows."));
    // The delay is only noted in the response; this function does not wait itself.
    r.delayMs = kWrongCodeDelayMs;
    return r;
}

// Clients whose times have all expired are erased, so the table's size counts only those with a
// wrong code in the last minute. That size decides when new addresses share an entry.
void AccessGuard::prune(qint64 nowMs) {
    for (auto it = m_wrong.begin(); it != m_wrong.end();) {
        QList<qint64>& times = it.value();
        times.removeIf([nowMs](qint64 t) { return nowMs - t >= kWindowMs; });
        it = times.isEmpty() ? m_wrong.erase(it) : std::next(it);
    }
}

bool AccessGuard::isLimited(const QHostAddress& client, qint64 nowMs) {
    prune(nowMs);
    auto it = m_wrong.constFind(clientKey(client));
    // An address with its own entry keeps being judged by it when the table is full. The "*" key
    // cannot clash with an address, and may bring the table to one entry above kMaxTrackedClients.
    if (it == m_wrong.constEnd() && m_wrong.size() >= kMaxTrackedClients)
        it = m_wrong.constFind(QStringLiteral("*"));
    return it != m_wrong.constEnd() && it->size() >= kMaxWrongCodes;
}

AccessGuard::Attempt AccessGuard::tryCode(const QHostAddress& client, const QString& given,
                                          qint64 nowMs) {
    // Refused tries are not recorded and do not prolong the wait. After wrong codes at 0, 10, 20,
    // 30 and 40 s the client is limited until 60 s, when the first expires and one more try is
    // free.
    if (isLimited(client, nowMs)) return Attempt::Limited;
    // Without the test for an empty m_code, a blank entry would equal it and be accepted.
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

// At the 33rd login the first token is dropped, and that browser needs the code again unless it is
// paired.
QByteArray AccessGuard::openSession() {
    QByteArray token = makeToken();
    m_sessions.push_back(token);
    while (m_sessions.size() > static_cast<size_t>(kMaxSessions)) m_sessions.pop_front();
    return token;
}

bool AccessGuard::hasSession(const QByteArray& token) const {
    if (token.size() != 64) return false;
    bool found = false;
    // There is no early exit, so the time does not show which session matched.
    for (const QByteArray& s : m_sessions) found |= equalInConstantTime(s, token);
    return found;
}

// Every load or write of the pairings ends here, so an empty message clears an earlier problem.
// The revision also rises when the operation failed or left the list as it was.
void AccessGuard::pairingsRead(const std::string& problem) {
    m_pairingProblem = QString::fromStdString(problem);
    ++m_pairingRevision;
}

namespace {
// The order of the file is kept, and the times are read as UTC seconds to match the UTC clock used
// for the lifetime checks.
std::vector<AccessGuard::PairedBrowser> fromFile(const std::vector<RemotePairing>& pairings) {
    std::vector<AccessGuard::PairedBrowser> out;
    for (const RemotePairing& p : pairings)
        out.push_back({QByteArray::fromStdString(p.hash),
                       QDateTime::fromSecsSinceEpoch(p.pairedAt, QTimeZone::utc()),
                       QString::fromStdString(p.browser)});
    return out;
}
}  // namespace

void AccessGuard::setPairingFile(const QString& path) {
    m_pairingFile = path;
    reloadPairings();
}

// With no path set nothing is loaded, and the pairings held in memory are dropped.
void AccessGuard::reloadPairings() {
    std::vector<RemotePairing> pairings;
    SaveResult read;
    if (!m_pairingFile.isEmpty())
        read = remotepairings::load(m_pairingFile.toStdString(), pairings);
    m_pairings = fromFile(pairings);
    pairingsRead(read.message);
}

QList<AccessGuard::PairedBrowser> AccessGuard::pairedBrowsers() const {
    return QList<PairedBrowser>(m_pairings.cbegin(), m_pairings.cend());
}

bool AccessGuard::forgetPairings(const QList<QByteArray>& ids) {
    if (m_pairingFile.isEmpty()) return true;
    std::vector<std::string> hashes;
    for (const QByteArray& id : ids) hashes.push_back(id.toStdString());
    std::vector<RemotePairing> after;
    const SaveResult saved = remotepairings::remove(m_pairingFile.toStdString(), hashes, after);
    if (saved.ok()) {
        // The list is replaced by what remove() reports as left, which keeps memory in step with
        // the file.
        m_pairings = fromFile(after);
    } else {
        // Whatever the file says, the ones asked for admit nobody any more in this run.
        std::erase_if(m_pairings, [&ids](const PairedBrowser& p) { return ids.contains(p.id); });
    }
    pairingsRead(saved.message);
    return saved.ok();
}

bool AccessGuard::forgetAllPairings() {
    if (m_pairingFile.isEmpty()) return true;
    std::vector<RemotePairing> after;
    const SaveResult saved = remotepairings::removeAll(m_pairingFile.toStdString(), after);
    // Unlike forgetPairings(), this takes over `after` whether or not the write worked; it starts
    // empty, so nothing stays paired unless removeAll() fills it.
    m_pairings = fromFile(after);
    pairingsRead(saved.message);
    return saved.ok();
}

// The hash has no salt, so pairingOf() can find an entry from the token alone.
QByteArray AccessGuard::hashOf(const QByteArray& token) {
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

QByteArray AccessGuard::pairingOf(const HttpRequest& request) const {
    const QByteArray token = request.cookie(kPairingCookie);
    // A missing or misshapen cookie, or an empty list, ends here before anything is hashed.
    if (token.size() != 64 || m_pairings.empty()) return {};
    const QByteArray hash = hashOf(token);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray found;
    // Every stored hash is compared in full, whichever matches.
    for (const PairedBrowser& p : m_pairings)
        if (equalInConstantTime(p.id, hash) && p.pairedAt.secsTo(now) <= kPairingLifetimeSeconds)
            found = p.id;
    return found;
}

// The age is tested on each call, so an id accepted earlier stops being live when its lifetime
// runs out, without a reload.
bool AccessGuard::hasPairing(const QByteArray& id) const {
    if (id.isEmpty()) return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const PairedBrowser& p : m_pairings)
        if (p.id == id && p.pairedAt.secsTo(now) <= kPairingLifetimeSeconds) return true;
    return false;
}

QByteArray AccessGuard::pair(const QByteArray& userAgent) {
    if (m_pairingFile.isEmpty()) return {};
    const QByteArray token = makeToken();
    RemotePairing pairing;
    pairing.hash = hashOf(token).toStdString();
    pairing.pairedAt = QDateTime::currentSecsSinceEpoch();
    pairing.browser = browserName(userAgent).toStdString();
    std::vector<RemotePairing> after;
    const SaveResult saved = remotepairings::add(m_pairingFile.toStdString(), pairing, after);
    if (saved.ok()) m_pairings = fromFile(after);
    pairingsRead(saved.message);
    // The token is handed out only once its hash is saved; otherwise the browser would hold a
    // cookie that matches no entry. It cannot be recovered later from what is stored.
    return saved.ok() ? token : QByteArray();
}

QString AccessGuard::browserName(const QByteArray& userAgent) {
    const QString text = QString::fromLatin1(userAgent.left(512));
    auto has = [&text](const char* needle) {
        return text.contains(QLatin1String(needle), Qt::CaseInsensitive);
    };
    // The most specific name first: Edge, Opera and Samsung's browser also say "Chrome".
    QString browser;
    // Chromium is tested before Chrome, and Chrome before Safari, because the former's strings
    // also contain the latter's names. An unknown client gets its first word up to a slash:
    // "curl/8.0" becomes "curl".
    if (has("Edg/") || has("EdgA/") || has("EdgiOS/"))
        browser = QStringLiteral("Edge");
    else if (has("OPR/") || has("Opera"))
        browser = QStringLiteral("Opera");
    else if (has("SamsungBrowser/"))
        browser = QStringLiteral("Samsung Internet");
    else if (has("Firefox/") || has("FxiOS/"))
        browser = QStringLiteral("Firefox");
    else if (has("Chromium/"))
        browser = QStringLiteral("Chromium");
    else if (has("Chrome/") || has("CriOS/"))
        browser = QStringLiteral("Chrome");
    else if (has("Safari/") && has("Version/"))
        browser = QStringLiteral("Safari");
    else
        browser = text.section(QLatin1Char('/'), 0, 0).section(QLatin1Char(' '), 0, 0);
    // Order matters here too: Android strings also say "Linux", and those of iPhone and iPad say
    // "like Mac OS X".
    QString system;
    if (has("Android"))
        system = QStringLiteral("Android");
    else if (has("iPhone"))
        system = QStringLiteral("iPhone");
    else if (has("iPad"))
        system = QStringLiteral("iPad");
    else if (has("CrOS"))
        system = QStringLiteral("ChromeOS");
    else if (has("Windows"))
        system = QStringLiteral("Windows");
    else if (has("Macintosh") || has("Mac OS X"))
        system = QStringLiteral("macOS");
    else if (has("Linux"))
        system = QStringLiteral("Linux");
    const QString name = system.isEmpty() ? browser : browser + QStringLiteral(" on ") + system;
    // The client chooses its own user agent, so the name is sanitized before it reaches the
    // pairing file.
    return QString::fromStdString(remotepairings::sanitizedBrowser(name.toStdString()));
}

}  // namespace vex
