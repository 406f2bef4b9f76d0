// Replacing a settings file safely: one writer at a time, the new contents linked in whole, and a
// reason for every failure.
//
// Writers take turns through an exclusive flock(2) on the file's folder. The folder is never
// replaced, so the lock holds across the rename that replaces the file (a lock on the file itself
// would be left behind on the old inode), it exists before the file does, and it leaves nothing in
// the folder. flock also separates threads of one process, as each save opens the folder anew.
// Another program takes its turn the same way, e.g. `flock FOLDER COMMAND`. Readers take no lock:
// a replace is atomic, so they see the old file or the new one.
//
// The new contents are written to an unnamed file in the folder (O_TMPFILE), flushed, and only
// then given a name: the file's own when it is new, otherwise a temporary one renamed over it at
// once. On a file system without O_TMPFILE they are written under that temporary name. Temporaries
// of ours left by a writer that died are removed by the next save.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "settings/saveresult.h"

namespace vex {

// Where a save of a path writes: the path itself, or the file a symbolic link there names (written
// through, as an in-place writer would, instead of replacing the link).
struct SaveTarget {
    std::string file;
    std::string folder;  // holds the temporary and is locked
    std::string base;    // the file's name in the folder
};

SaveResult resolveSaveTarget(const std::string& path, SaveTarget& target);

// The writers' lock on one folder, held until destruction.
class WriterLock {
public:
    // How long a writer waits for another one before it gives up with "busy".
    static constexpr std::chrono::milliseconds kWait{1000};

    WriterLock() = default;
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Takes the lock, waiting at most kWait; failures name path. On a file system without locks
    // the save goes on unlocked, as nothing else could lock it either.
    SaveResult acquire(const std::string& folder, const std::string& path);

private:
    int m_fd = -1;
};

// What a written file's owner and mode are: Keep, those of the file replaced (when we may set
// the owner; a new file gets what the umask leaves of 0666); OwnerOnly, ours and 0600 whatever
// they were, for a file of the owner's secrets.
enum class FileMode { Keep, OwnerOnly };

// Replaces target.file with the concatenated pieces, its lock held by the caller. An existing
// file that is not a regular file or not writable for us is left alone; the new file's owner and
// mode are as `mode` says; data and folder are flushed to disk. Failures name path.
SaveResult replaceFile(const std::string& path, const SaveTarget& target,
                       const std::vector<std::string_view>& pieces, FileMode mode = FileMode::Keep);

// "cannot write PATH: <reason of errno>", with the error kind errno stands for.
SaveResult writeFailure(const std::string& path, int error);

// Switches for tests and benchmarks; the program never touches them and keeps both on.
namespace savetesting {
void setWriterLock(bool on);          // off: WriterLock::acquire succeeds without locking
void setUnnamedTemporaries(bool on);  // off: as on a file system without O_TMPFILE
}  // namespace savetesting

}  // namespace vex
