/*
 * Maps HostSettings to keys of one profile-file section and back. Reading goes through a single
 * ProfileFile, while both writers use ProfileFile::update, which rereads the file under its lock.
 * The address and the reconnect flag can therefore be saved separately without undoing each other.
 */
#include "settings/hostsettings.h"

#include "settings/profilefile.h"

namespace vex {
namespace {
constexpr const char* kSection = kHostSetSection;
constexpr const char* kHostIpKey = "HostIP";
constexpr const char* kHostPortKey = "HostPort";
constexpr const char* kAutoReconnectKey = "AutoReconnect";
}  // namespace

HostSettings HostSettings::load(const std::string& path) {
    std::string why;
    return load(path, why);
}

HostSettings HostSettings::load(const std::string& path, std::string& why) {
    // One read for both keys, so the two values always come from the same file contents.
    ProfileFile file;
    // The result needs no check: after a failed read the text is empty, so each lookup below falls
    // back to its default.
    file.load(path, &why);
    const HostSettings defaults;
    HostSettings settings;
    settings.hostIp = file.value(kSection, kHostIpKey, defaults.hostIp);
    settings.hostPort = file.value(kSection, kHostPortKey, defaults.hostPort);
    settings.autoReconnect = file.value(kSection, kAutoReconnectKey, "") == "1";
    return settings;
}

SaveResult HostSettings::save(const std::string& path) const {
    // Both keys go into one update, so no reader sees a new address with the old port.
    return ProfileFile::update(path, kSection, {{kHostIpKey, hostIp}, {kHostPortKey, hostPort}});
}

SaveResult HostSettings::saveAutoReconnect(bool on, const std::string& path) {
    return ProfileFile::update(path, kSection, {{kAutoReconnectKey, on ? "1" : "0"}});
}

}  // namespace vex
