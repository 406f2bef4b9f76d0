// A small WebDriver client for the browser tests: starts Debian's chromedriver on a loopback
// port and drives headless Chromium through it, while the Qt event loop keeps running (the panel
// under test lives in the same thread). Chromium gets a temporary profile and every switch that
// keeps it from making network requests of its own.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QNetworkReply;

class WebDriver {
public:
    static constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
    // WebDriver's codes for keys.
    static constexpr const char* kLeft = "\xEE\x80\x92";   // U+E012
    static constexpr const char* kRight = "\xEE\x80\x94";  // U+E014
    static constexpr const char* kHome = "\xEE\x80\x91";   // U+E011
    static constexpr const char* kEnd = "\xEE\x80\x90";    // U+E010
    static constexpr const char* kTab = "\xEE\x80\x84";    // U+E004
    static constexpr const char* kEnter = "\xEE\x80\x87";  // U+E007

    WebDriver();
    ~WebDriver();

    static bool available();  // chromium and chromedriver are installed
    bool startDriver();
    // A browser with a touch screen whose viewport is `size`; `phone`: a mobile browser at device
    // pixel ratio 2 (else 1).
    bool newSession(QSize size, bool phone);
    void endSession();
    QString error() const { return m_error; }

    bool navigate(const QString& url);
    QJsonValue execute(const QString& script, const QJsonArray& args = QJsonArray());
    // Starts an asynchronous script; the reply finishes when the script calls its callback.
    QNetworkReply* startAsync(const QString& script, const QJsonArray& args = QJsonArray());
    QStringList findElements(const QString& css);
    QString findElement(const QString& css);
    bool click(const QString& element);
    bool sendKeys(const QString& element, const QString& text);
    // A pointer (mouse or touch) pressed at the element's centre, moved by dx, released.
    bool drag(const QString& element, int dx, bool touch);
    // A pointer pressed at the element's centre and held there, until release().
    bool hold(const QString& element, bool touch);
    bool release();
    // A pointer pressed at the element's centre, held for `ms` without moving, released.
    bool pressFor(const QString& element, int ms, bool touch);
    // A key (a character or one of the codes above) pressed, held for `ms`, released, on the
    // focused element.
    bool holdKey(const QString& key, int ms);
    // A Chrome DevTools command ("Emulation.setCPUThrottlingRate") in the session's page.
    QJsonValue devTools(const QString& command, const QJsonObject& params);
    QByteArray screenshot();  // PNG
    bool waitFor(const QString& condition, int timeoutMs = 10000);

private:
    // One pointer's actions, performed: a mouse or a finger.
    bool pointerActions(QJsonArray steps, bool touch);
    // Moves to the element's centre and presses there.
    static QJsonArray pressAt(const QString& element);
    // A pointer reaches only what is in the viewport: a page that scrolls is scrolled first.
    void scrollTo(const QString& element);
    QJsonValue call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                    int timeoutMs = 30000);
    QNetworkReply* send(const QByteArray& method, const QString& path, const QJsonObject& body);

    QNetworkAccessManager m_net;
    QProcess m_driver;
    QTemporaryDir m_profile;
    quint16 m_port = 0;
    QString m_session;
    int m_sessions = 0;
    QString m_error;
};
