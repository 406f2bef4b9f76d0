// Who may use the web remote: the access code of the present run, the sessions it opened, the
// paired browsers, and the count of wrong codes per client address that slows down guessing.
// Clients on this PC (loopback, or one of the PC's own addresses) need no code; others log in on
// the login page once. With a pairing file, the browser is then paired: it holds a pairing cookie
// for kPairingLifetimeSeconds, and the file keeps only the token's hash, so the pairing outlives
// restarts until it is forgotten. Without one (or when the file cannot be used) it holds a session
// cookie that ends with the run. A wrong code is answered late, and after kMaxWrongCodes a minute
// the client is refused at once. The code and the tokens come from the system's cryptographic
// source; neither the code nor a token is ever logged or stored.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "remote/httpresponse.h"
#include "remote/remotepairings.h"

namespace vex {

class HttpRequest;

class AccessGuard {
    Q_DECLARE_TR_FUNCTIONS(AccessGuard)

public:
    // 11 symbols of 25: 51 bits, no less than the 10 of 31 symbols before.
    static constexpr int kCodeLength = 11;
    static constexpr int kCodeGroup = 4;  // shown as "ACD4 7FHJ KLM"
    static constexpr const char* kCodeAlphabet = "34679ACDEFHJKLMNPQRTUVWXY";
    static constexpr int kMaxWrongCodes = 5;  // per client address in kWindowMs
    static constexpr qint64 kWindowMs = 60'000;
    static constexpr int kWrongCodeDelayMs = 500;
    static constexpr int kMaxSessions = 32;  // the oldest goes when more log in
    static constexpr int kMaxTrackedClients = 256;
    static constexpr const char* kSessionCookie = "vexremote";
    static constexpr const char* kPairingCookie = "vexpair";
    static constexpr qint64 kPairingLifetimeSeconds = remotepairings::kLifetimeSeconds;
    // How long the PC's own addresses are trusted as read; one not among them is looked up anew
    // after kOwnAddressesRecheckMs (an address the PC just got).
    static constexpr qint64 kOwnAddressesMaxAgeMs = 5000;
    static constexpr qint64 kOwnAddressesRecheckMs = 1000;

    struct PairedBrowser {
        QByteArray id;  // the hash of its token, as in the file
        QDateTime pairedAt;
        QString browser;  // "Chrome on Android"
    };

    enum class Attempt { Accepted, Wrong, Limited };

    AccessGuard();

    // A new code; every session and every count of wrong codes is forgotten, and the pairing
    // file is read anew.
    void renew();
    void clear();  // no code: nothing is accepted
    QString code() const { return m_code; }

    // A client on this PC, or a request with the cookie of an open session or of a pairing.
    bool admits(const HttpRequest& request, const QHostAddress& client) const;
    // The answer to a request that needs a session and has none: a browser opening the remote
    // is sent to the login page, anything else is refused.
    static HttpResponse sessionNeeded(const HttpRequest& request);
    // The login page (GET /login).
    static HttpResponse loginForm();
    // The answer to the login form (POST /login): the pairing cookie (or, without a usable
    // pairing file, the session cookie) and the way to the pages for the right code, the login
    // page again with the reason otherwise.
    HttpResponse logIn(const HttpRequest& request, const QHostAddress& client);

    // Limited (without looking at the code) while the client has used up its wrong codes.
    Attempt tryCode(const QHostAddress& client, const QString& given, qint64 nowMs);
    bool isLimited(const QHostAddress& client, qint64 nowMs);

    // A new session token (64 hex digits) for a client that gave the code.
    QByteArray openSession();
    bool hasSession(const QByteArray& token) const;
    int sessionCount() const { return static_cast<int>(m_sessions.size()); }

    // Where paired browsers are kept (remote-pairings.ini beside option.ini); empty: nowhere,
    // and a browser that gives the code gets a session. Reads the file.
    void setPairingFile(const QString& path);
    QString pairingFile() const { return m_pairingFile; }
    void reloadPairings();
    // Oldest first.
    QList<PairedBrowser> pairedBrowsers() const;
    // Why the pairing file is not used or was not written; empty when all is well.
    QString pairingProblem() const { return m_pairingProblem; }
    // Removed from the file at once; their cookies admit nobody from then on. False when the
    // file could not be written (pairingProblem() says why; nothing was forgotten).
    bool forgetPairings(const QList<QByteArray>& ids);
    bool forgetAllPairings();
    // Counts every change of the pairings, so a caller can tell that a login added one.
    int pairingRevision() const { return m_pairingRevision; }
    // The id of the live pairing whose cookie the request holds; empty when none.
    QByteArray pairingOf(const HttpRequest& request) const;
    // Whether `id` (from pairingOf) is still a live pairing.
    bool hasPairing(const QByteArray& id) const;
    // Pairs a browser that gave the code: its new cookie token, or empty (no usable file).
    QByteArray pair(const QByteArray& userAgent);
    // The SHA-256 of a token, in hex: what the file keeps.
    static QByteArray hashOf(const QByteArray& token);
    // A short, readable name of a browser for the dialog: "Chrome on Android".
    static QString browserName(const QByteArray& userAgent);

    // Blanks, dashes and letter case do not matter when the code is typed.
    static QString normalize(const QString& text);
    // kCodeLength symbols of kCodeAlphabet, each equally likely.
    static QString makeCode();
    // The alphabet's symbol a random byte stands for, or -1 for a byte that is drawn again (so
    // that no symbol is likelier than another).
    static int symbolIndex(quint8 byte);
    // The code as shown: groups of kCodeGroup, a blank between them.
    static QString grouped(const QString& code);
    static QByteArray makeToken();
    // The client's address in one form (an IPv4-mapped IPv6 address as IPv4).
    static QString clientKey(const QHostAddress& client);
    // 127.0.0.0/8 and ::1: a program on this PC.
    static bool isLoopback(const QHostAddress& client);
    // One of the PC's own addresses (its own browser on a LAN address), read from the system at
    // most every kOwnAddressesMaxAgeMs.
    bool isOwnAddress(const QHostAddress& client) const;
    // The request's Origin is the site its Host names: a page of the remote itself.
    static bool isSameOrigin(const HttpRequest& request);

private:
    void prune(qint64 nowMs);
    static QByteArray loginPage(const QString& message);
    void pairingsRead(const std::string& problem);

    QString m_code;
    std::deque<QByteArray> m_sessions;      // oldest first
    QHash<QString, QList<qint64>> m_wrong;  // client -> times of wrong codes
    QElapsedTimer m_clock;                  // the times of wrong codes
    QString m_pairingFile;
    std::vector<PairedBrowser> m_pairings;  // oldest first
    QString m_pairingProblem;
    int m_pairingRevision = 0;
    mutable QSet<QString> m_ownAddresses;  // clientKey of each
    mutable QElapsedTimer m_ownAddressesAge;
};

}  // namespace vex
