#include "settings/filereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vex {

namespace {

// Relaxed access is enough for both switches, as no other data is published through them.
std::atomic<bool> g_writerLock{true};
std::atomic<bool> g_unnamedTemporaries{true};

// Unnamed temporaries are not available here: fall back to a named one.
constexpr int kNoUnnamed = -1;

std::string describe(int error) {
    // English whatever the locale, and safe from any thread.
    const char* text = ::strerrordesc_np(error);
    // A number unknown to the C library still gives a text, such as "error 9999".
    return text != nullptr ? text : "error " + std::to_string(error);
}

// write may take fewer bytes than offered, so the loop drops what was taken and offers the rest.
// On false, errno still holds the reason for the caller.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Temporaries are named ".BASE.PID.COUNT.TIME.tmp", so that a later save can tell whose they are.
std::string temporaryName(const SaveTarget& target) {
    // The counter is shared by all threads of the process, so two temporaries made at the same
    // moment get different names. For base option.ini a name looks like
    // ".option.ini.4321.0.98765.tmp".
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return target.folder + "/." + target.base + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + "." + std::to_string(now % 1000000007ULL) +
           ".tmp";
}

// Reads digits up to a '.' and consumes both: "4321.0.98765.tmp" gives 4321 and leaves
// "0.98765.tmp". Missing digits, an overflow or another character behind the number fail and leave
// s as it was.
bool takeNumber(std::string_view& s, unsigned long long& value) {
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end == s.data() || end == s.data() + s.size() || *end != '.')
        return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()) + 1);
    return true;
}

