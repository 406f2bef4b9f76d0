/*
 * Keeps the state that a series of commands implies. apply() decodes a string through the shared
 * CommandDecoder and hands the stored action to perform(), which updates the matching fields. The
 * constructor takes the starting values from the same decoder, so creating the first model may
 * build the dictionary. Names are kept as pointers to the decoder's strings, not as copies.
 */
#include "model/devicemodel.h"

#include <algorithm>
#include <utility>

namespace vex::model {

DeviceModel::DeviceModel() {
    const CommandDecoder::Initial& init = CommandDecoder::instance().initials();
    std::copy(std::begin(init.param), std::end(init.param), std::begin(param));
    display = init.display;
    resolution = init.resolution;
    effect = init.effect;
    borderColour = init.borderColour;
}

// True means the command is known, even for Erase or Status, which leave the model as it was.
bool DeviceModel::apply(std::string_view command) {
    const Decoded d = CommandDecoder::instance().decode(command);
    if (d.status != Status::Known) return false;
    perform(d.entry->action);
    return true;
}

void DeviceModel::perform(const Action& a) {
    static const CommandDecoder::Initial& init = CommandDecoder::instance().initials();
    // The limits come from the slider tables in the same terms as param, so a step up at the
    // maximum leaves the value there.
    const auto clampParam = [&](int p, int v) {
        param[p] = std::clamp(v, init.min[p], init.max[p]);
    };
    switch (a.op) {
        case Op::Switch: {
            OutputState& o = out[a.a];
            // Audio mode leaves the picture alone and video mode leaves the sound; audiovisual
            // passes both tests and sets both.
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
            // Only the inputs move: how and switches stay with their output.
            std::swap(out[kMain].audio, out[kPip].audio);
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
            // kTake equals kModeCount, one past the switching modes, so a take can be told from a
            // switch.
            out[kMain].how = kTake;
            ++out[kMain].switches;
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
            // A key index of 8 or more has no counter of its own but still counts in osdMoves.
            if (a.a < kMaxOsdKeys) ++osdCount[a.a];
            ++osdMoves;
            break;
        case Op::Lock:
            // Only recorded: apply() goes on performing commands while the lock is set.
            buttonLock = true;
            break;
        case Op::Unlock:
            buttonLock = false;
            break;
        case Op::Edid:
            edid = a.name;
            break;
        case Op::Background:
            background = a.name;
            break;
        case Op::ViewEffect:
        case Op::Erase:
        case Op::Status:
            // Events, not settings: the simulator counts them, the model keeps nothing.
            break;
    }
}

}  // namespace vex::model
