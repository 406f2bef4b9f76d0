/*
 * Turns server events into text or JSON lines, gathers them in one pending string and writes that
 * to the stream. Events enter through onEvent: a Batch flushes, while the others go through
 * append, which stamps a line and words it as a notice or a command, with an early flush once the
 * buffer has grown large. printState adds to the same buffer and flushes at once, so its lines
 * follow those already pending. The buffer has no lock, so calls must not overlap between threads.
 */
#include "tools/sim/simoutput.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "tools/sim/simtext.h"

namespace vex::sim {

std::string timeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    char buf[32];
    // The division cuts rather than rounds, so 999999 microseconds print as .999 and the field
    // stays three digits wide.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

// The chunk kind is judged first, so the decoded part does not count for overlong or truncated
// bytes. A Known status must come with an entry, since it is dereferenced here.
std::string SimOutput::meaning(const Event& e) {
    switch (e.chunk) {
        case ChunkKind::Overlong:
            return "malformed: " + std::to_string(SimParser::kMaxLength) +
                   " bytes without \"!\" (discarded up to the next \"!\")";
        case ChunkKind::Truncated:
            return "malformed: incomplete command at end of connection";
        case ChunkKind::Complete:
            break;
    }
    switch (e.decoded.status) {
        case Status::Known:
            return e.decoded.entry->meaning;
        case Status::Unknown:
            return "unknown command";
        case Status::Malformed:
            return "malformed: not a command string";
    }
    return {};
}

// Opens a line. In JSON mode the object is left open after a comma, so the caller must add a
// member next and close the brace itself.
void SimOutput::stamp() {
    if (m_opt.json) {
        m_pending += "{\"time\":\"" + timeOfDay() + "\",";
    } else {
        m_pending += timeOfDay() + "  ";
    }
}

namespace {

// "client 2 (port 51234)": how the text lines name a connection.
std::string clientName(const ClientId& c) {
    return "client " + std::to_string(c.number) + " (port " + std::to_string(c.port) + ")";
}

// The peer's address without its port: "127.0.0.1", "[::1]".
std::string peerHost(std::string_view peer) {
    // The last colon is the port's, since an IPv6 address has colons of its own. Text without a
    // colon, such as "?", is kept whole.
    const auto colon = peer.rfind(':');
    return std::string(colon == std::string_view::npos ? peer : peer.substr(0, colon));
}

// Writes every byte, or gives up only when nobody can read them (the reader has gone): a full
// pipe is waited for, a signal does not cut the text short, and a descriptor left in
// non-blocking mode by whoever started the simulator is polled.
void writeAll(std::FILE* out, std::string_view bytes) {
    const int fd = fileno(out);
    // A stream with no descriptor behind it, such as a memory stream, can only be written through
    // stdio.
    if (fd < 0) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fflush(out);
        return;
    }
    // Text still held by stdio has to go out first, because write bypasses that buffer and would
    // overtake it.
    std::fflush(out);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            // A write may take only part of the text; the next round goes on from the first byte
            // not taken.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Sleeps without a time limit until the descriptor takes bytes again, instead of
            // spinning on the same error.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace

void SimOutput::onEvent(const Event& e, const SimState& s) {
    if (e.kind == EventKind::Batch) return flush();
    append(e, s);
    if (m_pending.size() >= kFlushAt) flush();
}

// Notices return from inside the switch; a command breaks out of it and is formatted below.
// Notices carry two wordings: a disconnect is "reason (peer)" in JSON but "client 2 (port 51234)
// disconnected: reason" in text.
void SimOutput::append(const Event& e, const SimState& s) {
    // JSON: {"time":..,"event":name,["client":N,]key:json}. Text: "-- text".
    const auto simple = [&](const char* name, const char* key, const std::string& json,
                            const std::string& text) {
        stamp();
        if (m_opt.json) {
            m_pending += "\"event\":\"";
            m_pending += name;
            m_pending += "\",";
            if (e.client.number > 0)
                m_pending += "\"client\":" + std::to_string(e.client.number) + ',';
            appendJsonString(m_pending, key);
            m_pending += ':';
            appendJsonString(m_pending, json);
            if (e.kind == EventKind::Listening || e.kind == EventKind::Refusing) {
                const auto colon = json.rfind(':');
                m_pending += ",\"port\":" + json.substr(colon + 1);
            }
            m_pending += "}\n";
        } else {
            m_pending += "-- " + text + "\n";
        }
    };
    const std::string text(e.text);
    switch (e.kind) {
        case EventKind::Listening:
            return simple("listening", "address", text, "listening on " + text);
        case EventKind::Refusing:
            return simple("refusing", "address", text,
                          "refusing connections on " + text + " (port held, not listening)");
        case EventKind::Connected:
            return simple("connected", "peer", text,
                          clientName(e.client) + " connected from " + peerHost(e.client.peer));
        case EventKind::HungUp:
            return simple("hungup", "peer", text,
                          "hung up on " + clientName(e.client) + " from " +
                              peerHost(e.client.peer) + " (--hangup)");
        case EventKind::Stalling:
            return simple("stalling", "peer", text,
                          "not reading from " + clientName(e.client) + " (--stall)");
        case EventKind::Disconnected:
            return simple("disconnected", "reason", text + " (" + std::string(e.client.peer) + ")",
                          clientName(e.client) + " disconnected: " + text);
        case EventKind::Batch:
            return;
        case EventKind::Command:
            break;
    }
    stamp();
    const std::string meaningText = meaning(e);
    // Overlong and truncated chunks count as Malformed whatever their decoded status says, which
    // also keeps the entry from being read below.
    const Status status = e.chunk == ChunkKind::Complete ? e.decoded.status : Status::Malformed;
    if (m_opt.json) {
        m_pending += "\"event\":\"command\",";
        if (e.client.number > 0) m_pending += "\"client\":" + std::to_string(e.client.number) + ',';
        m_pending += "\"string\":";
        appendJsonString(m_pending, escapeBytes(e.bytes));
        m_pending += ",\"status\":\"";
        m_pending += statusName(status);
        m_pending += "\",\"meaning\":";
        appendJsonString(m_pending, meaningText);
        // Only a known command has an entry to take the page and buttons from; for the others
        // these keys are absent.
        if (status == Status::Known) {
            m_pending += ",\"page\":";
            appendJsonString(m_pending, e.decoded.entry->page);
            m_pending += ",\"buttons\":[";
            bool first = true;
            for (const std::string& b : e.decoded.entry->buttons) {
                if (!first) m_pending += ',';
                first = false;
                appendJsonString(m_pending, b);
            }
            m_pending += ']';
        }
        m_pending += ",\"state\":";
        appendStateJson(m_pending, s);
        m_pending += "}\n";
        return;
    }
    if (e.client.number > 0) m_pending += "client " + std::to_string(e.client.number) + "  ";
    std::string shown = escapeBytes(e.bytes);
    // Short strings are padded to eight columns so the meanings line up. The test is needed
    // because resize would cut a longer one.
    if (shown.size() < 8) shown.resize(8, ' ');
    m_pending += shown + "  " + meaningText + "\n";
    if (m_opt.state) m_pending += stateText(s);
}

// Flushes by itself, so the state appears at once and does not wait for the next Batch event.
void SimOutput::printState(const SimState& s) {
    if (m_opt.json) {
        stamp();
        m_pending += "\"event\":\"state\",\"state\":";
        appendStateJson(m_pending, s);
        m_pending += "}\n";
    } else {
        m_pending += timeOfDay() + "  -- state\n" + stateText(s);
    }
    flush();
}

void SimOutput::flush() {
    // Batch events also come on turns that produced no line; those end here without a write.
    if (m_pending.empty()) return;
    writeAll(m_out, m_pending);
    m_pending.clear();
}

}  // namespace vex::sim
