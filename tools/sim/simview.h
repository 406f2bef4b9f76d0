// The simulator's window: the outputs as pictures, the audio channels, the transition.
#pragma once

#include <string>

#include "tools/sim/simoutput.h"
#include "tools/sim/simserver.h"

namespace vex::sim {

// False when built without Qt.
bool viewAvailable();
// Serves on a thread and shows the window until it is closed (or the server stops). With a
// snapshot path, the window is saved there as a PNG when it ends.
int runView(int argc, char** argv, SimServer& server, SimOutput& printer,
            const std::string& snapshot = {});

}  // namespace vex::sim
