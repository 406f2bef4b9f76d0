// One reply of the web remote's server, and how it goes on the wire: every reply carries the
// same security headers (a content policy that allows the page's own files only, no sniffing, no
// framing), a length, and "Connection: close" when the connection ends after it.
#pragma once

#include <QByteArray>
#include <QString>

namespace vex {

struct HttpResponse {
    int status = 200;
    QByteArray type = "text/plain; charset=utf-8";
    QByteArray body;
    QByteArray headers;  // extra header lines, each ending in CR LF
    QByteArray cache = "no-store";
    bool close = false;    // the connection ends after this reply, whatever the request asked
    int delayMs = 0;       // sent this late; the connection reads nothing more meanwhile
    bool upgrade = false;  // nothing is sent: the WebSocket server completes this handshake

    // The status line and the headers (the body follows them on the wire); keepAlive false
    // adds "Connection: close".
    QByteArray head(bool keepAlive) const;

    // A refusal: the status and its reason as the body, then the connection is closed.
    static HttpResponse refusal(int status);
    static QByteArray reasonPhrase(int status);
};

// An embedded file's bytes (without a copy when rcc stored them uncompressed); empty when there
// is no such resource.
QByteArray resourceBytes(const QString& path);

}  // namespace vex
