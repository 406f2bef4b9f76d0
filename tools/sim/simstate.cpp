#include "tools/sim/simstate.h"

#include <algorithm>

#include "tools/common/counttext.h"
#include "tools/sim/simtext.h"

namespace vex::sim {

SimState::SimState() {
    const SimDecoder::Initial& init = SimDecoder::instance().initials();
    std::copy(std::begin(init.param), std::end(init.param), std::begin(param));
    display = init.display;
    resolution = init.resolution;
    effect = init.effect;
    borderColour = init.borderColour;
}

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

void SimState::apply(ChunkKind kind, std::string_view, const Decoded& d) {
    if (kind == ChunkKind::Complete) return apply(d);
    ++counters.commands;
    ++counters.malformed;
}

void SimState::perform(const Action& a) {
    static const SimDecoder::Initial& init = SimDecoder::instance().initials();
    const auto clampParam = [&](int p, int v) {
        param[p] = std::clamp(v, init.min[p], init.max[p]);
    };
    switch (a.op) {
        case Op::Switch: {
            OutputState& o = out[a.a];
            if (a.b != kAudio) o.video = a.name;
            if (a.b != kVideo) o.audio = a.name;
            o.how = a.b;
            ++o.switches;
            break;
        }
        case Op::Display:
            display = a.name;
            break;
        case Op::Enlarge:
            enlarge = a.name;
            break;
        case Op::PipSwap:
            // The main picture and the picture in the window change places.
            std::swap(out[kMain].video, out[kPip].video);
            std::swap(out[kMain].audio, out[kPip].audio);
            ++counters.pipSwaps;
            break;
        case Op::PipOpen:
            pipOpen = true;
            break;
        case Op::PipClose:
            pipOpen = false;
            break;
        case Op::Take:
            // The previewed picture goes to MAIN (with the chosen transition effect).
            out[kMain].video = out[kPreview].video;
            out[kMain].audio = out[kPreview].audio;
            out[kMain].how = kTake;
            ++out[kMain].switches;
            ++counters.takes;
            break;
        case Op::Blank:
            blank = true;
            break;
        case Op::Unblank:
            blank = false;
            break;
        case Op::Freeze:
            frozen = true;
            break;
        case Op::Unfreeze:
            frozen = false;
            break;
        case Op::Resolution:
            resolution = a.name;
            break;
        case Op::Effect:
            effect = a.name;
            break;
        case Op::ViewEffect:
            ++counters.viewEffect;
            break;
        case Op::BorderOn:
            border = true;
            break;
        case Op::BorderOff:
            border = false;
            break;
        case Op::BorderColour:
            borderColour = a.name;
            break;
        case Op::Step:
            clampParam(a.a, param[a.a] + a.value);
            break;
        case Op::Value:
            clampParam(a.a, a.value);
            break;
        case Op::VolumeUp:
            audio[a.a].volume = std::min(audio[a.a].volume + 1, kVolumeMax);
            break;
        case Op::VolumeDown:
            audio[a.a].volume = std::max(audio[a.a].volume - 1, 0);
            break;
        case Op::Mute:
            audio[a.a].muted = true;
            break;
        case Op::SoundOn:
            audio[a.a].muted = false;
            break;
        case Op::Osd:
            osdLastKey = a.name;
            if (a.a < kMaxOsdKeys) ++osdCount[a.a];
            ++osdMoves;
            break;
        case Op::Lock:
            buttonLock = true;
            break;
        case Op::Unlock:
            buttonLock = false;
            break;
        case Op::Erase:
            ++counters.eraseMemory;
            break;
        case Op::Status:
            ++counters.statusRequests;
            break;
        case Op::Edid:
            edid = a.name;
            break;
        case Op::Background:
            background = a.name;
            break;
    }
}

void appendStateJson(std::string& out, const SimState& s) {
    JsonWriter w(out);
    w.beginObject();
    w.beginObject("outputs");
    for (int i = 0; i < kOutputCount; ++i) {
        const OutputState& o = s.out[i];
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
    for (std::size_t i = 0; i < keys.size() && i < SimState::kMaxOsdKeys; ++i)
        w.integer(keys[i], s.osdCount[i]);
    w.endObject().endObject();
    w.boolean("buttonLock", s.buttonLock);
    w.stringOrNull("edid", s.edid);
    w.stringOrNull("projectorBackground", s.background);
    const Counters& c = s.counters;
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
