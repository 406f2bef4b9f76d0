// Who may use the web remote: the access code of the present run, the sessions it opened, and
// the count of wrong codes per client address that slows down guessing. The code and the
// session tokens come from the system's cryptographic source; neither is ever logged or stored.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <deque>

namespace vex {

class AccessGuard {
public:
    static constexpr int kCodeLength = 10;
    static constexpr int kMaxWrongCodes = 5;  // per client address in kWindowMs
    static constexpr qint64 kWindowMs = 60'000;
    static constexpr int kMaxSessions = 32;  // the oldest goes when more log in
    static constexpr int kMaxTrackedClients = 256;

    enum class Attempt { Accepted, Wrong, Limited };

    // A new code; every session and every count of wrong codes is forgotten.
    void renew();
    void clear();  // no code: nothing is accepted
    QString code() const { return m_code; }

    // Limited (without looking at the code) while the client has used up its wrong codes.
    Attempt tryCode(const QHostAddress& client, const QString& given, qint64 nowMs);
    bool isLimited(const QHostAddress& client, qint64 nowMs);

    // A new session token (64 hex digits) for a client that gave the code.
    QByteArray openSession();
    bool hasSession(const QByteArray& token) const;
    int sessionCount() const { return static_cast<int>(m_sessions.size()); }

    // Blanks, dashes and letter case do not matter when the code is typed.
    static QString normalize(const QString& text);
    static QString makeCode();
    static QByteArray makeToken();
    // The client's address in one form (an IPv4-mapped IPv6 address as IPv4).
    static QString clientKey(const QHostAddress& client);

private:
    void prune(qint64 nowMs);

    QString m_code;
    std::deque<QByteArray> m_sessions;      // oldest first
    QHash<QString, QList<qint64>> m_wrong;  // client -> times of wrong codes
};

}  // namespace vex
