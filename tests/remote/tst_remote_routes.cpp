// The route table on its own: the order of its checks (Host, session, method) and which row
// answers, for a small table of made-up rows whose answers name the row.
#include <QtTest>

#include "remote/accessguard.h"
#include "remote/httprequest.h"
#include "remote/routetable.h"

using vex::HttpRequest;
using vex::HttpResponse;
using vex::RouteTable;

namespace {

// Sends parsed requests through one small RouteTable and finds out which row answered, or which
// check refused. The handlers made here put their row's name into the body, so a 200 identifies
// its row, while a refusal is known by its status and, where the data gives one, a header line.
// Each data row builds its own guard, table and request, so nothing carries over from one to the
// next.
RouteTable::Handler answering(const char* name) {
    return [name](const HttpRequest&, const QHostAddress&) {
        HttpResponse r;
        r.body = name;
        return r;
    };
}

}  // namespace

class RoutesTest : public QObject {
    Q_OBJECT

private slots:
    void firstMatchingRowAnswers_data();
    void firstMatchingRowAnswers();
};

void RoutesTest::firstMatchingRowAnswers_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("session");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");  // the row's name, or a header line of the refusal
    // Only compared as a value, never connected to. It stands for a client that is not on loopback
    // and so needs a session.
    const QString other = QStringLiteral("198.18.7.2");
    const QString loopback = QStringLiteral("127.0.0.1");
    // clang-format off
    QTest::newRow("host of another name") << QByteArray("GET") << QByteArray("/open") << QByteArray("attacker.example:80") << other << true << 421 << QByteArray();
    QTest::newRow("open row, no session") << QByteArray("GET") << QByteArray("/open") << QByteArray("a:80") << other << false << 200 << QByteArray("open");
    // Differs from the served authority in case only, so the Host comparison must ignore case. The
    // first /open row does not end the search when its method differs.
    QTest::newRow("second method of a path") << QByteArray("POST") << QByteArray("/open") << QByteArray("A:80") << other << false << 200 << QByteArray("open post");
    QTest::newRow("method of no row") << QByteArray("PUT") << QByteArray("/open") << QByteArray("a:80") << other << false << 405 << QByteArray("Allow: GET\r\n");
    QTest::newRow("session needed") << QByteArray("GET") << QByteArray("/closed") << QByteArray("a:80") << other << false << 401 << QByteArray();
    // Checking the method first would give 405 here. The 401 shows that a client without a session
    // learns nothing about a path's methods.
    QTest::newRow("session before method") << QByteArray("PUT") << QByteArray("/closed") << QByteArray("a:80") << other << false << 401 << QByteArray();
    // Falls to the last row, which needs a session, yet is redirected where /closed gets 401.
    QTest::newRow("browser sent to login") << QByteArray("GET") << QByteArray("/") << QByteArray("a:80") << other << false << 303 << QByteArray("Location: /login\r\n");
    QTest::newRow("with a session") << QByteArray("GET") << QByteArray("/closed") << QByteArray("a:80") << other << true << 200 << QByteArray("closed");
    QTest::newRow("loopback needs none") << QByteArray("GET") << QByteArray("/closed") << QByteArray("a:80") << loopback << false << 200 << QByteArray("closed");
    QTest::newRow("wrong method, session") << QByteArray("POST") << QByteArray("/closed") << QByteArray("a:80") << other << true << 405 << QByteArray("Allow: GET\r\n");
    QTest::newRow("row for every method") << QByteArray("DELETE") << QByteArray("/any") << QByteArray("a:80") << other << true << 200 << QByteArray("any");
    QTest::newRow("last row: every path") << QByteArray("GET") << QByteArray("/nothing") << QByteArray("a:80") << other << true << 200 << QByteArray("last");
    QTest::newRow("last row's method only") << QByteArray("POST") << QByteArray("/nothing") << QByteArray("a:80") << other << true << 405 << QByteArray("Allow: GET\r\n");
    // The added slash makes /open/ a different path, so it passes the /open rows and reaches the
    // catch-all.
    QTest::newRow("path is exact") << QByteArray("GET") << QByteArray("/open/") << QByteArray("a:80") << other << true << 200 << QByteArray("last");
    // clang-format on
}

void RoutesTest::firstMatchingRowAnswers() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, host);
    QFETCH(QString, client);
    QFETCH(bool, session);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);

    vex::AccessGuard guard;
    // Must stand before openSession() below, because renew() ends the sessions opened earlier.
    guard.renew();
    RouteTable routes(&guard);
    routes.setAuthorities({QStringLiteral("a:80")});
    // clang-format off
    routes.setRoutes({
        {"/open",   "GET",  false, answering("open")},
        {"/open",   "POST", false, answering("open post")},
        {"/closed", "GET",  true,  answering("closed")},
        {"/any",    {},     true,  answering("any")},
        {{},        "GET",  true,  answering("last")},
    });
    // clang-format on
    QByteArray text = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (session)
        text += "Cookie: " + QByteArray(vex::AccessGuard::kSessionCookie) + "=" +
                guard.openSession() + "\r\n";
    HttpRequest request;
    QCOMPARE(request.parse(text + "\r\n"), HttpRequest::Parse::Complete);

    const HttpResponse r = routes.answer(request, QHostAddress(client));
    QCOMPARE(r.status, status);
    // The answer column has two uses: the body for a 200, otherwise a header line. When it is
    // empty, as for the 401 rows, only the status is compared.
    if (status == 200)
        QCOMPARE(r.body, answer);
    else if (!answer.isEmpty())
        QVERIFY2(r.headers.contains(answer), r.headers.constData());
    QCOMPARE(r.close, status == 421);  // only the Host refusal ends the connection
}

QTEST_MAIN(RoutesTest)
#include "tst_remote_routes.moc"
