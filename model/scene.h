// A scene: the absolute settings this panel has set, kept under a name (settings/scenestore.h)
// and sent again with one press. It holds each output's inputs, the display mode, the PIP
// window's size and position, its border and border colour, the enlarged picture, the output
// resolution, the transition effect and speed, and each audio channel's mute; volumes move by
// steps on the device, not to values, so a scene leaves them out, and so it does the window's
// open/close, blank and freeze, the lock, EDID and background. A part the panel has not set since
// it started (DeviceModel::wasSet) is not in a scene taken from it.
//
// In scenes.ini a scene is one section, a key per part (sceneKeys(), in recall order):
//   display=PIP                        the display mode, as its button is labelled
//   preview=CV 1, main=DVI, pip=VGA    an output's input
//   main-mode=audiovisual              what that input carries: audiovisual (the default), video
//                                      or audio
//   main-audio=VGA                     with main-mode=video only: the input heard, when it is
//                                      another than the one seen
//   enlarge=PIP to enlarge
//   pip-h-size=50 pip-v-size=50 pip-h-pos=20 pip-v-pos=80   slider values as sent on the wire
//   border=on|off   border-colour=white|grey|black
//   resolution=1920×1080   effect=Fade-in Fade-out   speed=30
//   mute-main=on|off   mute-source=on|off   mute-mic=on|off
// Names are the buttons' labels, read as the tools read them (any case, "x" for "×", a two-line
// label on one line, the misspelt labels also spelt right); on/off also read as 1/0, yes/no,
// true/false. Keys match without regard to case. A key the scene does not know is kept in the
// file and reported; a part whose value cannot be read is reported and not recalled.
//
// Recall sends, for each part the scene holds, the string the page would send for it, found in
// the decoder's vocabulary by its action: first the selection of the display mode, then the
// switches (PREVIEW, MAIN, PIP; an output whose picture and sound come from two inputs takes a
// video then an audio switch), then the rest in sceneKeys() order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/devicemodel.h"

namespace vex::model {

// The parts a scene can hold, in recall order.
inline constexpr Part kSceneParts[] = {
    kPartDisplay, kPartPreview, kPartMain,     kPartPip,        kPartEnlarge,      kPartHSize,
    kPartVSize,   kPartHPos,    kPartVPos,     kPartBorder,     kPartBorderColour, kPartResolution,
    kPartEffect,  kPartSpeed,   kPartMuteMain, kPartMuteSource, kPartMuteMic,
};

bool isScenePart(Part part);
// The part's key in scenes.ini ("display", "main", "pip-h-size", "mute-mic"); "" for a part no
// scene holds.
const char* scenePartKey(Part part);
// Every key a scene writes, in recall order: the parts' keys and the outputs' "-mode" and
// "-audio" keys.
const std::vector<std::string>& sceneKeys();

struct SceneOutput {
    const char* video = nullptr;  // input seen; null: not switched
    const char* audio = nullptr;  // input heard
};

// Names point into the decoder's vocabulary (they live as long as the program).
struct Scene {
    std::uint32_t parts = 0;  // bit Part set for each part held
    const char* display = nullptr;
    SceneOutput out[kOutputCount];
    const char* enlarge = nullptr;
    int param[kParamCount] = {};  // value terms, as on the wire
    bool border = true;
    const char* borderColour = nullptr;
    const char* resolution = nullptr;
    const char* effect = nullptr;
    bool muted[kChannelCount] = {};

    bool has(Part part) const { return (parts >> part) & 1u; }
    void add(Part part) { parts |= 1u << part; }
    std::size_t partCount() const;
};

// The same parts held, each with the same value.
bool operator==(const Scene& a, const Scene& b);

// The scene parts the model was told since it started, with their values.
Scene captureScene(const DeviceModel& model);

// The scene as keys and values for scenes.ini, in sceneKeys() order.
std::vector<std::pair<std::string, std::string>> sceneValues(const Scene& scene);

// A scene read from its keys: the parts that could be read, one sentence for each that could not
// ("pip-h-size=150: out of range 1 to 100; nothing is sent for it"), and the keys no scene knows.
struct SceneReading {
    Scene scene;
    std::vector<std::string> problems;
    std::vector<std::string> unknownKeys;
};
SceneReading readScene(std::span<const std::pair<std::string, std::string>> values);

// One string of a recall and the scene key it stands for ("main", "main-audio").
struct RecallStep {
    Part part;
    std::string key;
    std::string text;
};

// The strings a recall sends, in recall order.
std::vector<RecallStep> recallPlan(const Scene& scene);

}  // namespace vex::model
