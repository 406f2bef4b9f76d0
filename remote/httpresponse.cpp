/*
 * Builds the text that goes ahead of a reply's body, makes short refusals, and reads embedded
 * files for use as bodies. The head is computed from the reply's fields at the moment of the call,
 * so the body must be final by then.
 */
#include "remote/httpresponse.h"

#include <QResource>
#include <utility>

namespace vex {
namespace {

// The script and style of the pages may be loaded from here only; nothing from elsewhere.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// clang-format off
constexpr std::pair<int, const char*> kReasons[] = {
    {101, "Switching Protocols"},
    {200, "OK"},
    {303, "See Other"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {421, "Misdirected Request"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
};
// clang-format on

}  // namespace

QByteArray HttpResponse::reasonPhrase(int status) {
    for (const auto& [code, text] : kReasons)
        if (code == status) return text;
    // A status missing from the table still gets a valid status line.
    return "Error";
}

QByteArray HttpResponse::head(bool keepAlive) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: " + cache + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    // same-origin, not no-referrer: with no-referrer the login form's POST says "Origin: null".
    out += "Referrer-Policy: same-origin\r\n";
    out += "X-Frame-Options: DENY\r\n";
    out += "Content-Security-Policy: " + QByteArray(kPolicy) + "\r\n";
    // Added as they stand: a line without its CR LF would run into the next header.
    out += headers;
    // Only the argument counts here; the reply's own `close` field is not consulted, so the caller
    // has to work it into keepAlive.
    if (!keepAlive) out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

HttpResponse HttpResponse::refusal(int status) {
    HttpResponse r;
    r.status = status;
    r.body = reasonPhrase(status) + "\n";
    if (status == 503) r.headers = "Retry-After: 5\r\n";
    r.close = true;
    return r;
}

QByteArray resourceBytes(const QString& path) {
    QResource resource(path);
    if (!resource.isValid()) return {};
    // fromRawData() neither copies nor owns the bytes, so the array is good only while the
    // resource stays registered.
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       static_cast<qsizetype>(resource.size()));
    return resource.uncompressedData();
}

}  // namespace vex
