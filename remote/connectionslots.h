// Who gets one of the web remote's HTTP connection slots when a new connection arrives, so that
// clients holding connections open without using them cannot keep a tablet or this PC's browser
// out. The rules, in order:
//   1. A client below its own cap is admitted while a slot is free. Every other address may hold
//      kMaxPerClient connections; the whole loopback range is one client (this PC), capped at
//      kMaxLoopback.
//   2. Loopback at its cap: its own connection idle longest that may make room goes; when there
//      is none, the new one is refused. This PC's browser needs no code and would otherwise be
//      locked out by its own idle sockets.
//   3. Another address at its cap is refused: a browser needs far fewer than kMaxPerClient.
//   4. Every slot taken: the connection idle longest that may make room goes, whoever holds it;
//      when there is none, the new one is refused.
// A connection may make room while it is idle (no request of it in progress: nothing of its
// head read yet or the head still incomplete, no body awaited, no answer pending) and no valid
// session cookie has been seen on it. WebSocket clients have left the HTTP slots and are never
// asked to make room.
#pragma once

#include <QHostAddress>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vex {

class ConnectionSlots {
public:
    static constexpr int kMaxConnections = 64;
    static constexpr int kMaxPerClient = 16;
    static constexpr int kMaxLoopback = 16;

    // One held connection as the rules see it.
    struct Holder {
        QString client;             // slotKey() of its peer
        bool loggedIn = false;      // a valid session cookie has been seen on it
        bool idle = true;           // no request of it in progress
        std::uint64_t lastUse = 0;  // when it was accepted or last answered; larger is later
    };

    enum class Verdict { Admit, MakeRoom, Refuse };
    struct Decision {
        Verdict verdict = Verdict::Admit;
        std::size_t victim = 0;  // MakeRoom: the index in `held` of the connection that goes
    };

    // The rules above for a new connection from `client` (a slotKey()).
    static Decision admit(const std::vector<Holder>& held, const QString& client);
    // The key a peer is counted under: its address, or one key for the whole loopback range.
    static QString slotKey(const QHostAddress& peer);
};

}  // namespace vex
