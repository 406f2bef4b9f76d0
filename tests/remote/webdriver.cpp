/*
 * Drives a headless Chromium by sending JSON commands over loopback HTTP to a chromedriver child
 * process. startDriver() must succeed first, then newSession(), whose session id goes into the
 * path of the page commands. Most commands go through call(), which waits for the reply and
 * unwraps its "value"; startAsync() hands the raw reply to the caller instead. Undefined from
 * call() means failure, while a JSON null is a success, so the bool methods test isUndefined().
 * Gestures are built as lists of steps, and release() resets the input state after them.
 */
#include "tests/remote/webdriver.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>

#include "tests/remote/remotetestsupport.h"

namespace {

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kChromedriver = "/usr/bin/chromedriver";

// Listening on port 0 lets the system pick an unused port. The probe closes when it goes out of
// scope, which leaves the number for chromedriver to bind. Returns 0 if listening fails.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace

WebDriver::WebDriver() {
    // The driver is on loopback, so a proxy configured for the application must not get these
    // requests.
    m_net.setProxy(QNetworkProxy::NoProxy);
}

WebDriver::~WebDriver() {
    // Ending the session needs a running chromedriver, so it comes before terminate().
    endSession();
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.terminate();
        // The process has to be gone before the members are destroyed: m_profile is declared after
        // m_driver, so its directory is removed first.
        if (!m_driver.waitForFinished(3000)) {
            m_driver.kill();
            m_driver.waitForFinished(3000);
        }
    }
}

bool WebDriver::available() {
    return QFile::exists(kChromium) && QFile::exists(kChromedriver);
}

bool WebDriver::startDriver() {
    m_port = freeLoopbackPort();
    // The driver's errors show up in the test's own stderr, while its ordinary output is dropped.
    m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_driver.setStandardOutputFile(QProcess::nullDevice());
    m_driver.start(kChromedriver, {QStringLiteral("--port=%1").arg(m_port),
                                   QStringLiteral("--allowed-ips=127.0.0.1")});
    if (!m_driver.waitForStarted(5000)) {
        m_error = "chromedriver did not start";
        return false;
    }
    // waitForStarted() only tells that the process runs, not that it listens yet. Until then a
    // request fails with an empty body, which parses to an empty object and reads as not ready, so
    // /status is asked again for up to 10 seconds.
    const bool ready = spinUntil(
        [this] {
            QNetworkReply* r = send("GET", "/status", {});
            spinUntil([r] { return r->isFinished(); }, 2000);
            const QJsonObject v = QJsonDocument::fromJson(r->readAll()).object();
            r->deleteLater();
            return v["value"].toObject()["ready"].toBool();
        },
        10000);
    if (!ready) m_error = "chromedriver is not ready";
    return ready;
}

QNetworkReply* WebDriver::send(const QByteArray& method, const QString& path,
                               const QJsonObject& body) {
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // GET and DELETE carry no body; a POST always carries a JSON object, "{}" when there are no
    // parameters.
    const QByteArray data = method == "GET" || method == "DELETE"
                                ? QByteArray()
                                : QJsonDocument(body).toJson(QJsonDocument::Compact);
    return m_net.sendCustomRequest(request, method, data);
}

QJsonValue WebDriver::call(const QByteArray& method, const QString& path, const QJsonObject& body,
                           int timeoutMs) {
    QNetworkReply* r = send(method, path, body);
    // The wait is bounded by timeoutMs. On a timeout the request is aborted, and Undefined tells
    // the caller that no answer came.
    if (!spinUntil([r] { return r->isFinished(); }, timeoutMs)) {
        m_error = "no answer to " + path;
        r->abort();
        r->deleteLater();
        return QJsonValue::Undefined;
    }
    const QJsonObject answer = QJsonDocument::fromJson(r->readAll()).object();
    r->deleteLater();
    const QJsonValue value = answer["value"];
    // WebDriver reports a failure as a "value" object with "error" and "message" in it, so the
    // body decides here and the HTTP status is not looked at. The message is cut to 400
    // characters.
    if (value.isObject() && value.toObject().contains("error")) {
        m_error = path + ": " + value.toObject()["message"].toString().left(400);
        return QJsonValue::Undefined;
    }
    return value;
}

