// Fuzzes the web remote's request-head parser with arbitrary bytes. Besides not crashing, it
// holds the parser to the rules the server relies on: a whole request's every prefix is
// incomplete, bytes after a verdict change nothing about it, and nothing is taken past the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "remote/httprequest.h"

using vex::HttpRequest;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameRequest(const HttpRequest& a, const HttpRequest& b) {
    return a.consumedBytes() == b.consumedBytes() && a.method() == b.method() &&
           a.path() == b.path() && a.query() == b.query() && a.version() == b.version() &&
           a.body() == b.body() && a.header("host") == b.header("host") &&
           a.keepAlive() == b.keepAlive() && a.isWebSocketUpgrade() == b.isWebSocketUpgrade();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Twice the bound is enough to reach every verdict.
    if (size > 2 * HttpRequest::kMaxRequestBytes) return 0;
    const QByteArray buffer(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    HttpRequest request;
    const HttpRequest::Parse verdict = request.parse(buffer);

    if (verdict != HttpRequest::Parse::Complete) check(request.consumedBytes() == 0);
    if (verdict == HttpRequest::Parse::Incomplete)
        check(buffer.size() < HttpRequest::kMaxRequestBytes);
    if (verdict == HttpRequest::Parse::Incomplete) return 0;

    // A verdict does not depend on what comes after the request (the next one, or noise).
    HttpRequest longer;
    const HttpRequest::Parse again = longer.parse(buffer + QByteArray("GET / HTTP/1.1\r\n\r\n"));
    check(again == verdict);
    if (verdict != HttpRequest::Parse::Complete) return 0;
    check(sameRequest(request, longer));

    const qsizetype used = request.consumedBytes();
    check(used > 0 && used <= buffer.size() && used <= HttpRequest::kMaxRequestBytes);
    check(request.body().size() <= used);
    // Every prefix of a whole request waits for more; a few positions, each kind of cut.
    const qsizetype cuts[] = {
        0, 1, used / 2, used - 4, used - 2, used - 1, used - request.body().size()};
    for (qsizetype cut : cuts) {
        if (cut < 0 || cut >= used) continue;
        HttpRequest partial;
        check(partial.parse(buffer.left(cut)) == HttpRequest::Parse::Incomplete);
    }
    return 0;
}
