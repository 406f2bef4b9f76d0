/*
 * Builds the one-line summary of what was last switched to each output, and the longest such line
 * the tables can give. Both public functions fill an array of texts indexed by Output and pass it
 * with an effect name to the same joiner, so the sample has the layout of the real line. The real
 * line takes its names from the model, the sample takes the longest ones from the decoder.
 */
#include "model/routingline.h"

#include <algorithm>
#include <cstring>

namespace vex::model {
namespace {

constexpr const char* kSeparator = " \u00b7 ";
constexpr Output kOrder[] = {kMain, kPreview, kPip};

std::string outputPart(Output o, const char* input, int how) {
    std::string part = kOutputNames[o];
    part += ' ';
    // Ends the part before the mode is added, so a mode is never shown beside "-".
    if (!input) return part + "-";
    part += input;  // the decoder's names are on one line
    if (how >= 0) part += std::string(" (") + kModeNames[how] + ")";
    return part;
}

std::string line(const std::string (&outputs)[kOutputCount], const std::string& effect) {
    std::string text = "sent: ";
    for (const Output o : kOrder) {
        text += outputs[o];
        text += kSeparator;
    }
    return text + "effect " + effect;
}

const char* longest(const std::vector<const char*>& names) {
    const char* best = "";
    // Lengths are in bytes; on a tie the earlier name stays, and an empty list gives "".
    for (const char* n : names)
        if (std::strlen(n) > std::strlen(best)) best = n;
    return best;
}

}  // namespace

std::string routingLine(const DeviceModel& model) {
    std::string outputs[kOutputCount];
    for (const Output o : kOrder) {
        const OutputState& s = model.out[o];
        // An audio switch leaves the picture: it names what is heard.
        outputs[o] = outputPart(o, s.how == kAudio ? s.audio : s.video, s.how);
    }
    // The model can hold an effect it only assumes from power-on; wasSet keeps that one out of the
    // line.
    const std::string effect =
        model.wasSet(kPartEffect) && model.effect ? std::string(model.effect) : "-";
    return line(outputs, effect);
}

std::string longestRoutingLine() {
    const CommandDecoder& decoder = CommandDecoder::instance();
    const char* input = longest(decoder.inputs());
    std::vector<const char*> modes(std::begin(kModeNames), std::end(kModeNames));
    // The position in modes is the mode number, as the vector copies kModeNames in order. find
    // compares pointers here, which works because longest returns one of the pointers it was
    // given.
    const int how =
        static_cast<int>(std::find(modes.begin(), modes.end(), longest(modes)) - modes.begin());
    std::vector<const char*> effects;
    for (const Entry& e : decoder.entries())
        if (e.action.op == Op::Effect && e.action.name) effects.push_back(e.action.name);
    std::string outputs[kOutputCount];
    for (const Output o : kOrder) outputs[o] = outputPart(o, input, how);
    return line(outputs, longest(effects));
}

}  // namespace vex::model
