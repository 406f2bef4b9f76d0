#include <csignal>
#include <iostream>

#include "tools/ctl/ctl.h"

int main(int argc, char** argv) {
    // A reader of our output that goes away (`vex640ctl send ... | head -1`) must not end the
    // run before every command went out: the write fails quietly instead.
    std::signal(SIGPIPE, SIG_IGN);
    return vex::ctl::runCtl(argc, argv, std::cout, std::cerr);
}
