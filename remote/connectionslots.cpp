/*
 * Applies the slot rules as a pure function over a snapshot of the held connections. slotKey()
 * names the client, admit() counts that client's holders and then the total, and longestIdle()
 * picks a victim. The caller has to close the victim itself.
 */
#include "remote/connectionslots.h"

#include "remote/accessguard.h"

namespace vex {
namespace {

const QString kLoopbackKey = QStringLiteral("loopback");

// The holder idle longest that may make room, among those `counted` picks; -1 when none may.
template <typename Pred>
std::ptrdiff_t longestIdle(const std::vector<ConnectionSlots::Holder>& held, Pred counted) {
    std::ptrdiff_t found = -1;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const ConnectionSlots::Holder& h = held[i];
        if (!counted(h) || h.loggedIn || !h.idle) continue;
        // The strict comparison keeps the lower index when two were last used at the same time.
        if (found < 0 || h.lastUse < held[std::size_t(found)].lastUse) found = std::ptrdiff_t(i);
    }
    return found;
}

ConnectionSlots::Decision makeRoomOrRefuse(std::ptrdiff_t victim) {
    if (victim < 0) return {ConnectionSlots::Verdict::Refuse, 0};
    // The index refers to `held` as passed in, so it is void once that vector changes.
    return {ConnectionSlots::Verdict::MakeRoom, std::size_t(victim)};
}

}  // namespace

QString ConnectionSlots::slotKey(const QHostAddress& peer) {
    return AccessGuard::isLoopback(peer) ? kLoopbackKey : AccessGuard::clientKey(peer);
}

ConnectionSlots::Decision ConnectionSlots::admit(const std::vector<Holder>& held,
                                                 const QString& client) {
    const bool loopback = client == kLoopbackKey;
    auto fromClient = [&client](const Holder& h) { return h.client == client; };
    int own = 0;
    for (const Holder& h : held) own += fromClient(h) ? 1 : 0;
    // The client's own cap comes first, so loopback's 17th connection replaces one of its own even
    // while other slots are free.
    if (own >= (loopback ? kMaxLoopback : kMaxPerClient)) {
        if (!loopback) return {Verdict::Refuse, 0};
        return makeRoomOrRefuse(longestIdle(held, fromClient));
    }
    if (held.size() < std::size_t(kMaxConnections)) return {Verdict::Admit, 0};
    return makeRoomOrRefuse(longestIdle(held, [](const Holder&) { return true; }));
}

}  // namespace vex