bool WebDriver::newSession(QSize size, bool phone) {
    // One session at a time: the old browser is closed before its id is overwritten.
    endSession();
    if (!m_profile.isValid()) return false;
    // A fresh profile for every browser: two never share one.
    ++m_sessions;
    QJsonArray args{
        "--headless=new",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        QStringLiteral("--user-data-dir=%1/%2").arg(m_profile.path()).arg(m_sessions),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        "--disable-default-apps",
        "--disable-domain-reliability",
        "--disable-breakpad",
        "--disable-client-side-phishing-detection",
        "--no-proxy-server",
        "--no-pings",
        "--metrics-recording-only",
        "--password-store=basic",
        "--use-mock-keychain",
        "--hide-scrollbars",
        "--mute-audio",
        QStringLiteral("--disable-features=") +
            QStringList{"Translate", "OptimizationHints", "MediaRouter", "DialMediaRouteProvider",
                        "AutofillServerCommunication", "CertificateTransparencyComponentUpdater",
                        "InterestFeedContentSuggestions"}
                .join(','),
        QStringLiteral("--window-size=%1,%2").arg(size.width()).arg(size.height())};
    QJsonObject chrome{{"binary", kChromium}, {"args", args}};
    // The viewport exactly (a headless window's size includes room for the browser's frame).
    chrome["mobileEmulation"] =
        QJsonObject{{"deviceMetrics", QJsonObject{{"width", size.width()},
                                                  {"height", size.height()},
                                                  {"pixelRatio", phone ? 2 : 1},
                                                  {"touch", true},
                                                  {"mobile", phone}}}};
    const QJsonObject caps{
        {"capabilities",
         QJsonObject{{"alwaysMatch",
                      QJsonObject{{"browserName", "chrome"}, {"goog:chromeOptions", chrome}}}}}};
    // Starting a browser takes longer than a usual command, hence 60 seconds. A failed call gives
    // Undefined, which turns into an empty id and so into false.
    const QJsonValue v = call("POST", "/session", caps, 60000);
    m_session = v.toObject()["sessionId"].toString();
    return !m_session.isEmpty();
}

void WebDriver::endSession() {
    // Without a session there is nothing to do, so newSession() and the destructor can call this
    // unconditionally.
    if (m_session.isEmpty()) return;
    call("DELETE", "/session/" + m_session, {}, 10000);
    // The id is dropped even if the DELETE failed, so later calls do not try to end the same
    // session again.
    m_session.clear();
}

bool WebDriver::navigate(const QString& url) {
    return !call("POST", "/session/" + m_session + "/url", {{"url", url}}).isUndefined();
}

// The script is a function body: it needs "return" to give a value and reads args as arguments[0],
// arguments[1] and so on.
QJsonValue WebDriver::execute(const QString& script, const QJsonArray& args) {
    return call("POST", "/session/" + m_session + "/execute/sync",
                {{"script", script}, {"args", args}});
}

// Returns at once, without call()'s timeout or error handling: the caller waits for the reply,
// parses it and deletes it. The script finds its callback as the last of its arguments.
QNetworkReply* WebDriver::startAsync(const QString& script, const QJsonArray& args) {
    return send("POST", "/session/" + m_session + "/execute/async",
                {{"script", script}, {"args", args}});
}

QStringList WebDriver::findElements(const QString& css) {
    QStringList out;
    const QJsonValue v = call("POST", "/session/" + m_session + "/elements",
                              {{"using", "css selector"}, {"value", css}});
    // Each match arrives as an object whose kElementKey entry holds the element's id. A failed
    // call yields an empty list, just like no match.
    for (const QJsonValue& e : v.toArray()) out << e.toObject()[kElementKey].toString();
    return out;
}

QString WebDriver::findElement(const QString& css) {
    const QStringList all = findElements(css);
    return all.isEmpty() ? QString() : all.first();
}

bool WebDriver::click(const QString& element) {
    return !call("POST", "/session/" + m_session + "/element/" + element + "/click", QJsonObject{})
                .isUndefined();
}

bool WebDriver::sendKeys(const QString& element, const QString& text) {
    return !call("POST", "/session/" + m_session + "/element/" + element + "/value",
                 {{"text", text}})
                .isUndefined();
}

bool WebDriver::pointerActions(QJsonArray steps, bool touch) {
    const QJsonObject pointer{
        {"type", "pointer"},
        {"id", "finger"},
        {"parameters", QJsonObject{{"pointerType", touch ? "touch" : "mouse"}}},
        {"actions", steps}};
    return !call("POST", "/session/" + m_session + "/actions", {{"actions", QJsonArray{pointer}}})
                .isUndefined();
}

