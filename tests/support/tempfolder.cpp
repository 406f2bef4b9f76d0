/*
 * Makes a uniquely named scratch folder, reads and writes files in it and deletes it on
 * destruction; a second scope switches the process's working folder and back. An empty path marks
 * a folder that could not be made, and the destructor then removes nothing.
 */
#include "tests/support/tempfolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vex-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after
    // success.
    if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

TempFolder::~TempFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    // A test may have taken permissions away; give them back so everything can go.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    // A folder gets its permissions back when visited, before the increment descends into it.
    // Symlinks are skipped because permissions() would follow them to their target.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

void TempFolder::writeIni(const std::string& host, const std::string& port) const {
    writeFile("option.ini", "[HostSet]\nHostIP=" + host + "\nHostPort=" + port + "\n");
}

bool TempFolder::writeFile(const std::string& name, std::string_view bytes) const {
    std::ofstream out(filePath(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that shows only then also gives false.
    out.close();
    return static_cast<bool>(out);
}

std::string TempFolder::readFile(const std::string& name) const {
    std::ifstream in(filePath(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

WorkingDirectoryScope::WorkingDirectoryScope(const std::string& dir) {
    std::error_code ec;
    m_previous = fs::current_path(ec).string();
    m_entered = !ec && ::chdir(dir.c_str()) == 0;
}

WorkingDirectoryScope::~WorkingDirectoryScope() {
    if (m_entered) (void)!::chdir(m_previous.c_str());
}
