/*
 * Maps the web remote's switch, address and port to keys of one profile section; loading falls
 * back to the default key by key, saving sets them in one update.
 */
#include "settings/webremotesettings.h"

#include <charconv>

#include "settings/hostsettings.h"
#include "settings/profilefile.h"

namespace vex {
namespace {
constexpr const char* kSection = kHostSetSection;
constexpr const char* kEnabledKey = "WebRemote";
constexpr const char* kAddressKey = "WebRemoteAddress";
constexpr const char* kPortKey = "WebRemotePort";
}  // namespace

WebRemoteSettings WebRemoteSettings::load(const std::string& path) {
    ProfileFile file;
    // The result needs no check: a missing or failed load leaves the text empty, so each lookup
    // gives "".
    file.load(path);
    WebRemoteSettings settings;
    settings.enabled = file.value(kSection, kEnabledKey, "") == "1";
    const std::string address = file.value(kSection, kAddressKey, "");
    if (!address.empty()) settings.address = address;
    const std::string port = file.value(kSection, kPortKey, "");
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // "80x" stops before the end and "70000" parses but is out of range; both keep the default
    // port.
    if (error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535)
        settings.port = static_cast<std::uint16_t>(value);
    return settings;
}

SaveResult WebRemoteSettings::save(const std::string& path) const {
    // A named string, because the pairs hold only views that must outlive the update call.
    const std::string portText = std::to_string(port);
    return ProfileFile::update(
        path, kSection,
        {{kEnabledKey, enabled ? "1" : "0"}, {kAddressKey, address}, {kPortKey, portText}});
}

}  // namespace vex
