// One HTTP/1.1 request head (and a small body) read from a byte buffer with strict bounds, for
// the web remote's server. Anything unusual is refused rather than guessed at: no folded header
// lines, no chunked bodies, no bare line feeds, no second Host, nothing past kMaxRequestBytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vex {

class HttpRequest {
public:
    static constexpr qsizetype kMaxRequestBytes = 4096;  // head and body together
    static constexpr int kMaxHeaders = 48;

    enum class Parse {
        Incomplete,  // more bytes needed (and allowed)
        Complete,    // a whole request; consumedBytes() tells how much of the buffer it took
        Malformed,   // 400
        TooLarge,    // 431 / 413: longer than kMaxRequestBytes
        Unsupported  // 501: a transfer coding
    };

    // Parses the request at the start of `buffer`.
    Parse parse(const QByteArray& buffer);

    qsizetype consumedBytes() const { return m_consumed; }
    const QByteArray& method() const { return m_method; }
    // The target's path, without the query.
    const QByteArray& path() const { return m_path; }
    const QByteArray& query() const { return m_query; }
    const QByteArray& version() const { return m_version; }  // "HTTP/1.1" or "HTTP/1.0"
    const QByteArray& body() const { return m_body; }
    // The value of the first header of that (lower-case) name; empty when there is none.
    QByteArray header(const QByteArray& lowerName) const;
    bool hasHeader(const QByteArray& lowerName) const;
    // A comma-separated header holds this token (case-insensitive), as "Connection: Upgrade".
    bool headerHasToken(const QByteArray& lowerName, const QByteArray& token) const;
    // The value of cookie `name` in the Cookie header(s); empty when there is none.
    QByteArray cookie(const QByteArray& name) const;
    bool keepAlive() const;
    bool isWebSocketUpgrade() const;

private:
    Parse fail(Parse why);

    qsizetype m_consumed = 0;
    QByteArray m_method;
    QByteArray m_path;
    QByteArray m_query;
    QByteArray m_version;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers;  // names lower-case
};

}  // namespace vex
