/*
 * Takes a Scene from the device model, writes it as key and value text, reads it back, and turns
 * it into the command strings that set it again. Comparing, writing, reading and planning each
 * walk kSceneParts and switch on the part, so a new kind of part needs its case in all four and
 * its own lines in captureScene. Outputs, params and mutes are runs of consecutive Parts:
 * subtracting the first Part of a run gives the array index. The bits in Scene::parts decide which
 * fields count, and a field whose bit is clear is ignored. One key table, built on first use,
 * serves writing, reading and planning, so the three agree on every key.
 */
#include "model/scene.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "pages/core/labels.h"

namespace vex::model {
namespace {

const CommandDecoder& decoder() {
    return CommandDecoder::instance();
}

// Names are compared by content, since equal names need not share a pointer. Two nulls are equal,
// and null differs from every text, the empty one included.
bool eq(const char* a, const char* b) {
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 character pass through
// untouched.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The form two names are compared in: a label as typed and as printed meet here.
std::string comparable(std::string_view name) {
    return normalizeLabel(respelt(name));
}

std::string outputKey(int output) {
    return lowerAscii(kOutputNames[output]);
}

// The slider keys of the tables, by the param their value commands set.
struct SliderKeys {
    // Indexed by Param; stays empty for a param that no slider's command sets.
    std::string key[kParamCount];
    SliderKeys() {
        for (const PageDef* page : allPages())
            for (const SliderDef& s : page->sliders) {
                // One command per slider is enough to tell its param, so the one for its lowest
                // position is decoded: min plus offset gives the number as sent. A slider whose
                // command is unknown or is not a Value is passed over. Should two sliders set the
                // same param, the later one's key stays.
                const Entry* e = decoder().find(valueCommand(s.min + s.valueOffset, s.suffix));
                if (e && e->action.op == Op::Value && e->action.a < kParamCount)
                    key[e->action.a] = s.key;
            }
    }
};

const SliderKeys& sliderKeys() {
    static const SliderKeys keys;
    return keys;
}

struct PartKeys {
    // Indexed by Part, with an empty string for a part that no scene holds.
    std::string key[kPartCount];
    // Every key a scene may use, in recall order. readScene uses positions in this list as slots
    // for the values it is given.
    std::vector<std::string> all;
    PartKeys() {
        key[kPartDisplay] = "display";
        // This and the loops for params and channels rely on Part listing them in Output, Param
        // and Channel order. Reordering one enum without the other would put keys on the wrong
        // parts with no compile error.
        for (int o = 0; o < kOutputCount; ++o) key[kPartPreview + o] = outputKey(o);
        key[kPartEnlarge] = "enlarge";
        for (int p = 0; p < kParamCount; ++p) key[kPartHSize + p] = sliderKeys().key[p];
        key[kPartBorder] = "border";
        key[kPartBorderColour] = "border-colour";
        key[kPartResolution] = "resolution";
        key[kPartEffect] = "effect";
        for (int c = 0; c < kChannelCount; ++c)
            key[kPartMuteMain + c] = "mute-" + lowerAscii(kChannelNames[c]);
        // The two extra keys follow directly after their output's own, as in main, main-mode,
        // main-audio, which is also the order sceneValues writes them in.
        for (Part p : kSceneParts) {
            all.push_back(key[p]);
            if (p >= kPartPreview && p <= kPartPip) {
                all.push_back(key[p] + "-mode");
                all.push_back(key[p] + "-audio");
            }
        }
    }
};

// Built on the first call and then left unchanged until the program ends. scenePartKey hands out
// pointers into these strings, so changing the table later could leave callers with dangling ones.
const PartKeys& partKeys() {
    static const PartKeys keys;
    return keys;
}

// The vocabulary's name for a typed one, among the entries of op (their action's name and the
// labels of every button that sends them); null when none.
const char* findName(Op op, std::string_view typed) {
    const std::string want = comparable(typed);
    for (const Entry& e : decoder().entries()) {
        if (e.action.op != op || !e.action.name) continue;
        if (comparable(e.action.name) == want) return e.action.name;
        // A match on a button's label still returns the action's name, not the label. findEntry
        // compares action names, so a scene holding the label instead might find no command at
        // recall.
        for (const std::string& b : e.buttons)
            if (comparable(b) == want) return e.action.name;
    }
    return nullptr;
}

// Returns the decoder's own pointer and never the typed text, so a Scene can keep it after the
// text is gone.
const char* findInput(std::string_view typed) {
    const std::string want = comparable(typed);
    for (const char* in : decoder().inputs())
        if (comparable(in) == want) return in;
    return nullptr;
}

// The names of op's entries, for a message: "PIP, single screen, dual screen".
std::string choices(Op op) {
    // Held as strings so that the search for duplicates compares content. Entries that share an
    // action name are listed once, at the place of the first.
    std::vector<std::string> names;
    for (const Entry& e : decoder().entries())
        if (e.action.op == op && e.action.name &&
            std::find(names.begin(), names.end(), e.action.name) == names.end())
            names.emplace_back(e.action.name);
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string inputChoices() {
    std::string out;
    for (const char* in : decoder().inputs()) out += (out.empty() ? "" : ", ") + std::string(in);
    return out;
}

// -1 unreadable, else 0 or 1.
int onOff(std::string_view value) {
    const std::string v = lowerAscii(value);
    if (v == "on" || v == "1" || v == "yes" || v == "true") return 1;
    if (v == "off" || v == "0" || v == "no" || v == "false") return 0;
    return -1;
}

// from_chars accepts a minus but no plus, so one leading plus is dropped first. The whole text
// must be used up and fit an int: "+50" gives 50, while "50%", "" and "99999999999" are refused.
// After a refusal value may still have been changed, so it counts only when the result is true.
bool readInt(std::string_view text, int& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The entry whose action is the one wanted; the fields that op does not use are not compared.
const Entry* findEntry(const Action& want) {
    for (const Entry& e : decoder().entries()) {
        const Action& a = e.action;
        if (a.op != want.op) continue;
        // Each op is matched on just the fields that tell its entries apart. The callers fill the
        // other fields with zero or null, and comparing those too could miss the right entry.
        switch (want.op) {
            case Op::Switch:
                // All three are needed: output, mode and input together make one switch.
                if (a.a == want.a && a.b == want.b && eq(a.name, want.name)) return &e;
                break;
            case Op::Value:
                if (a.a == want.a && a.value == want.value) return &e;
                break;
            case Op::Mute:
            case Op::SoundOn:
                if (a.a == want.a) return &e;
                break;
            // The op alone settles these two, so the first entry with it will do.
            case Op::BorderOn:
            case Op::BorderOff:
                return &e;
            default:
                if (eq(a.name, want.name)) return &e;
                break;
        }
    }
    // recallPlan takes null as no command for this setting and adds no step.
    return nullptr;
}

}  // namespace

bool isScenePart(Part part) {
    return std::find(std::begin(kSceneParts), std::end(kSceneParts), part) != std::end(kSceneParts);
}

const char* scenePartKey(Part part) {
    return part < kPartCount && isScenePart(part) ? partKeys().key[part].c_str() : "";
}

const std::vector<std::string>& sceneKeys() {
    return partKeys().all;
}

// Counts through kSceneParts and not the raw bits, so a bit for a part no scene holds adds
// nothing.
std::size_t Scene::partCount() const {
    return static_cast<std::size_t>(std::count_if(std::begin(kSceneParts), std::end(kSceneParts),
                                                  [this](Part p) { return has(p); }));
}

bool operator==(const Scene& a, const Scene& b) {
    // After this both scenes hold the same parts, so asking only a for a part below is enough.
    // Fields of parts not held may differ without making the scenes unequal.
    if (a.parts != b.parts) return false;
    for (Part p : kSceneParts) {
        if (!a.has(p)) continue;
        bool same = true;
        switch (p) {
            case kPartDisplay:
                same = eq(a.display, b.display);
                break;
            case kPartPreview:
            case kPartMain:
            case kPartPip: {
                const int o = p - kPartPreview;
                // No mode is compared because a scene stores none; it follows from the two inputs.
                same = eq(a.out[o].video, b.out[o].video) && eq(a.out[o].audio, b.out[o].audio);
                break;
            }
            case kPartEnlarge:
                same = eq(a.enlarge, b.enlarge);
                break;
            case kPartBorder:
                same = a.border == b.border;
                break;
            case kPartBorderColour:
                same = eq(a.borderColour, b.borderColour);
                break;
            case kPartResolution:
                same = eq(a.resolution, b.resolution);
                break;
            case kPartEffect:
                same = eq(a.effect, b.effect);
                break;
            case kPartMuteMain:
            case kPartMuteSource:
            case kPartMuteMic:
                same = a.muted[p - kPartMuteMain] == b.muted[p - kPartMuteMain];
                break;
            // Only the params are left of kSceneParts at this point, and they run from kPartHSize
            // to kPartSpeed: the speed is at index 4. A part of another kind added without its own
            // case would index param wrongly here.
            default:  // the params
                same = a.param[p - kPartHSize] == b.param[p - kPartHSize];
                break;
        }
        if (!same) return false;
    }
    return true;
}

// Takes only what wasSet reports, so the power-on values the model merely assumes never get into a
// scene.
Scene captureScene(const DeviceModel& model) {
    Scene s;
    // For the parts whose value is a name. One marked as set but with a null name is left out as
    // well, so a held part always has a name; sceneValues builds strings from these pointers and
    // could not take a null.
    const auto take = [&](Part p, const char* name, const char*& into) {
        if (!model.wasSet(p) || !name) return;
        into = name;
        s.add(p);
    };
    take(kPartDisplay, model.display, s.display);
    for (int o = 0; o < kOutputCount; ++o) {
        const Part p = static_cast<Part>(kPartPreview + o);
        const OutputState& out = model.out[o];
        // Two switched-off pictures exchanged by the window's swap leave nothing to switch.
        if (!model.wasSet(p) || (!out.video && !out.audio)) continue;
        // The mode of the last switch is not copied, as it tells only about that one switch. The
        // two inputs describe the whole state, and sceneValues and recallPlan work out the modes
        // from them.
        s.out[o] = {out.video, out.audio};
        s.add(p);
    }
    take(kPartEnlarge, model.enlarge, s.enlarge);
    for (int i = 0; i < kParamCount; ++i) {
        const Part p = static_cast<Part>(kPartHSize + i);
        if (!model.wasSet(p)) continue;
        s.param[i] = model.param[i];
        s.add(p);
    }
    if (model.wasSet(kPartBorder)) {
        s.border = model.border;
        s.add(kPartBorder);
    }
    take(kPartBorderColour, model.borderColour, s.borderColour);
    take(kPartResolution, model.resolution, s.resolution);
    take(kPartEffect, model.effect, s.effect);
    for (int c = 0; c < kChannelCount; ++c) {
        const Part p = static_cast<Part>(kPartMuteMain + c);
        if (!model.wasSet(p)) continue;
        s.muted[c] = model.audio[c].muted;
        s.add(p);
    }
    return s;
}

// Parts not held give no key at all, which readScene takes as not in the scene, so a missing part
// stays missing after a round trip.
std::vector<std::pair<std::string, std::string>> sceneValues(const Scene& scene) {
    std::vector<std::pair<std::string, std::string>> v;
    const PartKeys& keys = partKeys();
    for (Part p : kSceneParts) {
        if (!scene.has(p)) continue;
        const std::string& key = keys.key[p];
        switch (p) {
            case kPartDisplay:
                v.emplace_back(key, scene.display);
                break;
            case kPartPreview:
            case kPartMain:
            case kPartPip: {
                const SceneOutput& o = scene.out[p - kPartPreview];
                // The mode comes from which inputs are present: picture only is video, sound only
                // is audio, the same input for both is audiovisual. Two different inputs are
                // written as video with the sound in a key of its own: DVI seen and VGA heard on
                // MAIN give main=DVI, main-mode=video, main-audio=VGA.
                const char* mode = !o.audio               ? kModeNames[kVideo]
                                   : !o.video             ? kModeNames[kAudio]
                                   : eq(o.video, o.audio) ? kModeNames[kAudiovisual]
                                                          : kModeNames[kVideo];
                // One of the two must be non-null when the part is held. captureScene skips an
                // output with neither, and readScene always sets at least one.
                v.emplace_back(key, o.video ? o.video : o.audio);
                v.emplace_back(key + "-mode", mode);
                if (o.video && o.audio && !eq(o.video, o.audio))
                    v.emplace_back(key + "-audio", o.audio);
                break;
            }
            case kPartEnlarge:
                v.emplace_back(key, scene.enlarge);
                break;
            case kPartBorder:
                v.emplace_back(key, scene.border ? "on" : "off");
                break;
            case kPartBorderColour:
                v.emplace_back(key, scene.borderColour);
                break;
            case kPartResolution:
                v.emplace_back(key, scene.resolution);
                break;
            case kPartEffect:
                v.emplace_back(key, scene.effect);
                break;
            case kPartMuteMain:
            case kPartMuteSource:
            case kPartMuteMic:
                // "on" means muted, not that the sound is on.
                v.emplace_back(key, scene.muted[p - kPartMuteMain] ? "on" : "off");
                break;
            default:
                v.emplace_back(key, std::to_string(scene.param[p - kPartHSize]));
                break;
        }
    }
    return v;
}

// Works in two passes: the first files each value under its key, the second visits the parts in
// recall order, so problems come out in that order however the values were arranged. A part gets
// its bit only after everything about it was read, and a part that fails does not stop the others.
SceneReading readScene(std::span<const std::pair<std::string, std::string>> values) {
    SceneReading r;
    const std::vector<std::string>& known = sceneKeys();
    // The first of equal keys counts, as in the file.
    std::vector<const std::string*> value(known.size(), nullptr);
    for (const auto& [key, text] : values) {
        // Lowered for the lookup only; an unknown key is reported as it was typed.
        const std::string k = lowerAscii(key);
        const auto at = std::find(known.begin(), known.end(), k);
        if (at == known.end()) {
            r.unknownKeys.push_back(key);
            continue;
        }
        // The slots point into the caller's strings, which is enough since they are not used after
        // this call.
        auto& slot = value[static_cast<std::size_t>(at - known.begin())];
        if (!slot) slot = &text;
    }
    // Null means the key was not given. An empty text is not null and goes on to be read, so it
    // can be reported as a problem.
    const auto get = [&](const std::string& key) -> const std::string* {
        const auto at = std::find(known.begin(), known.end(), key);
        return at == known.end() ? nullptr : value[static_cast<std::size_t>(at - known.begin())];
    };
    const auto problem = [&](const std::string& key, const std::string& text,
                             const std::string& why) {
        r.problems.push_back(key + "=" + text + ": " + why + "; nothing is sent for it");
    };
    // Sets the field and its bit together or neither. An unknown name is reported with the list of
    // names that op accepts.
    const auto name = [&](Part p, Op op, const char*& into, const char* what) {
        const std::string& key = partKeys().key[p];
        const std::string* text = get(key);
        if (!text) return;
        if (const char* found = findName(op, *text)) {
            into = found;
            r.scene.add(p);
        } else {
            problem(key, *text, std::string("not ") + what + " (" + choices(op) + ")");
        }
    };
    // Writes into only for a readable value; otherwise the default stays there and the bit stays
    // clear.
    const auto flag = [&](Part p, bool& into) {
        const std::string& key = partKeys().key[p];
        const std::string* text = get(key);
        if (!text) return;
        const int v = onOff(*text);
        if (v < 0) return problem(key, *text, "neither on nor off");
        into = v == 1;
        r.scene.add(p);
    };

    for (Part p : kSceneParts) {
        const std::string& key = partKeys().key[p];
        switch (p) {
            case kPartDisplay:
                name(p, Op::Display, r.scene.display, "a display mode");
                break;
            case kPartPreview:
            case kPartMain:
            case kPartPip: {
                const std::string* input = get(key);
                const std::string* mode = get(key + "-mode");
                const std::string* audio = get(key + "-audio");
                // A mode or audio key without its input has nothing to apply to. Each is reported
                // on its own, so both can appear for one output.
                if (!input) {
                    if (mode) problem(key + "-mode", *mode, "there is no " + key + "= to go with");
                    if (audio)
                        problem(key + "-audio", *audio, "there is no " + key + "= to go with");
                    break;
                }
                const char* in = findInput(*input);
                if (!in) {
                    problem(key, *input, "not an input (" + inputChoices() + ")");
                    break;
                }
                // Stands when no mode key is given, so main=DVI alone means picture and sound from
                // DVI.
                int how = kAudiovisual;
                if (mode) {
                    // Drops the default before the search, so that a misspelt mode is reported
                    // instead of passing as audiovisual.
                    how = -1;
                    // Only the typed side is lowered, so this relies on kModeNames being in lower
                    // case.
                    for (int m = 0; m < kModeCount; ++m)
                        if (lowerAscii(*mode) == kModeNames[m]) how = m;
                    if (how < 0) {
                        problem(key + "-mode", *mode, "not audiovisual, video or audio");
                        break;
                    }
                }
                const char* heard = nullptr;
                if (audio) {
                    // A second input for the sound fits only when the first carries the picture
                    // alone. A missing mode counts as audiovisual, so an audio key without
                    // main-mode=video is refused, and the whole output is left out with it.
                    if (how != kVideo) {
                        problem(key + "-audio", *audio, "it goes with " + key + "-mode=video only");
                        break;
                    }
                    heard = findInput(*audio);
                    if (!heard) {
                        problem(key + "-audio", *audio, "not an input (" + inputChoices() + ")");
                        break;
                    }
                }
                SceneOutput& o = r.scene.out[p - kPartPreview];
                // Video mode sets the picture and leaves the sound to the audio key, or null
                // without one; audio mode sets only the sound; audiovisual sets both to the same
                // input. With main-mode=video and main-audio naming the same input as main, the
                // pair equals an audiovisual one and is recalled as a single switch.
                o.video = how == kAudio ? nullptr : in;
                o.audio = how == kVideo ? heard : in;
                r.scene.add(p);
                break;
            }
            case kPartEnlarge:
                name(p, Op::Enlarge, r.scene.enlarge, "a picture to enlarge");
                break;
            case kPartBorder:
                flag(p, r.scene.border);
                break;
            case kPartBorderColour:
                name(p, Op::BorderColour, r.scene.borderColour, "a border colour");
                break;
            case kPartResolution:
                name(p, Op::Resolution, r.scene.resolution, "an output resolution");
                break;
            case kPartEffect:
                name(p, Op::Effect, r.scene.effect, "a transition effect");
                break;
            case kPartMuteMain:
            case kPartMuteSource:
            case kPartMuteMic: {
                // Read into a local first; when it is missing or unreadable this false is stored,
                // but without the bit it is never looked at.
                bool muted = false;
                flag(p, muted);
                r.scene.muted[p - kPartMuteMain] = muted;
                break;
            }
            default: {
                const std::string* text = get(key);
                if (!text) break;
                const int i = p - kPartHSize;
                // The limits are indexed by Param like scene.param, and both ends are allowed:
                // with 1 to 100, the values 1 and 100 pass and 0 and 101 are reported.
                const CommandDecoder::Initial& init = decoder().initials();
                int v = 0;
                if (!readInt(*text, v)) {
                    problem(key, *text, "not a number");
                } else if (v < init.min[i] || v > init.max[i]) {
                    problem(key, *text,
                            "out of range " + std::to_string(init.min[i]) + " to " +
                                std::to_string(init.max[i]));
                } else {
                    r.scene.param[i] = v;
                    r.scene.add(p);
                }
                break;
            }
        }
    }
    return r;
}

// Sends nothing itself. Each held part is described as an Action, and the text of the decoder
// entry with that action becomes the step, so the plan holds only strings the decoder knows.
std::vector<RecallStep> recallPlan(const Scene& scene) {
    std::vector<RecallStep> plan;
    const auto step = [&](Part p, const std::string& key, const Action& want) {
        // A setting without an entry adds no step and is not reported, so the plan can be shorter
        // than the list of held parts. An output with two inputs can add two steps.
        if (const Entry* e = findEntry(want)) plan.push_back({p, key, e->text});
    };
    // The Actions below are built in braces, where an int variable would not narrow to a byte
    // without a cast.
    const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    for (Part p : kSceneParts) {
        if (!scene.has(p)) continue;
        const std::string& key = partKeys().key[p];
        switch (p) {
            case kPartDisplay:
                step(p, key, {Op::Display, 0, 0, 0, scene.display});
                break;
            case kPartPreview:
            case kPartMain:
            case kPartPip: {
                const int o = p - kPartPreview;
                const SceneOutput& out = scene.out[o];
                // The test for a picture comes first because eq also holds for two nulls, which
                // would otherwise ask for a switch to no input.
                if (out.video && eq(out.video, out.audio)) {
                    step(p, key, {Op::Switch, u8(o), kAudiovisual, 0, out.video});
                    break;
                }
                // Picture first, then sound, each under the key it was written with: DVI seen and
                // VGA heard on MAIN give a video switch under main and an audio switch under
                // main-audio. Sound alone goes under main itself, as there is no picture to hold
                // that key.
                if (out.video) step(p, key, {Op::Switch, u8(o), kVideo, 0, out.video});
                if (out.audio)
                    step(p, out.video ? key + "-audio" : key,
                         {Op::Switch, u8(o), kAudio, 0, out.audio});
                break;
            }
            case kPartEnlarge:
                step(p, key, {Op::Enlarge, 0, 0, 0, scene.enlarge});
                break;
            case kPartBorder:
                step(p, key, {scene.border ? Op::BorderOn : Op::BorderOff, 0, 0, 0, nullptr});
                break;
            case kPartBorderColour:
                step(p, key, {Op::BorderColour, 0, 0, 0, scene.borderColour});
                break;
            case kPartResolution:
                step(p, key, {Op::Resolution, 0, 0, 0, scene.resolution});
                break;
            case kPartEffect:
                step(p, key, {Op::Effect, 0, 0, 0, scene.effect});
                break;
            case kPartMuteMain:
            case kPartMuteSource:
            case kPartMuteMic: {
                const int c = p - kPartMuteMain;
                // Both states are sent as commands of their own, so a scene with mute off turns
                // the sound on and does not merely leave it as it was.
                step(p, key, {scene.muted[c] ? Op::Mute : Op::SoundOn, u8(c), 0, 0, nullptr});
                break;
            }
            default: {
                const int i = p - kPartHSize;
                // findEntry wants the exact value, so a number that no entry carries gives no
                // step; it is not moved to the nearest one.
                step(p, key,
                     {Op::Value, u8(i), 0, static_cast<std::int16_t>(scene.param[i]), nullptr});
                break;
            }
        }
    }
    return plan;
}

}  // namespace vex::model
