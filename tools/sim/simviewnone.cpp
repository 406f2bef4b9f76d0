// Built without Qt: no window.
#include "tools/sim/simview.h"

namespace vex::sim {

bool viewAvailable() {
    return false;
}
int runView(int, char**, SimServer&, SimOutput&, const std::string&) {
    return 2;
}

}  // namespace vex::sim
