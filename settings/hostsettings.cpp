#include "settings/hostsettings.h"

#include "settings/profilefile.h"

namespace vex {
namespace {
constexpr const char* kSection = "HostSet";
constexpr const char* kHostIpKey = "HostIP";
constexpr const char* kHostPortKey = "HostPort";
constexpr const char* kAutoReconnectKey = "AutoReconnect";
}  // namespace

HostSettings HostSettings::load(const std::string& path) {
    // One read for both keys, so the two values always come from the same file contents.
    ProfileFile file;
    file.load(path);
    const HostSettings defaults;
    HostSettings settings;
    settings.hostIp = file.value(kSection, kHostIpKey, defaults.hostIp);
    settings.hostPort = file.value(kSection, kHostPortKey, defaults.hostPort);
    settings.autoReconnect = file.value(kSection, kAutoReconnectKey, "") == "1";
    return settings;
}

bool HostSettings::save(const std::string& path) const {
    ProfileFile file;
    // A file that exists but cannot be read is not overwritten: its other content would be lost.
    if (file.load(path) == ProfileFile::LoadResult::Failed) return false;
    if (!file.setValue(kSection, kHostIpKey, hostIp)) return false;
    if (!file.setValue(kSection, kHostPortKey, hostPort)) return false;
    return file.save(path);
}

bool HostSettings::saveAutoReconnect(bool on, const std::string& path) {
    ProfileFile file;
    if (file.load(path) == ProfileFile::LoadResult::Failed) return false;
    if (!file.setValue(kSection, kAutoReconnectKey, on ? "1" : "0")) return false;
    return file.save(path);
}

}  // namespace vex
