// Helpers for the vex640ctl tests: a loopback listener that records each connection's bytes,
// in-process and subprocess runs of vex640ctl, and scratch folders.
#pragma once

#include <string>
#include <vector>

namespace ctltest {

// A TCP listener on 127.0.0.1 with a port of the system's choosing. Nothing is accepted until
// Collect, so a run that connected and closed leaves its whole byte stream queued here.
class Listener {
public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    // The connections made so far, each read to its end, in arrival order. Waits (bounded) for
    // expected connections; with 0, only a short grace for one that should not be there.
    std::vector<std::string> Collect(std::size_t expected);

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port on which nothing listens: connecting to it is refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    std::string PortText() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct RunResult {
    int status = -1;
    std::string out, err;
};

// RunCtl in this process; args exclude the program name.
RunResult RunInProcess(const std::vector<std::string>& args);
// The vex640ctl binary with cwd as its working folder.
RunResult RunBinary(const std::vector<std::string>& args, const std::string& cwd);

// A fresh folder under the system's temporary folder, removed with its files at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// The args for a run against 127.0.0.1:port, quiet, followed by rest.
std::vector<std::string> Loopback(const std::string& port, std::vector<std::string> rest,
                                  bool quiet = true);

std::string Concat(const std::vector<std::string>& parts);

// Runs the GoogleTest tests from a scratch folder whose option.ini names a loopback port where
// nothing listens, so that no run which reads option.ini can reach another host.
int RunTestsInLoopbackHome(int argc, char** argv);

}  // namespace ctltest
