// vex640ctl scene: the panel's scenes in ./scenes.ini (beside ./option.ini), listed, shown with
// the strings their recall sends, and recalled with the panel's pause between two strings.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/ctl/ctllink.h"

namespace vex::ctl {

struct SceneArgs {
    std::vector<std::string> words;  // after "scene": list | show NAME | recall NAME
    bool quiet = false;
    double timeoutSeconds = 5;
    std::string optionIni = "./option.ini";
    // The device, resolved only for a recall and only after every other check; false with the
    // reason (then the exit status is 2 and nothing is sent).
    std::function<bool(LinkTarget& target, std::string& error)> resolveTarget;
};

std::string sceneHelp();

// Runs `scene ...`; the exit code of ctl.h.
int runScene(const SceneArgs& args, std::ostream& out, std::ostream& err);

}  // namespace vex::ctl
