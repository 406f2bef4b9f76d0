/*
 * Counts what a simulated device receives and turns its state into JSON or readable text. A
 * decoded chunk enters through apply, which counts it under one outcome and hands a known command
 * to perform; perform updates the DeviceModel base and then the event counters. The report
 * functions only read the state. A null name pointer or a negative `how` means that nothing is
 * set, so each is tested before it is used as text or as an index.
 */
#include "tools/sim/simstate.h"

#include <algorithm>

#include "tools/common/counttext.h"
#include "tools/sim/simtext.h"

namespace vex::sim {

// Raises commands and exactly one of known, unknown and malformed, so commands stays their sum; a
// new Status value needs its own case to keep that true. d.entry is read only for Known.
void SimState::apply(const Decoded& d) {
    ++counters.commands;
    switch (d.status) {
        case Status::Known:
            ++counters.known;
            perform(d.entry->action);
            break;
        case Status::Unknown:
            ++counters.unknown;
            break;
        case Status::Malformed:
            ++counters.malformed;
            break;
    }
}

// A chunk that is not Complete counts as malformed whatever d says, and is not performed. A
// complete one is counted by the other overload, so the early return keeps it from being counted
// twice.
void SimState::apply(ChunkKind kind, std::string_view, const Decoded& d) {
    if (kind == ChunkKind::Complete) return apply(d);
    ++counters.commands;
    ++counters.malformed;
}

// The qualified call runs the base version; without DeviceModel:: the function would call itself
// without end. An op with no counter ends in default, after the model has already taken it.
// Calling this directly raises event counters but not commands.
void SimState::perform(const Action& a) {
    DeviceModel::perform(a);
    switch (a.op) {
        case Op::Take:
            ++counters.takes;
            break;
        case Op::PipSwap:
            ++counters.pipSwaps;
            break;
        case Op::ViewEffect:
            ++counters.viewEffect;
            break;
        case Op::Erase:
            ++counters.eraseMemory;
            break;
        case Op::Status:
            ++counters.statusRequests;
            break;
        default:
            break;
    }
}

void appendStateJson(std::string& out, const SimState& s) {
    // The writer appends to out without clearing it, so text already there stays in front. It does
    // not check nesting: each beginObject needs its endObject.
    JsonWriter w(out);
    w.beginObject();
    w.beginObject("outputs");
    for (int i = 0; i < kOutputCount; ++i) {
        const OutputState& o = s.out[i];
        // A negative how has no mode name, so it is tested before it is used as an index.
        w.beginObject(kOutputNames[i])
            .stringOrNull("video", o.video)
            .stringOrNull("audio", o.audio)
            .stringOrNull("switched", o.how < 0 ? nullptr : kModeNames[o.how])
            .integer("switches", o.switches)
            .endObject();
    }
    w.endObject();
    w.stringOrNull("display", s.display);
    w.beginObject("pip")
        .boolean("open", s.pipOpen)
        .integer("hsize", s.param[kHSize])
        .integer("vsize", s.param[kVSize])
        .integer("hpos", s.param[kHPos])
        .integer("vpos", s.param[kVPos])
        .boolean("border", s.border)
        .stringOrNull("borderColour", s.borderColour)
        .stringOrNull("enlarge", s.enlarge)
        .endObject();
    w.boolean("frozen", s.frozen).boolean("blank", s.blank);
    w.stringOrNull("resolution", s.resolution);
    w.beginObject("transition")
        .stringOrNull("effect", s.effect)
        .integer("speed", s.param[kSpeed])
        .integer("viewEffect", s.counters.viewEffect)
        .endObject();
    w.beginObject("audio");
    for (int i = 0; i < kChannelCount; ++i)
        w.beginObject(kChannelNames[i])
            .integer("volume", s.audio[i].volume)
            .boolean("muted", s.audio[i].muted)
            .endObject();
    w.endObject();
    w.beginObject("osd").stringOrNull("lastKey", s.osdLastKey).integer("moves", s.osdMoves);
    w.beginObject("counts");
    const auto& keys = SimDecoder::instance().osdKeys();
    // The second bound keeps the index below kMaxOsdKeys should the decoder list more keys than
    // that; the extra keys are left out.
    for (std::size_t i = 0; i < keys.size() && i < SimState::kMaxOsdKeys; ++i)
        w.integer(keys[i], s.osdCount[i]);
    w.endObject().endObject();
    w.boolean("buttonLock", s.buttonLock);
    w.stringOrNull("edid", s.edid);
    w.stringOrNull("projectorBackground", s.background);
    const Counters& c = s.counters;
    // The 64-bit counters are unsigned while integer takes a signed value, hence the casts; the
    // 32-bit ones fit as they are.
    w.beginObject("counters")
        .integer("commands", static_cast<std::int64_t>(c.commands))
        .integer("known", static_cast<std::int64_t>(c.known))
        .integer("unknown", static_cast<std::int64_t>(c.unknown))
        .integer("malformed", static_cast<std::int64_t>(c.malformed))
        .integer("discardedBytes", static_cast<std::int64_t>(c.discardedBytes))
        .integer("connections", static_cast<std::int64_t>(c.connections))
        .integer("takes", c.takes)
        .integer("pipSwaps", c.pipSwaps)
        .integer("eraseMemory", c.eraseMemory)
        .integer("statusRequests", c.statusRequests)
        .endObject();
    w.endObject();
}

std::string stateJson(const SimState& s) {
    std::string out;
    out.reserve(1200);
    appendStateJson(out, s);
    return out;
}

namespace {
std::string nameOrDash(const char* s) {
    return s ? s : "-";
}

std::string outputText(const OutputState& o) {
    // With neither source set the mode is dropped too, even if how is 0 or more. One source alone
    // takes the long form: video A with no audio gives "video A, audio -".
    if (!o.video && !o.audio) return "-";
    std::string t;
    if (o.video == o.audio) {
        t = nameOrDash(o.video);
    } else {
        t = "video " + nameOrDash(o.video) + ", audio " + nameOrDash(o.audio);
    }
    if (o.how >= 0) t += std::string(" (") + kModeNames[o.how] + ")";
    return t;
}
}  // namespace

std::string stateText(const SimState& s) {
    std::string t;
    t += "  outputs:";
    for (int i = 0; i < kOutputCount; ++i)
        t += std::string(i ? ";  " : "  ") + kOutputNames[i] + " " + outputText(s.out[i]);
    // A border that is on shows its colour, or "-" when no colour is set; "off" appears only when
    // the border itself is off.
    t += "\n  display " + nameOrDash(s.display) + ", PIP window " +
         (s.pipOpen ? "open" : "closed") + " size " + std::to_string(s.param[kHSize]) + "x" +
         std::to_string(s.param[kVSize]) + " at " + std::to_string(s.param[kHPos]) + "," +
         std::to_string(s.param[kVPos]) + ", border " +
         (s.border ? nameOrDash(s.borderColour) : std::string("off")) + ", enlarge " +
         nameOrDash(s.enlarge) + (s.frozen ? ", frozen" : "") + (s.blank ? ", blank" : "") + "\n";
    t += "  resolution " + nameOrDash(s.resolution) + ", effect " + nameOrDash(s.effect) +
         ", speed " + std::to_string(s.param[kSpeed]) + "\n";
    t += "  audio:";
    for (int i = 0; i < kChannelCount; ++i)
        t += std::string(i ? ", " : " ") + kChannelNames[i] + " " +
             std::to_string(s.audio[i].volume) + (s.audio[i].muted ? " muted" : "");
    t += ";  OSD last key " + nameOrDash(s.osdLastKey) + " (" +
         countText(s.osdMoves, "key", "keys") + "); buttons " +
         (s.buttonLock ? "locked" : "unlocked") + ", EDID " + nameOrDash(s.edid) +
         ", projector background " + nameOrDash(s.background) + "\n";
    const Counters& c = s.counters;
    t += "  counters: " + countText(c.commands, "command", "commands") + " (" +
         std::to_string(c.known) + " known, " + std::to_string(c.unknown) + " unknown, " +
         std::to_string(c.malformed) + " malformed), " +
         countText(c.connections, "connection", "connections") + ", " +
         countText(c.takes, "take", "takes") + ", " +
         countText(c.pipSwaps, "PIP switch", "PIP switches") + ", " +
         std::to_string(c.eraseMemory) + " erase memory, " +
         countText(c.statusRequests, "status request", "status requests") + "\n";
    return t;
}

}  // namespace vex::sim
