// Who may use the web remote: the access code of the present run, the sessions it opened, and
// the count of wrong codes per client address that slows down guessing. Loopback clients are this
// PC's own programs and need no code; others log in on the login page and then hold a session
// cookie. A wrong code is answered late, and after kMaxWrongCodes a minute the client is refused
// at once. The code and the session tokens come from the system's cryptographic source; neither
// is ever logged or stored.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <deque>

#include "remote/httpresponse.h"

namespace vex {

class HttpRequest;

class AccessGuard {
    Q_DECLARE_TR_FUNCTIONS(AccessGuard)

public:
    static constexpr int kCodeLength = 10;
    static constexpr int kMaxWrongCodes = 5;  // per client address in kWindowMs
    static constexpr qint64 kWindowMs = 60'000;
    static constexpr int kWrongCodeDelayMs = 500;
    static constexpr int kMaxSessions = 32;  // the oldest goes when more log in
    static constexpr int kMaxTrackedClients = 256;
    static constexpr const char* kSessionCookie = "vexremote";

    enum class Attempt { Accepted, Wrong, Limited };

    AccessGuard();

    // A new code; every session and every count of wrong codes is forgotten.
    void renew();
    void clear();  // no code: nothing is accepted
    QString code() const { return m_code; }

    // A loopback client, or a request with the cookie of an open session.
    bool admits(const HttpRequest& request, const QHostAddress& client) const;
    // The answer to a request that needs a session and has none: a browser opening the remote
    // is sent to the login page, anything else is refused.
    static HttpResponse sessionNeeded(const HttpRequest& request);
    // The login page (GET /login).
    static HttpResponse loginForm();
    // The answer to the login form (POST /login): the session cookie and the way to the pages
    // for the right code, the login page again with the reason otherwise.
    HttpResponse logIn(const HttpRequest& request, const QHostAddress& client);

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
    // 127.0.0.0/8 and ::1: a program on this PC.
    static bool isLoopback(const QHostAddress& client);
    // The request's Origin is the site its Host names: a page of the remote itself.
    static bool isSameOrigin(const HttpRequest& request);

private:
    void prune(qint64 nowMs);
    static QByteArray loginPage(const QString& message);

    QString m_code;
    std::deque<QByteArray> m_sessions;      // oldest first
    QHash<QString, QList<qint64>> m_wrong;  // client -> times of wrong codes
    QElapsedTimer m_clock;                  // the times of wrong codes
};

}  // namespace vex