// The writer's pid when name is one of our temporaries of base, else 0.
pid_t temporaryOwner(std::string_view name, const std::string& base) {
    // The length test comes first because it keeps the index base.size() + 1 inside name.
    if (name.size() < base.size() + 2 || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.')
        return 0;
    name.remove_prefix(base.size() + 2);
    unsigned long long pid = 0;
    unsigned long long count = 0;
    unsigned long long time = 0;
    // A pid of 0 is refused because kill would take it for the caller's own process group. The
    // upper bound keeps the cast to pid_t positive, as negative values address groups too.
    if (!takeNumber(name, pid) || !takeNumber(name, count) || !takeNumber(name, time) ||
        name != "tmp" || pid == 0 || pid > 0x3FFFFFFF)
        return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH marks the owner
// as gone; EPERM means it runs under another user, so its temporary stays.
void removeStaleTemporaries(const SaveTarget& target) {
    DIR* dir = ::opendir(target.folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporaryOwner(entry->d_name, target.base);
        // A writer that still runs may be about to rename its temporary.
        if (owner == 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The new name is an entry of the folder, so flushing the file alone would not make it last
// through a power loss.
void syncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// A new file's mode for open(2): the umask still applies, and fill() sets the final mode.
mode_t creationMode(FileMode mode) {
    return mode == FileMode::OwnerOnly ? 0600 : 0666;
}

// Owner, mode and contents, flushed; 0 or the errno of the failure.
int fill(int fd, const struct stat* old, const std::vector<std::string_view>& pieces,
         FileMode mode) {
    // A file of the owner's own secrets becomes ours; any other goes back to its owner (best
    // effort: only a privileged writer can do that).
    if (old != nullptr && mode == FileMode::Keep &&
        (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
        (void)::fchown(fd, old->st_uid, old->st_gid);
    if (mode == FileMode::OwnerOnly) {
        if (::fchmod(fd, 0600) != 0) return errno;
    } else if (old != nullptr) {
        if (::fchmod(fd, old->st_mode & 07777) != 0) return errno;
    }
    for (const std::string_view piece : pieces)
        if (!writeAll(fd, piece)) return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives the unnamed file fd the name name; 0, an errno, or kNoUnnamed without /proc and without
// the privilege to link by descriptor.
int linkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link, and AT_SYMLINK_FOLLOW links the open file behind it
    // instead of the entry itself.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // ENOENT has two causes. With /proc/self/fd present it concerns the target's path and is a
    // real error; without it, linking by descriptor is tried.
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return errno;
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return kNoUnnamed;
}

// Gives the written file its name: a new file directly, an existing one through a temporary name
// renamed over it at once.
int publishUnnamed(int fd, const SaveTarget& target, bool exists) {
    if (!exists) {
        const int error = linkUnnamed(fd, target.file);
        // Another program may have created the file since the caller looked. linkat does not
        // overwrite, so EEXIST leads on to the rename below; success and other errors end here.
        if (error != EEXIST) return error;
    }
    for (int tries = 0; tries < 16; ++tries) {
        const std::string temp = temporaryName(target);
        const int error = linkUnnamed(fd, temp);
        if (error == EEXIST) continue;
        if (error != 0) return error;
        if (::rename(temp.c_str(), target.file.c_str()) == 0) return 0;
        // Saved first, since unlink may change errno.
        const int renameError = errno;
        ::unlink(temp.c_str());
        return renameError;
    }
    return EEXIST;
}

int writeUnnamed(const SaveTarget& target, const struct stat* old,
                 const std::vector<std::string_view>& pieces, FileMode mode) {
    // The umask applies to a new file, as to any file the program creates.
    const int fd =
        ::open(target.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode(mode));
    if (fd < 0) {
        // Kernels or file systems without O_TMPFILE.
        const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return unsupported ? kNoUnnamed : errno;
    }
    int error = fill(fd, old, pieces, mode);
    if (error == 0) error = publishUnnamed(fd, target, old != nullptr);
    ::close(fd);
    return error;
}

int writeNamed(const SaveTarget& target, const struct stat* old,
               const std::vector<std::string_view>& pieces, FileMode mode) {
    std::string temp;
    int fd = -1;
    for (int tries = 0; tries < 16 && fd < 0; ++tries) {
        temp = temporaryName(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    creationMode(mode));
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    int error = fill(fd, old, pieces, mode);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.file.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temp.c_str());
    return error;
}

}  // namespace

// ENOSPC for option.ini, for example, gives DiskFull and "cannot write option.ini: No space left
// on device". An errno without a kind of its own stays WriteFailed.
SaveResult writeFailure(const std::string& path, int error) {
    SaveError kind = SaveError::WriteFailed;
    if (error == EROFS) {
        kind = SaveError::ReadOnly;
    } else if (error == EACCES || error == EPERM) {
        kind = SaveError::PermissionDenied;
    } else if (error == ENOSPC || error == EDQUOT) {
        kind = SaveError::DiskFull;
    }
    return {kind, "cannot write " + path + ": " + describe(error)};
}

SaveResult resolveSaveTarget(const std::string& path, SaveTarget& target) {
    if (path.empty()) return {SaveError::WriteFailed, "no file name given"};
    target.file = path;
    struct stat lst {};
    // lstat looks at the link itself, where stat would follow it. A path that does not exist yet
    // passes through unchanged, but a link whose target is missing fails in realpath.
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return writeFailure(path, errno);
        target.file = real;
        std::free(real);
    }
    const std::size_t slash = target.file.rfind('/');
    // "option.ini" gives folder ".", "/option.ini" gives "/", and "conf/option.ini" gives "conf";
    // the base is option.ini each time.
    target.folder = slash == std::string::npos ? "."
                    : slash == 0               ? "/"
                                               : target.file.substr(0, slash);
    target.base = slash == std::string::npos ? target.file : target.file.substr(slash + 1);
    return {};
}

WriterLock::~WriterLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the folder releases the lock
}

SaveResult WriterLock::acquire(const std::string& folder, const std::string& path) {
    if (!g_writerLock.load(std::memory_order_relaxed)) return {};
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) return writeFailure(path, errno);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // The lock is polled without blocking, because a blocking flock has no time limit.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            // These errors are taken to mean that the file system offers no locks, so the save
            // goes on without one.
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return {};
            return writeFailure(path, errno);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {SaveError::Busy, path + " is busy"};
        // Short pauses first: a save takes milliseconds.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        // The pauses run 1, 2, 4, 8 and then 16 ms. The last is cut to the time left, so one more
        // attempt follows at the deadline before Busy is returned.
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

SaveResult replaceFile(const std::string& path, const SaveTarget& target,
                       const std::vector<std::string_view>& pieces, FileMode mode) {
    struct stat st {};
    const bool exists = ::stat(target.file.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return writeFailure(path, errno);
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return {SaveError::NotRegularFile, path + " is not a regular file"};
        // Renaming needs only the folder's permission; the file's own must hold too.
        const int wfd = ::open(target.file.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (wfd < 0) return writeFailure(path, errno);
        ::close(wfd);
    }
    removeStaleTemporaries(target);
    const struct stat* old = exists ? &st : nullptr;
    int error = kNoUnnamed;
    if (g_unnamedTemporaries.load(std::memory_order_relaxed))
        error = writeUnnamed(target, old, pieces, mode);
    if (error == kNoUnnamed) error = writeNamed(target, old, pieces, mode);
    if (error != 0) return writeFailure(path, error);
    syncFolder(target.folder);
    return {};
}

namespace savetesting {

void setWriterLock(bool on) {
    g_writerLock.store(on, std::memory_order_relaxed);
}

void setUnnamedTemporaries(bool on) {
    g_unnamedTemporaries.store(on, std::memory_order_relaxed);
}

}  // namespace savetesting

}  // namespace vex
