// Whether the panel serves the web remote, and where: option.ini, section HostSet, keys
// WebRemote (1: on), WebRemoteAddress and WebRemotePort. Never the access code. A file without
// the keys means the remote is off. Read and written with the profile-file rules of the
// settings store (every other byte kept, one atomic replace).
#pragma once

#include <cstdint>
#include <string>

#include "settings/saveresult.h"

namespace vex {

struct WebRemoteSettings {
    static constexpr std::uint16_t kDefaultPort = 8890;

    bool enabled = false;
    std::string address = "127.0.0.1";
    std::uint16_t port = kDefaultPort;

    // Never fails, never creates the file: a missing or unreadable file, or a value that is not
    // a port, gives the defaults.
    static WebRemoteSettings load(const std::string& path = "option.ini");
    // The three keys in one atomic replace (ProfileFile::update); on failure the reason, and the
    // file stays as it was.
    SaveResult save(const std::string& path = "option.ini") const;
};

}  // namespace vex
