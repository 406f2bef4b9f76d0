#include "HostSettings.h"

#include "ProfileFile.h"

namespace {
constexpr const char* kSection = "HostSet";
constexpr const char* kHostIPKey = "HostIP";
constexpr const char* kHostPortKey = "HostPort";
constexpr const char* kDefaultHostIP = "192.168.1.1";
constexpr const char* kDefaultHostPort = "8889";
}  // namespace

HostSettingsValues LoadHostSettings(const std::string& path) {
    // One read for both keys, so the two values always come from the same file contents.
    vex::CProfileFile file;
    file.Load(path);
    HostSettingsValues values;
    values.hostIP = file.GetString(kSection, kHostIPKey, kDefaultHostIP);
    values.hostPort = file.GetString(kSection, kHostPortKey, kDefaultHostPort);
    return values;
}

void SaveHostSettings(const std::string& hostIP, const std::string& hostPort,
                      const std::string& path) {
    vex::CProfileFile file;
    // A file that exists but cannot be read is not overwritten: its other content would be lost.
    if (file.Load(path) == vex::CProfileFile::LoadResult::Failed) return;
    if (!file.SetString(kSection, kHostIPKey, hostIP)) return;
    if (!file.SetString(kSection, kHostPortKey, hostPort)) return;
    file.Save(path);
}