// With an element as origin, x 0 and y 0 mean its centre. No pointerUp is added, so the callers
// decide when the press ends.
QJsonArray WebDriver::pressAt(const QString& element) {
    return {QJsonObject{{"type", "pointerMove"},
                        {"origin", QJsonObject{{kElementKey, element}}},
                        {"x", 0},
                        {"y", 0}},
            QJsonObject{{"type", "pointerDown"}, {"button", 0}}};
}

// The id wrapped under kElementKey reaches the script as the DOM element itself. With 'nearest',
// an element already in view does not move the page.
void WebDriver::scrollTo(const QString& element) {
    execute("arguments[0].scrollIntoView({block: 'nearest', inline: 'nearest'});",
            QJsonArray{QJsonObject{{kElementKey, element}}});
}

bool WebDriver::drag(const QString& element, int dx, bool touch) {
    scrollTo(element);
    QJsonArray steps = pressAt(element);
    // Eight moves of 20 ms make a gradual drag instead of one jump. Each x is an offset from the
    // element's centre, not from the previous step: dx = 100 gives 12, 25, 37, 50, 62, 75, 87,
    // 100, so rounding never shifts the end point.
    for (int i = 1; i <= 8; ++i)
        steps.append(QJsonObject{{"type", "pointerMove"},
                                 {"origin", QJsonObject{{kElementKey, element}}},
                                 {"duration", 20},
                                 {"x", dx * i / 8},
                                 {"y", 0}});
    steps.append(QJsonObject{{"type", "pointerUp"}, {"button", 0}});
    const bool ok = pointerActions(steps, touch);
    // Clears the input state for the next gesture, and lifts the pointer if the steps failed
    // halfway. The result reported is that of the gesture, not of this call.
    release();
    return ok;
}

bool WebDriver::hold(const QString& element, bool touch) {
    scrollTo(element);
    // There is no pointerUp and no release() here: the pointer stays down across later commands
    // until the caller releases it.
    return pointerActions(pressAt(element), touch);
}

bool WebDriver::release() {
    return !call("DELETE", "/session/" + m_session + "/actions").isUndefined();
}

bool WebDriver::pressFor(const QString& element, int ms, bool touch) {
    scrollTo(element);
    QJsonArray steps = pressAt(element);
    // The driver answers after the whole sequence, pause included, so ms has to stay well below
    // call()'s default of 30 seconds. The same holds for holdKey().
    steps.append(QJsonObject{{"type", "pause"}, {"duration", ms}});
    steps.append(QJsonObject{{"type", "pointerUp"}, {"button", 0}});
    const bool ok = pointerActions(steps, touch);
    release();
    return ok;
}

// The key goes to whatever has the focus, so the caller focuses the element first.
bool WebDriver::holdKey(const QString& key, int ms) {
    const QJsonObject keys{{"type", "key"},
                           {"id", "keyboard"},
                           {"actions", QJsonArray{QJsonObject{{"type", "keyDown"}, {"value", key}},
                                                  QJsonObject{{"type", "pause"}, {"duration", ms}},
                                                  QJsonObject{{"type", "keyUp"}, {"value", key}}}}};
    const bool ok =
        !call("POST", "/session/" + m_session + "/actions", {{"actions", QJsonArray{keys}}})
             .isUndefined();
    release();
    return ok;
}

QJsonValue WebDriver::devTools(const QString& command, const QJsonObject& params) {
    return call("POST", "/session/" + m_session + "/goog/cdp/execute",
                {{"cmd", command}, {"params", params}});
}

QByteArray WebDriver::screenshot() {
    const QJsonValue v = call("GET", "/session/" + m_session + "/screenshot");
    // The image comes as base64 text; a failed call gives an empty array.
    return QByteArray::fromBase64(v.toString().toLatin1());
}

bool WebDriver::waitFor(const QString& condition, int timeoutMs) {
    // The condition must be a JavaScript expression, evaluated anew on each poll. The parentheses
    // keep "a || b" whole under the "!!", which makes a real boolean, since toBool() would read a
    // number or an object as false. A script error also counts as not yet true, so the wait goes
    // on.
    return spinUntil([&] { return execute("return !!(" + condition + ");").toBool(); }, timeoutMs);
}
