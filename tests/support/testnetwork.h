// What scripts/netns-run provides: a private network namespace (name look-ups may run there)
// and a test host that never answers (for time-outs). Qt-free and free of any test framework.
#pragma once

#include <cstdlib>
#include <string>

// True inside scripts/netns-run.
inline bool insidePrivateNetwork() {
    const char* netns = std::getenv("VEX_NETNS");
    return netns != nullptr && std::string(netns) == "1";
}

// The address of the silent test host; empty outside scripts/netns-run.
inline std::string silentHost() {
    const char* host = std::getenv("VEX_SILENT_HOST");
    return insidePrivateNetwork() && host != nullptr ? std::string(host) : std::string();
}
