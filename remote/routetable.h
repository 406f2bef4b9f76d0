// Which request gets which answer: a fixed list of rows, each a path, a method, whether it needs
// a session, and the handler that answers it. A request is checked in this order: its Host must
// name the served address (421), a row that needs a session needs one (303 to the login page or
// 401, from the AccessGuard), its method must be a row's (405), and then the first row of its
// path and method answers. The last row matches every path, so nothing is looked up by the
// requested path beyond the rows.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

#include "remote/httpresponse.h"

namespace vex {

class AccessGuard;
class HttpRequest;

class RouteTable {
public:
    using Handler =
        std::function<HttpResponse(const HttpRequest& request, const QHostAddress& client)>;

    struct Route {
        QByteArray path;    // empty: every path
        QByteArray method;  // empty: every method
        bool needsSession = true;
        Handler handler;
    };

    explicit RouteTable(AccessGuard* guard) : m_guard(guard) {}

    void setRoutes(std::vector<Route> routes) { m_routes = std::move(routes); }
    // The accepted Host header values ("address:port", lower case); none: every request is 421.
    void setAuthorities(QSet<QString> authorities) { m_authorities = std::move(authorities); }

    HttpResponse answer(const HttpRequest& request, const QHostAddress& client) const;

private:
    bool isAllowedHost(const QByteArray& host) const;

    AccessGuard* m_guard;
    std::vector<Route> m_routes;
    QSet<QString> m_authorities;
};

}  // namespace vex
