/*
 * Keeps a picture of the device's state by replaying command strings on it. The constructor loads
 * the starting values from the decoder's tables; apply then decodes a string and hands its action
 * to perform, which changes the fields. Most cases also set a bit in setParts, which tells values
 * a command has set from those still at their start.
 */
#include "model/devicemodel.h"

#include <algorithm>
#include <utility>

namespace vex::model {

// Leaves setParts alone, so the starting values do not count as set by a command.
DeviceModel::DeviceModel() {
    const CommandDecoder::Initial& init = CommandDecoder::instance().initials();
    std::copy(std::begin(init.param), std::end(init.param), std::begin(param));
    display = init.display;
    resolution = init.resolution;
    effect = init.effect;
    borderColour = init.borderColour;
}

bool DeviceModel::apply(std::string_view command) {
    const Decoded d = CommandDecoder::instance().decode(command);
    // The entry exists for Known only, so this test must come before it is used. Unknown and
    // malformed strings leave the model unchanged.
    if (d.status != Status::Known) return false;
    perform(d.entry->action);
    return true;
}

// Uses a.a as an array index without a range check, so the action must carry an index that fits
// its op, as the decoder's entries do.
void DeviceModel::perform(const Action& a) {
    static const CommandDecoder::Initial& init = CommandDecoder::instance().initials();
    const auto mark = [this](Part p) { setParts |= 1u << p; };
    // Holds a parameter within its table limits: with a maximum of 100, a step of +1 at 100 stays
    // at 100.
    const auto clampParam = [&](int p, int v) {
        param[p] = std::clamp(v, init.min[p], init.max[p]);
    };
    switch (a.op) {
        case Op::Switch: {
            OutputState& o = out[a.a];
            // Audiovisual passes both tests and moves picture and sound; video leaves the sound
            // where it was, and audio leaves the picture.
            if (a.b != kAudio) o.video = a.name;
            if (a.b != kVideo) o.audio = a.name;
            o.how = a.b;
            ++o.switches;
            // Needs the output parts to be consecutive and in Output order: MAIN is 1, so its part
            // is kPartPreview + 1.
            mark(static_cast<Part>(kPartPreview + a.a));
            break;
        }
        case Op::Display:
            display = a.name;
            mark(kPartDisplay);
            break;
        case Op::Enlarge:
            enlarge = a.name;
            mark(kPartEnlarge);
            break;
        case Op::PipSwap:
            // The main picture and the picture in the window change places.
            std::swap(out[kMain].video, out[kPip].video);
            // Only the inputs trade places; how and switches stay with their output.
            std::swap(out[kMain].audio, out[kPip].audio);
            mark(kPartMain);
            mark(kPartPip);
            break;
        case Op::PipOpen:
            pipOpen = true;
            mark(kPartPipOpen);
            break;
        case Op::PipClose:
            pipOpen = false;
            mark(kPartPipOpen);
            break;
        case Op::Take:
            // The previewed picture goes to MAIN (with the chosen transition effect).
            out[kMain].video = out[kPreview].video;
            out[kMain].audio = out[kPreview].audio;
            // kTake equals kModeCount (3), one past the real modes, and picks "take" in
            // kModeNames.
            out[kMain].how = kTake;
            ++out[kMain].switches;
            mark(kPartMain);
            break;
        case Op::Blank:
            blank = true;
            mark(kPartBlank);
            break;
        case Op::Unblank:
            blank = false;
            mark(kPartBlank);
            break;
        case Op::Freeze:
            frozen = true;
            mark(kPartFreeze);
            break;
        case Op::Unfreeze:
            frozen = false;
            mark(kPartFreeze);
            break;
        case Op::Resolution:
            resolution = a.name;
            mark(kPartResolution);
            break;
        case Op::Effect:
            effect = a.name;
            mark(kPartEffect);
            break;
        case Op::BorderOn:
            border = true;
            mark(kPartBorder);
            break;
        case Op::BorderOff:
            border = false;
            mark(kPartBorder);
            break;
        case Op::BorderColour:
            borderColour = a.name;
            mark(kPartBorderColour);
            break;
        case Op::Step:
            // Step is relative to the current value, whereas Value below replaces it; both are
            // clamped.
            clampParam(a.a, param[a.a] + a.value);
            mark(static_cast<Part>(kPartHSize + a.a));
            break;
        case Op::Value:
            clampParam(a.a, a.value);
            mark(static_cast<Part>(kPartHSize + a.a));
            break;
        case Op::VolumeUp:
            // Volume stops at its limits, leaves muted as it is and marks no part.
            audio[a.a].volume = std::min(audio[a.a].volume + 1, kVolumeMax);
            break;
        case Op::VolumeDown:
            audio[a.a].volume = std::max(audio[a.a].volume - 1, 0);
            break;
        case Op::Mute:
            audio[a.a].muted = true;
            mark(static_cast<Part>(kPartMuteMain + a.a));
            break;
        case Op::SoundOn:
            audio[a.a].muted = false;
            mark(static_cast<Part>(kPartMuteMain + a.a));
            break;
        case Op::Osd:
            osdLastKey = a.name;
            // A key index beyond the array gets no count of its own, but still shows in osdLastKey
            // and osdMoves.
            if (a.a < kMaxOsdKeys) ++osdCount[a.a];
            ++osdMoves;
            break;
        case Op::Lock:
            buttonLock = true;
            mark(kPartLock);
            break;
        case Op::Unlock:
            buttonLock = false;
            mark(kPartLock);
            break;
        case Op::Edid:
            edid = a.name;
            mark(kPartEdid);
            break;
        case Op::Background:
            background = a.name;
            mark(kPartBackground);
            break;
        case Op::ViewEffect:
        case Op::Erase:
        case Op::Status:
            // Events, not settings: the simulator counts them, the model keeps nothing.
            break;
    }
}

}  // namespace vex::model
