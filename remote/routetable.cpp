#include "remote/routetable.h"

#include "remote/accessguard.h"
#include "remote/httprequest.h"

namespace vex {

bool RouteTable::isAllowedHost(const QByteArray& host) const {
    return !host.isEmpty() && m_authorities.contains(QString::fromLatin1(host).toLower());
}

HttpResponse RouteTable::answer(const HttpRequest& request, const QHostAddress& client) const {
    // Another name for this address (DNS rebinding) or another server: no page data.
    if (!isAllowedHost(request.header("host"))) return HttpResponse::refusal(421);
    const QByteArray& path = request.path();
    const QByteArray& method = request.method();
    const Route* first = nullptr;  // the first row of the path: it says whether a session is needed
    const Route* match = nullptr;
    for (const Route& route : m_routes) {
        if (!route.path.isEmpty() && route.path != path) continue;
        if (!first) first = &route;
        if (route.method.isEmpty() || route.method == method) {
            match = &route;
            break;
        }
    }
    if ((!first || first->needsSession) && !m_guard->admits(request, client))
        return AccessGuard::sessionNeeded(request);
    if (!match) {
        // Every page is read with GET; the login form's POST is the one other method.
        HttpResponse r;
        r.status = 405;
        r.body = "Method not allowed\n";
        r.headers = "Allow: GET\r\n";
        return r;
    }
    return match->handler(request, client);
}

}  // namespace vex
