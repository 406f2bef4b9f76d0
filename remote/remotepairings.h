// The browsers paired with the web remote, kept in remote-pairings.ini beside option.ini so they
// stay paired across restarts of the panel. A paired browser holds a random token in a cookie;
// the file keeps only the token's SHA-256, when the browser was paired and a short name for it,
// one key each:
//
//     [Pairings]
//     <SHA-256 of the token, 64 hex digits>=2027-01-03T12:58:20Z Chrome on Android
//
// The file is its owner's alone: written with mode 0600, and a file found wider is tightened or
// refused. Only others' read bits: the panel sets 0600 and goes on (a hash opens nothing). Others'
// write bits, another owner, or no regular file in its place: someone else could have added a
// pairing, so none of its pairings admits anybody and nothing is added to it; Forget all
// replaces it with an empty file of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/saveresult.h"

namespace vex {

struct RemotePairing {
    std::string hash;           // SHA-256 of the token, 64 lower-case hex digits
    std::int64_t pairedAt = 0;  // seconds since 1970, UTC
    std::string browser;        // e.g. "Chrome on Android"

    bool operator==(const RemotePairing&) const = default;
};

namespace remotepairings {

constexpr std::size_t kMaxPairings = 64;  // the oldest goes when one more is paired
constexpr std::size_t kMaxBrowserChars = 40;
// How long a pairing lasts: as long as browsers keep a cookie (400 days).
constexpr std::int64_t kLifetimeSeconds = std::int64_t{400} * 24 * 60 * 60;
constexpr const char* kFileName = "remote-pairings.ini";
constexpr const char* kSection = "Pairings";

// The file beside a settings file: "remote-pairings.ini" for "option.ini",
// "/a/remote-pairings.ini" for "/a/option.ini".
std::string pathBeside(const std::string& settingsPath);

// The pairings in the file, oldest first (no file: none). Not ok, and none, when the file may
// not be used; the reason names path as given. A file only others may read is tightened first.
SaveResult load(const std::string& path, std::vector<RemotePairing>& pairings);
// Each change runs under the writers' lock, reads the file anew, writes it with mode 0600 and
// gives the pairings it then holds; on failure the file is as it was.
// Adds one; the oldest go beyond kMaxPairings, and so do those past their lifetime at the new
// one's time.
SaveResult add(const std::string& path, const RemotePairing& pairing,
               std::vector<RemotePairing>& after);
// Removes those of the given hashes.
SaveResult remove(const std::string& path, const std::vector<std::string>& hashes,
                  std::vector<RemotePairing>& after);
// Removes every one, also from a file that load() refuses (which then becomes ours and 0600).
SaveResult removeAll(const std::string& path, std::vector<RemotePairing>& after);

// A browser's name as the file may hold it: printable ASCII letters, digits, blanks and
// ".,:()/+-_", blanks collapsed, at most kMaxBrowserChars; "Browser" when nothing is left.
std::string sanitizedBrowser(std::string_view name);
// "2027-01-03T12:58:20Z" and back; false for anything else.
std::string formatTime(std::int64_t seconds);
bool parseTime(std::string_view text, std::int64_t& seconds);

}  // namespace remotepairings

}  // namespace vex
