/*
 * Applies decoded commands to the simulated device's state and renders that state as JSON or as
 * readable text. Apply counts each command and, when it is known, passes its action to Perform,
 * which changes the fields. A name that is not set is a null pointer, which the JSON shows as null
 * and the text as a dash. Both renderers only read the state, so they can run after any command.
 */
#include "SimState.h"

#include <algorithm>

#include "SimText.h"

namespace vex::sim {

// Takes the starting values from the vocabulary, so the tables there decide how the device wakes
// up. Fields not assigned here, such as the outputs and the volumes, keep their member defaults.
DeviceState::DeviceState() {
    const Vocabulary::Initial& init = Vocabulary::Get().Initials();
    std::copy(std::begin(init.param), std::end(init.param), std::begin(param));
    display = init.display;
    resolution = init.resolution;
    effect = init.effect;
    borderColour = init.borderColour;
}

void DeviceState::Apply(const Decoded& d) {
    // Counted before the switch, so for the three statuses below commands stays the sum of known,
    // unknown and malformed.
    ++counters.commands;
    switch (d.status) {
        case Status::Known:
            ++counters.known;
            // Only a Known result may follow entry; a Malformed one can carry a null entry, as the
            // default in Event does.
            Perform(d.entry->action);
            break;
        case Status::Unknown:
            ++counters.unknown;
            break;
        case Status::Malformed:
            ++counters.malformed;
            break;
    }
}

void DeviceState::Apply(ChunkKind kind, std::string_view, const Decoded& d) {
    // A chunk that is not complete counts as malformed whatever d says and changes nothing else in
    // the state. Complete chunks go to the other overload, which does its own counting, so no
    // command is counted twice.
    if (kind == ChunkKind::Complete) return Apply(d);
    ++counters.commands;
    ++counters.malformed;
}

void DeviceState::Perform(const Action& a) {
    static const Vocabulary::Initial& init = Vocabulary::Get().Initials();
    // Keeps a parameter within its vocabulary range, so bad or repeated commands cannot push it
    // out. With a maximum of 100, a value of 98 and a step of 5, the sum 103 is stored as 100.
    const auto clampParam = [&](int p, int v) {
        param[p] = std::clamp(v, init.min[p], init.max[p]);
    };
    switch (a.op) {
        // a.a picks the output and a.b the mode. kAudio leaves the video alone, kVideo leaves the
        // audio alone, and another mode sets both to the same name. The switch counts once even
        // when both change.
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
            // Only the names are exchanged. how and switches stay with their output, so after a
            // swap they still describe its last switch or take, not the picture it now shows.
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
            // A take copies, so PREVIEW keeps its own picture and sound. It also counts as a
            // switch of MAIN, while takes counts it separately. With an empty PREVIEW, MAIN
            // becomes empty too.
            out[kMain].how = kTake;
            ++out[kMain].switches;
            ++counters.takes;
            break;
        // Blank and freeze are plain flags. The outputs keep their names and still follow switches
        // meanwhile, so clearing the flag needs no restoring.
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
        // A step is relative to the current value and Value below is absolute; both end in the
        // same clamp.
        case Op::Step:
            clampParam(a.a, param[a.a] + a.value);
            break;
        case Op::Value:
            clampParam(a.a, a.value);
            break;
        // Volume moves by one and stops at 0 and kVolumeMax. It is independent of muted, so
        // changing the volume does not bring the sound back.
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
            // The per-key array has kMaxOsdKeys slots. A key past its end is still remembered as
            // the last key and still adds to osdMoves, so that total can exceed the sum of the
            // slots.
            if (a.a < kMaxOsdKeys) ++osdCount[a.a];
            ++osdMoves;
            break;
        case Op::Lock:
            buttonLock = true;
            break;
        case Op::Unlock:
            buttonLock = false;
            break;
        // Erase and the status request below are only counted; the rest of the state stays as it
        // was.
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

// Appends one JSON object to whatever out already holds, without a line break, so a caller can
// embed it in a longer line.
void AppendStateJson(std::string& out, const DeviceState& s) {
    JsonWriter w(out);
    w.BeginObject();
    w.BeginObject("outputs");
    for (int i = 0; i < kOutputCount; ++i) {
        // A negative how means there is no mode to name, and it must not index kModeNames, so
        // "switched" becomes null.
        const OutputState& o = s.out[i];
        w.BeginObject(kOutputNames[i])
            .StringOrNull("video", o.video)
            .StringOrNull("audio", o.audio)
            .StringOrNull("switched", o.how < 0 ? nullptr : kModeNames[o.how])
            .Int("switches", o.switches)
            .EndObject();
    }
    w.EndObject();
    w.StringOrNull("display", s.display);
    w.BeginObject("pip")
        .Bool("open", s.pipOpen)
        .Int("hsize", s.param[kHSize])
        .Int("vsize", s.param[kVSize])
        .Int("hpos", s.param[kHPos])
        .Int("vpos", s.param[kVPos])
        .Bool("border", s.border)
        .StringOrNull("borderColour", s.borderColour)
        .StringOrNull("enlarge", s.enlarge)
        .EndObject();
    w.Bool("frozen", s.frozen).Bool("blank", s.blank);
    w.StringOrNull("resolution", s.resolution);
    w.BeginObject("transition")
        .StringOrNull("effect", s.effect)
        .Int("speed", s.param[kSpeed])
        .Int("viewEffect", s.counters.viewEffect)
        .EndObject();
    w.BeginObject("audio");
    for (int i = 0; i < kChannelCount; ++i)
        w.BeginObject(kChannelNames[i])
            .Int("volume", s.audio[i].volume)
            .Bool("muted", s.audio[i].muted)
            .EndObject();
    w.EndObject();
    // The "osd" object is left open here so that "counts" nests inside it; the two EndObject calls
    // after the loop close first "counts", then "osd".
    w.BeginObject("osd").StringOrNull("lastKey", s.osdLastKey).Int("moves", s.osdMoves);
    w.BeginObject("counts");
    const auto& keys = Vocabulary::Get().OsdKeys();
    // Slot i belongs to key i of the vocabulary, the same index Perform uses. The second bound
    // stops the loop at the array's end when there are more keys than slots.
    for (std::size_t i = 0; i < keys.size() && i < DeviceState::kMaxOsdKeys; ++i)
        w.Int(keys[i], s.osdCount[i]);
    w.EndObject().EndObject();
    w.Bool("buttonLock", s.buttonLock);
    w.StringOrNull("edid", s.edid);
    w.StringOrNull("projectorBackground", s.background);
    const Counters& c = s.counters;
    w.BeginObject("counters")
        .Int("commands", static_cast<std::int64_t>(c.commands))
        .Int("known", static_cast<std::int64_t>(c.known))
        .Int("unknown", static_cast<std::int64_t>(c.unknown))
        .Int("malformed", static_cast<std::int64_t>(c.malformed))
        .Int("discardedBytes", static_cast<std::int64_t>(c.discardedBytes))
        .Int("connections", static_cast<std::int64_t>(c.connections))
        .Int("takes", c.takes)
        .Int("pipSwaps", c.pipSwaps)
        .Int("eraseMemory", c.eraseMemory)
        .Int("statusRequests", c.statusRequests)
        .EndObject();
    w.EndObject();
}

std::string StateJson(const DeviceState& s) {
    std::string out;
    // Only a size hint to save reallocations; a longer result still fits.
    out.reserve(1200);
    AppendStateJson(out, s);
    return out;
}

namespace {
std::string Name(const char* s) {
    return s ? s : "-";
}

std::string OutputText(const OutputState& o) {
    // With no names the mode is dropped as well: after a take from an empty PREVIEW, how is kTake
    // but the text is just a dash.
    if (!o.video && !o.audio) return "-";
    std::string t;
    // This compares pointers, not characters. A switch of both stores one pointer twice, so the
    // name is printed once; video A with audio B prints as "video A, audio B" and then the mode.
    if (o.video == o.audio) {
        t = Name(o.video);
    } else {
        t = "video " + Name(o.video) + ", audio " + Name(o.audio);
    }
    if (o.how >= 0) t += std::string(" (") + kModeNames[o.how] + ")";
    return t;
}
}  // namespace

// Builds indented lines, each ending in a line break. Discarded bytes, view effect counts,
// switches per output and counts per OSD key appear only in the JSON.
std::string StateText(const DeviceState& s) {
    std::string t;
    t += "  outputs:";
    for (int i = 0; i < kOutputCount; ++i)
        t += std::string(i ? ";  " : "  ") + kOutputNames[i] + " " + OutputText(s.out[i]);
    // The border colour is shown only while the border is on, though the state keeps it while off.
    t += "\n  display " + Name(s.display) + ", PIP window " + (s.pipOpen ? "open" : "closed") +
         " size " + std::to_string(s.param[kHSize]) + "x" + std::to_string(s.param[kVSize]) +
         " at " + std::to_string(s.param[kHPos]) + "," + std::to_string(s.param[kVPos]) +
         ", border " + (s.border ? Name(s.borderColour) : std::string("off")) + ", enlarge " +
         Name(s.enlarge) + (s.frozen ? ", frozen" : "") + (s.blank ? ", blank" : "") + "\n";
    t += "  resolution " + Name(s.resolution) + ", effect " + Name(s.effect) + ", speed " +
         std::to_string(s.param[kSpeed]) + "\n";
    t += "  audio:";
    for (int i = 0; i < kChannelCount; ++i)
        t += std::string(i ? ", " : " ") + kChannelNames[i] + " " +
             std::to_string(s.audio[i].volume) + (s.audio[i].muted ? " muted" : "");
    t += ";  OSD last key " + Name(s.osdLastKey) + " (" + std::to_string(s.osdMoves) +
         " keys); buttons " + (s.buttonLock ? "locked" : "unlocked") + ", EDID " + Name(s.edid) +
         ", projector background " + Name(s.background) + "\n";
    const Counters& c = s.counters;
    t += "  counters: " + std::to_string(c.commands) + " commands (" + std::to_string(c.known) +
         " known, " + std::to_string(c.unknown) + " unknown, " + std::to_string(c.malformed) +
         " malformed), " + std::to_string(c.connections) + " connections, " +
         std::to_string(c.takes) + " takes, " + std::to_string(c.pipSwaps) + " PIP switches, " +
         std::to_string(c.eraseMemory) + " erase memory, " + std::to_string(c.statusRequests) +
         " status requests\n";
    return t;
}

}  // namespace vex::sim
