// The simulator's window: the outputs as pictures, the audio channels, the transition.
#pragma once

#include <string>

#include "SimOutput.h"
#include "SimServer.h"

namespace vex::sim {

// False when built without Qt.
bool ViewAvailable();
// Serves on a thread and shows the window until it is closed (or the server stops). With a
// snapshot path, the window is saved there as a PNG when it ends.
int RunView(int argc, char** argv, SimServer& server, Printer& printer,
            const std::string& snapshot = {});

}  // namespace vex::sim
