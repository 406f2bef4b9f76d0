// Helpers for the vex640ctl tests: the device's side of a run (a loopback listener from
// tests/support and the connections a test has looked at), in-process and subprocess runs of
// vex640ctl.
#pragma once

#include <string>
#include <vector>

#include "tests/support/loopbacklistener.h"

namespace ctltest {

// A stand-in device: a LoopbackListener, and how many of its connections the test has taken.
class CapturedDevice {
public:
    std::string portText() const { return m_listener.portText(); }
    // The connections made since the last call, each read to its end, in arrival order. Waits
    // (bounded) for `expected` of them; with 0, only a short grace for one that should not be
    // there.
    std::vector<std::string> collect(std::size_t expected);

private:
    LoopbackListener m_listener;
    std::size_t m_taken = 0;
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

// runCtl in this process; args exclude the program name.
RunResult runInProcess(const std::vector<std::string>& args);
// The vex640ctl binary with cwd as its working folder.
RunResult runBinary(const std::vector<std::string>& args, const std::string& cwd);

// The args for a run against 127.0.0.1:port, quiet, followed by rest.
std::vector<std::string> loopback(const std::string& port, std::vector<std::string> rest,
                                  bool quiet = true);

std::string concat(const std::vector<std::string>& parts);

// Runs the GoogleTest tests from a scratch folder whose option.ini names a loopback port where
// nothing listens, so that no run which reads option.ini can reach another host.
int runTestsInLoopbackHome(int argc, char** argv);

}  // namespace ctltest
