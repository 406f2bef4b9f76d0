/*
 * Turns server events into lines of text or JSON. Events are formatted into one pending string,
 * and a Batch event or a state request writes that string out, so a burst of commands costs a
 * single write. Command lines combine the received bytes, their decoded meaning and the device
 * state passed along with the event; the other events share one short format. Both formats start
 * from the same time stamp, and the output mode is fixed when the printer is constructed.
 */
#include "SimOutput.h"

#include <sys/time.h>

#include <ctime>

#include "SimText.h"

namespace vex::sim {

// Microseconds are cut, not rounded, to milliseconds: 512999 gives ".512". Rounding could produce
// 1000, which would not fit the three digits.
std::string TimeOfDay() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    localtime_r(&tv.tv_sec, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

// The chunk kind is checked before the decoded status, because overlong and truncated chunks were
// never looked up. `entry` is dereferenced for Known alone, the one status that carries it.
std::string Printer::Meaning(const Event& e) {
    switch (e.chunk) {
        case ChunkKind::Overlong:
            return "malformed: " + std::to_string(StreamParser::kMaxLength) +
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

// In JSON mode this leaves an object open after a comma, so the caller must append at least one
// member and then the closing brace.
void Printer::Stamp() {
    if (opt_.json) {
        pending_ += "{\"time\":\"" + TimeOfDay() + "\",";
    } else {
        pending_ += TimeOfDay() + "  ";
    }
}

// Batch is handled first, as it produces no line and needs no time stamp. Connection events return
// from the switch through `simple`; a Command leaves it and is formatted below.
void Printer::OnEvent(const Event& e, const DeviceState& s) {
    if (e.kind == EventKind::Batch) return Flush();
    const auto simple = [&](const char* name, const char* key, const std::string& text) {
        Stamp();
        if (opt_.json) {
            pending_ += "\"event\":\"";
            pending_ += name;
            pending_ += "\",";
            AppendJsonString(pending_, key);
            pending_ += ':';
            AppendJsonString(pending_, text);
            if (e.kind == EventKind::Listening || e.kind == EventKind::Refusing) {
                // Searches from the right because an IPv6 address has colons of its own:
                // "[::1]:8889" yields 8889. The port is written without quotes, as a JSON number.
                const auto colon = text.rfind(':');
                pending_ += ",\"port\":" + text.substr(colon + 1);
            }
            pending_ += "}\n";
        } else {
            pending_ += "-- " + text + "\n";
        }
    };
    switch (e.kind) {
        case EventKind::Listening:
            return simple("listening", "address",
                          opt_.json ? std::string(e.text) : "listening on " + std::string(e.text));
        case EventKind::Refusing:
            return simple("refusing", "address",
                          opt_.json ? std::string(e.text)
                                    : "refusing connections on " + std::string(e.text) +
                                          " (port held, not listening)");
        case EventKind::Connected:
            return simple(
                "connected", "peer",
                opt_.json ? std::string(e.text) : "panel connected from " + std::string(e.text));
        case EventKind::HungUp:
            return simple("hungup", "peer",
                          opt_.json ? std::string(e.text) : "hung up on " + std::string(e.text));
        case EventKind::Stalling:
            return simple("stalling", "peer",
                          opt_.json ? std::string(e.text)
                                    : "not reading from " + std::string(e.text) + " (--stall)");
        case EventKind::Disconnected:
            return simple("disconnected", "reason",
                          opt_.json ? std::string(e.text) : "disconnected: " + std::string(e.text));
        // Already handled at the top; the case keeps the switch complete over the enum.
        case EventKind::Batch:
            return;
        case EventKind::Command:
            break;
    }
    Stamp();
    const std::string meaning = Meaning(e);
    // A chunk that is not Complete counts as malformed whatever its decoded status says, in line
    // with Meaning. It also keeps such chunks out of the Known branch, which dereferences `entry`.
    const Status status = e.chunk == ChunkKind::Complete ? e.decoded.status : Status::Malformed;
    if (opt_.json) {
        pending_ += "\"event\":\"command\",\"string\":";
        // Raw bytes may not be valid in a JSON string, so they are made printable first and then
        // quoted. A script that decodes the JSON sees the same \xNN form as the text output.
        AppendJsonString(pending_, EscapeBytes(e.bytes));
        pending_ += ",\"status\":\"";
        pending_ += StatusName(status);
        pending_ += "\",\"meaning\":";
        AppendJsonString(pending_, meaning);
        if (status == Status::Known) {
            pending_ += ",\"page\":";
            AppendJsonString(pending_, e.decoded.entry->page);
            pending_ += ",\"buttons\":[";
            bool first = true;
            for (const std::string& b : e.decoded.entry->buttons) {
                if (!first) pending_ += ',';
                first = false;
                AppendJsonString(pending_, b);
            }
            pending_ += ']';
        }
        // JSON lines carry the state whether or not `opt_.state` is set. The server applies the
        // command before it sends the event, so this is the state afterwards.
        pending_ += ",\"state\":";
        AppendStateJson(pending_, s);
        pending_ += "}\n";
        return;
    }
    std::string shown = EscapeBytes(e.bytes);
    // Pads short strings so the meanings line up: "02*09!" has 6 characters and gets 2 blanks.
    // Longer strings are not cut.
    if (shown.size() < 8) shown.resize(8, ' ');
    pending_ += shown + "  " + meaning + "\n";
    if (opt_.state) pending_ += StateText(s);
}

// Flushes at once instead of waiting for the next Batch. Events still pending are written first,
// so the order of lines is kept.
void Printer::PrintState(const DeviceState& s) {
    if (opt_.json) {
        Stamp();
        pending_ += "\"event\":\"state\",\"state\":";
        AppendStateJson(pending_, s);
        pending_ += "}\n";
    } else {
        pending_ += TimeOfDay() + "  -- state\n" + StateText(s);
    }
    Flush();
}

// A wake-up that produced no lines writes nothing. The explicit fflush lets a reader on a pipe see
// the lines now, where stdio would otherwise hold them in its buffer.
void Printer::Flush() {
    if (pending_.empty()) return;
    std::fwrite(pending_.data(), 1, pending_.size(), out_);
    std::fflush(out_);
    pending_.clear();
}

}  // namespace vex::sim
