/*
 * Keeps the list of paired browsers in an ini file and decides whether that file may be believed.
 * Reading goes through checkAccess() and then pairingsOf(); add(), remove() and removeAll() go
 * through change(), which repeats the access check inside ProfileFile::edit, applies one edit and
 * reads the result back. Hashes are brought to lower case, and entries that do not parse are left
 * out of the list rather than reported. Only removeAll() gets past a wrong owner or mode, because
 * it replaces the contents instead of using them.
 */
#include "remote/remotepairings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "settings/profilefile.h"

namespace vex::remotepairings {
namespace {

constexpr std::string_view kHeader =
    "; Browsers paired with the VEX640 web remote. Only a hash of each browser's token is kept;\n"
    "; the panel's Web remote dialog forgets them.\n";

// strerrordesc_np gives null for a number it does not know, hence the fallback with the bare
// number.
std::string reasonOf(int error) {
    const char* text = ::strerrordesc_np(error);  // English whatever the locale
    return text != nullptr ? text : "error " + std::to_string(error);
}

bool isHash(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether the file may be used, as the header says; exists tells whether there is one. With
// forReset only a file that is not a regular file is refused: it is about to be replaced.
SaveResult checkAccess(const std::string& path, bool forReset, bool& exists) {
    exists = false;
    // No symbolic link is followed: the file must be the one in this folder.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // O_NONBLOCK keeps a FIFO found in this place from holding up the open until a writer comes.
    if (fd < 0) {
        // No file is no error: load() then gives an empty list and change() starts a new file.
        if (errno == ENOENT) return {};
        if (errno == ELOOP) return {SaveError::NotRegularFile, path + " is not a regular file"};
        return {SaveError::CannotRead, "cannot read " + path + ": " + reasonOf(errno)};
    }
    exists = true;
    // The checks use the descriptor, so they and fchmod concern the very file that was opened.
    // Their order matters: the mode is tightened only once owner and write bits have passed. Mode
    // 0644 is changed to 0600 here, while 0664 is refused for its group write bit.
    struct stat st {};
    SaveResult result;
    if (::fstat(fd, &st) != 0) {
        result = {SaveError::CannotRead, "cannot read " + path + ": " + reasonOf(errno)};
    } else if (!S_ISREG(st.st_mode)) {
        result = {SaveError::NotRegularFile, path + " is not a regular file"};
    } else if (!forReset && st.st_uid != ::geteuid()) {
        result = {SaveError::PermissionDenied,
                  path + " belongs to another user, so its pairings are not used; Forget all " +
                      "makes a new one"};
    } else if (!forReset && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        result = {SaveError::PermissionDenied,
                  path + " can be changed by other users (mode " + octal(st.st_mode) +
                      "), so its pairings are not used; Forget all makes a new one"};
    } else if (!forReset && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
        result = {SaveError::PermissionDenied, path + " is readable by other users and cannot " +
                                                   "be made private: " + reasonOf(errno)};
    }
    ::close(fd);
    return result;
}

// Keys that are no hash and values without a readable time are skipped. Without a blank the whole
// value is the time and the name becomes "Browser"; otherwise the name's part starts at the blank,
// which sanitizedBrowser() drops.
std::vector<RemotePairing> pairingsOf(const ProfileFile& file) {
    std::vector<RemotePairing> pairings;
    for (const auto& [key, value] : file.keys(kSection)) {
        if (!isHash(key)) continue;
        const std::size_t blank = value.find(' ');
        RemotePairing p;
        if (!parseTime(std::string_view(value).substr(0, blank), p.pairedAt)) continue;
        p.hash = lowered(key);
        p.browser =
            sanitizedBrowser(blank == std::string::npos ? std::string_view()
                                                        : std::string_view(value).substr(blank));
        pairings.push_back(std::move(p));
    }
    return pairings;
}

// Runs change on the file under the lock when the file may be used (or, forReset, replaced), and
// gives the pairings it holds after a change that was written.
template <typename Change>
SaveResult change(const std::string& path, bool forReset, std::vector<RemotePairing>& after,
                  Change edit) {
    // Gathered aside and handed over only after a successful save, so a failure leaves the
    // caller's list untouched.
    std::vector<RemotePairing> result;
    const SaveResult saved = ProfileFile::edit(
        path,
        [&](ProfileFile& file) -> SaveResult {
            bool exists = false;
            SaveResult access = checkAccess(path, forReset, exists);
            if (!access.ok()) return access;
            // For a reset the old contents go entirely, which is why removeAll() passes an edit
            // that does nothing.
            if (!exists || forReset) file.reset(std::string(kHeader) + "[" + kSection + "]\n");
            if (!edit(file))
                return {SaveError::InvalidValue, "cannot write " + path + ": invalid pairing"};
            result = pairingsOf(file);
            return {};
        },
        FileMode::OwnerOnly);
    if (saved.ok()) after = std::move(result);
    return saved;
}

}  // namespace

std::string pathBeside(const std::string& settingsPath) {
    const std::size_t slash = settingsPath.rfind('/');
    if (slash == std::string::npos) return kFileName;
    return settingsPath.substr(0, slash + 1) + kFileName;
}

SaveResult load(const std::string& path, std::vector<RemotePairing>& pairings) {
    // Cleared first, so that a refusal leaves no earlier pairings in the caller's list.
    pairings.clear();
    bool exists = false;
    SaveResult access = checkAccess(path, false, exists);
    if (!access.ok() || !exists) return access;
    ProfileFile file;
    std::string why;
    if (file.load(path, &why) == ProfileFile::LoadResult::Failed)
        return {SaveError::CannotRead, why};
    pairings = pairingsOf(file);
    return {};
}

SaveResult add(const std::string& path, const RemotePairing& pairing,
               std::vector<RemotePairing>& after) {
    if (!isHash(pairing.hash))
        return {SaveError::InvalidValue, "cannot write " + path + ": invalid pairing"};
    return change(path, false, after, [&](ProfileFile& file) {
        // `kept` mirrors the file while it is edited, and drop() takes an entry from both. The
        // loop runs over a copy because drop() erases from `kept`. An entry goes once it is more
        // than 400 days older than the new one; at exactly 400 days it stays.
        std::vector<RemotePairing> kept = pairingsOf(file);
        auto drop = [&](const RemotePairing& p) {
            file.removeKey(kSection, p.hash);
            kept.erase(std::find(kept.begin(), kept.end(), p));
        };
        for (const RemotePairing& p : std::vector<RemotePairing>(kept))
            if (p.pairedAt + kLifetimeSeconds < pairing.pairedAt || p.hash == lowered(pairing.hash))
                drop(p);
        // With 64 entries one is dropped, and 63 plus the new one make 64 again. An entry with the
        // same hash is already gone, so it does not count twice.
        while (kept.size() >= kMaxPairings) {
            // The oldest; of equal times the first in the file.
            drop(*std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
                return a.pairedAt < b.pairedAt;
            }));
        }
        const std::string value =
            formatTime(pairing.pairedAt) + " " + sanitizedBrowser(pairing.browser);
        return file.setValue(kSection, lowered(pairing.hash), value);
    });
}

