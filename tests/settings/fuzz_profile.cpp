// Reads arbitrary bytes as option.ini, then checks that a write can always be read back and
// leaves the rest of the file alone.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/hostsettings.h"
#include "settings/profilefile.h"

namespace {

std::string tempPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_profile." +
               std::to_string(::getpid()) + ".ini";
    }();
    return path;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Through a real file, as the program reads it.
    const std::string path = tempPath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) return 0;
    const vex::HostSettings settings = vex::HostSettings::load(path);
    check(settings.hostIp.size() <= 4 * 127 && settings.hostPort.size() <= 4 * 127);

    // The same bytes through the profile file: a value set is the value read, and other keys
    // keep theirs.
    vex::ProfileFile file;
    check(file.load(path) == vex::ProfileFile::LoadResult::Loaded);
    const std::string otherBefore = file.value("Other", "Key", "<none>", 1 << 20);
    check(file.setValue("HostSet", "HostIP", "10.1.2.3"));
    check(file.setValue("HostSet", "HostPort", "4321"));
    check(file.value("HostSet", "HostIP", "") == "10.1.2.3");
    check(file.value("hostset", " hostport ", "") == "4321");
    check(file.value("Other", "Key", "<none>", 1 << 20) == otherBefore);

    // The one-pass listing reads what value() reads; a removed key or section is gone.
    const auto sections = file.sections();
    for (const auto& section : sections)
        for (const auto& [key, value] : section.values)
            check(file.value(section.name, key, "<none>") == value);
    if (!sections.empty() && !sections.front().values.empty()) {
        const std::string name = sections.front().name;
        const std::string key = sections.front().values.front().first;
        check(file.removeKey(name, key));
        check(file.value(name, key, "<none>") == "<none>");
        check(file.removeSection(name));
        check(!file.removeSection(name));
        check(file.value(name, key, "<none>") == "<none>");
    }
    ::unlink(path.c_str());
    return 0;
}
