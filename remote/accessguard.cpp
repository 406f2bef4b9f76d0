#include "remote/accessguard.h"

#include <QRandomGenerator>
#include <algorithm>

namespace vex {
namespace {
// No 0/O, 1/I/L: easy to read out and type on a phone.
constexpr char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr int kAlphabetSize = sizeof kAlphabet - 1;

bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

void AccessGuard::renew() {
    m_code = makeCode();
    m_sessions.clear();
    m_wrong.clear();
}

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

QByteArray AccessGuard::makeToken() {
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QString AccessGuard::normalize(const QString& text) {
    QString out;
    for (QChar c : text)
        if (!c.isSpace() && c != QLatin1Char('-')) out += c.toUpper();
    return out;
}

QString AccessGuard::clientKey(const QHostAddress& client) {
    bool v4 = false;
    const quint32 ip = client.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : client.toString();
}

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
    if (it == m_wrong.constEnd() && m_wrong.size() >= kMaxTrackedClients)
        it = m_wrong.constFind(QStringLiteral("*"));
    return it != m_wrong.constEnd() && it->size() >= kMaxWrongCodes;
}

AccessGuard::Attempt AccessGuard::tryCode(const QHostAddress& client, const QString& given,
                                          qint64 nowMs) {
    if (isLimited(client, nowMs)) return Attempt::Limited;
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

QByteArray AccessGuard::openSession() {
    QByteArray token = makeToken();
    m_sessions.push_back(token);
    while (m_sessions.size() > static_cast<size_t>(kMaxSessions)) m_sessions.pop_front();
    return token;
}

bool AccessGuard::hasSession(const QByteArray& token) const {
    if (token.size() != 64) return false;
    bool found = false;
    for (const QByteArray& s : m_sessions) found |= equalInConstantTime(s, token);
    return found;
}

}  // namespace vex