SaveResult remove(const std::string& path, const std::vector<std::string>& hashes,
                  std::vector<RemotePairing>& after) {
    return change(path, false, after, [&](ProfileFile& file) {
        // Text that is no hash is passed over, so it does not make the removal of the others fail.
        for (const std::string& hash : hashes)
            if (isHash(hash)) file.removeKey(kSection, lowered(hash));
        return true;
    });
}

SaveResult removeAll(const std::string& path, std::vector<RemotePairing>& after) {
    return change(path, true, after, [](ProfileFile&) { return true; });
}

// Works byte by byte: a run of blanks and disallowed bytes becomes one blank, and none is left at
// either end. "Chrome \t<Android>" gives "Chrome Android". Line breaks go the same way, so a name
// cannot start a new line in the file.
std::string sanitizedBrowser(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') ||
                             std::string_view(".,:()/+-_").find(c) != std::string_view::npos;
        if (allowed) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';  // a blank, or anything that may not stand here
        }
        if (out.size() >= kMaxBrowserChars) break;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? std::string("Browser") : out;
}

std::string formatTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (::gmtime_r(&t, &utc) == nullptr) return "1970-01-01T00:00:00Z";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// sscanf alone is too lenient: it takes leading blanks in a number, and timegm turns 2027-02-31
// into 2027-03-03. Formatting the time again and comparing catches both. `seconds` is already
// written when that last comparison fails, so callers must go by the result.
bool parseTime(std::string_view text, std::int64_t& seconds) {
    if (text.size() != 20) return false;
    const std::string s(text);
    std::tm utc{};
    char zone = 0;
    int consumed = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &zone, &consumed) != 7 ||
        zone != 'Z' || consumed != 20)
        return false;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t t = ::timegm(&utc);
    // -1 is how timegm reports failure, so the last second of 1969 is refused too.
    if (t == static_cast<std::time_t>(-1)) return false;
    seconds = static_cast<std::int64_t>(t);
    return formatTime(seconds) == s;  // no 31 February
}

}  // namespace vex::remotepairings
