#pragma once

#include <string>

#include "settings/saveresult.h"

namespace vex {

// The option.ini section of the panel's settings.
inline constexpr const char* kHostSetSection = "HostSet";

// The device's address as stored in option.ini, section HostSet, keys HostIP and HostPort, and
// whether the panel reconnects by itself after a lost connection (key AutoReconnect). Texts are
// UTF-8; each value read is cut to 127 UTF-16 code units.
struct HostSettings {
    std::string hostIp = "192.168.1.1";
    std::string hostPort = "8889";
    // On only for AutoReconnect=1; a missing key or any other value is off.
    bool autoReconnect = false;

    // Never fails, never creates the file: anything wrong gives the defaults.
    static HostSettings load(const std::string& path = "option.ini");
    // The same; a file that exists but cannot be read also sets `why` (ProfileFile::load),
    // which is empty otherwise.
    static HostSettings load(const std::string& path, std::string& why);
    // Writes HostIP and HostPort (not AutoReconnect) into section HostSet, creating file and
    // section when missing, in one atomic replace that keeps what other writers changed
    // (ProfileFile::update); on failure the reason, and the file stays as it was.
    SaveResult save(const std::string& path = "option.ini") const;
    // Writes only AutoReconnect ("1" or "0") into section HostSet, with the same rules as save.
    static SaveResult saveAutoReconnect(bool on, const std::string& path = "option.ini");
};

}  // namespace vex
