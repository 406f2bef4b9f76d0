/*
 * Parses one request from the front of a buffer, starting over on each call, so a caller told
 * Incomplete simply calls parse() again once more bytes have been added. The head is cut at its
 * blank line, checked line by line, and its headers kept in m_headers; the body length is then
 * looked up there. The other methods search m_headers and therefore answer for the last parse()
 * only. After a refusal no headers, body or consumed count remain.
 */
#include "remote/httprequest.h"

#include <cstring>

namespace vex {
namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL of its string, so without the first test a zero byte
    // would pass as a token character.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

// Visible ASCII, space and tab: no control characters, no bytes above 0x7E in a header value.
bool isFieldValue(const QByteArray& text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\t') continue;
        if (u < 0x20 || u > 0x7E) return false;
    }
    return true;
}

bool isTargetChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
}

}  // namespace

// Method, path, query and version keep whatever was read before the failure; only the parts
// cleared here are reset.
HttpRequest::Parse HttpRequest::fail(Parse why) {
    m_headers.clear();
    m_body.clear();
    m_consumed = 0;
    return why;
}

HttpRequest::Parse HttpRequest::parse(const QByteArray& buffer) {
    *this = HttpRequest();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // With 4096 bytes and still no blank line, the head would need at least 4097, so waiting for
    // more is pointless.
    if (end < 0) {
        // The head alone may not exceed the bound.
        if (buffer.size() >= kMaxRequestBytes) return fail(Parse::TooLarge);
        return Parse::Incomplete;
    }
    const qsizetype headBytes = end + 4;
    if (headBytes > kMaxRequestBytes) return fail(Parse::TooLarge);

    const QByteArray head = buffer.left(end);
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line but the last ends in CR (the last one's CR LF is the terminator).
        const QByteArray& line = lines[i];
        // The split at LF leaves each CR on its line, so a line without one was ended by a bare
        // LF.
        if (i + 1 < lines.size() && !line.endsWith('\r')) return fail(Parse::Malformed);
    }

    auto lineAt = [&lines](qsizetype i) {
        QByteArray l = lines[i];
        if (l.endsWith('\r')) l.chop(1);
        return l;
    };

    // Request line: METHOD SP target SP HTTP/1.x
    const QByteArray requestLine = lineAt(0);
    const QList<QByteArray> parts = requestLine.split(' ');
    // split() keeps empty parts: two spaces in a row give four parts and are refused.
    if (parts.size() != 3) return fail(Parse::Malformed);
    m_method = parts[0];
    const QByteArray target = parts[1];
    m_version = parts[2];
    if (!isToken(m_method)) return fail(Parse::Malformed);
    if (m_version != "HTTP/1.1" && m_version != "HTTP/1.0") return fail(Parse::Malformed);
    if (target.isEmpty() || target[0] != '/') return fail(Parse::Malformed);
    for (char c : target)
        if (!isTargetChar(c)) return fail(Parse::Malformed);
    // The first question mark divides the target: "/a?b=1?c" gives the path "/a" and the query
    // "b=1?c". Neither is percent-decoded.
    const qsizetype q = target.indexOf('?');
    m_path = q < 0 ? target : target.left(q);
    m_query = q < 0 ? QByteArray() : target.mid(q + 1);
    if (target.indexOf('#') >= 0) return fail(Parse::Malformed);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lineAt(i);
        if (line.isEmpty() || line[0] == ' ' || line[0] == '\t') return fail(Parse::Malformed);
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0). The name is not trimmed, so
        // "Host : x" fails the token check on its blank.
        if (colon <= 0) return fail(Parse::Malformed);
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || !isFieldValue(value)) return fail(Parse::Malformed);
        if (m_headers.size() >= kMaxHeaders) return fail(Parse::TooLarge);
        // Headers whose copies would mean different things to different readers.
        if ((name == "host" || name == "content-length" || name == "origin") && hasHeader(name))
            return fail(Parse::Malformed);
        m_headers.append({name, value});
    }
    // A Host header with an empty value counts as present here, because hasHeader() looks at names
    // only.
    if (m_version == "HTTP/1.1" && !hasHeader("host")) return fail(Parse::Malformed);
    if (hasHeader("transfer-encoding")) return fail(Parse::Unsupported);

    qsizetype bodyBytes = 0;
    if (hasHeader("content-length")) {
        const QByteArray text = header("content-length");
        // At most five digits keeps the number far from overflow; 99999 still passes here and is
        // refused by the total below.
        if (text.isEmpty() || text.size() > 5) return fail(Parse::TooLarge);
        // toLongLong() would also take a sign, so "+5" has to be refused before it.
        for (char c : text)
            if (c < '0' || c > '9') return fail(Parse::Malformed);
        bodyBytes = text.toLongLong();
    }
    // A head of 4000 bytes leaves room for a body of 96; a declared 97 is refused before the body
    // has arrived.
    if (headBytes + bodyBytes > kMaxRequestBytes) return fail(Parse::TooLarge);
    // The headers stay filled in this case, but consumedBytes() is 0 until the whole body is
    // there.
    if (buffer.size() < headBytes + bodyBytes) return Parse::Incomplete;
    m_body = buffer.mid(headBytes, bodyBytes);
    // Bytes after this point belong to whatever follows the request, and are left to the caller.
    m_consumed = headBytes + bodyBytes;
    return Parse::Complete;
}

QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& h : m_headers)
        if (h.first == lowerName) return h.second;
    return {};
}

bool HttpRequest::hasHeader(const QByteArray& lowerName) const {
    for (const auto& h : m_headers)
        if (h.first == lowerName) return true;
    return false;
}

// Looks through every header of that name, so a token in a second Connection line is found too.
bool HttpRequest::headerHasToken(const QByteArray& lowerName, const QByteArray& token) const {
    for (const auto& h : m_headers) {
        if (h.first != lowerName) continue;
        for (const QByteArray& part : h.second.split(','))
            if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// The first match wins and names are compared with case. Only the first equals sign divides, so
// "a=b=c" gives "b=c" for "a".
QByteArray HttpRequest::cookie(const QByteArray& name) const {
    for (const auto& h : m_headers) {
        if (h.first != "cookie") continue;
        for (const QByteArray& part : h.second.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0 && pair.left(eq) == name) return pair.mid(eq + 1);
        }
    }
    return {};
}

// "close" wins even beside "keep-alive". Without either, 1.1 stays open and 1.0 closes.
bool HttpRequest::keepAlive() const {
    if (headerHasToken("connection", "close")) return false;
    if (m_version == "HTTP/1.0") return headerHasToken("connection", "keep-alive");
    return true;
}

bool HttpRequest::isWebSocketUpgrade() const {
    return headerHasToken("upgrade", "websocket") && headerHasToken("connection", "upgrade");
}

}  // namespace vex
