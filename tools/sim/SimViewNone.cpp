// Built without Qt: no window.
#include "SimView.h"

namespace vex::sim {

bool ViewAvailable() {
    return false;
}
int RunView(int, char**, SimServer&, Printer&, const std::string&) {
    return 2;
}

}  // namespace vex::sim
